// The balance-sheet figures and the report queries, on every test engine.
#include "reports/BalSheetForYear.h"
#include "reports/ReportQueries.h"

#include "platform/ScriptedModal.h"
#include "tests/reports/ReportFixtures.h"
#include "tests/support/DbTestEngines.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace ReportFixtures;

// GoogleTest finds this by argument lookup and prints amounts as text in failure messages. It has
// to stay outside the unnamed namespace, because test_ReportStatements.cpp declares it too and
// links to this definition.
void PrintTo(const Currency &value, std::ostream *os)
{
    *os << value.ToString().toStdString();
}

namespace {

Currency money(double value)
{
    return Currency::FromDouble(value);
}

// Runs each test once per engine. The fixtures write through the global imDB::db, so one
// connection at a time is in use and TearDown drops it before the next test.
class Reports : public ::testing::TestWithParam<TestEngine>
{
protected:
    void SetUp() override { OSTREL_OPEN_ENGINE_OR_SKIP(GetParam()); }
    void TearDown() override
    {
        // Closed before the check below, so a message raised while closing counts as well.
        imDB::db.reset();
        EXPECT_TRUE(modal.messages.isEmpty()) << modal.messages.join(QLatin1Char('|')).toStdString();
    }
    ScriptedModal modal;
};

// Zed is stored first but Alpha is expected first: accounts come by name, each as name, bar, id.
TEST_P(Reports, NoTransactions)
{
    AddAccount(QStringLiteral("Zed"), QStringLiteral("Z"), 50);
    AddAccount(QStringLiteral("Alpha"), QStringLiteral("A"), 0);
    const BalSheetForYear sheet;
    EXPECT_TRUE(sheet.YearList.empty());
    EXPECT_EQ(sheet.AccountList, (QStringList{QStringLiteral("Alpha|A"), QStringLiteral("Zed|Z")}));
    EXPECT_EQ(sheet.AccountBalanceForYear(QStringLiteral("A"), 2024), Currency());
}

// Years come from the transactions alone, sorted and without filling the gap at 2020. An id that
// has rows but no account answers zero.
TEST_P(Reports, NoAccountsButTransactions)
{
    AddTrans(QStringLiteral("X"), DateTime(2021, 5, 1), 10);
    AddTrans(QStringLiteral("X"), DateTime(2019, 5, 1), 10);
    const BalSheetForYear sheet;
    EXPECT_EQ(sheet.YearList, (std::vector<qint64>{2019, 2021}));
    EXPECT_TRUE(sheet.AccountList.isEmpty());
    EXPECT_EQ(sheet.AccountBalanceForYear(QStringLiteral("X"), 2019), Currency());
    EXPECT_EQ(sheet.AccountMovementForYear(QStringLiteral("X"), 2021), Currency());
}

// For CUR, 2018 gives 100.1 + 0.2 = 100.3, 2019 has no rows and carries 100.3 with a movement of
// 0, and 2020 gives 100.3 - 50.05 = 50.25. The opening balance of 1000 is not part of these
// figures, just as IDLE stays at 0 despite its 75.
TEST_P(Reports, BalancesAndMovementsByYear)
{
    AddAccount(QStringLiteral("Current"), QStringLiteral("CUR"), 1000);
    // A bar inside the name makes the entry "Card|Visa|cc-1", so only the last bar separates name
    // and id.
    AddAccount(QStringLiteral("Card|Visa"), QStringLiteral("cc-1"), 0, QStringLiteral("CCARD"));
    AddAccount(QStringLiteral("Idle"), QStringLiteral("IDLE"), 75);
    AddTrans(QStringLiteral("CUR"), DateTime(2018, 1, 1), 100.1);
    AddTrans(QStringLiteral("CUR"), DateTime(2018, 12, 31, 18, 0, 0), 0.2); // 31 December counts, time and all
    AddTrans(QStringLiteral("CUR"), DateTime(2020, 1, 1), -50.05);
    AddRawTrans(QStringLiteral("cc-1"), QStringLiteral("2019-06-30"), -12.3456); // not rounded here
    AddTrans(QStringLiteral("cc-1"), DateTime(2020, 2, 29), 2);
    AddTrans(QStringLiteral("NOBODY"), DateTime(2017, 3, 3), 5); // a year of its own, no entry

    const BalSheetForYear sheet;
    EXPECT_EQ(sheet.YearList, (std::vector<qint64>{2017, 2018, 2019, 2020}));
    EXPECT_EQ(sheet.AccountList, (QStringList{QStringLiteral("Card|Visa|cc-1"), QStringLiteral("Current|CUR"),
                                              QStringLiteral("Idle|IDLE")}));

    struct Row
    {
        const char *acid;
        qint64 year;
        double balance;
        double movement;
    };
    // CC-1 gets the figures of cc-1, since the lookup ignores letter case: -12.3456 + 2 =
    // -10.3456. The year 2021 is not in YearList and answers 0, not the last balance.
    const Row rows[] = {
        {"CUR", 2017, 0, 0},          {"CUR", 2018, 100.3, 100.3}, {"CUR", 2019, 100.3, 0},
        {"CUR", 2020, 50.25, -50.05}, {"cc-1", 2018, 0, 0},        {"cc-1", 2019, -12.3456, -12.3456},
        {"CC-1", 2020, -10.3456, 2},  {"IDLE", 2020, 0, 0},        {"CUR", 2021, 0, 0},
        {"NOBODY", 2017, 0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.acid) + " " + std::to_string(row.year));
        EXPECT_EQ(sheet.AccountBalanceForYear(QString::fromLatin1(row.acid), row.year), money(row.balance));
        EXPECT_EQ(sheet.AccountMovementForYear(QString::fromLatin1(row.acid), row.year), money(row.movement));
    }
    // Year-end balance = previous year-end balance + the year's movement.
    for (size_t i = 1; i < sheet.YearList.size(); ++i) {
        // The comparison is with the previous listed year, not with year - 1; the two differ when
        // a year has no transactions.
        const qint64 year = sheet.YearList[i];
        EXPECT_EQ(sheet.AccountBalanceForYear(QStringLiteral("CUR"), year),
                  sheet.AccountBalanceForYear(QStringLiteral("CUR"), sheet.YearList[i - 1]) +
                      sheet.AccountMovementForYear(QStringLiteral("CUR"), year));
    }
}

// The ids agree in their first 71 characters. If they were cut to that length or shorter, the two
// accounts could no longer be told apart and the movements of 1 and 2 would mix.
TEST_P(Reports, LongAccountIdsAreKeptWhole)
{
    const QString longId = QString(70, QLatin1Char('A')) + QStringLiteral("-one");
    const QString otherId = QString(70, QLatin1Char('A')) + QStringLiteral("-two");
    AddAccount(QStringLiteral("One"), longId, 0);
    AddAccount(QStringLiteral("Two"), otherId, 0);
    AddTrans(longId, DateTime(2022, 1, 5), 1);
    AddTrans(otherId, DateTime(2022, 1, 5), 2);
    const BalSheetForYear sheet;
    EXPECT_EQ(sheet.AccountMovementForYear(longId, 2022), money(1));
    EXPECT_EQ(sheet.AccountMovementForYear(otherId, 2022), money(2));
    EXPECT_EQ(sheet.AccountList.at(0), QStringLiteral("One|") + longId);
}

// A null connection must give empty results; TearDown also checks that no message was shown.
TEST_P(Reports, NoConnection)
{
    imDB::db.reset();
    const BalSheetForYear sheet;
    EXPECT_TRUE(sheet.YearList.empty());
    EXPECT_TRUE(sheet.AccountList.isEmpty());
    EXPECT_TRUE(ReportQueries::TransactionYears().empty());
    EXPECT_TRUE(ReportQueries::AccountMovementYears(QStringLiteral("A")).empty());
}

// Each year's net goes to Credit or Debit by its sign, and Debit stays negative. Rounding follows
// the sum: 30.004 + 20.002 = 50.006 becomes 50.01, while rounding each amount first would give
// 50.00. In 2021, 10 and -10 cancel out, yet the year is still listed with two zeros.
TEST_P(Reports, AccountMovementYears)
{
    AddRawTrans(QStringLiteral("A"), QStringLiteral("2018-03-01"), 30.004);
    AddRawTrans(QStringLiteral("A"), QStringLiteral("2018-09-01 10:00:00"), 20.002);
    AddTrans(QStringLiteral("A"), DateTime(2019, 1, 1), -80);
    AddTrans(QStringLiteral("A"), DateTime(2021, 1, 1), 10);
    AddTrans(QStringLiteral("A"), DateTime(2021, 2, 1), -10);
    AddTrans(QStringLiteral("a"), DateTime(2020, 1, 1), 99); // another id: matched exactly
    const auto years = ReportQueries::AccountMovementYears(QStringLiteral("A"));
    // Has to be an ASSERT, as the lines below index three entries.
    ASSERT_EQ(years.size(), 3u);
    EXPECT_EQ(years[0].Year, 2018);
    EXPECT_EQ(years[0].Credit, money(50.01));
    EXPECT_EQ(years[0].Debit, Currency());
    EXPECT_EQ(years[1].Year, 2019);
    EXPECT_EQ(years[1].Credit, Currency());
    EXPECT_EQ(years[1].Debit, money(-80));
    EXPECT_EQ(years[2].Year, 2021);
    EXPECT_EQ(years[2].Credit, Currency());
    EXPECT_EQ(years[2].Debit, Currency());
}

INSTANTIATE_TEST_SUITE_P(Engines, Reports, ::testing::ValuesIn(ListedTestEngines()),
                         [](const ::testing::TestParamInfo<TestEngine> &info) {
                             // The engine's name becomes part of the test name, so it must be
                             // unique and made of characters GoogleTest accepts there.
                             return info.param.name.toStdString();
                         });

struct RoundCase
{
    double value;
    double expected;
};

class RoundToCents : public ::testing::TestWithParam<RoundCase>
{
};

// Binary doubles often lie just beside the decimal written: 1.005 is stored slightly below itself,
// so scaling and rounding it plainly can give 1.00. The expected 1.01 is the rounding of the
// number as written, with halves going away from zero on both sides.
TEST_P(RoundToCents, AsWritten)
{
    EXPECT_EQ(ReportQueries::RoundToCents(GetParam().value), money(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Values, RoundToCents,
                         ::testing::Values(RoundCase{1.005, 1.01}, RoundCase{-1.005, -1.01}, RoundCase{2.675, 2.68},
                                           RoundCase{0.004999, 0}, RoundCase{-0.004, 0},
                                           RoundCase{1234567.895, 1234567.9}, RoundCase{0, 0}, RoundCase{-80, -80},
                                           RoundCase{0.1 + 0.2, 0.3}));

} // namespace
