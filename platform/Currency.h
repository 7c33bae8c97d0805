#pragma once

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <compare>
#include <limits>

// Money: fixed point with four decimals held in a 64-bit integer.
class Currency final
{
public:
    static constexpr qint64 kScale = 10000;

    constexpr Currency() = default;
    static constexpr Currency FromRaw(qint64 raw)
    {
        Currency c;
        c.m_raw = raw;
        return c;
    }
    // Rounds to the nearest 1/10000 (halves away from zero). Used for SQL REAL values too.
    static Currency FromDouble(double value);
    static Currency FromInt(qint64 units) { return FromRaw(units * kScale); }

    // The largest amount a person may enter anywhere (a cell, a transfer, an opening balance):
    // ±99,999,999,999.99. Far below what the integer holds, so sums of many such amounts stay exact.
    static constexpr Currency LargestEntered() { return FromRaw(Q_INT64_C(999999999999900)); }
    // Whether the amount lies within ±LargestEntered().
    constexpr bool IsEnterable() const { return m_raw <= LargestEntered().m_raw && m_raw >= -LargestEntered().m_raw; }
    // The message shown when an entered amount is out of range.
    static QString OutOfRangeMessage();

    constexpr qint64 Raw() const { return m_raw; }
    double ToDouble() const { return double(m_raw) / double(kScale); }
    // Plain text with "." and the significant decimals only: "1234.5", "-0.75", "0".
    QString ToString() const;

    // Sums never wrap: one that would pass what the integer holds stops at its end (the most
    // negative value stands for minus the largest), which is far outside IsEnterable(), so it is
    // flagged wherever an amount is checked and never shown or stored as a small wrong amount.
    static constexpr qint64 kLargestRaw = std::numeric_limits<qint64>::max();
    constexpr bool IsSaturated() const { return m_raw >= kLargestRaw || m_raw <= -kLargestRaw; }
    constexpr Currency operator-() const { return FromRaw(m_raw <= -kLargestRaw ? kLargestRaw : -m_raw); }
    constexpr Currency operator+(Currency o) const { return FromRaw(saturated(m_raw, o.m_raw, false)); }
    constexpr Currency operator-(Currency o) const { return FromRaw(saturated(m_raw, o.m_raw, true)); }
    constexpr Currency &operator+=(Currency o)
    {
        m_raw = saturated(m_raw, o.m_raw, false);
        return *this;
    }
    constexpr Currency &operator-=(Currency o)
    {
        m_raw = saturated(m_raw, o.m_raw, true);
        return *this;
    }
    friend bool operator==(Currency a, Currency b) = default;
    friend auto operator<=>(Currency a, Currency b) = default;

private:
    static constexpr qint64 saturated(qint64 a, qint64 b, bool subtract)
    {
        qint64 result = 0;
        const bool overflow = subtract ? __builtin_sub_overflow(a, b, &result) : __builtin_add_overflow(a, b, &result);
        if (overflow)
            return (subtract ? b < 0 : b > 0) ? kLargestRaw : -kLargestRaw;
        // A saturated amount stays saturated: nothing added to it brings it back into range.
        if (a >= kLargestRaw || a <= -kLargestRaw)
            return a > 0 ? kLargestRaw : -kLargestRaw;
        if (b >= kLargestRaw || b <= -kLargestRaw)
            return (b > 0) != subtract ? kLargestRaw : -kLargestRaw;
        return std::clamp(result, -kLargestRaw, kLargestRaw);
    }

    qint64 m_raw = 0;
};
