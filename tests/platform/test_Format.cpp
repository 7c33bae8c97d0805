/*
 * Pins how Format turns a double and a mask into text, how Val and ParseEnteredNumber turn text
 * back into numbers, and that FormatCurrency agrees with Format. Mask rules are table rows fed to
 * one parameterized test, grouped by kind of mask; the reading tests loop over rows of text. Two
 * tests join the paths: amounts shown with the grid mask are parsed again, and fixed-point amounts
 * are formatted both ways and compared.
 */
#include "platform/Format.h"

#include "platform/Currency.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The sections are positive, negative and zero. The escaped space ends positive text where a
// negative has its closing parenthesis, and the trailing semicolon opens an empty third section,
// so 0 gives no text at all.
const char *const kAmounts = "#,###,##0.00\\ ;(#,###,##0.00);";
const char *const kWhole = "#,###,##0\\ ;(#,###,##0);";
const char *const kFive = "#,###,##0.00000;(#,###,##0.00000);";
// Made of optional digits only, so no zero is filled in: 0.3 shows as ".3", and 1e-13, which is
// zero at twelve decimals, shows as nothing.
const char *const kEditNumber = "-############.############";

// The parameters are kept until the tests run, so these pointers must refer to text that lives
// that long, as string literals do. The expected text is compared exactly, trailing space
// included.
struct MaskCase
{
    double value;
    const char *mask;
    const char *expected;
};

// Carries no state; it only ties the rows to the one test body, so a new mask rule needs a new row
// and no new code.
class FormatMask : public ::testing::TestWithParam<MaskCase>
{
};

TEST_P(FormatMask, Renders)
{
    const MaskCase &c = GetParam();
    EXPECT_EQ(Format(c.value, QString::fromLatin1(c.mask)).toStdString(), std::string(c.expected))
        << "value " << c.value << " mask " << c.mask;
}

// Rounding comes before the choice of section and follows the decimal text, with halves going away
// from zero. 1.005 is stored slightly below the half in binary and still gives 1.01. A carry can
// add a digit and a comma: -999.999 becomes (1,000.00).
INSTANTIATE_TEST_SUITE_P(
    Amounts, FormatMask,
    ::testing::Values(MaskCase{1234.5, kAmounts, "1,234.50 "}, MaskCase{-1234.5, kAmounts, "(1,234.50)"},
                      MaskCase{0, kAmounts, ""}, MaskCase{-0.0, kAmounts, ""},
                      MaskCase{0.004, kAmounts, ""}, // rounds to 0.00: the zero section
                      MaskCase{-0.004, kAmounts, ""}, MaskCase{0.005, kAmounts, "0.01 "},
                      MaskCase{-0.005, kAmounts, "(0.01)"}, MaskCase{0.5, kAmounts, "0.50 "},
                      MaskCase{9.995, kAmounts, "10.00 "}, MaskCase{-9.995, kAmounts, "(10.00)"},
                      MaskCase{999999.995, kAmounts, "1,000,000.00 "}, MaskCase{1.005, kAmounts, "1.01 "},
                      MaskCase{-2500, kAmounts, "(2,500.00)"}, MaskCase{1e9, kAmounts, "1,000,000,000.00 "},
                      MaskCase{123456789012.5, kAmounts, "123,456,789,012.50 "}, MaskCase{0.1 + 0.2, kAmounts, "0.30 "},
                      MaskCase{100, kAmounts, "100.00 "}, MaskCase{1000, kAmounts, "1,000.00 "},
                      MaskCase{-999.999, kAmounts, "(1,000.00)"}));

// The same rule at zero and five decimals. With the whole mask -0.4 becomes zero and shows
// nothing, while -0.5 becomes (1). At five decimals 0.000005 is the smallest size that still
// shows.
INSTANTIATE_TEST_SUITE_P(WholeAndFine, FormatMask,
                         ::testing::Values(MaskCase{1234.5, kWhole, "1,235 "}, MaskCase{-1234.5, kWhole, "(1,235)"},
                                           MaskCase{-0.4, kWhole, ""}, MaskCase{0.5, kWhole, "1 "},
                                           MaskCase{-0.5, kWhole, "(1)"}, MaskCase{999.5, kWhole, "1,000 "},
                                           MaskCase{0, kWhole, ""}, MaskCase{1.234567, kFive, "1.23457"},
                                           MaskCase{-1.234567, kFive, "(1.23457)"}, MaskCase{-0.000004, kFive, ""},
                                           MaskCase{-0.000005, kFive, "(0.00001)"},
                                           MaskCase{1234567.5, kFive, "1,234,567.50000"}));

INSTANTIATE_TEST_SUITE_P(
    Plain, FormatMask,
    ::testing::Values(MaskCase{12.6, "-##0", "13"}, MaskCase{-12.6, "-##0", "-13"}, MaskCase{0, "-##0", "0"},
                      MaskCase{-0.4, "-##0", "0"}, MaskCase{1234567, "-##0", "1234567"},
                      MaskCase{1234567.891, "-##0.00", "1234567.89"}, MaskCase{-0.75, "-##0.00", "-0.75"},
                      MaskCase{-12.345678, "-##0.00", "-12.35"}, MaskCase{1234.5, "-##0.00", "1234.50"},
                      MaskCase{0, "-##0.00", "0.00"}, MaskCase{-0.001, "-##0.00", "0.00"},
                      MaskCase{-1234.5, "-#0.00", "-1234.50"}, MaskCase{5, "-#0.00", "5.00"}, MaskCase{0, "0", "0"},
                      MaskCase{7.5, "0", "8"}, MaskCase{-7.5, "0", "-8"}, MaskCase{0, "#", ""}, MaskCase{0.4, "#", ""},
                      MaskCase{12.6, "#", "13"}, MaskCase{-3, "#", "-3"}, MaskCase{33.333, "#", "33"},
                      MaskCase{-5, "-#", "-5"}, MaskCase{7.6, "-#", "8"}, MaskCase{0, "-#", ""},
                      MaskCase{1e15, "-#", "1000000000000000"}, MaskCase{9, "##", "9"}, MaskCase{23, "##", "23"},
                      MaskCase{0, "##", ""}, MaskCase{5, "00", "05"}, MaskCase{123, "00", "123"}));

// Decimals under # lose their trailing zeros, and the point goes too when none are left: 1 with
// "0.##" is 1. A 0 after a # keeps every place up to its own, so 1.2 with "0.#0" is 1.20.
INSTANTIATE_TEST_SUITE_P(EditText, FormatMask,
                         ::testing::Values(MaskCase{-1234.5, kEditNumber, "-1234.5"},
                                           MaskCase{1234, kEditNumber, "1234"}, MaskCase{0.1 + 0.2, kEditNumber, ".3"},
                                           MaskCase{1234.123456789012, kEditNumber, "1234.123456789012"},
                                           MaskCase{1e-13, kEditNumber, ""}, MaskCase{-25, "-############", "-25"},
                                           MaskCase{1.5, "0.##", "1.5"}, MaskCase{1, "0.##", "1"},
                                           MaskCase{1.25, "0.#0", "1.25"}, MaskCase{1.2, "0.#0", "1.20"}));

// A backslash makes the next character plain text, so the semicolon in the mask for "5;" starts no
// new section; a backslash at the very end adds nothing. The automatic minus goes before leading
// text, as in -$5.00. With two sections zero uses the first one. One comma between placeholders is
// enough to group by threes.
INSTANTIATE_TEST_SUITE_P(Literals, FormatMask,
                         ::testing::Values(MaskCase{5, "\\$#,##0.00", "$5.00"}, MaskCase{-5, "\\$#,##0.00", "-$5.00"},
                                           MaskCase{1234, "#,##0 \\k\\r", "1,234 kr"}, MaskCase{5, "USD 0", "USD 5"},
                                           MaskCase{5, "0\\;", "5;"}, MaskCase{-5, "#;-#", "-5"},
                                           MaskCase{-5, "#;(#)", "(5)"}, MaskCase{0, "#;(#);\\z\\e\\r\\o", "zero"},
                                           MaskCase{0, "#;(#);n/a", "n/a"}, MaskCase{0, "0.0;(0.0)", "0.0"},
                                           MaskCase{-0.01, "0.0;(0.0)", "0.0"}, MaskCase{3, "0\\", "3"},
                                           MaskCase{1234567, "#,#", "1,234,567"},
                                           MaskCase{1234567, "0,000", "1,234,567"}, MaskCase{12, "#,##0", "12"}));

// An empty mask gives the plain number, without a sign for negative zero. For NaN and infinity
// only the presence of some text is required, so their wording is left open.
TEST(Format, EmptyMaskAndNonFinite)
{
    EXPECT_EQ(Format(12.5, QString()), QStringLiteral("12.5"));
    EXPECT_EQ(Format(-3, QString()), QStringLiteral("-3"));
    EXPECT_EQ(Format(-0.0, QString()), QStringLiteral("0"));
    EXPECT_FALSE(Format(std::nan(""), QStringLiteral("#")).isEmpty());
    EXPECT_FALSE(Format(std::numeric_limits<double>::infinity(), QStringLiteral("#")).isEmpty());
}

struct ValCase
{
    const char *text;
    double expected;
};

// Val takes the longest number at the start, after blanks, and gives 0 when there is none. A comma
// ends the number, so "1,234" is 1, and an unfinished exponent is dropped, so "1e+" is 1. A sign
// must touch its digits.
TEST(Val, ReadsTheLeadingNumber)
{
    const ValCase cases[] = {
        {"12abc", 12},
        {"  -3.5e2x", -350},
        {"abc", 0},
        {"1,234", 1},
        {".5", 0.5},
        {"-.5", -0.5},
        {"+7", 7},
        {"", 0},
        {"-", 0},
        {".", 0},
        {"12.", 12},
        {"1.2.3", 1.2},
        {"1e", 1},
        {"1e+", 1},
        {"2E3", 2000},
        {"1e-2", 0.01},
        {"\t 42", 42},
        {"  - 5", 0},
        {"(12.50)", 0},
        {"0012", 12},
        {"1234.50 ", 1234.5},
        {"-1234.5", -1234.5},
        {"1e999", HUGE_VAL},
        {"1e-999", 0},
        {"--1", 0},
    };
    // The comparison is exact, without a tolerance, so a result off by the last binary digit
    // fails.
    for (const ValCase &c : cases)
        EXPECT_EQ(Val(QString::fromLatin1(c.text)), c.expected) << '"' << c.text << '"';
}

// Unlike Val, this takes the text as a whole. Parentheses mean a negative number, outer blanks are
// dropped, and a space may group digits as a comma does: " -12 345.6 " is -12345.6.
TEST(ParseEnteredNumber, AcceptsWhatTheGridShows)
{
    const ValCase cases[] = {
        {"1,234.50", 1234.5},
        {"1,234.50 ", 1234.5},
        {" -12 345.6 ", -12345.6},
        {"(12.50)", -12.5},
        {"(1,234.50)", -1234.5},
        {"12", 12},
        {"-0.75", -0.75},
        {".5", 0.5},
        {"12.", 12},
        {"+3", 3},
        {"1,000,000", 1e6},
        {"1e3", 1000},
        {"0", 0},
        {"-1234.5", -1234.5},
        {"( 7 )", -7},
        {"123,456,789.125", 123456789.125},
    };
    for (const ValCase &c : cases) {
        const auto parsed = ParseEnteredNumber(QString::fromLatin1(c.text));
        // An empty optional must not be dereferenced, so a refused text ends the test here.
        ASSERT_TRUE(parsed.has_value()) << '"' << c.text << '"';
        EXPECT_EQ(*parsed, c.expected) << '"' << c.text << '"';
    }
}

// After a separator exactly three digits must follow, and at most three may stand before the first
// one, which rules out "12,34" and "1234,567". A sign together with parentheses is refused as
// well. Refusal is an empty optional, so it can be told from an entered 0.
TEST(ParseEnteredNumber, RefusesWhatIsNoNumber)
{
    const char *const cases[] = {"abc",  "12x",  "",       "   ",   "1.2.3", "--1",   "-",      ".",
                                 "()",   "(12",  "12)",    "-(12)", "(-12)", "12,34", "1,2345", "1234,567",
                                 ",123", "123,", "1,,234", "1e",    "1e+",   "$12",   "12 abc", "1 2"};
    for (const char *text : cases)
        EXPECT_FALSE(ParseEnteredNumber(QString::fromLatin1(text)).has_value()) << '"' << text << '"';
}

// The values have at most two decimals because the mask rounds to two. Zero cannot join them: it
// is shown as empty text, which the parser refuses.
TEST(ParseEnteredNumber, ReadsBackEveryFormattedAmount)
{
    const double values[] = {0.01, 1234.5, -1234.5, 1e9, -0.99, 123456.78};
    for (double v : values) {
        const QString shown = Format(v, QString::fromLatin1(kAmounts));
        const auto parsed = ParseEnteredNumber(shown);
        ASSERT_TRUE(parsed.has_value()) << shown.toStdString();
        EXPECT_DOUBLE_EQ(*parsed, v) << shown.toStdString();
    }
}

} // namespace

// Amounts held in fixed point are formatted from their units: the text must be the one the
// double path gives, for every mask the grids use, across signs, carries and rounding halves.
TEST(FormatCurrency, SameTextAsTheDoublePath)
{
    const QStringList masks{QString::fromLatin1(kAmounts),
                            QString::fromLatin1(kWhole),
                            QString::fromLatin1(kFive),
                            QString::fromLatin1(kEditNumber),
                            QStringLiteral("-#0.00"),
                            QStringLiteral("0.0"),
                            QStringLiteral("#,##0.000;-#,##0.000;\"zero\""),
                            QString()};
    // Units are ten-thousandths, so 50 is 0.005, a half at two decimals, and 49 lies just below
    // it. 99950 is 9.995, which carries to 10.00.
    std::vector<qint64> raws{0,
                             1,
                             -1,
                             49,
                             50,
                             -50,
                             99,
                             5000,
                             -5000,
                             9950,
                             99950,
                             -99950,
                             99999,
                             123456789,
                             -1234500,
                             10000000,
                             99999999,
                             999999995000LL,
                             -999999995000LL,
                             999999999999999LL,
                             -999999999999999LL,
                             1000000000000000LL,
                             -1000000000000001LL};
    // The fixed seed gives the same amounts on each run, so a failure can be repeated. The
    // unsigned product wraps at 64 bits by definition.
    quint64 seed = 7;
    for (int i = 0; i < 4000; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift discards the low bits, which repeat quickly in this kind of generator. The
        // divisor spreads the sizes over amounts below 1,000,000, 10,000 and 100.
        const qint64 magnitude = qint64((seed >> 20) % 10000000000ULL) / (i % 3 == 0 ? 1 : (i % 3 == 1 ? 100 : 10000));
        raws.push_back(i % 2 ? -magnitude : magnitude);
        // Division cuts toward zero, so both signs land on a half: 12345 becomes 12350, and -12345
        // becomes -12250.
        raws.push_back((i % 2 ? -magnitude : magnitude) / 100 * 100 + 50); // halves at two decimals
    }
    for (const QString &mask : masks) {
        for (const qint64 raw : raws) {
            const Currency value = Currency::FromRaw(raw);
            // Stops at the first mismatch, since a broken rule could otherwise report thousands of
            // amounts for each mask.
            ASSERT_EQ(FormatCurrency(value, mask).toStdString(), Format(value.ToDouble(), mask).toStdString())
                << "raw " << raw << " mask " << mask.toStdString();
        }
    }
}
