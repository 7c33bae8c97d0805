#include "platform/Currency.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Currency, FromDoubleRoundsToTheNearestTenThousandth)
{
    struct Case
    {
        double value;
        qint64 raw;
    };
    const Case cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {0.1 + 0.2, 3000},
        {1.005, 10050},
        {-12.345678, -123457},
        {1234567.891, 12345678910},
        {1e12, 10000000000000000},
        {-1e12, -10000000000000000},
        {0.00005, 1}, // half away from zero
        {-0.00005, -1},
        {0.000049999, 0},
        {1.23455, 12346},
        {2.00015, 20002}, // stored just below the half in binary
        {-2.00015, -20002},
        {0.99995, 10000},
        {12.5, 125000},
        {123456789.12345, 1234567891235},
        {1e-20, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Currency::FromDouble(c.value).Raw(), c.raw) << c.value;
}

TEST(Currency, FromDoubleSaturatesOutOfRange)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    EXPECT_EQ(Currency::FromDouble(1e300).Raw(), kMax);
    EXPECT_EQ(Currency::FromDouble(-1e300).Raw(), -kMax);
    EXPECT_EQ(Currency::FromDouble(std::numeric_limits<double>::infinity()).Raw(), kMax);
    EXPECT_EQ(Currency::FromDouble(std::nan("")).Raw(), 0);
}

TEST(Currency, ToStringIsPlain)
{
    struct Case
    {
        qint64 raw;
        const char *text;
    };
    const Case cases[] = {
        {0, "0"},
        {12345000, "1234.5"},
        {-7500, "-0.75"},
        {1, "0.0001"},
        {-1, "-0.0001"},
        {10000, "1"},
        {12345678910, "1234567.891"},
        {std::numeric_limits<qint64>::min(), "-922337203685477.5808"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Currency::FromRaw(c.raw).ToString(), QString::fromLatin1(c.text)) << c.raw;
}

TEST(Currency, ArithmeticAndOrder)
{
    Currency total;
    for (int i = 0; i < 10; ++i)
        total += Currency::FromDouble(0.1);
    EXPECT_EQ(total, Currency::FromInt(1));
    total -= Currency::FromDouble(2.5);
    EXPECT_EQ(total.ToString(), QStringLiteral("-1.5"));
    EXPECT_EQ(-total, Currency::FromDouble(1.5));
    EXPECT_LT(total, Currency());
    EXPECT_DOUBLE_EQ(Currency::FromDouble(1234.5678).ToDouble(), 1234.5678);
}

} // namespace
