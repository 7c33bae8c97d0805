#include "import/ReaderText.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace ReaderText {

bool ReadBounded(QFile &file, qint64 maxBytes, QByteArray &bytes)
{
    bytes.clear();
    // A file with a size is read in one piece of that size; a device without one (a pipe) in
    // pieces, up to the limit plus one byte so that an overlong one is seen. Never a buffer of
    // the limit's size for a small file.
    const qint64 size = file.isSequential() ? 0 : file.size();
    if (size > maxBytes) {
        bytes.resize(maxBytes + 1);
        return true;
    }
    constexpr qint64 kPiece = 64 * 1024;
    bytes.reserve(qsizetype(size > 0 ? size + 1 : kPiece));
    for (;;) {
        const qint64 want = std::min<qint64>(kPiece, maxBytes + 1 - bytes.size());
        if (want <= 0)
            return true;
        const qsizetype before = bytes.size();
        bytes.resize(before + qsizetype(std::max(want, size - before)));
        const qint64 got = file.read(bytes.data() + before, bytes.size() - before);
        if (got < 0) {
            bytes.clear();
            return false;
        }
        bytes.resize(before + qsizetype(got));
        if (got == 0)
            return file.error() == QFileDevice::NoError;
    }
}

bool ReadWholeFile(const QString &path, QString &text, QString &error)
{
    text.clear();
    error.clear();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("The file cannot be opened.");
        return false;
    }
    QByteArray bytes;
    if (!ReadBounded(file, kMaxFileBytes, bytes)) {
        error = QStringLiteral("The file cannot be read.");
        return false;
    }
    if (bytes.size() > kMaxFileBytes) {
        error = QStringLiteral("The file is too large.");
        return false;
    }
    text = Decode(bytes);
    return true;
}

QString Utf8Text(QByteArrayView bytes)
{
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QString Decode(const QByteArray &bytes)
{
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
    return decoded;
}

QString DecimalPoint(const QString &text)
{
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n && text.at(start).isSpace())
        ++start;
    if (start < n && (text.at(start) == QLatin1Char('-') || text.at(start) == QLatin1Char('+')))
        ++start;
    // The number: digits, commas and points.
    qsizetype end = start;
    qsizetype commas = 0;
    qsizetype points = 0;
    qsizetype lastComma = -1;
    qsizetype lastPoint = -1;
    for (; end < n; ++end) {
        const char16_t c = text.at(end).unicode();
        if (c == u',') {
            ++commas;
            lastComma = end;
        } else if (c == u'.') {
            ++points;
            lastPoint = end;
        } else if (c < u'0' || c > u'9') {
            break;
        }
    }
    if (commas == 0)
        return text;
    const auto isDigit = [&](qsizetype i) { return text.at(i).unicode() >= u'0' && text.at(i).unicode() <= u'9'; };
    // Separators of thousands: 1 to 3 digits first, then exactly 3 after each separator up to
    // the last (decimal) separator.
    const auto grouped = [&](QChar separator, qsizetype decimal) {
        qsizetype run = 0;
        bool first = true;
        for (qsizetype i = start; i < decimal; ++i) {
            if (text.at(i) == separator) {
                if (run == 0 || (first && run > 3) || (!first && run != 3))
                    return false;
                first = false;
                run = 0;
            } else if (isDigit(i)) {
                ++run;
            } else {
                return false;
            }
        }
        return !first && run == 3;
    };
    QString number;
    if (points == 0 && commas == 1) {
        // One comma, digits before it and one or two after it: a decimal comma.
        const qsizetype after = end - lastComma - 1;
        if (lastComma == start || after < 1 || after > 2)
            return text;
        number = text.mid(start, end - start);
        number[lastComma - start] = QLatin1Char('.');
    } else if (points == 1 && lastPoint > lastComma) {
        if (!grouped(QLatin1Char(','), lastPoint))
            return text;
        number = text.mid(start, end - start).remove(QLatin1Char(','));
    } else if (commas == 1 && points >= 1 && lastComma > lastPoint) {
        if (!grouped(QLatin1Char('.'), lastComma))
            return text;
        number = text.mid(start, end - start).remove(QLatin1Char('.'));
        number.replace(QLatin1Char(','), QLatin1Char('.'));
    } else {
        return text;
    }
    return text.left(start) + number + text.mid(end);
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
