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
