#include "platform/Format.h"

#include "platform/Currency.h"
#include "platform/DecimalRounding.h"

#include <QLocale>
#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace {

enum class TokenKind
{
    OptionalDigit,
    RequiredDigit,
    Point,
    Grouping,
    Minus,
    Literal
};

struct Token
{
    TokenKind kind;
    QChar literal;
};

// One section of a mask, split into tokens. Digit placeholders and the grouping comma before
// the first "." belong to the integer part, digit placeholders after it to the decimals.
struct Section
{
    std::vector<Token> tokens;
    std::vector<bool> decimalRequired; // per decimal place: "0" (true) or "#"
    int integerPlaces = 0;
    int minimumIntegerDigits = 0; // placeholders from the first "0" of the integer part on
    int decimals = 0;
    bool grouping = false;
    bool hasMinus = false;
};

struct ParsedMask
{
    QString text;
    std::vector<Section> sections; // one to three
};

Section parseSection(QStringView mask)
{
    Section s;
    bool afterPoint = false;
    int firstRequired = -1;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        if (c == QLatin1Char('\\')) {
            if (i + 1 < mask.size())
                s.tokens.push_back({TokenKind::Literal, mask.at(++i)});
            continue;
        }
        switch (c.unicode()) {
        case '#':
        case '0': {
            const bool required = c == QLatin1Char('0');
            s.tokens.push_back({required ? TokenKind::RequiredDigit : TokenKind::OptionalDigit, c});
            if (afterPoint) {
                ++s.decimals;
                s.decimalRequired.push_back(required);
            } else {
                if (required && firstRequired < 0)
                    firstRequired = s.integerPlaces;
                ++s.integerPlaces;
            }
            break;
        }
        case '.':
            s.tokens.push_back({afterPoint ? TokenKind::Literal : TokenKind::Point, c});
            afterPoint = true;
            break;
        case ',':
            s.tokens.push_back({afterPoint ? TokenKind::Literal : TokenKind::Grouping, c});
            s.grouping = s.grouping || !afterPoint;
            break;
        case '-':
            s.hasMinus = true;
            s.tokens.push_back({TokenKind::Minus, c});
            break;
        default:
            s.tokens.push_back({TokenKind::Literal, c});
            break;
        }
    }
    if (firstRequired >= 0)
        s.minimumIntegerDigits = s.integerPlaces - firstRequired;
    return s;
}

// Splits at every ";" that no backslash protects; the backslashes stay for parseSection.
ParsedMask parseMask(const QString &mask)
{
    ParsedMask parsed;
    parsed.text = mask;
    qsizetype start = 0;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        if (c == QLatin1Char('\\')) {
            ++i;
        } else if (c == QLatin1Char(';')) {
            parsed.sections.push_back(parseSection(QStringView(mask).mid(start, i - start)));
            start = i + 1;
        }
    }
    parsed.sections.push_back(parseSection(QStringView(mask).mid(start)));
    return parsed;
}

// A grid shows thousands of cells with a handful of masks: parse each mask once per thread.
const ParsedMask &parsedMask(const QString &mask)
{
    thread_local std::vector<ParsedMask> cache;
    for (const ParsedMask &p : cache) {
        if (p.text == mask)
            return p;
    }
    if (cache.size() >= 16)
        cache.erase(cache.begin());
    cache.push_back(parseMask(mask));
    return cache.back();
}

bool allZero(const std::string &digits)
{
    return digits.find_first_not_of('0') == std::string::npos;
}

// Characters gathered for one formatted number.
class TextBuffer
{
public:
    TextBuffer &operator+=(QLatin1Char ch)
    {
        m_chars.append(QChar(ch));
        return *this;
    }
    TextBuffer &operator+=(const QString &text)
    {
        m_chars.append(text.constData(), text.size());
        return *this;
    }
    // An empty result is an empty (not null) text that holds no memory of its own.
    QString Text() const
    {
        return m_chars.isEmpty() ? QString(QLatin1StringView("")) : QString(m_chars.constData(), m_chars.size());
    }

private:
    QVarLengthArray<QChar, 64> m_chars;
};

// grid: the rounded digits of |value| (RoundDecimalDigits), intCount of them integer digits.
QString render(const Section &s, const std::string &grid, int intCount, bool showMinus)
{
    int first = 0;
    while (first < intCount && grid[size_t(first)] == '0')
        ++first;
    const int significant = intCount - first;
    const int minimum = s.integerPlaces > 0 ? s.minimumIntegerDigits : 0;
    const int padding = std::max(minimum - significant, 0);
    const int integerLength = significant + padding;

    // Decimal places shown: every "0" place, and "#" places up to the last significant digit.
    int shownDecimals = s.decimals;
    while (shownDecimals > 0 && !s.decimalRequired[size_t(shownDecimals - 1)] &&
           grid[size_t(intCount + shownDecimals - 1)] == '0')
        --shownDecimals;

    // Built on the stack and copied once into a text of exactly its length.
    TextBuffer out;
    auto putInteger = [&] {
        for (int k = 0; k < integerLength; ++k) {
            if (s.grouping && k > 0 && (integerLength - k) % 3 == 0)
                out += QLatin1Char(',');
            out += k < padding ? QLatin1Char('0') : QLatin1Char(grid[size_t(first + k - padding)]);
        }
    };
    if (showMinus && !s.hasMinus)
        out += QLatin1Char('-');
    bool integerPlaced = false;
    bool afterPoint = false;
    int decimalIndex = 0;
    for (const Token &t : s.tokens) {
        switch (t.kind) {
        case TokenKind::OptionalDigit:
        case TokenKind::RequiredDigit:
            if (afterPoint) {
                if (decimalIndex < shownDecimals)
                    out += QLatin1Char(grid[size_t(intCount + decimalIndex)]);
                ++decimalIndex;
            } else if (!integerPlaced) {
                // All integer digits go where the first placeholder stands, however many.
                putInteger();
                integerPlaced = true;
            }
            break;
        case TokenKind::Point:
            afterPoint = true;
            if (!integerPlaced) {
                putInteger();
                integerPlaced = true;
            }
            // A point with no digit after it ("1234." from "#.##") is left out.
            if (shownDecimals > 0)
                out += QLatin1Char('.');
            break;
        case TokenKind::Grouping:
            break;
        case TokenKind::Minus:
            if (showMinus)
                out += QLatin1Char('-');
            break;
        case TokenKind::Literal:
            out += t.literal;
            break;
        }
    }
    return out.Text();
}

} // namespace

QString Format(double value, const QString &mask)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (mask.isEmpty())
        return QString::number(value == 0 ? 0.0 : value, 'g', QLocale::FloatingPointShortest);

    const ParsedMask &parsed = parsedMask(mask);
    const Section &positive = parsed.sections[0];
    const bool negative = value < 0;
    const Section &chosen = negative && parsed.sections.size() >= 2 ? parsed.sections[1] : positive;
    std::string grid;
    int intCount = RoundDecimalDigits(value, chosen.decimals, grid);
    if (!allZero(grid)) {
        // A section of its own for negatives shows the minus sign only where it has a "-".
        const bool showMinus = negative && (&chosen == &positive || chosen.hasMinus);
        return render(chosen, grid, intCount, showMinus);
    }
    // Zero, or a value that rounds to zero at the section's decimals: the zero section if
    // there is one, else the positive section, never with a minus sign.
    const Section &zero = parsed.sections.size() >= 3 ? parsed.sections[2] : positive;
    intCount = RoundDecimalDigits(0.0, zero.decimals, grid);
    return render(zero, grid, intCount, false);
}

QString FormatCurrency(Currency value, const QString &mask)
{
    // Up to 15 significant digits a double reads back as the decimal it was made from, so its
    // shortest digits (which Format rounds) are the units' own digits.
    constexpr qint64 kExactLimit = 1000000000000000LL;
    const qint64 raw = value.Raw();
    if (mask.isEmpty() || raw <= -kExactLimit || raw >= kExactLimit)
        return Format(value.ToDouble(), mask);

    const ParsedMask &parsed = parsedMask(mask);
    const Section &positive = parsed.sections[0];
    const bool negative = raw < 0;
    const Section &chosen = negative && parsed.sections.size() >= 2 ? parsed.sections[1] : positive;

    // |raw| as digits with its four decimals, rounded to the section's decimals, halves away
    // from zero; a leading 0 takes the carry.
    const auto digitsOf = [](qint64 magnitude, int decimals, std::string &grid) {
        char buffer[24];
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
        std::string all(buffer, end);
        if (all.size() < 5)
            all.insert(0, 5 - all.size(), '0');
        all.insert(0, 1, '0');
        const int intCount = int(all.size()) - 4;
        decimals = std::clamp(decimals, 0, 340);
        if (decimals >= 4) {
            grid = all;
            grid.append(size_t(decimals - 4), '0');
            return intCount;
        }
        const bool roundUp = all[size_t(intCount + decimals)] >= '5';
        grid.assign(all, 0, size_t(intCount + decimals));
        for (size_t i = grid.size(); roundUp && i-- > 0;) {
            if (grid[i] == '9') {
                grid[i] = '0';
            } else {
                ++grid[i];
                break;
            }
        }
        return intCount;
    };
    std::string grid;
    int intCount = digitsOf(negative ? -raw : raw, chosen.decimals, grid);
    if (!allZero(grid)) {
        const bool showMinus = negative && (&chosen == &positive || chosen.hasMinus);
        return render(chosen, grid, intCount, showMinus);
    }
    const Section &zero = parsed.sections.size() >= 3 ? parsed.sections[2] : positive;
    intCount = RoundDecimalDigits(0.0, zero.decimals, grid);
    return render(zero, grid, intCount, false);
}

bool MaskHasFixedDecimals(const QString &mask)
{
    if (mask.isEmpty())
        return false;
    for (const Section &section : parsedMask(mask).sections) {
        for (const bool required : section.decimalRequired) {
            if (!required)
                return false;
        }
    }
    return true;
}

double RoundToMask(double value, const QString &mask)
{
    if (!std::isfinite(value) || mask.isEmpty())
        return value;
    const ParsedMask &parsed = parsedMask(mask);
    const bool negative = value < 0;
    const Section &chosen = negative && parsed.sections.size() >= 2 ? parsed.sections[1] : parsed.sections[0];
    std::string grid;
    const int intCount = RoundDecimalDigits(value, chosen.decimals, grid);
    if (allZero(grid))
        return 0.0;
    grid.insert(size_t(intCount), 1, '.');
    double rounded = 0;
    std::from_chars(grid.data(), grid.data() + grid.size(), rounded);
    return negative ? -rounded : rounded;
}

double Val(const QString &text)
{
    std::string number;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto at = [&](qsizetype k) { return k < n ? text.at(k).unicode() : char16_t(0); };
    auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    while (at(i) == u' ' || at(i) == u'\t')
        ++i;
    if (at(i) == u'+' || at(i) == u'-')
        number += char(at(i++));
    bool digits = false;
    while (isDigit(at(i))) {
        number += char(at(i++));
        digits = true;
    }
    if (at(i) == u'.') {
        number += '.';
        ++i;
        while (isDigit(at(i))) {
            number += char(at(i++));
            digits = true;
        }
    }
    if (!digits)
        return 0;
    if (at(i) == u'e' || at(i) == u'E') {
        qsizetype k = i + 1;
        std::string exponent = "e";
        if (at(k) == u'+' || at(k) == u'-')
            exponent += char(at(k++));
        if (isDigit(at(k))) {
            while (isDigit(at(k)))
                exponent += char(at(k++));
            number += exponent;
        }
    }
    const char *begin = number.data();
    if (*begin == '+')
        ++begin;
    double result = 0;
    const auto [ptr, ec] = std::from_chars(begin, number.data() + number.size(), result);
    Q_UNUSED(ptr);
    if (ec == std::errc::result_out_of_range) {
        // Too large: infinity with its sign; too small: zero.
        const bool exponentNegative = number.find("e-") != std::string::npos;
        if (exponentNegative)
            return 0;
        return number.front() == '-' ? -HUGE_VAL : HUGE_VAL;
    }
    return result;
}

std::optional<double> ParseEnteredNumber(const QString &text)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('(')) && t.endsWith(QLatin1Char(')')) && t.size() >= 2) {
        negative = true;
        t = t.mid(1, t.size() - 2).trimmed();
    } else if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t = t.mid(1);
    }
    std::string number;
    qsizetype i = 0;
    const qsizetype n = t.size();
    auto at = [&](qsizetype k) { return k < n ? t.at(k).unicode() : char16_t(0); };
    auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };

    // Integer part: digits, optionally grouped by thousands with commas or blanks. Groups must
    // be of three digits, so "12,34" (a decimal comma) is refused rather than read as 1234.
    int groupLength = 0;
    bool grouped = false;
    bool intDigits = false;
    while (true) {
        const char16_t c = at(i);
        if (isDigit(c)) {
            number += char(c);
            ++groupLength;
            intDigits = true;
            ++i;
        } else if ((c == u',' || c == u' ') && intDigits && isDigit(at(i + 1))) {
            if (grouped ? groupLength != 3 : groupLength > 3)
                return std::nullopt;
            grouped = true;
            groupLength = 0;
            ++i;
        } else {
            break;
        }
    }
    if (grouped && groupLength != 3)
        return std::nullopt;
    bool fracDigits = false;
    if (at(i) == u'.') {
        number += '.';
        ++i;
        while (isDigit(at(i))) {
            number += char(at(i++));
            fracDigits = true;
        }
    }
    if (!intDigits && !fracDigits)
        return std::nullopt;
    if (at(i) == u'e' || at(i) == u'E') {
        number += 'e';
        ++i;
        if (at(i) == u'+' || at(i) == u'-')
            number += char(at(i++));
        if (!isDigit(at(i)))
            return std::nullopt;
        while (isDigit(at(i)))
            number += char(at(i++));
    }
    if (i != n)
        return std::nullopt;
    double result = 0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), result);
    Q_UNUSED(ptr);
    if (ec != std::errc())
        return std::nullopt;
    return negative ? -result : result;
}
