#include "platform/DecimalRounding.h"

#include <algorithm>
#include <charconv>
#include <cmath>

bool RoundedDecimal::IsZero() const
{
    return integerDigits.isEmpty() &&
           std::all_of(fractionDigits.cbegin(), fractionDigits.cend(), [](QChar c) { return c == QLatin1Char('0'); });
}

int RoundDecimalDigits(double value, int decimals, std::string &grid)
{
    decimals = std::clamp(decimals, 0, 340);
    const double magnitude = std::fabs(value);

    // Shortest round-trip digits in scientific form: d.ddde±x.
    char buffer[64];
    char digits[32];
    int digitCount = 0;
    int exponent = 0;
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    if (ec == std::errc() && magnitude != 0) {
        const char *p = buffer;
        for (; p != end && *p != 'e'; ++p) {
            if (*p != '.' && digitCount < int(sizeof digits))
                digits[digitCount++] = *p;
        }
        if (p != end) {
            ++p;
            const bool negativeExponent = *p == '-';
            if (*p == '-' || *p == '+')
                ++p;
            for (; p != end; ++p)
                exponent = exponent * 10 + (*p - '0');
            if (negativeExponent)
                exponent = -exponent;
        }
    }
    if (digitCount == 0) {
        digits[0] = '0';
        digitCount = 1;
        exponent = 0;
    }

    // Place the digits on a fixed grid: integer digits then `decimals` fraction digits.
    // Position p of the grid holds the digit of 10^(intCount - 1 - p).
    int intCount = std::max(exponent + 1, 1);
    grid.assign(size_t(intCount + decimals), '0');
    bool roundUp = false;
    for (int i = 0; i < digitCount; ++i) {
        const int pos = intCount - 1 - (exponent - i);
        if (pos < int(grid.size()))
            grid[size_t(pos)] = digits[i];
        else if (pos == int(grid.size()))
            roundUp = digits[i] >= '5';
    }
    if (roundUp) {
        int pos = int(grid.size()) - 1;
        while (pos >= 0 && grid[size_t(pos)] == '9') {
            grid[size_t(pos)] = '0';
            --pos;
        }
        if (pos >= 0) {
            ++grid[size_t(pos)];
        } else {
            grid.insert(grid.begin(), '1');
            ++intCount;
        }
    }
    return intCount;
}

RoundedDecimal RoundDecimal(double value, int decimals)
{
    RoundedDecimal result;
    result.negative = std::signbit(value);
    std::string grid;
    const int intCount = RoundDecimalDigits(value, decimals, grid);
    int first = 0;
    while (first < intCount && grid[size_t(first)] == '0')
        ++first;
    result.integerDigits = QString::fromLatin1(grid.data() + first, intCount - first);
    result.fractionDigits = QString::fromLatin1(grid.data() + intCount, qsizetype(grid.size()) - intCount);
    return result;
}

Currency CentsOf(double value)
{
    if (!std::isfinite(value))
        return {};
    const double magnitude = std::fabs(value);
    if (magnitude < 1e7) {
        // Away from a half cent the value and its shortest digits round alike (the two differ by
        // far less than the margin here): a listing's amounts need no digits made.
        const double hundredths = magnitude * 100;
        const double whole = std::floor(hundredths);
        const double part = hundredths - whole;
        if (std::fabs(part - 0.5) > 1e-5) {
            const qint64 cents = qint64(whole) + (part > 0.5 ? 1 : 0);
            return cents == 0 ? Currency() : Currency::FromRaw((std::signbit(value) ? -cents : cents) * 100);
        }
    }
    if (magnitude < 1e15) {
        // The same digits as RoundDecimal, without making texts of them (a listing rounds every amount).
        std::string grid;
        RoundDecimalDigits(value, 2, grid);
        qint64 cents = 0;
        for (const char digit : grid)
            cents = cents * 10 + (digit - '0');
        return cents == 0 ? Currency() : Currency::FromRaw((std::signbit(value) ? -cents : cents) * 100);
    }
    const RoundedDecimal r = RoundDecimal(value, 2);
    if (r.IsZero())
        return {};
    const qint64 cents = r.integerDigits.toLongLong() * 100 + r.fractionDigits.toLongLong();
    return Currency::FromRaw((r.negative ? -cents : cents) * 100);
}
