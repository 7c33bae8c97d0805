/*
 * Runs the query functions of DBModule against each listed test engine, so that the engines have
 * to give the same answers. The fixture opens a database into the shared connection imDB::db, the
 * tests store rows through the record classes or plain SQL, and the results are compared with
 * amounts worked out by hand or with a simpler function of DBModule. Order matters in many tests,
 * because the first stored row wins a lookup and balances read ahead go stale on a write. Teardown
 * drops the connection and fails the test if a message was shown, even where queries were made to
 * fail on purpose.
 */
#include "data/DBAccounts.h"
#include "data/DBConstants.h"
#include "data/DBFilters.h"
#include "data/DBImportTrans.h"
#include "data/DBModule.h"
#include "data/DBPostAcs.h"
#include "data/DBTrans.h"
#include "data/imDB.h"

#include "platform/ScriptedModal.h"
#include "tests/support/DbTestEngines.h"

#include <QThread>

#include <algorithm>
#include <iterator>

#include <gtest/gtest.h>

namespace {

// Goes through double and then FromDouble, so an expected amount is rounded to a Currency in the
// same way as a computed one. Text that is no number would give 0 without a warning.
Currency money(const char *text)
{
    return Currency::FromDouble(QString::fromLatin1(text).toDouble());
}

// The helpers save one row each through the record classes. They need the open connection, so they
// belong in a test body, not in a constructor.
class SharedQueries : public ::testing::TestWithParam<TestEngine>
{
protected:
    void SetUp() override { OSTREL_OPEN_ENGINE_OR_SKIP(GetParam()); }
    // GoogleTest calls this after a skipped or failed SetUp too, so the reset must also work on an
    // empty pointer; CloseDatabaseClosesOnceThenDoesNothing leaves it empty as well.
    void TearDown() override
    {
        // Comes before the check, so that a message raised while closing is counted too.
        imDB::db.reset();
        EXPECT_TRUE(modal.messages.isEmpty()) << modal.messages.join(QLatin1Char('|')).toStdString();
    }

    // Returns the new row's key, which the balance functions take. Transactions refer to the
    // account by acctID instead, so a test usually needs both.
    static qint64 account(const QString &name, const QString &acctID, double opBal, double creditLimit = 0)
    {
        DBAccounts a;
        a.AcName = name;
        a.AcctID = acctID;
        a.AcType = QStringLiteral("CHECKING");
        a.OpBal = opBal;
        a.CreditLimit = creditLimit;
        a.SaveData();
        return a.mKey();
    }
    static qint64 category(const QString &name, const QString &type = QStringLiteral("Expense"))
    {
        DBPostAcs p;
        p.AcName = name;
        p.AcType = type;
        p.SaveData();
        return p.mKey();
    }
    // Neither acctID nor secAc has to belong to a stored row; several tests depend on such
    // orphans. The payee stays unset.
    static void trans(const QString &acctID, const DateTime &posted, double amount, qint64 secAc,
                      const QString &fitID = QString())
    {
        DBTrans t;
        t.AcctID = acctID;
        t.DtPosted = posted;
        t.TrnAmt = amount;
        t.SecAc = secAc;
        t.FITID = fitID;
        t.SaveData();
    }
    // The order of the calls matters: when several filters fit a payee, the one saved first
    // decides.
    static void filter(const QString &contains, qint64 secAc)
    {
        DBFilters f;
        f.Contains = contains;
        f.SecAc = secAc;
        f.SaveData();
    }

    // A member, so it is in place before SetUp opens the database and still there when TearDown
    // checks it.
    ScriptedModal modal;
};

TEST_P(SharedQueries, AccountBalanceCountsDaysBeforeTheDate)
{
    const qint64 a = account(QStringLiteral("Current"), QStringLiteral("A1"), 100.10);
    const qint64 b = account(QStringLiteral("Savings"), QStringLiteral("B1"), 55.5);
    const qint64 c = account(QStringLiteral("Float"), QStringLiteral("C1"), 0.1);
    const qint64 d = account(QStringLiteral("Fees"), QStringLiteral("D1"), 0);
    trans(QStringLiteral("A1"), DateTime(2024, 1, 10), -20.05, 1);
    trans(QStringLiteral("A1"), DateTime(2024, 1, 15, 14, 0, 0), 5.00, 1);
    // An unposted row still moves the account's money, so it counts here.
    trans(QStringLiteral("A1"), DateTime(2024, 2, 1), -0.10, UnpostedCategoryKey);
    trans(QStringLiteral("B2"), DateTime(2000, 1, 1), 1000, 1); // no such account
    trans(QStringLiteral("C1"), DateTime(2024, 1, 1), 0.2, 1);
    // Amounts of more decimals than the program writes, as another program may have stored them.
    imDB::db->SQLExecute(SQLStatement(QStringLiteral(
        "INSERT INTO Trans (AcctID, DtPosted, TrnAmt, SecAc) VALUES ('D1', '2024-01-01 00:00:00', -1.00495, 1)")));
    // Together with the first row this makes 10.124951, which rounds to 10.12. Rounding to four
    // decimals first would give 10.1250 and then 10.13.
    imDB::db->SQLExecute(SQLStatement(QStringLiteral(
        "INSERT INTO Trans (AcctID, DtPosted, TrnAmt, SecAc) VALUES ('D1', '2024-06-01 00:00:00', 11.129901, 1)")));

    // Covers dates before the first row, an account without rows of its own, and a key that no
    // account has, which gives 0.
    const struct
    {
        qint64 key;
        DateTime asAt;
        const char *balance;
    } cases[] = {
        {a, DateTime(2024, 1, 10), "100.10"},
        {a, DateTime(2024, 1, 11), "80.05"},
        {a, DateTime(2024, 1, 15), "80.05"},
        {a, DateTime(2024, 1, 15, 23, 0, 0), "80.05"}, // the time of day is dropped
        {a, DateTime(2024, 1, 16), "85.05"},
        {a, DateTime(2030, 1, 1), "84.95"},
        {a, DateTime(1990, 1, 1), "100.10"},
        {b, DateTime(2024, 1, 1), "55.50"},
        {b, DateTime(1904, 1, 1), "55.50"},
        {c, DateTime(2025, 1, 1), "0.30"}, // 0.1 + 0.2 rounds to 2 decimals
        // Rounded once to cents, as the registers show a stored amount: not -1.0050, then -1.01.
        {d, DateTime(2024, 2, 1), "-1.00"},
        {d, DateTime(2025, 1, 1), "10.12"}, // 10.124951
        {9999, DateTime(2024, 1, 1), "0"},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.asAt.SQLDateTime().toStdString() + " key " + std::to_string(tc.key));
        EXPECT_EQ(DBModule::AccountBalanceAsAt(tc.key, tc.asAt), money(tc.balance));
    }
}

// The balances of many accounts at once are each account's balance, read as AccountBalanceAsAt reads
// it, also with changes of an open transaction and for keys no account has.
TEST_P(SharedQueries, BalancesOfManyAccountsAreEachAccountsBalance)
{
    // Results come back in the order of these keys, one for each, so the keys can be compared by
    // position.
    std::vector<qint64> keys;
    // One transaction around 1350 inserts spares the engine a commit for each row.
    ASSERT_TRUE(imDB::db->BeginTransaction());
    // Account number a gets 30 * (a + 1) rows, from 30 to 270, so the accounts differ in size.
    // Days stay within 1 to 28 and so exist in every month, and odd rows fall at 23:59:59 to test
    // the edge of a day.
    for (int a = 0; a < 9; ++a) {
        const QString id = QStringLiteral("ID%1").arg(a);
        keys.push_back(account(QStringLiteral("Account %1").arg(a), id, 10.25 * a));
        for (int n = 0; n < 30 * (a + 1); ++n)
            trans(id, DateTime(2020 + n % 5, 1 + n % 12, 1 + n % 28, n % 2 ? 23 : 0, 59, 59), 0.01 * n - 0.5 * a, 1);
    }
    ASSERT_TRUE(imDB::db->CommitTransaction());
    // An unknown key and a repeated one: both need a place of their own in the result.
    keys.push_back(9999);
    keys.push_back(keys.front());
    // Takes keys by reference and so sees the list as it stands at the call. It compares the
    // shared reading, the default call and the one-by-one reading.
    const auto expectSame = [&keys](const DateTime &asAt) {
        const std::vector<Currency> balances = DBModule::AccountBalancesAsAt(keys, asAt, 0); // shared at any size
        EXPECT_EQ(DBModule::AccountBalancesAsAt(keys, asAt), balances);
        // Fatal, so the loop cannot index past a result that is too short; it leaves this lambda
        // but not the test.
        ASSERT_EQ(balances.size(), keys.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            SCOPED_TRACE(std::to_string(keys[i]) + " " + asAt.SQLDate().toStdString());
            EXPECT_EQ(balances[i], DBModule::AccountBalanceAsAt(keys[i], asAt));
        }
    };
    for (const DateTime &asAt : {DateTime(2019, 1, 1), DateTime(2022, 6, 15), DateTime(2030, 1, 1)})
        expectSame(asAt);
    // Guards against agreement on nothing but zeros. Account 8 has 82.00 to open with and rows
    // adding up to 363.15 - 1080.00, which gives -634.85.
    EXPECT_NE(DBModule::AccountBalancesAsAt(keys, DateTime(2030, 1, 1)).at(8), Currency());

    // From here to the rollback the extra 1000 is visible to this connection alone. A reading
    // through other connections would miss it, so the comparison fails if uncommitted changes are
    // ignored.
    ASSERT_TRUE(imDB::db->BeginTransaction());
    trans(QStringLiteral("ID3"), DateTime(2021, 1, 1), 1000, 1);
    EXPECT_EQ(DBModule::AccountBalancesAsAt(keys, DateTime(2030, 1, 1), 0).at(3),
              DBModule::AccountBalanceAsAt(keys[3], DateTime(2030, 1, 1)));
    expectSame(DateTime(2030, 1, 1));
    ASSERT_TRUE(imDB::db->RollbackTransaction());
    // No keys, no balances.
    EXPECT_TRUE(DBModule::AccountBalancesAsAt({}, DateTime(2030, 1, 1)).empty());
}

// Balances read ahead are taken only for their date and while the program has written nothing since.
TEST_P(SharedQueries, PrefetchedBalancesAreTakenWhileNothingWasWritten)
{
    // The last key belongs to no account and must give 0 on both ways.
    const std::vector<qint64> keys{account(QStringLiteral("Current"), QStringLiteral("A1"), 10),
                                   account(QStringLiteral("Savings"), QStringLiteral("B1"), 20.5), 4242};
    trans(QStringLiteral("A1"), DateTime(2024, 3, 1), -2.25, 1);
    trans(QStringLiteral("B1"), DateTime(2024, 3, 2), 7, 1);
    const DateTime asAt(2025, 1, 1);
    // Calls the single-account function, which serves as the reference here.
    const auto expected = [&keys](const DateTime &day) {
        std::vector<Currency> balances;
        for (const qint64 key : keys)
            balances.push_back(DBModule::AccountBalanceAsAt(key, day));
        return balances;
    };
    const auto settle = [] { QThread::msleep(150); }; // the reading ahead is over by then

    // Without a pause the reading may still be running when the balances are asked for; the answer
    // must be right either way.
    DBModule::PrefetchAccountBalances(asAt, 0);
    EXPECT_EQ(DBModule::AccountBalancesAsAt(keys, asAt), expected(asAt));

    DBModule::PrefetchAccountBalances(asAt, 0);
    settle();
    trans(QStringLiteral("A1"), DateTime(2024, 6, 1), 100, 1); // written after the reading ahead
    EXPECT_EQ(DBModule::AccountBalancesAsAt(keys, asAt), expected(asAt));
    // 10 - 2.25 + 100. The balance read ahead would have been 7.75.
    EXPECT_EQ(DBModule::AccountBalancesAsAt(keys, asAt).front(), money("107.75"));

    // The day is left out of its own balance, so this reading gives Savings 20.50, where 27.50 is
    // right for 2025.
    DBModule::PrefetchAccountBalances(DateTime(2024, 3, 2), 0); // another day
    settle();
    EXPECT_EQ(DBModule::AccountBalancesAsAt(keys, asAt), expected(asAt));

    DBModule::PrefetchAccountBalances(asAt, 0);
    settle();
    ASSERT_TRUE(imDB::db->BeginTransaction());
    // The reading ahead finished before this row was added, so its figure for Savings is 27.50 and
    // must not be used; the right one is 28.50.
    trans(QStringLiteral("B1"), DateTime(2024, 6, 1), 1, 1); // not committed: only the program's connection sees it
    EXPECT_EQ(DBModule::AccountBalancesAsAt(keys, asAt), expected(asAt));
    EXPECT_EQ(DBModule::AccountBalancesAsAt(keys, asAt).at(1), money("28.50"));
    ASSERT_TRUE(imDB::db->RollbackTransaction());
}

TEST_P(SharedQueries, CategoryBalanceIsYearToDateBeforeTheDate)
{
    const qint64 food = category(QStringLiteral("Food"));
    const qint64 fuel = category(QStringLiteral("Fuel"));
    trans(QStringLiteral("A1"), DateTime(2023, 12, 31), -10, food);
    trans(QStringLiteral("A1"), DateTime(2024, 1, 1), -1.25, food);
    // The account does not exist, but a category total does not depend on it.
    trans(QStringLiteral("ZZ"), DateTime(2024, 3, 5, 9, 0, 0), -2, food);
    trans(QStringLiteral("A1"), DateTime(2024, 3, 6), -4, food);
    trans(QStringLiteral("A1"), DateTime(2024, 3, 1), -99, fuel);

    EXPECT_EQ(DBModule::CategoryBalanceAsAt(food, DateTime(2024, 1, 1)), Currency());
    EXPECT_EQ(DBModule::CategoryBalanceAsAt(food, DateTime(2024, 1, 2)), money("-1.25"));
    EXPECT_EQ(DBModule::CategoryBalanceAsAt(food, DateTime(2024, 3, 6)), money("-3.25"));
    EXPECT_EQ(DBModule::CategoryBalanceAsAt(food, DateTime(2024, 12, 31)), money("-7.25"));
    // The row of 31 December 2023 is dated on the day itself and so stays out.
    EXPECT_EQ(DBModule::CategoryBalanceAsAt(food, DateTime(2023, 12, 31)), Currency());
    EXPECT_EQ(DBModule::CategoryBalanceAsAt(777, DateTime(2024, 12, 31)), Currency());
}

TEST_P(SharedQueries, CreditLimitOfAnAccount)
{
    const qint64 a = account(QStringLiteral("Card"), QStringLiteral("CC"), 0, 1500.75);
    EXPECT_EQ(DBModule::AccountCreditLimit(a), money("1500.75"));
    // An unknown account has a limit of 0, the same as one saved without a limit.
    EXPECT_EQ(DBModule::AccountCreditLimit(a + 100), Currency());
}

// The names carry quotes, a colon and a percent sign, which would break or change a query if they
// were pasted into the SQL text or compared as a pattern. Each name is stored twice, and the key
// of the earlier row must come back.
TEST_P(SharedQueries, KeysByNameTakeTheFirstRow)
{
    const qint64 first = category(QStringLiteral("O'Neil's \"Bar\""));
    category(QStringLiteral("O'Neil's \"Bar\""));
    const qint64 acc = account(QStringLiteral("Joint: 50%"), QStringLiteral("J1"), 0);
    account(QStringLiteral("Joint: 50%"), QStringLiteral("J2"), 0);

    EXPECT_EQ(DBModule::CatKey(QStringLiteral("O'Neil's \"Bar\"")), first);
    EXPECT_EQ(DBModule::CatKeyFromDesc(QStringLiteral("O'Neil's \"Bar\"")), first);
    // Key 0 is a real category, so "not found" needs another value, -1.
    EXPECT_EQ(DBModule::CatKey(QStringLiteral("Transfer")), 0);
    EXPECT_EQ(DBModule::CatKey(QStringLiteral("Nobody")), -1);
    EXPECT_EQ(DBModule::AccountKey(QStringLiteral("Joint: 50%")), acc);
    // The whole name has to match; the start of a longer one is not enough.
    EXPECT_EQ(DBModule::AccountKey(QStringLiteral("Joint")), -1);
}

// A new database already holds the category Transfer under key 0, so the list has one entry before
// the test adds its own. Rows are saved against the alphabet, so a list in key order would fail.
TEST_P(SharedQueries, PickListsAreOrderedByName)
{
    const auto reservedOnly = DBModule::CategoryList();
    ASSERT_EQ(reservedOnly.size(), 1u);
    EXPECT_EQ(reservedOnly[0].Key, 0);
    EXPECT_EQ(reservedOnly[0].Text(), QStringLiteral("Transfer"));
    EXPECT_TRUE(DBModule::AccountList().empty());

    const QString longName = QString(300, QLatin1Char('w'));
    const qint64 w = category(longName);
    const qint64 b = category(QStringLiteral("Bills"));
    const auto categories = DBModule::CategoryList();
    ASSERT_EQ(categories.size(), 3u);
    EXPECT_EQ(categories[0].Key, b);
    EXPECT_EQ(categories[1].Key, 0);
    EXPECT_EQ(categories[2].Key, w);
    // The 300 letters come back as 255.
    EXPECT_EQ(categories[2].Text(), QString(255, QLatin1Char('w')));

    const qint64 z = account(QStringLiteral("Zeta"), QStringLiteral("Z"), 0);
    const qint64 a = account(QStringLiteral("Alpha"), QStringLiteral("A"), 0);
    const auto accounts = DBModule::AccountList();
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].Key, a);
    EXPECT_EQ(accounts[0].Text(), QStringLiteral("Alpha"));
    EXPECT_EQ(accounts[1].Key, z);
}

// Text is compared without regard to case, and the filter may stand anywhere in the payee. No
// filter that fits, or none stored, gives UnpostedCategoryKey.
TEST_P(SharedQueries, FilterLookupTakesTheFirstFilterThatOccursInThePayee)
{
    EXPECT_EQ(DBModule::PostAcFromFilters(QStringLiteral("anything")), UnpostedCategoryKey);

    // Saved before TESCO, so "Tesco Stores 123" gets 7 even though TESCO stands earlier in the
    // payee.
    filter(QStringLiteral("STORES"), 7);
    filter(QStringLiteral("TESCO"), 5);
    filter(QStringLiteral("A%Z"), 8);
    filter(QStringLiteral("B_D"), 9);
    filter(QStringLiteral("O'BRIEN"), 10);
    filter(QStringLiteral("C:\\X"), 11);
    // The filter is 100, a backslash and a wildcard. The backslash does not protect the percent
    // sign, so any text may follow it, but the backslash itself must be in the payee.
    filter(QStringLiteral("100\\%"), 12);

    const struct
    {
        const char *payee;
        qint64 category;
    } cases[] = {
        {"Tesco Stores 123", 7}, // both occur: the first filter wins
        {"tesco express", 5},
        // "%" and "_" are LIKE wildcards; the backslash is an ordinary character (no escape).
        {"xx abcz yy", 8},
        {"xx a%z yy", 8},
        {"BxD", 9},
        {"pay b_d", 9},
        {"BD", UnpostedCategoryKey},
        {"o'brien & sons", 10},
        {"PAY C:\\X NOW", 11},
        {"PAY C:X NOW", UnpostedCategoryKey},
        {"100\\ percent", 12},
        {"100 percent", UnpostedCategoryKey},
        {"nothing here", UnpostedCategoryKey},
        {"", UnpostedCategoryKey},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.payee);
        EXPECT_EQ(DBModule::PostAcFromFilters(QString::fromUtf8(c.payee)), c.category);
    }

    // Letter case folds in full, the same on every engine.
    filter(QStringLiteral("CAFÉ"), 14);
    // Folding turns ß into ss, so the payee "Hauptstraße 5" contains this filter. An accent is
    // kept: CAFE does not match CAFÉ.
    filter(QStringLiteral("STRASSE"), 15);
    EXPECT_EQ(DBModule::PostAcFromFilters(QStringLiteral("Café Nero")), 14);
    EXPECT_EQ(DBModule::PostAcFromFilters(QStringLiteral("CAFE NERO")), UnpostedCategoryKey);
    EXPECT_EQ(DBModule::PostAcFromFilters(QStringLiteral("Hauptstraße 5")), 15);

    // Saved last, so it catches just the payees that the earlier filters leave over.
    filter(QString(), 13); // an empty filter matches every payee
    EXPECT_EQ(DBModule::PostAcFromFilters(QStringLiteral("nothing here")), 13);
}

// The page that applies an edited filter lets the engine select the rows; posting matches in
// the program. Both give the same answer for every case.
TEST_P(SharedQueries, FilterTextMatchesAsLikeOverFoldedText)
{
    const struct
    {
        const char *payee;
        const char *filter;
        bool matches;
    } cases[] = {
        {"xABCx", "A_C", true},
        {"AC", "A_C", false},
        {"TESCO METRO EXPRESS", "TESCO%EXPRESS", true},
        {"EXPRESS TESCO", "TESCO%EXPRESS", false},
        {"tesco stores", "TESCO", true},
        {"SHOP", "SHOP%", true},
        {"any payee", "%%", true},
        {"Café Nero", "CAFÉ", true},
        {"CAFE NERO", "CAFÉ", false},
        {"Cafe\xcc\x81 Nero", "CAFÉ", true}, // the accent written as a mark of its own
        {"Hauptstraße 5", "STRASSE", true},
        {"HAUPTSTRASSE 5", "straße", true},
        {"ÉCOLE", "_COLE", true},
        {"naïve", "NA_VE", true},
        {"naïve", "NA_E", false},
        {"BACK\\SLASH", "K\\S", true},
        {"KS", "K\\S", false},
        {"100% JUICE", "100%", true},
        {"O'Neil's", "O'NEIL", true},
        {"anything", "", true},
        {"", "", true},
        {"", "A", false},
        {"ÀÉÎ", "àéî", true},
        {"KELVIN \xe2\x84\xaa", "kelvin k", true}, // the Kelvin sign folds to k
    };
    // keys[i] is the row stored for cases[i], which the second loop relies on. Everything is
    // stored first, so each filter runs over the payees of the other cases too.
    std::vector<qint64> keys;
    for (const auto &c : cases) {
        DBTrans t;
        t.AcctID = QStringLiteral("A1");
        t.DtPosted = DateTime(2024, 1, 1);
        t.Payee = QString::fromUtf8(c.payee);
        t.TrnAmt = -1;
        t.SecAc = UnpostedCategoryKey;
        t.SaveData();
        keys.push_back(t.mKey());
    }
    // Written as SQL to get a true NULL, which differs from the empty payee stored for some cases.
    imDB::db->SQLExecute(SQLStatement(QStringLiteral(
        "insert into Trans(AcctID, DtPosted, Payee, TrnAmt, SecAc) values ('A1', '2024-01-01', NULL, 1, 5)")));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(std::string(c.payee) + " / " + c.filter);
        EXPECT_EQ(DBModule::FilterMatches(QString::fromUtf8(c.payee), QString::fromUtf8(c.filter)), c.matches);
        const auto selected = DBModule::TransMatchingFilter(QString::fromUtf8(c.filter));
        ASSERT_TRUE(selected.has_value());
        // Looks for this case's own row alone, as a wide filter such as "%%" selects others as
        // well. The count also shows a row returned twice.
        EXPECT_EQ(std::count(selected->begin(), selected->end(), keys[i]), c.matches ? 1 : 0);
        // In key order; the row without a payee never matches, not even the empty filter.
        EXPECT_TRUE(std::is_sorted(selected->begin(), selected->end()));
        // The table holds one row more than keys, so a selection that took in the NULL payee would
        // be too long for a filter that matches everything.
        EXPECT_LE(selected->size(), keys.size());
    }
    // The empty filter takes every row with a payee, including the empty ones.
    EXPECT_EQ(DBModule::TransMatchingFilter(QString())->size(), keys.size());
}

// One transaction is posted under A'1 and one is staged under B1 in the import table.
// TransactionExists looks in both places and needs account and FITID from the same row;
// TransExistForAccount counts posted rows alone, so B1 has none.
TEST_P(SharedQueries, ExistenceTests)
{
    trans(QStringLiteral("A'1"), DateTime(2024, 1, 1), -1, 4, QStringLiteral("FIT:1"));
    DBImportTrans staged;
    staged.AcctID = QStringLiteral("B1");
    staged.FITID = QStringLiteral("F2");
    staged.SaveData();

    EXPECT_TRUE(DBModule::TransExistForAccount(QStringLiteral("A'1")));
    EXPECT_FALSE(DBModule::TransExistForAccount(QStringLiteral("B1")));
    EXPECT_TRUE(DBModule::TransExistForCategory(4));
    EXPECT_FALSE(DBModule::TransExistForCategory(0));
    EXPECT_TRUE(DBModule::TransactionExists(QStringLiteral("A'1"), QStringLiteral("FIT:1")));
    EXPECT_TRUE(DBModule::TransactionExists(QStringLiteral("B1"), QStringLiteral("F2")));
    EXPECT_FALSE(DBModule::TransactionExists(QStringLiteral("A'1"), QStringLiteral("F2")));
    EXPECT_FALSE(DBModule::TransactionExists(QStringLiteral("B1"), QStringLiteral("FIT:1")));

    const qint64 food = category(QStringLiteral("Food"), QStringLiteral("Expense"));
    // The answer is optional, so "no" can be told from "could not be found out"; the latter is
    // tested in RejectedQueriesGiveNothingFound.
    EXPECT_EQ(DBModule::CategoryExists(food), std::optional<bool>(true));
    EXPECT_EQ(DBModule::CategoryExists(food + 1000), std::optional<bool>(false));
    EXPECT_EQ(DBModule::AccountExists(-5), std::optional<bool>(false));
}

TEST_P(SharedQueries, ProfitAndLossOfAYearCountsEveryRow)
{
    const qint64 salary = category(QStringLiteral("Salary"), QStringLiteral("Income"));
    trans(QStringLiteral("A1"), DateTime(2023, 5, 1), 2000.10, salary);
    // The last second of the year still belongs to it; the rows one second before the year and at
    // the start of the next would each add 999 if the bounds slipped.
    trans(QStringLiteral("A1"), DateTime(2023, 12, 31, 23, 59, 59), -100.05, 0);
    trans(QStringLiteral("NOACC"), DateTime(2023, 7, 1), -50, UnpostedCategoryKey);
    trans(QStringLiteral("A1"), DateTime(2024, 1, 1), 999, salary);
    trans(QStringLiteral("A1"), DateTime(2022, 12, 31, 23, 59, 59), 999, salary);

    const DBModule::struct_ProfLoss y2023 = DBModule::ProfitLossForYear(2023);
    EXPECT_EQ(y2023.Year, 2023);
    EXPECT_EQ(y2023.Revenue, money("2000.10"));
    EXPECT_EQ(y2023.Expense, money("-150.05"));
    EXPECT_EQ(y2023.ProfLoss, money("1850.05"));

    // A year without rows keeps its number and has zeros for amounts.
    const DBModule::struct_ProfLoss empty = DBModule::ProfitLossForYear(2019);
    EXPECT_EQ(empty.Year, 2019);
    EXPECT_EQ(empty.Revenue, Currency());
    EXPECT_EQ(empty.Expense, Currency());
    EXPECT_EQ(empty.ProfLoss, Currency());
}

// With the tables gone the engine refuses the queries, and the callers get the same values as for
// an empty result. TearDown adds that none of this may show a message.
TEST_P(SharedQueries, RejectedQueriesGiveNothingFound)
{
    // The view goes first, because an engine such as PostgreSQL will not drop a table while a view
    // depends on it.
    imDB::db->SQLExecute(SQLStatement(QStringLiteral("DROP VIEW UnpostedTrans")));
    imDB::db->SQLExecute(SQLStatement(QStringLiteral("DROP TABLE Trans")));
    imDB::db->SQLExecute(SQLStatement(QStringLiteral("DROP TABLE Filters")));
    EXPECT_EQ(DBModule::PostAcFromFilters(QStringLiteral("x")), UnpostedCategoryKey);
    EXPECT_EQ(DBModule::CategoryBalanceAsAt(0, DateTime(2024, 1, 1)), Currency());
    EXPECT_FALSE(DBModule::TransExistForCategory(0));
    EXPECT_EQ(DBModule::ProfitLossForYear(2024).ProfLoss, Currency());
    imDB::db->SQLExecute(SQLStatement(QStringLiteral("DROP TABLE PostAcs")));
    EXPECT_EQ(DBModule::CategoryExists(0), std::nullopt); // unknown, not "removed"
}

// The second call finds the connection already gone and must leave it so.
TEST_P(SharedQueries, CloseDatabaseClosesOnceThenDoesNothing)
{
    DBModule::CloseDatabase();
    EXPECT_EQ(imDB::db, nullptr);
    DBModule::CloseDatabase();
    EXPECT_EQ(imDB::db, nullptr);
    // Without a connection every query gives its nothing-found value.
    EXPECT_EQ(DBModule::CatKey(QStringLiteral("Transfer")), -1);
    EXPECT_TRUE(DBModule::CategoryList().empty());
    EXPECT_EQ(DBModule::AccountBalanceAsAt(1, DateTime(2024, 1, 1)), Currency());
    EXPECT_FALSE(DBModule::TransactionExists(QStringLiteral("a"), QStringLiteral("b")));
}

// The fixture's tests are repeated for each engine in the list. The engine's name ends up in the
// test name, so it must be unique and valid there.
INSTANTIATE_TEST_SUITE_P(Engines, SharedQueries, ::testing::ValuesIn(ListedTestEngines()),
                         [](const ::testing::TestParamInfo<TestEngine> &info) {
                             return info.param.name.toStdString();
                         });

} // namespace
