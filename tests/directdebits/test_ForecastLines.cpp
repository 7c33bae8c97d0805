// Frequency steps, the expansion of direct debits into due payments and the running balances.
#include "directdebits/DDFrequency.h"
#include "directdebits/ForecastLines.h"

#include "platform/ScriptedModal.h"
#include "tests/directdebits/DDFixtures.h"
#include "tests/support/DbTestEngines.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// The parse result is dereferenced without a check, so the text must be a valid SQL date.
DateTime day(const char *sql)
{
    return *DateTime::FromSQLDate(QString::fromLatin1(sql));
}

// Turns the due dates, held as total seconds, back into SQL dates in list order. Comparing the
// result therefore checks the number and the order of the payments as well as their days; a time
// of day does not show.
QStringList dueDates(const std::vector<ForecastLines::struct_forecast> &lines)
{
    QStringList dates;
    for (const auto &line : lines)
        dates << DateTime::FromTotalSeconds(qint64(line.DueDate)).SQLDate();
    return dates;
}

// ---- one step of each code ----

struct StepCase
{
    // Also becomes the suffix of the test's name, so it must be unique in the list and made of
    // letters, digits and underscores.
    const char *name;
    const char *code;
    const char *from;
    const char *to; // nullptr: the code has no step
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in a failure instead
// of the bytes of the struct.
void PrintTo(const StepCase &c, std::ostream *os)
{
    *os << c.name;
}

class FrequencyStep : public ::testing::TestWithParam<StepCase>
{
};

// Step changes the date in place and tells whether the code has a step, while NextDueDate returns
// a new date. Both must agree from the same start, also for a code without a step, where each
// leaves the start date as it was.
TEST_P(FrequencyStep, StepsOnce)
{
    const StepCase &c = GetParam();
    DateTime date = day(c.from);
    const bool stepped = DDFrequency::Step(date, QString::fromLatin1(c.code));
    EXPECT_EQ(stepped, c.to != nullptr);
    EXPECT_EQ(date.SQLDate(), QString::fromLatin1(c.to ? c.to : c.from));
    EXPECT_EQ(DDFrequency::NextDueDate(day(c.from), QString::fromLatin1(c.code)).SQLDate(), date.SQLDate());
}

// A day the target month lacks is carried into the following month, not cut to the month's end: 31
// January plus a month is 31 February, which is 2 March in 2024 and 3 March in 2023. Half-yearly
// goes month by month: 31 August becomes 1 October, then the 1st of each month up to 1 March 2025,
// where a single jump of six months would carry 31 February to 3 March. Four-weekly is 28 days, so
// its day of the month shifts.
INSTANTIATE_TEST_SUITE_P(Codes, FrequencyStep,
                         ::testing::Values(StepCase{"monthly", "M", "2024-01-15", "2024-02-15"},
                                           StepCase{"four_weekly", "4", "2024-01-15", "2024-02-12"},
                                           StepCase{"quarterly", "Q", "2024-01-15", "2024-04-15"},
                                           StepCase{"half_yearly", "H", "2024-01-15", "2024-07-15"},
                                           StepCase{"yearly", "Y", "2024-01-15", "2025-01-15"},
                                           StepCase{"lower_case_steps_alike", "m", "2024-01-15", "2024-02-15"},
                                           StepCase{"lower_case_yearly", "y", "2024-01-15", "2025-01-15"},
                                           StepCase{"december_to_january", "M", "2024-12-10", "2025-01-10"},
                                           StepCase{"december_31st", "M", "2024-12-31", "2025-01-31"},
                                           StepCase{"jan_31_carries_leap_year", "M", "2024-01-31", "2024-03-02"},
                                           StepCase{"jan_31_carries_common_year", "M", "2023-01-31", "2023-03-03"},
                                           StepCase{"month_end_within_30_day_month", "M", "2024-03-31", "2024-05-01"},
                                           StepCase{"quarter_carries_each_month", "Q", "2024-08-31", "2024-12-01"},
                                           StepCase{"half_year_from_month_end", "H", "2024-08-31", "2025-03-01"},
                                           StepCase{"leap_day_yearly", "Y", "2024-02-29", "2025-03-01"},
                                           StepCase{"four_weekly_over_leap_day", "4", "2024-02-15", "2024-03-14"},
                                           StepCase{"four_weekly_over_common_february", "4", "2023-02-15",
                                                    "2023-03-15"},
                                           StepCase{"unknown_code", "X", "2024-01-15", nullptr},
                                           StepCase{"empty_code", "", "2024-01-15", nullptr},
                                           StepCase{"name_is_no_code", "Monthly", "2024-01-15", nullptr}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Frequency, NamesAndCodes)
{
    // The order counts: the direct-debit grid offers its frequency choices in this same order.
    EXPECT_EQ(DDFrequency::Names(),
              (QStringList{QStringLiteral("Yearly"), QStringLiteral("Monthly"), QStringLiteral("4-Weekly"),
                           QStringLiteral("Quarterly"), QStringLiteral("Half-Yearly")}));
    EXPECT_EQ(DDFrequency::NameOfCode(QStringLiteral("4")), QStringLiteral("4-Weekly"));
    EXPECT_EQ(DDFrequency::NameOfCode(QStringLiteral("H")), QStringLiteral("Half-Yearly"));
    // The list maps stored codes exactly: a lower-case code has no name.
    EXPECT_EQ(DDFrequency::NameOfCode(QStringLiteral("m")), QString());
    // Looking up a code by its name ignores case, unlike the lookup of a name by its code above.
    EXPECT_EQ(DDFrequency::CodeOfName(QStringLiteral("quarterly")), QStringLiteral("Q"));
    EXPECT_EQ(DDFrequency::CodeOfName(QStringLiteral("Half-Yearly")), QStringLiteral("H"));
    // A name outside the list gives an empty optional, which a caller has to test before using the
    // code.
    EXPECT_FALSE(DDFrequency::CodeOfName(QStringLiteral("Weekly")).has_value());
}

// ---- the due payments of one direct debit ----

struct DueCase
{
    const char *name;
    // The first day of the window; the last one lies a month later and still belongs to it.
    const char *today;
    // Stepping starts here, and this date is itself listed when it falls inside the window.
    const char *last;
    const char *code;
    // Handed to doIndDDM with the sign the forecast line is to carry; turning the stored sign
    // round is left to baseForecast.
    double amount;
    QStringList expected;
};

void PrintTo(const DueCase &c, std::ostream *os)
{
    *os << c.name;
}

class DuePayments : public ::testing::TestWithParam<DueCase>
{
};

// Runs doIndDDM alone, without a database: it steps from the last date and keeps what falls
// between today and the same day next month, both included.
TEST_P(DuePayments, FromTodayToTheHorizon)
{
    const DueCase &c = GetParam();
    std::vector<ForecastLines::struct_forecast> lines;
    ForecastLines::doIndDDM(lines, QStringLiteral("Gas"), Currency::FromDouble(c.amount), QString::fromLatin1(c.code),
                            day(c.last), day(c.today));
    EXPECT_EQ(dueDates(lines), c.expected);
    for (const auto &line : lines) {
        EXPECT_EQ(line.Payee, QStringLiteral("Gas"));
        EXPECT_EQ(line.DueAmount, Currency::FromDouble(c.amount));
        // The balances stay zero here because setForecast works them out later, once the whole
        // list is known.
        EXPECT_EQ(line.RunBalance, Currency());
        EXPECT_EQ(line.AvailBalance, Currency());
    }
}

// With today at 10 March the window ends on 10 April. A monthly debit last paid on 15 February
// gives 15 March, and its next step, 15 April, is outside. Each step starts from the previous
// result, so a carried day stays: 31 January 2010 becomes 3 March 2010 and then keeps to the 3rd,
// which puts 3 April 2024 in the window. An unknown code gives nothing even when its last date is
// today.
INSTANTIATE_TEST_SUITE_P(
    Windows, DuePayments,
    ::testing::Values(
        DueCase{"monthly_from_last_month", "2024-03-10", "2024-02-15", "M", -40, {"2024-03-15"}},
        DueCase{"due_today_and_on_the_horizon", "2024-03-10", "2024-03-10", "M", -40, {"2024-03-10", "2024-04-10"}},
        DueCase{"four_weekly_twice", "2024-03-10", "2024-03-10", "4", -40, {"2024-03-10", "2024-04-07"}},
        DueCase{"quarterly_once", "2024-03-10", "2024-03-10", "Q", -40, {"2024-03-10"}},
        DueCase{"half_yearly_once", "2024-03-10", "2023-09-10", "H", -40, {"2024-03-10"}},
        DueCase{"yearly_once", "2024-03-10", "2023-03-10", "Y", -40, {"2024-03-10"}},
        DueCase{"yesterday_is_past", "2024-03-10", "2023-03-09", "Y", -40, {}},
        DueCase{"future_within_the_month", "2024-03-10", "2024-03-20", "M", -40, {"2024-03-20"}},
        DueCase{"beyond_the_horizon", "2024-03-10", "2024-04-11", "M", -40, {}},
        DueCase{"zero_amount_skipped", "2024-03-10", "2024-03-10", "M", 0, {}},
        DueCase{"unknown_code_gives_nothing", "2024-03-10", "2024-03-10", "X", -40, {}},
        DueCase{"lower_case_code_steps", "2024-03-10", "2024-02-15", "m", -40, {"2024-03-15"}},
        DueCase{"money_received", "2024-03-10", "2024-02-15", "M", 25, {"2024-03-15"}},
        DueCase{"old_month_end_has_drifted", "2024-03-10", "2010-01-31", "M", -40, {"2024-04-03"}},
        // 31 January: the horizon is 31 February carried, 2 March in a leap year.
        DueCase{"horizon_carried_leap", "2024-01-31", "2024-03-02", "M", -40, {"2024-03-02"}},
        DueCase{"past_carried_horizon", "2024-01-31", "2024-03-03", "M", -40, {}},
        DueCase{"horizon_carried_common", "2023-01-31", "2023-03-03", "M", -40, {"2023-03-03"}},
        DueCase{"leap_day_yearly_carries", "2024-02-29", "2020-02-29", "Y", -40, {"2024-03-01"}},
        DueCase{"weekly_steps_keep_to_the_window", "2024-12-20", "2024-11-22", "4", -40, {"2024-12-20", "2025-01-17"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DuePayments, PayeeShortenedTo255Bytes)
{
    std::vector<ForecastLines::struct_forecast> lines;
    // 200 characters make 400 bytes. The limit of 255 has room for 127 of them, 254 bytes; a 128th
    // would need 256, so it is dropped whole and not split in the middle.
    const QString longPayee(200, QChar(0x00E9)); // two bytes each in UTF-8
    ForecastLines::doIndDDM(lines, longPayee, Currency::FromInt(-1), QStringLiteral("M"), day("2024-03-10"),
                            day("2024-03-10"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().Payee, QString(127, QChar(0x00E9)));
}

TEST(DuePayments, TimeOfDayOfTodayIsIgnored)
{
    std::vector<ForecastLines::struct_forecast> lines;
    // The one payment falls on the horizon itself, 10 April, counted from the date of today
    // whatever its hour.
    ForecastLines::doIndDDM(lines, QStringLiteral("Gas"), Currency::FromInt(-1), QStringLiteral("M"), day("2024-04-10"),
                            DateTime(2024, 3, 10, 18, 30, 0));
    EXPECT_EQ(dueDates(lines), QStringList{QStringLiteral("2024-04-10")});
}

// The running balance starts from the second argument and adds each signed amount in list order:
// 100 - 30.10 = 69.90, then -30.10, then -10.05. The available balance is the running one plus the
// third argument, here 50, so -30.10 leaves 19.90.
TEST(Balances, RunningAndAvailable)
{
    std::vector<ForecastLines::struct_forecast> lines(3);
    lines[0].DueAmount = Currency::FromDouble(-30.10);
    lines[1].DueAmount = Currency::FromDouble(-100);
    lines[2].DueAmount = Currency::FromDouble(20.05);
    ForecastLines::setForecast(lines, Currency::FromDouble(100), Currency::FromDouble(50));
    EXPECT_EQ(lines[0].RunBalance, Currency::FromDouble(69.90));
    EXPECT_EQ(lines[1].RunBalance, Currency::FromDouble(-30.10));
    EXPECT_EQ(lines[2].RunBalance, Currency::FromDouble(-10.05));
    EXPECT_EQ(lines[0].AvailBalance, Currency::FromDouble(119.90));
    EXPECT_EQ(lines[1].AvailBalance, Currency::FromDouble(19.90));
    EXPECT_EQ(lines[2].AvailBalance, Currency::FromDouble(39.95));
    // A second account's figures replace the first's.
    ForecastLines::setForecast(lines, Currency(), Currency());
    // From zero the three amounts add up to -110.05; nothing of the first call's 100 remains. With
    // a limit of zero both balances are equal.
    EXPECT_EQ(lines[2].RunBalance, Currency::FromDouble(-110.05));
    EXPECT_EQ(lines[2].AvailBalance, Currency::FromDouble(-110.05));
}

// ---- every direct debit of the table ----

class BaseForecast : public ::testing::TestWithParam<TestEngine>
{
protected:
    void SetUp() override { OSTREL_OPEN_ENGINE_OR_SKIP(GetParam()); }
    // Runs after each test of the fixture, so a message box shown during a forecast fails the test
    // even where its body does not look for one.
    void TearDown() override
    {
        imDB::db.reset();
        EXPECT_TRUE(modal.messages.isEmpty()) << modal.messages.join(QLatin1Char('|')).toStdString();
    }
    // As a member it exists before SetUp opens the engine and until TearDown has read its
    // messages.
    ScriptedModal modal;
};

// Stored amounts count payments as positive and the forecast turns them round: Rent 500 becomes
// -500, Salary -1000 becomes 1000. Dates are stepped from LastDate, not read from NextDate: Salary
// has no next date and is still listed, while NoDate has only a next date and is left out. Free
// drops out for its zero amount, Odd because its code has no step.
TEST_P(BaseForecast, ExpandsSortsAndNegates)
{
    using DDFixtures::AddDDM;
    const auto text = [](const char *s) { return std::optional<QString>(QString::fromLatin1(s)); };
    AddDDM(QStringLiteral("Rent"), 500, QStringLiteral("M"), text("2024-02-28"), text("2024-03-28"));
    AddDDM(QStringLiteral("Gym"), 20, QStringLiteral("4"), text("2024-02-20"), text("2024-03-19"));
    AddDDM(QStringLiteral("Salary"), -1000, QStringLiteral("M"), text("2024-02-25"), std::nullopt);
    AddDDM(QStringLiteral("Free"), 0, QStringLiteral("M"), text("2024-02-20"), text("2024-03-20"));
    AddDDM(QStringLiteral("Odd"), 10, QStringLiteral("W"), text("2024-03-12"), text("2024-03-12"));
    AddDDM(QStringLiteral("NoDate"), 10, QStringLiteral("M"), std::nullopt, text("2024-03-12"));
    // The time of day survives the yearly step, so this line is due at 09:30 on 11 March 2024 and
    // sorts first although it was inserted last.
    AddDDM(QStringLiteral("Timed"), 5, QStringLiteral("Y"), text("2023-03-11 09:30:00"), std::nullopt);

    const auto lines = ForecastLines::baseForecast(day("2024-03-10"));
    QStringList shown;
    // SQLDateTime is used here, not dueDates(), because that would hide the time of day.
    for (const auto &line : lines)
        shown << DateTime::FromTotalSeconds(qint64(line.DueDate)).SQLDateTime() + QLatin1Char(' ') + line.Payee +
                     QLatin1Char(' ') + line.DueAmount.ToString();
    EXPECT_EQ(shown, (QStringList{
                         QStringLiteral("2024-03-11 09:30:00 Timed -5"),
                         QStringLiteral("2024-03-19 00:00:00 Gym -20"),
                         QStringLiteral("2024-03-25 00:00:00 Salary 1000"),
                         QStringLiteral("2024-03-28 00:00:00 Rent -500"),
                     }))
        << shown.join(QLatin1Char('|')).toStdString();
}

// With no connection baseForecast gives an empty list as it does for an empty table; TearDown then
// makes sure that neither case raised a message.
TEST_P(BaseForecast, EmptyTableAndNoConnection)
{
    EXPECT_TRUE(ForecastLines::baseForecast(day("2024-03-10")).empty());
    imDB::db.reset();
    EXPECT_TRUE(ForecastLines::baseForecast(day("2024-03-10")).empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, BaseForecast, ::testing::ValuesIn(ListedTestEngines()),
                         [](const ::testing::TestParamInfo<TestEngine> &info) {
                             // The engine's name ends up in the test's name, so it has to fit
                             // GoogleTest's rules for suffixes.
                             return info.param.name.toStdString();
                         });

} // namespace
