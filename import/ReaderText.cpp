/*
 * Turns statement files into text and the text into lines and numbers. ReadWholeFile gets the
 * bytes through ReadFileBytes and ReadBounded, which enforce the size limit, and passes them to
 * Decode, which settles the encoding. SplitLines, DecimalPoint, ParseDecimal and LeadingWhole work
 * on text already decoded and keep no state between calls. Failures come back as false with
 * emptied output or as an empty optional, not as exceptions.
 */
#include "import/ReaderText.h"

#include <QFile>
#include <QLocale>
#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace ReaderText {

// The file must already be open. True does not mean that the file fits: an overlong one also
// returns true, with bytes one longer than maxBytes, and the caller has to compare the size. A
// read error returns false with bytes empty.
bool ReadBounded(QFile &file, qint64 maxBytes, QByteArray &bytes)
{
    bytes.clear();
    // A file with a size is read in one piece of that size; a device without one (a pipe) in
    // pieces, up to the limit plus one byte so that an overlong one is seen. Never a buffer of
    // the limit's size for a small file.
    const qint64 size = file.isSequential() ? 0 : file.size();
    if (size > maxBytes) {
        // Nothing has been read here; the size alone is the signal, and the contents must not be
        // used.
        bytes.resize(maxBytes + 1);
        return true;
    }
    constexpr qint64 kPiece = 64 * 1024;
    bytes.reserve(qsizetype(size > 0 ? size + 1 : kPiece));
    for (;;) {
        // With a limit of 100 and 100 bytes held, one more byte is asked for. If it arrives, 101
        // are held, want becomes 0 and the loop ends with the overlong size; if not, the read
        // returns 0 and the file fits.
        const qint64 want = std::min<qint64>(kPiece, maxBytes + 1 - bytes.size());
        if (want <= 0)
            return true;
        const qsizetype before = bytes.size();
        // Asks for the whole rest of a file of known size, or for one piece when that is larger.
        // Since size is at most maxBytes here, the buffer does not grow past maxBytes + 1.
        bytes.resize(before + qsizetype(std::max(want, size - before)));
        const qint64 got = file.read(bytes.data() + before, bytes.size() - before);
        if (got < 0) {
            bytes.clear();
            return false;
        }
        // A read may give less than was asked for, so the unfilled end is cut off before the next
        // round appends.
        bytes.resize(before + qsizetype(got));
        if (got == 0)
            return file.error() == QFileDevice::NoError;
    }
}

// A size not above the limit, such as the -1 passed for an unknown one, leaves the figure in
// brackets out.
QString TooLargeText(qint64 bytes)
{
    constexpr qint64 kMB = 1024 * 1024;
    QString text = QStringLiteral("The file is too large");
    if (bytes > kMaxFileBytes) {
        // In tenths of a megabyte, rounded up, so that a file just over the limit does not read as at it.
        const qint64 tenths = (bytes * 10 + kMB - 1) / kMB;
        // Were the limit 10 MB, a file of 10485761 bytes would give 101 tenths and read as "10.1
        // MB".
        text += QStringLiteral(" (") + QString::number(tenths / 10) + QLatin1Char('.') + QString::number(tenths % 10) +
                QStringLiteral(" MB)");
    }
    return text + QStringLiteral(": a statement file may hold at most ") + QString::number(kMaxFileBytes / kMB) +
           QStringLiteral(" MB.");
}

QString TooManyLinesText()
{
    // A fixed locale keeps the digit grouping the same as the English text around it, whatever the
    // user's settings are.
    return QStringLiteral("The file holds too many lines: a statement file may hold at most ") +
           QLocale(QLocale::English, QLocale::UnitedStates).toString(kMaxLines) + QStringLiteral(" lines.");
}

bool ReadFileBytes(const QString &path, QByteArray &bytes, QString &error)
{
    bytes.clear();
    error.clear();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("The file cannot be opened.");
        return false;
    }
    // Refused by its size before anything is read.
    if (!file.isSequential() && file.size() > kMaxFileBytes) {
        error = TooLargeText(file.size());
        return false;
    }
    if (!ReadBounded(file, kMaxFileBytes, bytes)) {
        error = QStringLiteral("The file cannot be read.");
        return false;
    }
    // Catches what the check by size cannot: a pipe, or a file that grew after the check. Reading
    // stopped one byte past the limit, so the true size is unknown and -1 is passed on. The part
    // already read is dropped.
    if (bytes.size() > kMaxFileBytes) {
        bytes.clear();
        error = TooLargeText(-1);
        return false;
    }
    return true;
}

bool ReadWholeFile(const QString &path, QString &text, QString &error)
{
    text.clear();
    QByteArray bytes;
    if (!ReadFileBytes(path, bytes, error))
        return false;
    text = Decode(bytes);
    return true;
}

QString FromWindows1252(QByteArrayView bytes)
{
    // 0x80-0x9F; 0 where Windows-1252 assigns nothing (the byte then stays its Latin-1 control).
    static constexpr std::array<char16_t, 32> kHigh{0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    // Latin-1 gives each byte the code point of the same number, so only 0x80 to 0x9F still need
    // the table: 0x80 becomes U+20AC, while 0x81 has no entry and stays U+0081.
    QString text = QString::fromLatin1(bytes);
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80 && u <= 0x9F && kHigh[u - 0x80] != 0)
            c = QChar(kHigh[u - 0x80]);
    }
    return text;
}

// Works in place and expects valid UTF-8. Going byte by byte is enough, because the later bytes of
// a character lie between 0x80 and 0xBF and can be mistaken neither for a control nor for 0xEF.
void DropUnwritableUtf8(QByteArray &bytes)
{
    // Valid UTF-8 holds no surrogates; what can stand there is a C0 control (one byte) or U+FFFE
    // and U+FFFF (EF BF BE, EF BF BF).
    const auto unwritableAt = [&bytes](qsizetype i) -> int {
        const quint8 b = quint8(bytes.at(i));
        // Tab, line feed and carriage return are the controls that stay.
        if (b < 0x20)
            return b == '\t' || b == '\n' || b == '\r' ? 0 : 1;
        if (b == 0xEF && i + 2 < bytes.size() && quint8(bytes.at(i + 1)) == 0xBF &&
            (quint8(bytes.at(i + 2)) == 0xBE || quint8(bytes.at(i + 2)) == 0xBF))
            return 3;
        return 0;
    };
    // Looks for the first byte to drop before anything is written, so an array without one is
    // neither changed nor detached from its copies.
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n && unwritableAt(i) == 0)
        ++i;
    if (i == n)
        return;
    char *data = bytes.data();
    // From here out stays at or behind i, so a byte is read before its place is overwritten: 41 01
    // 42 becomes 41 42, and the end is then cut off.
    qsizetype out = i;
    while (i < n) {
        if (const int skip = unwritableAt(i); skip > 0) {
            i += skip;
            continue;
        }
        data[out++] = data[i++];
    }
    bytes.truncate(out);
}

QString Utf8Text(QByteArrayView bytes)
{
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes);
    // The plain conversion above would swallow a leading byte-order mark. ConvertInitialBom keeps
    // it as the character U+FEFF, so no character of the bytes is lost.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QString Decode(const QByteArray &bytes)
{
    // A byte-order mark names the encoding (some exports write UTF-16); otherwise UTF-8 or Windows-1252.
    const auto marked = QStringConverter::encodingForData(bytes);
    QString decoded;
    // A UTF-8 mark does not settle the matter: such a file goes through the same error check as
    // one without a mark.
    if (marked && *marked != QStringConverter::Utf8) {
        QStringDecoder decoder(*marked);
        decoded = decoder.decode(bytes);
    } else {
        // Stateless makes a sequence cut off at the end count as an error; otherwise the decoder
        // would wait for more bytes.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        decoded = utf8.decode(bytes);
        // One invalid sequence makes the whole file read as Windows-1252. A lone byte E9 before a
        // blank is invalid UTF-8, for example, and becomes "é".
        if (utf8.hasError())
            decoded = FromWindows1252(bytes);
    }
    // A mark left in the text would become part of the first line.
    if (decoded.startsWith(QChar(0xFEFF)))
        decoded.remove(0, 1);
    DropUnwritable(decoded);
    return decoded;
}

// Rewrites the number at the start of the text so that a point is its only separator: "1.234,56"
// becomes "1234.56". Leading blanks, the sign and whatever follows the number are kept. Text that
// fits none of the patterns comes back unchanged.
QString DecimalPoint(const QString &text)
{
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n && text.at(start).isSpace())
        ++start;
    if (start < n && (text.at(start) == QLatin1Char('-') || text.at(start) == QLatin1Char('+')))
        ++start;
    const auto asciiDigit = [&text](qsizetype i) {
        return text.at(i).unicode() >= u'0' && text.at(i).unicode() <= u'9';
    };
    {
        // Groups of three digits after a blank ("-1 234,56", "1 234 567"): the blanks go first.
        qsizetype p = start;
        while (p < n && asciiDigit(p))
            ++p;
        // In "-1 234,56" the first run is "1" and the blank is followed by exactly three digits,
        // so joined becomes "-1234". The rest ",56" is put back and the second call gives
        // "-1234.56". In "12 34" the group has two digits, so the blank stays.
        if (p - start >= 1 && p - start <= 3) {
            const auto groupBlank = [](QChar c) {
                return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F);
            };
            QString joined = text.left(p);
            bool grouped = false;
            while (p < n && groupBlank(text.at(p))) {
                qsizetype q = p + 1;
                while (q < n && asciiDigit(q))
                    ++q;
                if (q - p - 1 != 3)
                    break;
                joined += QStringView(text).mid(p + 1, 3);
                grouped = true;
                p = q;
            }
            // The joined number has four digits or more before anything else: no second round.
            if (grouped)
                return DecimalPoint(joined + QStringView(text).mid(p));
        }
    }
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
    // Without a comma there is nothing to convert: a single point already is the decimal point.
    if (commas == 0)
        return text;
    const auto &isDigit = asciiDigit;
    // Separators of thousands: 1 to 3 digits first, then exactly 3 after each separator up to
    // the last (decimal) separator.
    const auto grouped = [&](QChar separator, qsizetype decimal) {
        // run counts the digits since the last separator. A run of 0 means a separator at the
        // start or two in a row. The final test needs at least one separator and three digits
        // right before the decimal one, so "1,23.4" is refused.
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
        // "12,5" passes, but "1,234" could be a decimal or a thousands comma and is left alone.
        if (lastComma == start || after < 1 || after > 2)
            return text;
        number = text.mid(start, end - start);
        // number begins at start, so the position found in text has to be shifted by it.
        number[lastComma - start] = QLatin1Char('.');
    } else if (points == 1 && lastPoint > lastComma) {
        // Commas before a single point: "1,234.56" becomes "1234.56".
        if (!grouped(QLatin1Char(','), lastPoint))
            return text;
        number = text.mid(start, end - start).remove(QLatin1Char(','));
    } else if (commas == 1 && points >= 1 && lastComma > lastPoint) {
        if (!grouped(QLatin1Char('.'), lastComma))
            return text;
        // The points must go before the comma is turned into one, or the new decimal point would
        // be removed with them: "1.234.567,89" becomes "1234567.89".
        number = text.mid(start, end - start).remove(QLatin1Char('.'));
        number.replace(QLatin1Char(','), QLatin1Char('.'));
    } else {
        return text;
    }
    return text.left(start) + number + text.mid(end);
}

// CR, LF and the pair CR LF each end one line. Empty lines within the text are kept, but a line
// end at the very end adds none: "a\r\n\nb\n" gives "a", "" and "b". On too many lines the list is
// emptied, so no partial result is used.
bool SplitLines(const QString &text, QStringList &lines)
{
    lines.clear();
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        // Checked before appending, so exactly kMaxLines lines are still accepted.
        if (lines.size() >= kMaxLines) {
            lines.clear();
            return false;
        }
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // A last line without a line end counts towards the limit as well.
    if (start < n) {
        if (lines.size() >= kMaxLines) {
            lines.clear();
            return false;
        }
        lines.append(text.mid(start));
    }
    return true;
}

// Reads an optional sign, digits and an optional decimal point into a Currency without going
// through a double. Without whole, reading stops at the first character that does not fit, so
// "12.50 EUR" gives 12.50; with whole, only blanks may follow. There is no value when there are no
// digits or the number is too large.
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
    // isDigit() also accepts digits of other scripts, for which subtracting '0' would give a wrong
    // value; hence the test for ASCII.
    while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 0x80) {
        digits = true;
        // Tested before multiplying, so units cannot overflow. The remaining digits are still
        // passed over, and the number is refused below.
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
            // Four places are kept and the fifth decides the rounding: "1.23456" gives the
            // fraction 2345 and rounds up to 2346. Later digits are ignored.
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
    // Fills up to four places: "1.5" has the fraction 5, which becomes 5000.
    for (int p = places; p < 4; ++p)
        fraction *= 10;
    // Rounding may carry into the whole units: "0.99999" gives 9999 + 1, exactly one unit. The
    // sign comes last, so negative amounts round away from zero.
    qint64 raw = units * Currency::kScale + fraction + (roundUp ? 1 : 0);
    return Currency::FromRaw(negative ? -raw : raw);
}

// Reads the whole number at the start and ignores what follows: "12abc" gives 12. Text without
// leading digits gives 0, which cannot be told from a real zero.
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
        // Capping at every step keeps the product within int, however many digits follow.
        value = std::min(kLimit, value * 10 + (text.at(i).unicode() - '0'));
        ++i;
    }
    return negative ? -value : value;
}

} // namespace ReaderText
