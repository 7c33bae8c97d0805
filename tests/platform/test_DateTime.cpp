/*
 * Checks the calendar arithmetic of DateTime, its count of seconds from the start of 1904, its SQL
 * text and Qt conversions, and the Clock that hands out the current time. Expected values are
 * written as Civil, six plain numbers that are never normalised, and fieldsOf reads a DateTime
 * into the same form for comparison. The carry cases run as a parameterised suite, one named test
 * for each row; the other tests loop over local tables or compare directly.
 */
#include "platform/Clock.h"
#include "platform/DateTime.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// Holds exactly what is written, even an impossible date, so a wrong carry in DateTime cannot hide
// in the expected value. Empty braces give six zeros.
struct Civil
{
    int year, month, day, hour, minute, second;
};

// GoogleTest finds this by its name and argument type and uses it to show the fields in failure
// messages in place of raw bytes.
void PrintTo(const Civil &c, std::ostream *os)
{
    *os << c.year << '-' << c.month << '-' << c.day << ' ' << c.hour << ':' << c.minute << ':' << c.second;
}

Civil fieldsOf(const DateTime &d)
{
    return {d.Year(), d.Month(), d.Day(), d.Hour(), d.Minute(), d.Second()};
}

bool operator==(const Civil &a, const Civil &b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
}

// The name becomes part of the test's name, so it must be unique and consist of letters, digits
// and underscores.
struct CarryCase
{
    const char *name;
    Civil start;
    std::function<void(DateTime &)> set;
    Civil expected;
};

class DateTimeCarry : public ::testing::TestWithParam<CarryCase>
{
};

TEST_P(DateTimeCarry, SettingAFieldCarriesTheExcess)
{
    const CarryCase &c = GetParam();
    DateTime d(c.start.year, c.start.month, c.start.day, c.start.hour, c.start.minute, c.start.second);
    // Stops here if the start was itself changed by a carry, since the setter would then work on
    // another date than the row says.
    ASSERT_EQ(fieldsOf(d), c.start) << "the start itself must be a valid date";
    c.set(d);
    EXPECT_EQ(fieldsOf(d), c.expected);
}

// A setter replaces one field, keeps the others and then carries any excess. 31 January with month
// 2 is 31 February, three days past the 28th, so 3 March, or 2 March in a leap year. Month 0 is
// December of the year before and month -12 the December before that. Day 0 is the last day of the
// previous month. -86401 seconds is one day and one second before 1904, so 1903-12-30 23:59:59.
INSTANTIATE_TEST_SUITE_P(
    Fields, DateTimeCarry,
    ::testing::Values(
        CarryCase{"Jan31Month2", {2019, 1, 31, 0, 0, 0}, [](DateTime &d) { d.SetMonth(2); }, {2019, 3, 3, 0, 0, 0}},
        CarryCase{"Jan31Month2Leap", {2020, 1, 31, 0, 0, 0}, [](DateTime &d) { d.SetMonth(2); }, {2020, 3, 2, 0, 0, 0}},
        CarryCase{"Leap400", {2000, 1, 30, 0, 0, 0}, [](DateTime &d) { d.SetMonth(2); }, {2000, 3, 1, 0, 0, 0}},
        CarryCase{"NotLeap100", {1900, 1, 29, 0, 0, 0}, [](DateTime &d) { d.SetMonth(2); }, {1900, 3, 1, 0, 0, 0}},
        CarryCase{"Month0", {2019, 1, 1, 0, 0, 0}, [](DateTime &d) { d.SetMonth(0); }, {2018, 12, 1, 0, 0, 0}},
        CarryCase{"Month13", {2019, 5, 10, 0, 0, 0}, [](DateTime &d) { d.SetMonth(13); }, {2020, 1, 10, 0, 0, 0}},
        CarryCase{"Month25", {2019, 5, 10, 0, 0, 0}, [](DateTime &d) { d.SetMonth(25); }, {2021, 1, 10, 0, 0, 0}},
        CarryCase{
            "MonthMinus12", {2019, 5, 10, 0, 0, 0}, [](DateTime &d) { d.SetMonth(-12); }, {2017, 12, 10, 0, 0, 0}},
        CarryCase{"Day0", {2019, 3, 15, 0, 0, 0}, [](DateTime &d) { d.SetDay(0); }, {2019, 2, 28, 0, 0, 0}},
        CarryCase{"Day0Leap", {2020, 3, 15, 0, 0, 0}, [](DateTime &d) { d.SetDay(0); }, {2020, 2, 29, 0, 0, 0}},
        CarryCase{"DayMinus1", {2019, 1, 15, 0, 0, 0}, [](DateTime &d) { d.SetDay(-1); }, {2018, 12, 30, 0, 0, 0}},
        CarryCase{"Day32", {2019, 12, 1, 0, 0, 0}, [](DateTime &d) { d.SetDay(32); }, {2020, 1, 1, 0, 0, 0}},
        CarryCase{"Day366", {2019, 1, 5, 0, 0, 0}, [](DateTime &d) { d.SetDay(366); }, {2020, 1, 1, 0, 0, 0}},
        CarryCase{"HourMinus1", {2019, 1, 1, 5, 6, 7}, [](DateTime &d) { d.SetHour(-1); }, {2018, 12, 31, 23, 6, 7}},
        CarryCase{"Hour24", {2019, 2, 28, 5, 0, 0}, [](DateTime &d) { d.SetHour(24); }, {2019, 3, 1, 0, 0, 0}},
        CarryCase{"Hour25", {2019, 3, 5, 5, 0, 0}, [](DateTime &d) { d.SetHour(25); }, {2019, 3, 6, 1, 0, 0}},
        CarryCase{"Minute60", {2019, 3, 5, 23, 10, 0}, [](DateTime &d) { d.SetMinute(60); }, {2019, 3, 6, 0, 0, 0}},
        CarryCase{
            "MinuteMinus1", {2019, 3, 5, 0, 10, 0}, [](DateTime &d) { d.SetMinute(-1); }, {2019, 3, 4, 23, 59, 0}},
        CarryCase{"Second86400", {2019, 3, 5, 0, 0, 0}, [](DateTime &d) { d.SetSecond(86400); }, {2019, 3, 6, 0, 0, 0}},
        CarryCase{
            "SecondMinus1", {1904, 1, 1, 0, 0, 0}, [](DateTime &d) { d.SetSecond(-1); }, {1903, 12, 31, 23, 59, 59}},
        CarryCase{
            "YearFromLeapDay", {2020, 2, 29, 0, 0, 0}, [](DateTime &d) { d.SetYear(2021); }, {2021, 3, 1, 0, 0, 0}},
        CarryCase{"YearFarOut", {2019, 6, 30, 0, 0, 0}, [](DateTime &d) { d.SetYear(99999); }, {99999, 6, 30, 0, 0, 0}},
        CarryCase{"YearFarBack", {2019, 3, 1, 0, 0, 0}, [](DateTime &d) { d.SetYear(-4000); }, {-4000, 3, 1, 0, 0, 0}},
        CarryCase{"TotalSecondsNegative",
                  {2019, 3, 1, 0, 0, 0},
                  [](DateTime &d) { d.SetTotalSeconds(-86401); },
                  {1903, 12, 30, 23, 59, 59}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DateTime, ConstructorCarriesLikeTheSetters)
{
    EXPECT_EQ(fieldsOf(DateTime(2019, 2, 30)), (Civil{2019, 3, 2, 0, 0, 0}));
    EXPECT_EQ(fieldsOf(DateTime(2019, 14, 1)), (Civil{2020, 2, 1, 0, 0, 0}));
    EXPECT_EQ(fieldsOf(DateTime(2019, 1, 1, 0, 0, -1)), (Civil{2018, 12, 31, 23, 59, 59}));
    // All fields carry together: 47:59:60 is 48 hours, which moves 1 January to 3 January at
    // midnight.
    EXPECT_EQ(fieldsOf(DateTime(2019, 1, 1, 47, 59, 60)), (Civil{2019, 1, 3, 0, 0, 0}));
}

TEST(DateTime, ZeroDateIsTheOrigin)
{
    const DateTime zero;
    EXPECT_EQ(fieldsOf(zero), (Civil{1904, 1, 1, 0, 0, 0}));
    EXPECT_EQ(zero.TotalSeconds(), 0);
    EXPECT_TRUE(zero.IsZero());
    // The zero date is exact to the second; one second to either side is an ordinary date.
    EXPECT_FALSE(DateTime(1904, 1, 1, 0, 0, 1).IsZero());
    EXPECT_FALSE(DateTime(1903, 12, 31, 23, 59, 59).IsZero());
}

TEST(DateTime, TotalSecondsRoundTrips)
{
    struct Case
    {
        Civil civil;
        // Negative before 1904. It needs 64 bits, as the total for 2019 is already beyond a signed
        // 32-bit int.
        qint64 total;
    };
    // 1970 is 66 years of 365 days plus 17 leap days, 24107 days of 86400 seconds. For 1 March
    // 1900, four years of 365 days less the 59 days of January and February remain until 1904; the
    // sum comes out only if 1900 has no leap day.
    const Case cases[] = {
        {{1904, 1, 1, 0, 0, 0}, 0},
        {{1904, 1, 2, 0, 0, 0}, 86400},
        {{1903, 12, 31, 23, 59, 59}, -1},
        {{1903, 12, 31, 0, 0, 0}, -86400},
        {{1970, 1, 1, 0, 0, 0}, 2082844800},
        {{2019, 3, 5, 14, 7, 9}, 3634639629},
        {{1900, 3, 1, 0, 0, 0}, -(365 * 4 - 59) * qint64(86400)},
        {{1, 1, 1, 0, 0, 0}, -60052752000},
    };
    for (const Case &c : cases) {
        const DateTime d(c.civil.year, c.civil.month, c.civil.day, c.civil.hour, c.civil.minute, c.civil.second);
        EXPECT_EQ(d.TotalSeconds(), c.total) << d.SQLDateTime().toStdString();
        // The other direction: the fields are worked out from the total alone.
        EXPECT_EQ(fieldsOf(DateTime::FromTotalSeconds(c.total)), c.civil) << c.total;
    }
    // Every day boundary over four centuries reads back to itself.
    for (qint64 t = -200LL * 365 * 86400; t < 200LL * 365 * 86400; t += 86400 * 7 + 3601) {
        // The step is a week plus 3601 seconds, so the time of day moves on by an hour and a
        // second each round and the check is not limited to midnights. The range runs about 200
        // years to each side of 1904.
        const DateTime d = DateTime::FromTotalSeconds(t);
        ASSERT_EQ(d.TotalSeconds(), t);
        // Building the date again from its six fields must give the same total, which ties the
        // getters to the constructor.
        ASSERT_EQ(DateTime(d.Year(), d.Month(), d.Day(), d.Hour(), d.Minute(), d.Second()).TotalSeconds(), t);
    }
}

TEST(DateTime, ExtremeTotalsStayDefined)
{
    // Far beyond any calendar use; must neither crash nor overflow arithmetic.
    (void)DateTime::FromTotalSeconds(std::numeric_limits<qint64>::max()).Year();
    (void)DateTime::FromTotalSeconds(std::numeric_limits<qint64>::min()).Year();
    // Only that these calls return is tested here; the resulting date is not compared.
    DateTime d;
    d.SetSecond(std::numeric_limits<int>::max());
    d.SetSecond(std::numeric_limits<int>::min());
    // However many hours are carried, whole hours leave the minute at 0.
    EXPECT_EQ(DateTime(2019, 1, 1, std::numeric_limits<int>::max(), 0, 0).Minute(), 0);
}

TEST(DateTime, OrderingFollowsTime)
{
    EXPECT_LT(DateTime(1903, 12, 31), DateTime());
    EXPECT_LT(DateTime(2019, 3, 5, 14, 7, 9), DateTime(2019, 3, 5, 14, 7, 10));
    // 2019 has no 29 February, so the constructor carries it to 1 March and the two compare equal.
    EXPECT_EQ(DateTime(2019, 2, 29), DateTime(2019, 3, 1));
}

TEST(DateTime, DayOfWeekAndDayOfYear)
{
    struct Case
    {
        // Weekdays run from 1 for Sunday to 7 for Saturday; the day of the year starts at 1.
        int y, m, d, weekday, yearDay;
    };
    // 1 March 1600 is day 61, 31 + 29 + 1, because a century year divisible by 400 is a leap year.
    const Case cases[] = {
        {1904, 1, 1, 6, 1},                         // a Friday
        {2019, 3, 5, 3, 64},                        // a Tuesday
        {2023, 12, 31, 1, 365},                     // a Sunday
        {2024, 12, 31, 3, 366},                     // a Tuesday, leap year
        {2000, 2, 29, 3, 60},   {1970, 1, 1, 5, 1}, // a Thursday
        {1900, 1, 6, 7, 6},                         // a Saturday
        {1600, 3, 1, 4, 61},
    };
    for (const Case &c : cases) {
        const DateTime d(c.y, c.m, c.d);
        EXPECT_EQ(d.DayOfWeek(), c.weekday) << d.SQLDate().toStdString();
        EXPECT_EQ(d.DayOfYear(), c.yearDay) << d.SQLDate().toStdString();
        if (c.y > 0) {
            // QDate counts Monday as 1 and Sunday as 7. The remainder turns Sunday into 0, and
            // adding 1 gives Sunday 1, Monday 2 and Saturday 7.
            EXPECT_EQ(d.DayOfWeek(), QDate(c.y, c.m, c.d).dayOfWeek() % 7 + 1);
        }
    }
}

TEST(DateTime, SQLTextWritten)
{
    EXPECT_EQ(DateTime(2019, 10, 11).SQLDate(), QStringLiteral("2019-10-11"));
    EXPECT_EQ(DateTime(2019, 10, 11, 14, 5, 0).SQLDateTime(), QStringLiteral("2019-10-11 14:05:00"));
    EXPECT_EQ(DateTime(2019, 1, 2, 3, 4, 5).SQLDate(), QStringLiteral("2019-01-02"));
    EXPECT_EQ(DateTime().SQLDateTime(), QStringLiteral("1904-01-01 00:00:00"));
    // The year is padded to four digits, which the reader below needs, as it takes fixed widths
    // only.
    EXPECT_EQ(DateTime(987, 6, 5).SQLDate(), QStringLiteral("0987-06-05"));
}

TEST(DateTime, SQLTextRead)
{
    struct Case
    {
        const char *text;
        bool dateForm;     // FromSQLDate accepts it
        bool dateTimeForm; // FromSQLDateTime accepts it
        // Compared only when the text is accepted; rejected rows leave it empty.
        Civil expected;
    };
    // A plain date is accepted by both readers and means midnight for the second one; a text with
    // a time is accepted only by FromSQLDateTime. Unlike the constructor, reading never carries:
    // 2019-02-30 is refused and does not become 2 March. Short fields, blanks around the text,
    // signs, a T between date and time, a missing seconds part and fractions are refused too.
    const Case cases[] = {
        {"2019-10-11", true, true, {2019, 10, 11, 0, 0, 0}},
        {"2019-10-11 14:05:09", false, true, {2019, 10, 11, 14, 5, 9}},
        {"2020-02-29", true, true, {2020, 2, 29, 0, 0, 0}},
        {"1903-12-31 23:59:59", false, true, {1903, 12, 31, 23, 59, 59}},
        {"0001-01-01", true, true, {1, 1, 1, 0, 0, 0}},
        {"2019-02-30", false, false, {}},
        {"2019-02-29", false, false, {}},
        {"2019-13-01", false, false, {}},
        {"2019-00-10", false, false, {}},
        {"2019-12-32", false, false, {}},
        {"2019-12-00", false, false, {}},
        {"2019-1-11", false, false, {}},
        {"2019-10-11 ", false, false, {}},
        {" 2019-10-11", false, false, {}},
        {"2019/10/11", false, false, {}},
        {"2019-1a-11", false, false, {}},
        {"abcd-ef-gh", false, false, {}},
        {"", false, false, {}},
        {"2019-10-11 24:00:00", false, false, {}},
        {"2019-10-11 23:60:00", false, false, {}},
        {"2019-10-11 23:59:60", false, false, {}},
        {"2019-10-11T14:05:09", false, false, {}},
        {"2019-10-11 14:05", false, false, {}},
        {"2019-10-11 14:05:09.123", false, false, {}},
        {"+019-10-11", false, false, {}},
        {"2019-10-11 1x:05:09", false, false, {}},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromLatin1(c.text);
        const auto asDate = DateTime::FromSQLDate(text);
        const auto asDateTime = DateTime::FromSQLDateTime(text);
        EXPECT_EQ(asDate.has_value(), c.dateForm) << c.text;
        EXPECT_EQ(asDateTime.has_value(), c.dateTimeForm) << c.text;
        // The checks above do not stop the test, so the value may be missing here and must not be
        // read without asking.
        if (asDateTime) {
            EXPECT_EQ(fieldsOf(*asDateTime), c.expected) << c.text;
        }
        if (asDate) {
            EXPECT_EQ(fieldsOf(*asDate), c.expected) << c.text;
        }
    }
}

TEST(DateTime, SetSQLTextLeavesTheDateOnFailure)
{
    DateTime d(2019, 3, 5, 14, 7, 9);
    EXPECT_FALSE(d.SetSQLDate(QStringLiteral("2019-02-30")));
    EXPECT_FALSE(d.SetSQLDateTime(QStringLiteral("nonsense")));
    // A refused text changes nothing, neither the date nor the time of day.
    EXPECT_EQ(fieldsOf(d), (Civil{2019, 3, 5, 14, 7, 9}));
    EXPECT_TRUE(d.SetSQLDate(QStringLiteral("2020-01-02")));
    // Setting a date alone also resets the time: 14:07:09 becomes midnight.
    EXPECT_EQ(fieldsOf(d), (Civil{2020, 1, 2, 0, 0, 0}));
    EXPECT_TRUE(d.SetSQLDateTime(QStringLiteral("2021-03-04 05:06:07")));
    EXPECT_EQ(fieldsOf(d), (Civil{2021, 3, 4, 5, 6, 7}));
    // Written text reads back to the same moment.
    EXPECT_EQ(DateTime::FromSQLDateTime(d.SQLDateTime()), d);
}

TEST(DateTime, QtConversions)
{
    const DateTime d(2019, 3, 5, 14, 7, 9);
    EXPECT_EQ(d.ToQDate(), QDate(2019, 3, 5));
    const QDateTime q = d.ToQDateTime();
    EXPECT_EQ(q.date(), QDate(2019, 3, 5));
    EXPECT_EQ(q.time(), QTime(14, 7, 9));
    EXPECT_EQ(DateTime::FromQDateTime(q), d);
    EXPECT_EQ(DateTime::FromQDate(QDate(2020, 2, 29)), DateTime(2020, 2, 29));
    // An invalid QDate becomes the zero date, so the caller gets no separate sign of failure.
    EXPECT_TRUE(DateTime::FromQDate(QDate()).IsZero());
}

TEST(Clock, FixedAndSystem)
{
    // The fixed time holds for every later call to Clock until it is lifted, so the test has to
    // undo it itself.
    Clock::SetFixed(DateTime(2019, 3, 5, 14, 7, 9));
    EXPECT_EQ(Clock::Now(), DateTime(2019, 3, 5, 14, 7, 9));
    // Today is the same moment with the time of day cut off.
    EXPECT_EQ(Clock::Today(), DateTime(2019, 3, 5));
    // An empty value hands the clock back to the system time.
    Clock::SetFixed(std::nullopt);
    // The system time is read before and after Now, so the result can be checked between two
    // bounds without knowing its exact value.
    const DateTime before = DateTime::FromQDateTime(QDateTime::currentDateTime());
    const DateTime now = Clock::Now();
    const DateTime after = DateTime::FromQDateTime(QDateTime::currentDateTime());
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
    const DateTime today = Clock::Today();
    // None of the three can be negative, so a sum of 0 means that each is 0.
    EXPECT_EQ(today.Hour() + today.Minute() + today.Second(), 0);
    EXPECT_LE(today, now);
}

} // namespace
