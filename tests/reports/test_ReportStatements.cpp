// Profit & Loss and the Balance Sheet read their sums with one grouped statement each. This suite
// keeps the statements they ran before (one per year and sum, two per account and year) and holds
// the figures of both to the same values on a generated book, on every test engine.
#include "data/DBModule.h"
#include "data/imDB.h"
#include "platform/ScriptedModal.h"
#include "reports/BalSheetForYear.h"
#include "tests/reports/ReportFixtures.h"
#include "tests/support/DbTestEngines.h"

#include <QDate>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <random>

using namespace ReportFixtures;

// Declared again so that amounts print readably here too; the definition is in
// test_BalSheetForYear.cpp. Inside the unnamed namespace it would name another function, one
// without a body.
void PrintTo(const Currency &value, std::ostream *os);

namespace {

// The reference: the statements as they stood, run the way the pages ran them.
namespace Reference {

// The year is the first four characters of the date text, so rows without a date form a group of
// their own. NULLS FIRST is spelled out because engines differ on where nulls sort by default.
const QString kYears = QStringLiteral("SELECT substr(Trans.DtPosted, 1, 4) AS \"Yr\" FROM Trans "
                                      "GROUP BY substr(Trans.DtPosted, 1, 4) "
                                      "ORDER BY substr(Trans.DtPosted, 1, 4) NULLS FIRST");
// SUM over no rows is null, and COALESCE makes that 0. An amount of exactly 0 falls under neither
// revenue nor expense.
const QString kRevenue = QStringLiteral("SELECT COALESCE(SUM(Trans.TrnAmt), 0) AS \"Revenue\" FROM Trans "
                                        "WHERE substr(Trans.DtPosted, 1, 4) = :year AND Trans.TrnAmt > 0");
const QString kExpense = QStringLiteral("SELECT COALESCE(SUM(Trans.TrnAmt), 0) AS \"Expense\" FROM Trans "
                                        "WHERE substr(Trans.DtPosted, 1, 4) = :year AND Trans.TrnAmt < 0");
const QString kProfLoss = QStringLiteral("SELECT COALESCE(SUM(Trans.TrnAmt), 0) AS \"ProfLoss\" FROM Trans "
                                         "WHERE substr(Trans.DtPosted, 1, 4) = :year");
const QString kAccounts = QStringLiteral(
    "SELECT Accounts.AcName, Accounts.AcctID FROM Accounts ORDER BY Accounts.AcName NULLS FIRST, Accounts.mKey");
// Dates are compared as text: "2019-12-31 23:59:59" sorts before "2020-01-01", so the whole last
// day counts. A null date fails the comparison and enters no balance.
const QString kBalance = QStringLiteral("SELECT COALESCE(SUM(Trans.TrnAmt), 0) AS \"Tot\" FROM Trans "
                                        "WHERE Trans.AcctID = :acid AND Trans.DtPosted < :nextyear");
const QString kMovement = QStringLiteral("SELECT COALESCE(SUM(Trans.TrnAmt), 0) AS \"Tot\" FROM Trans "
                                         "WHERE Trans.AcctID = :acid AND substr(Trans.DtPosted, 1, 4) = :year");

// Reads the single column of the first row, as IdxField counts from 1; a failed select or an empty
// result gives zero.
Currency total(const SQLStatement &statement)
{
    const RecordSetPtr rs = imDB::db->SQLSelect(statement);
    return rs && !rs->AfterLastRow() ? rs->IdxField(1).CurrencyValue() : Currency();
}

// Keeps one entry per group returned and merges nothing, so two date prefixes that convert to the
// same number would stay two entries.
std::vector<qint64> years()
{
    std::vector<qint64> list;
    if (const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(kYears)))
        for (; !rs->AfterLastRow(); rs->MoveNext())
            list.push_back(rs->Field(QStringLiteral("Yr")).IntegerValue());
    return list;
}

std::vector<DBModule::struct_ProfLoss> profitAndLoss()
{
    std::vector<DBModule::struct_ProfLoss> rows;
    for (const qint64 year : years()) {
        // Padded to four digits to match the prefix in the table: 999 becomes "0999", which finds
        // a row dated 0999-05-05.
        const QString text = QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
        DBModule::struct_ProfLoss row;
        row.Year = year;
        // Each pair couples a statement with the address of the figure it fills, so one year costs
        // three selects. The row is copied into the list only after all three are set.
        for (const auto &[statementText, figure] :
             {std::pair{kRevenue, &row.Revenue}, std::pair{kExpense, &row.Expense},
              std::pair{kProfLoss, &row.ProfLoss}}) {
            SQLStatement statement(statementText);
            statement.Bind(QStringLiteral("year"), text);
            *figure = total(statement);
        }
        rows.push_back(row);
    }
    return rows;
}

// Balance and movement of every account (in the sheet's order) and year.
struct Sheet
{
    QStringList names;
    QStringList ids;
    std::vector<qint64> years;
    // The outer index follows names and ids, the inner one years. Each pair holds the balance
    // first and the movement second.
    std::vector<std::vector<std::pair<Currency, Currency>>> figures; // [account][year]
};

// Years and accounts are read first, then two sums for each combination. The book of writeBook,
// with six accounts and ten years, takes 120 of these selects.
Sheet balanceSheet()
{
    Sheet sheet;
    sheet.years = years();
    if (const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(kAccounts))) {
        for (; !rs->AfterLastRow(); rs->MoveNext()) {
            sheet.names << rs->Field(QStringLiteral("AcName")).StringValue();
            sheet.ids << rs->Field(QStringLiteral("AcctID")).StringValue();
        }
    }
    for (const QString &id : sheet.ids) {
        // The reference stays valid because figures grows only once per account, at this line.
        auto &row = sheet.figures.emplace_back();
        for (const qint64 year : sheet.years) {
            SQLStatement balance(kBalance);
            balance.Bind(QStringLiteral("acid"), id);
            // The limit is the first day of the following year and is itself excluded: 2019 binds
            // "2020-01-01".
            balance.Bind(QStringLiteral("nextyear"), QString::number(year + 1) + QStringLiteral("-01-01"));
            SQLStatement movement(kMovement);
            movement.Bind(QStringLiteral("acid"), id);
            // Unlike in profitAndLoss, the year is not padded here: 999 binds "999", which does
            // not match the prefix "0999". Making the two alike would change the reference
            // figures.
            movement.Bind(QStringLiteral("year"), QString::number(year));
            row.emplace_back(total(balance), total(movement));
        }
    }
    return sheet;
}

} // namespace Reference

// Inserts by plain SQL instead of through DBTrans, so odd date texts and amounts of four decimals
// reach the table as given. No value for the date stores null, which is different from an empty
// text.
void addRow(const QString &acctID, const std::optional<QString> &posted, double amount, qint64 category)
{
    SQLStatement insert(QStringLiteral("INSERT INTO Trans (AcctID, DtPosted, TrnAmt, SecAc) VALUES (:a, :d, :t, :c)"));
    insert.Bind(QStringLiteral("a"), acctID);
    insert.Bind(QStringLiteral("d"), posted ? SQLValue(*posted) : SQLValue());
    insert.Bind(QStringLiteral("t"), amount);
    insert.Bind(QStringLiteral("c"), category);
    imDB::db->SQLExecute(insert);
}

// Several accounts (two ids differing only in letter case, one with a "|", one never used),
// rows for an id no account has, ten years with their edges: 1 January at midnight, 31 December
// through to 23:59:59, transfers in pairs, tied amounts and days, amounts of four decimals.
void writeBook()
{
    const QStringList ids{QStringLiteral("11-22-33 0001"), QStringLiteral("CARD-a"), QStringLiteral("CARD-A"),
                          QStringLiteral("12|34"), QStringLiteral("SAV")};
    AddAccount(QStringLiteral("Current"), ids[0], 100.5);
    AddAccount(QStringLiteral("Card"), ids[1], 0, QStringLiteral("CCARD"));
    // Shares its name with the account above, so only the key decides which comes first in the
    // sheet.
    AddAccount(QStringLiteral("Card"), ids[2], 0, QStringLiteral("CCARD"));
    AddAccount(QStringLiteral("Joint"), ids[3], 10);
    AddAccount(QStringLiteral("Savings"), ids[4], 1000, QStringLiteral("SAVINGS"));
    AddAccount(QStringLiteral("Unused"), QStringLiteral("NONE"), 5);

    // The fixed seed repeats the same book from run to run. The standard leaves the distribution's
    // algorithm open, so another library may draw other rows; the tests compare two readings of
    // the same rows and need no particular amounts.
    std::mt19937 rng(20261218);
    std::uniform_int_distribution<int> pick(0, 999);
    ASSERT_TRUE(imDB::db->BeginTransaction());
    for (int year = 2015; year <= 2024; ++year) {
        const QString y = QString::number(year);
        for (const QString &id : ids) {
            // These six rows give each id a revenue of 24.69 and an expense of -13.5845 per year,
            // a net of 11.1055, before the random rows are added.
            addRow(id, y + QStringLiteral("-01-01"), 0.01, 1);            // the first moment of the year
            addRow(id, y + QStringLiteral("-12-31"), -0.01, 2);           // the last day, no time
            addRow(id, y + QStringLiteral("-12-31 23:59:59"), 12.34, 1);  // its last second
            addRow(id, y + QStringLiteral("-12-31 00:00:01"), -12.34, 2); // a tie, opposite sign
            addRow(id, y + QStringLiteral("-12-31 23:59:59"), 12.34, 1);  // the same row twice
            addRow(id, y + QStringLiteral("-06-15"), -1.2345, 2);         // as an import may leave it
        }
        for (int n = 0; n < 40; ++n) {
            // Offsets run from 0 to 364: up to 31 December in a common year, up to 30 December in
            // a leap year.
            const QString day = QDate(year, 1, 1).addDays(pick(rng) % 365).toString(Qt::ISODate);
            // The product is at most 999 * 37 = 36963, below the modulus, so amounts lie between
            // 0.01 and 369.64 on either side and are never zero.
            const qint64 pence = (pick(rng) % 2 ? -1 : 1) * (1 + pick(rng) * 37 % 50000);
            addRow(ids[size_t(pick(rng)) % ids.size()], day, double(pence) / 100.0, 1 + n % 3);
            // Happens for eight of the forty rows a year. The two sides raise revenue and expense
            // equally and cancel out in the year's result, but they move the balances of two
            // accounts.
            if (n % 5 == 0) { // a transfer: both sides on one day
                const qint64 moved = 100 * (1 + pick(rng) % 300);
                addRow(ids[0], day, -double(moved) / 100.0, 0);
                addRow(ids[4], day, double(moved) / 100.0, 0);
            }
        }
        // No account has this id, so the row counts in Profit & Loss and in no account of the
        // sheet.
        addRow(QStringLiteral("GONE"), y + QStringLiteral("-03-03"), 7.77, 999999999);
    }
    ASSERT_TRUE(imDB::db->CommitTransaction());
}

class ReportStatements : public ::testing::TestWithParam<TestEngine>
{
protected:
    void SetUp() override { OSTREL_OPEN_ENGINE_OR_SKIP(GetParam()); }
    void TearDown() override
    {
        imDB::db.reset();
        EXPECT_TRUE(modal.messages.isEmpty()) << modal.messages.join(QLatin1Char('|')).toStdString();
    }

    // Both readings run on the same unchanged rows. The ASSERT checks on sizes protect the
    // indexing in the loops but leave only this function, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void expectSameAsReference()
    {
        const auto expected = Reference::profitAndLoss();
        const auto actual = DBModule::ProfitLossByYear();
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("Profit & Loss, row " + std::to_string(i));
            EXPECT_EQ(actual[i].Year, expected[i].Year);
            EXPECT_EQ(actual[i].Revenue, expected[i].Revenue);
            EXPECT_EQ(actual[i].Expense, expected[i].Expense);
            EXPECT_EQ(actual[i].ProfLoss, expected[i].ProfLoss);
        }

        const Reference::Sheet reference = Reference::balanceSheet();
        const BalSheetForYear sheet;
        EXPECT_EQ(sheet.YearList, reference.years);
        ASSERT_EQ(sheet.Accounts.size(), size_t(reference.ids.size()));
        for (qsizetype a = 0; a < reference.ids.size(); ++a) {
            EXPECT_EQ(sheet.Accounts[size_t(a)].acName, reference.names[a]);
            EXPECT_EQ(sheet.Accounts[size_t(a)].acid, reference.ids[a]);
            // Ids equal but for letter case answer with the first account's figures, as before.
            qsizetype first = a;
            // Finds the earliest account with the same id apart from case. In the sheet's order
            // CARD-a comes before CARD-A, so looking up either id is expected to give the figures
            // of CARD-a.
            for (qsizetype b = 0; b < a; ++b)
                if (reference.ids[b].toCaseFolded() == reference.ids[a].toCaseFolded()) {
                    first = b;
                    break;
                }
            for (size_t j = 0; j < reference.years.size(); ++j) {
                const qint64 year = reference.years[j];
                SCOPED_TRACE(reference.ids[a].toStdString() + " " + std::to_string(year));
                EXPECT_EQ(sheet.AccountBalanceForYear(reference.ids[a], year),
                          reference.figures[size_t(first)][j].first);
                EXPECT_EQ(sheet.AccountMovementForYear(reference.ids[a], year),
                          reference.figures[size_t(first)][j].second);
            }
        }
    }

    ScriptedModal modal;
};

TEST_P(ReportStatements, SameFiguresAsTheStatementsPerYearAndAccount)
{
    writeBook();
    ASSERT_NO_FATAL_FAILURE(expectSameAsReference());
    const BalSheetForYear sheet;
    EXPECT_EQ(sheet.YearList.size(), 10u);
    // Two readings that were both zero would agree as well; this shows that the book really
    // produces figures.
    EXPECT_NE(sheet.AccountBalanceForYear(QStringLiteral("12|34"), 2024), Currency());
}

// Dates of other forms, as imports and other programs may leave them.
TEST_P(ReportStatements, SameFiguresWithDatesOfOtherForms)
{
    writeBook();
    const QString id = QStringLiteral("11-22-33 0001");
    addRow(id, std::nullopt, 3.5, 1);
    // Shorter than "2019-01-01" and so sorted before it: the row is already in the balance of
    // 2018, while its prefix puts the movement in 2019.
    addRow(id, QStringLiteral("2019"), 4.25, 1);
    addRow(id, QStringLiteral("2020-00-15"), -2.5, 1);
    // Letters sort after digits, so this row stays out of the year-end balances, yet its prefix
    // still forms a group in the list of years.
    addRow(id, QStringLiteral("abcd-01-01"), 1.75, 1);
    addRow(QStringLiteral("SAV"), QStringLiteral("0999-05-05"), 6, 1);
    addRow(QStringLiteral("SAV"), QString(), 8, 1);
    ASSERT_NO_FATAL_FAILURE(expectSameAsReference());
}

// Opens the database anew for each form, so the effect of one cannot be hidden by another. With
// "2020-00-15" the 1.5 is in the balance of 2019 (11.5) but in the movement of 2020 (-2.5), and
// the balance of 2020 is 7.5, not 9. Balance and movement therefore have to be compared separately
// and not derived from each other.
TEST_P(ReportStatements, EachOddFormAlone)
{
    for (const char *text : {"2019", "2020-00-15", "abcd-01-01", "0999-05-05", "", "999-01-01", "2019-12"}) {
        SCOPED_TRACE(text);
        imDB::db = GetParam().open();
        AddAccount(QStringLiteral("Current"), QStringLiteral("CUR"), 0);
        addRow(QStringLiteral("CUR"), QStringLiteral("2019-06-01"), 10, 1);
        addRow(QStringLiteral("CUR"), QStringLiteral("2020-06-01"), -4, 1);
        addRow(QStringLiteral("CUR"), QString::fromLatin1(text), 1.5, 1);
        ASSERT_NO_FATAL_FAILURE(expectSameAsReference());
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ReportStatements, ::testing::ValuesIn(ListedTestEngines()),
                         [](const ::testing::TestParamInfo<TestEngine> &info) {
                             // Puts the engine's name in the test name, so a failure shows which
                             // engine differs.
                             return info.param.name.toStdString();
                         });

} // namespace
