#pragma once

#include <QString>
#include <QtGlobal>

#include <compare>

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
    constexpr bool IsEnterable() const
    {
        return m_raw <= LargestEntered().m_raw && m_raw >= -LargestEntered().m_raw;
    }
    // The message shown when an entered amount is out of range.
    static QString OutOfRangeMessage();

    constexpr qint64 Raw() const { return m_raw; }
    double ToDouble() const { return double(m_raw) / double(kScale); }
    // Plain text with "." and the significant decimals only: "1234.5", "-0.75", "0".
    QString ToString() const;

    Currency operator-() const { return FromRaw(-m_raw); }
    Currency operator+(Currency o) const { return FromRaw(m_raw + o.m_raw); }
    Currency operator-(Currency o) const { return FromRaw(m_raw - o.m_raw); }
    Currency &operator+=(Currency o)
    {
        m_raw += o.m_raw;
        return *this;
    }
    Currency &operator-=(Currency o)
    {
        m_raw -= o.m_raw;
        return *this;
    }
    friend bool operator==(Currency a, Currency b) = default;
    friend auto operator<=>(Currency a, Currency b) = default;

private:
    qint64 m_raw = 0;
};
