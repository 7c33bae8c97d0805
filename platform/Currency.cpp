#include "platform/Currency.h"

#include "platform/DecimalRounding.h"

#include <cmath>
#include <limits>

Currency Currency::FromDouble(double value)
{
    if (std::isnan(value))
        return Currency();
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    // Beyond what 64 bits hold in 1/10000 units: saturate rather than wrap.
    if (std::fabs(value) >= 922337203685477.0)
        return FromRaw(value < 0 ? -kMax : kMax);
    // An amount whose ten-thousandths lie clearly away from a half rounds the same whether its
    // shortest decimal text or its binary value is rounded: that text is within half a unit in
    // the last place of the value (below 0.0007 ten-thousandths under 1e9), and the product is
    // off by less than 0.002 of one. Only amounts near a half need their digits.
    if (std::fabs(value) < 1e9) {
        const double scaled = value * double(kScale);
        const double fraction = std::fabs(scaled - std::trunc(scaled));
        if (std::fabs(fraction - 0.5) > 0.01)
            return FromRaw(qint64(std::round(scaled)));
    }
    std::string digits;
    RoundDecimalDigits(value, 4, digits);
    qint64 raw = 0;
    for (const char c : digits)
        raw = raw * 10 + (c - '0');
    return FromRaw(value < 0 ? -raw : raw);
}

QString Currency::ToString() const
{
    // Magnitude as unsigned so the most negative raw value does not overflow.
    const quint64 absRaw = m_raw < 0 ? quint64(0) - quint64(m_raw) : quint64(m_raw);
    QString text = QString::number(absRaw / quint64(kScale));
    const quint64 fraction = absRaw % quint64(kScale);
    if (fraction != 0) {
        QString decimals = QString::number(fraction).rightJustified(4, QLatin1Char('0'));
        while (decimals.endsWith(QLatin1Char('0')))
            decimals.chop(1);
        text += QLatin1Char('.') + decimals;
    }
    return m_raw < 0 ? QLatin1Char('-') + text : text;
}

QString Currency::OutOfRangeMessage()
{
    return QStringLiteral("An amount must lie between -99,999,999,999.99 and 99,999,999,999.99.");
}
