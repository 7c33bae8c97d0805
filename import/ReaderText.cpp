#include "import/ReaderText.h"

#include <QFile>
#include <QStringDecoder>

namespace ReaderText {

bool ReadWholeFile(const QString &path, QString &text, QString &error)
{
    text.clear();
    error.clear();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("The file cannot be opened.");
        return false;
    }
    // Devices without a size (pipes) are read up to the limit plus one byte, so an overlong one is seen.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("The file cannot be read.");
        return false;
    }
    if (bytes.size() > kMaxFileBytes) {
        error = QStringLiteral("The file is too large.");
        return false;
    }
    // A byte-order mark names the encoding (some exports write UTF-16); otherwise UTF-8 or Latin-1.
    const auto marked = QStringConverter::encodingForData(bytes);
    QString decoded;
    if (marked && *marked != QStringConverter::Utf8) {
        QStringDecoder decoder(*marked);
        decoded = decoder.decode(bytes);
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        decoded = utf8.decode(bytes);
        if (utf8.hasError())
            decoded = QString::fromLatin1(bytes);
    }
    if (decoded.startsWith(QChar(0xFEFF)))
        decoded.remove(0, 1);
    text = decoded;
    return true;
}

bool SplitLines(const QString &text, QStringList &lines)
{
    lines.clear();
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        if (lines.size() >= kMaxLines) {
            lines.clear();
            return false;
        }
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n) {
        if (lines.size() >= kMaxLines) {
            lines.clear();
            return false;
        }
        lines.append(text.mid(start));
    }
    return true;
}

std::optional<Currency> ParseDecimal(const QString &text, bool whole)
{
    // Beyond this many whole units the 1/10000 units no longer fit in 64 bits.
    constexpr qint64 kMaxUnits = 900000000000000;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 units = 0;
    bool digits = false;
    bool tooLarge = false;
    while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 0x80) {
        digits = true;
        if (units > kMaxUnits / 10)
            tooLarge = true;
        else
            units = units * 10 + (text.at(i).unicode() - '0');
        ++i;
    }
    qint64 fraction = 0; // 1/10000 units
    int places = 0;
    bool roundUp = false;
    if (i < n && text.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 0x80) {
            digits = true;
            const int d = text.at(i).unicode() - '0';
            if (places < 4)
                fraction = fraction * 10 + d;
            else if (places == 4)
                roundUp = d >= 5;
            ++places;
            ++i;
        }
    }
    if (!digits || tooLarge || units > kMaxUnits)
        return std::nullopt;
    if (whole) {
        while (i < n && text.at(i).isSpace())
            ++i;
        if (i < n)
            return std::nullopt;
    }
    for (int p = places; p < 4; ++p)
        fraction *= 10;
    qint64 raw = units * Currency::kScale + fraction + (roundUp ? 1 : 0);
    return Currency::FromRaw(negative ? -raw : raw);
}

int LeadingWhole(const QString &text)
{
    constexpr int kLimit = 999999;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    int value = 0;
    while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 0x80) {
        value = std::min(kLimit, value * 10 + (text.at(i).unicode() - '0'));
        ++i;
    }
    return negative ? -value : value;
}

} // namespace ReaderText
