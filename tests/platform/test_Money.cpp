/*
 * Pins the arithmetic of Currency, a count of ten-thousandths held in a qint64: rounding from
 * double, plain text, sums, the range that may be entered, and the ends where results stop. Raw()
 * gives the stored count, so most checks compare integers. Conversion from double is tested on
 * chosen cases and then against RoundDecimalDigits over a large set of values.
 */
#include "platform/Currency.h"
#include "platform/DecimalRounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <string>
#include <vector>

namespace {

TEST(Currency, FromDoubleRoundsToTheNearestTenThousandth)
{
    struct Case
    {
        double value;
        qint64 raw;
    };
    // The binary noise in 0.1 + 0.2 disappears at four decimals, leaving 3000. 1e12 becomes 10^16
    // units, beyond 2^53, where a double no longer holds every integer.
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

// Every amount rounds as its shortest decimal text does, also those a binary rounding would take
// the other way: halves of ten-thousandths and the doubles next to them, whole cents, thirds.
TEST(Currency, FromDoubleRoundsAsItsDecimalText)
{
    // The reference result: the digits, rounded to four decimals, are read as one integer and the
    // sign is put back. For 1.005 they read as 10050.
    const auto byDigits = [](double value) {
        std::string digits;
        RoundDecimalDigits(value, 4, digits);
        qint64 raw = 0;
        for (const char c : digits)
            raw = raw * 10 + (c - '0');
        return value < 0 ? -raw : raw;
    };
    std::vector<double> values;
    // Yields some 857,000 doubles: five formulas for each step, and three neighbours for each
    // formula.
    for (qint64 i = -200000; i <= 200000; i += 7) {
        for (const double v : {double(i) / 100.0, (double(i) + 0.5) / 10000.0, double(i) * 123.456789 / 10000.0,
                               double(i) / 3.0, (double(i) * 4999.0 + 0.5) / 10000.0}) {
            values.push_back(v);
            // The doubles on either side of a half differ from it only in the last binary digit,
            // yet each must round by its own decimal text.
            values.push_back(std::nextafter(v, 1e300));
            values.push_back(std::nextafter(v, -1e300));
        }
    }
    for (const double v : {999999999.99995, -999999999.99995, 999999999.99985, 1e9 - 0.00005, 1e9 + 0.00005})
        values.push_back(v);
    int wrong = 0;
    for (const double v : values) {
        // The count rises only on a mismatch. The first five are printed, with 17 digits because
        // that many identify a double without doubt.
        if (Currency::FromDouble(v).Raw() != byDigits(v) && ++wrong <= 5)
            ADD_FAILURE() << std::setprecision(17) << v;
    }
    EXPECT_EQ(wrong, 0);
}

// The lower end is -kMax and not the lowest qint64, so the ends mirror each other and either can
// be negated without overflow. NaN becomes 0.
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
    // Trailing zeros are dropped, and the point with them. The lowest qint64 is included because
    // its magnitude does not fit the type, so simply negating it would overflow.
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
    // Ten times 0.1 is exactly 1 in fixed point, while the same sum in doubles falls just short of
    // it.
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

TEST(Currency, EnterableRangeIsPlusMinusNinetyNineBillion)
{
    EXPECT_TRUE(Currency::FromDouble(99999999999.99).IsEnterable());
    EXPECT_TRUE(Currency::FromDouble(-99999999999.99).IsEnterable());
    EXPECT_FALSE(Currency::FromDouble(100000000000.00).IsEnterable());
    // This value is already past the range of the count, so it saturates first, and a saturated
    // amount must not pass as enterable.
    EXPECT_FALSE(Currency::FromDouble(-1e20).IsEnterable());
    EXPECT_EQ(Currency::LargestEntered().ToString(), QStringLiteral("99999999999.99"));
}

// An amount at either end sticks there. top is 5 units below the end, so adding 10 stops at kMax,
// and taking 10 away again still gives kMax. Subtracting that result from 10 goes to the opposite
// end.
TEST(Currency, SumsThatWouldOverflowStopAtTheEndAndStayThere)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    const Currency top = Currency::FromRaw(kMax - 5);
    const Currency bottom = Currency::FromRaw(-kMax + 5);
    const Currency ten = Currency::FromRaw(10);
    struct Case
    {
        const char *what;
        Currency result;
        qint64 raw;
    };
    const Case cases[] = {
        {"top + 10", top + ten, kMax},
        {"bottom - 10", bottom - ten, -kMax},
        {"10 - bottom", ten - bottom, kMax},
        {"bottom + -10", bottom + -ten, -kMax},
        // Once at the end, nothing brings the amount back to a small wrong value.
        {"(top + 10) - 10", (top + ten) - ten, kMax},
        {"10 - (top + 10)", ten - (top + ten), -kMax},
        {"-(lowest)", -Currency::FromRaw(std::numeric_limits<qint64>::min()), kMax},
        {"within range", top - ten, kMax - 15},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.result.Raw(), c.raw) << c.what;
        // Only rows that stopped at an end are held to this check; the row that stays within range
        // is exempt.
        EXPECT_FALSE(c.raw != kMax - 15 && c.result.IsEnterable()) << c.what;
    }
    // The compound operators must keep to the same rule as the binary ones.
    Currency running = top;
    running += ten;
    running -= Currency::FromInt(1);
    EXPECT_TRUE(running.IsSaturated());
    EXPECT_EQ(running.Raw(), kMax);
}
