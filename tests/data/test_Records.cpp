/*
 * Tests the record classes against each listed engine, through the shared connection imDB::db that
 * the fixture opens before a test and drops after it. A record starts with the key -1; SaveData
 * then inserts and takes over the new key, and later saves update that row. Passing a key to mKey
 * loads a row, and Loaded tells whether that worked. Failures are not returned to the caller but
 * shown as messages, which the fixture's modal collects, so the tests check modal.messages as well
 * as the table contents.
 */
#include "data/DBAccounts.h"
#include "data/DBDDM.h"
#include "data/DBFilters.h"
#include "data/DBImportTrans.h"
#include "data/DBPostAcs.h"
#include "data/DBTrans.h"
#include "data/imDB.h"

#include "platform/ScriptedModal.h"
#include "tests/support/DbTestEngines.h"

#include <gtest/gtest.h>

namespace {

class Records : public ::testing::TestWithParam<TestEngine>
{
protected:
    void SetUp() override { OSTREL_OPEN_ENGINE_OR_SKIP(GetParam()); }
    // The connection is global, so it is dropped here to keep one test's database out of the next.
    void TearDown() override { imDB::db.reset(); }

    // For setting up rows behind the record classes' backs. A failed ASSERT leaves only this
    // helper; the calling test records the failure but carries on.
    static void exec(const QString &sql)
    {
        imDB::db->SQLExecute(SQLStatement(sql));
        ASSERT_FALSE(imDB::db->Error()) << imDB::db->ErrorMessage().toStdString();
    }
    // Returns -1 when the query gives no record set, so that a failure cannot pass for an empty
    // table. The table name is pasted into the SQL, since names cannot be bound.
    static qint64 rows(const QString &table)
    {
        const RecordSetPtr rs =
            imDB::db->SQLSelect(SQLStatement(QStringLiteral("SELECT count(*) AS \"n\" FROM ") + table));
        return rs ? rs->Field(QStringLiteral("n")).IntegerValue() : -1;
    }
    static QString text(const QString &sql)
    {
        const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(sql));
        return rs && !rs->AfterLastRow() ? rs->IdxField(1).StringValue() : QStringLiteral("<none>");
    }

    // GoogleTest builds a new fixture for each test, so each one has its own modal object.
    ScriptedModal modal;
};

struct TransValues
{
    const char *name;
    QString payee;
    QString refNum;
    double amount;
    DateTime posted;
    // What TrnAmt must be after loading: amount rounded to two decimals, so 0.126 comes back as
    // 0.13.
    double amountBack;
};

// A transaction saved, loaded into a new object, changed, saved again and deleted.
void roundTrip(const TransValues &v, ScriptedModal &modal)
{
    DBTrans t;
    EXPECT_EQ(t.mKey(), -1);
    EXPECT_TRUE(t.DtPosted.IsZero());
    t.BankOrCredit = QStringLiteral("B");
    t.AcctID = QStringLiteral("12-34");
    t.FITID = QStringLiteral("F1");
    t.TrnType = QStringLiteral("DEBIT");
    t.DtPosted = v.posted;
    t.RefNum = v.refNum;
    t.Payee = v.payee;
    t.TrnAmt = v.amount;
    t.SecAc = 999999999;
    t.SaveData();
    ASSERT_TRUE(modal.messages.isEmpty()) << modal.messages.join(QLatin1Char('|')).toStdString();
    const qint64 key = t.mKey();
    // The rest needs the key that the insert assigned; without one there is nothing to load.
    ASSERT_GT(key, 0);

    t.SaveData(); // a second save updates the same row
    EXPECT_EQ(t.mKey(), key);

    // A second object, so that the compared values come from the table and not from the fields
    // just set.
    DBTrans back;
    back.mKey(key);
    EXPECT_EQ(back.BankOrCredit, QStringLiteral("B"));
    EXPECT_EQ(back.AcctID, QStringLiteral("12-34"));
    EXPECT_EQ(back.FITID, QStringLiteral("F1"));
    EXPECT_EQ(back.TrnType, QStringLiteral("DEBIT"));
    EXPECT_EQ(back.DtPosted, v.posted);
    EXPECT_EQ(back.RefNum, v.refNum);
    EXPECT_EQ(back.Payee, v.payee);
    EXPECT_DOUBLE_EQ(back.TrnAmt, v.amountBack);
    EXPECT_EQ(back.SecAc, 999999999);

    back.Delete();
    EXPECT_EQ(back.mKey(), -1);
    EXPECT_EQ(back.Payee, v.payee) << "fields survive a delete";
    EXPECT_TRUE(modal.messages.isEmpty());
}

TEST_P(Records, TransRoundTripsAwkwardValues)
{
    const TransValues cases[] = {
        {"quotes", QStringLiteral("O'Brien \"the\" grocer"), QStringLiteral("it's"), -12.5, DateTime(2019, 10, 11),
         -12.5},
        {"colons", QStringLiteral("a:b :c ::d"), QStringLiteral("REF:1"), 100.0, DateTime(2020, 2, 29), 100.0},
        {"placeholder text", QStringLiteral(":RefNum"), QStringLiteral(":Payee :mkey"), 0.126,
         DateTime(2021, 1, 1, 14, 5, 9), 0.13},
        {"percent and backslash", QStringLiteral("100% _x_ C:\\dir\\"), QStringLiteral("--"), 1234.567,
         DateTime(1999, 12, 31, 23, 59, 59), 1234.57},
        {"unicode and empty", QStringLiteral("Café Ünïcødé €"), QString(), -0.004, DateTime(2000, 6, 15), 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        roundTrip(c, modal);
    }
    // Also proves that the second save in roundTrip added no row, because the one delete there
    // would have left it behind.
    EXPECT_EQ(rows(QStringLiteral("Trans")), 0);
}

TEST_P(Records, AmountIsStoredWithTwoDecimals)
{
    DBTrans t;
    t.TrnAmt = 12.5;
    t.DtPosted = DateTime(2019, 1, 2, 3, 4, 5);
    t.SaveData();
    ASSERT_GT(t.mKey(), 0);
    // The engine does the multiplication, so the amount must be usable as a number in SQL: 12.5
    // gives 1250. The date is read as text to check its stored form, including the padding zeros.
    SQLStatement q(
        QStringLiteral("SELECT Trans.DtPosted AS \"d\", Trans.TrnAmt * 100 AS \"c\" FROM Trans WHERE mKey = :k"));
    q.Bind(QStringLiteral("k"), t.mKey());
    const RecordSetPtr rs = imDB::db->SQLSelect(q);
    ASSERT_TRUE(rs && !rs->AfterLastRow());
    EXPECT_EQ(rs->Field(QStringLiteral("d")).StringValue(), QStringLiteral("2019-01-02 03:04:05"));
    EXPECT_DOUBLE_EQ(rs->Field(QStringLiteral("c")).DoubleValue(), 1250.0);
}

// Records are saved, loaded into a second object and compared. The row counts at the end show that
// a repeated save did not insert again.
TEST_P(Records, EveryClassInsertsOnceThenUpdates)
{
    DBAccounts a;
    a.AcctID = QStringLiteral("NEW-ACCOUNT-ID");
    a.AcName = QStringLiteral("NEW-ACCOUNT-NAME");
    a.AcType = QStringLiteral("ASSET");
    // The decimal half rounds away from zero, so this loads as 10.26.
    a.OpBal = 10.255;
    a.CreditLimit = 500;
    a.Notes = QStringLiteral("line one|line two");
    a.SaveData();
    a.AcName = QStringLiteral("Current");
    a.SaveData();
    DBAccounts a2;
    a2.mKey(a.mKey());
    EXPECT_EQ(a2.AcName, QStringLiteral("Current"));
    EXPECT_EQ(a2.AcctID, QStringLiteral("NEW-ACCOUNT-ID"));
    EXPECT_DOUBLE_EQ(a2.OpBal, 10.26);
    EXPECT_DOUBLE_EQ(a2.CreditLimit, 500.0);
    EXPECT_EQ(a2.Notes, QStringLiteral("line one|line two"));
    // Never set above, so the zero date must survive the trip through the table.
    EXPECT_TRUE(a2.LastBalDate.IsZero());

    DBPostAcs p;
    p.AcName = QStringLiteral("NEW-CATEGORY");
    p.AcType = QStringLiteral("Expense");
    p.SaveData();
    p.AcType = QStringLiteral("Income");
    p.SaveData();
    DBPostAcs p2;
    p2.mKey(p.mKey());
    EXPECT_EQ(p2.AcName, QStringLiteral("NEW-CATEGORY"));
    EXPECT_EQ(p2.AcType, QStringLiteral("Income"));

    DBImportTrans i;
    i.AcctID = QStringLiteral("X");
    i.FITID = QStringLiteral("F:1");
    i.DtPosted = DateTime(2022, 3, 4);
    i.TrnAmt = -1.1;
    i.DoesExist = true;
    i.SaveData();
    DBImportTrans i2;
    i2.mKey(i.mKey());
    EXPECT_EQ(i2.FITID, QStringLiteral("F:1"));
    EXPECT_EQ(i2.DtPosted, DateTime(2022, 3, 4));
    EXPECT_DOUBLE_EQ(i2.TrnAmt, -1.1);
    EXPECT_TRUE(i2.DoesExist);

    DBFilters f;
    f.Contains = QStringLiteral("NEW-FILTER");
    f.SaveData();
    // Uses the key of p, which therefore has to be saved before this point.
    f.SecAc = p.mKey();
    f.SaveData();
    DBFilters f2;
    f2.mKey(f.mKey());
    EXPECT_EQ(f2.Contains, QStringLiteral("NEW-FILTER"));
    EXPECT_EQ(f2.SecAc, p.mKey());

    DBDDM d;
    d.AcName = QStringLiteral("NEW-DDM");
    d.AcRef = QStringLiteral("R");
    d.Amount = 9.999;
    d.Freq = QStringLiteral("M");
    d.LastDate = DateTime(2023, 1, 31);
    d.NextDate = DateTime(2023, 3, 3);
    d.SaveData();
    d.Freq = QStringLiteral("Q");
    d.SaveData();
    DBDDM d2;
    d2.mKey(d.mKey());
    EXPECT_EQ(d2.AcRef, QStringLiteral("R"));
    EXPECT_DOUBLE_EQ(d2.Amount, 10.0);
    EXPECT_EQ(d2.Freq, QStringLiteral("Q"));
    EXPECT_EQ(d2.LastDate, DateTime(2023, 1, 31));
    EXPECT_EQ(d2.NextDate, DateTime(2023, 3, 3));

    EXPECT_EQ(rows(QStringLiteral("Accounts")), 1);
    // One row from the save above and one that a new database already has, the Transfer entry with
    // key 0.
    EXPECT_EQ(rows(QStringLiteral("PostAcs")), 2);
    EXPECT_EQ(rows(QStringLiteral("ImportTrans")), 1);
    EXPECT_EQ(rows(QStringLiteral("Filters")), 1);
    EXPECT_EQ(rows(QStringLiteral("DDM")), 1);
    EXPECT_TRUE(modal.messages.isEmpty()) << modal.messages.join(QLatin1Char('|')).toStdString();
}

TEST_P(Records, KeyZeroLoadsOnlyBeyondAccounts)
{
    // The row has to exist, otherwise the unchanged AcName would only show that nothing was found.
    exec(QStringLiteral("INSERT INTO Accounts (mKey, AcName) VALUES (0, 'zero')"));
    DBAccounts a;
    a.AcName = QStringLiteral("kept");
    a.mKey(0);
    EXPECT_EQ(a.mKey(), 0);
    EXPECT_EQ(a.AcName, QStringLiteral("kept"));

    DBPostAcs p;
    // Nothing was inserted for this: a new database comes with the Transfer row.
    p.mKey(0);
    EXPECT_EQ(p.AcName, QStringLiteral("Transfer"));
    EXPECT_EQ(p.AcType, QStringLiteral("Expense"));
}

// A NULL NextDate is accepted and counts as a good load, unlike a NULL LastDate in the next test.
TEST_P(Records, NullNextDateKeepsTheZeroDate)
{
    exec(QStringLiteral("INSERT INTO DDM (mKey, AcName, AcRef, Amount, Freq, LastDate, NextDate) "
                        "VALUES (7, 'Gas', 'G1', 30.5, 'M', '2024-05-01', NULL)"));
    DBDDM d;
    d.mKey(7);
    EXPECT_EQ(d.AcName, QStringLiteral("Gas"));
    EXPECT_DOUBLE_EQ(d.Amount, 30.5);
    EXPECT_EQ(d.LastDate, DateTime(2024, 5, 1));
    EXPECT_TRUE(d.NextDate.IsZero());
    EXPECT_TRUE(d.Loaded());
}

// The load fails only in part: AcName and NextDate are filled although Loaded is false. Saving
// such an object must be refused, or its zero LastDate would replace the NULL in the table.
TEST_P(Records, NullLastDateFailsTheLoadAndNothingIsWritten)
{
    exec(QStringLiteral("INSERT INTO DDM (mKey, AcName, Amount, Freq, LastDate, NextDate) "
                        "VALUES (8, 'Water', 12, 'Q', NULL, '2024-06-01')"));
    DBDDM d;
    d.mKey(8);
    EXPECT_FALSE(d.Loaded());
    EXPECT_EQ(d.AcName, QStringLiteral("Water"));
    EXPECT_EQ(d.NextDate, DateTime(2024, 6, 1));
    EXPECT_TRUE(d.LastDate.IsZero());
    d.SaveData();
    ASSERT_EQ(modal.messages.size(), 1);
    EXPECT_TRUE(modal.messages.first().startsWith(QStringLiteral("Database Error.\n")));
    EXPECT_EQ(text(QStringLiteral("SELECT COALESCE(DDM.LastDate, 'null') FROM DDM WHERE mKey = 8")),
              QStringLiteral("null"));
}

TEST_P(Records, LoadedTellsWhetherTheKeyFoundItsRow)
{
    DBTrans t;
    EXPECT_FALSE(t.Loaded());
    t.Payee = QStringLiteral("P");
    t.SaveData();
    EXPECT_FALSE(t.Loaded()) << "an insert loads nothing";

    DBTrans back;
    back.mKey(t.mKey());
    EXPECT_TRUE(back.Loaded());
    // A key far past the only row. It must clear the flag left by the successful load just before.
    back.mKey(t.mKey() + 1000);
    EXPECT_FALSE(back.Loaded());

    exec(QStringLiteral("INSERT INTO Accounts (mKey, AcName) VALUES (0, 'zero')"));
    DBAccounts a;
    a.mKey(0);
    EXPECT_FALSE(a.Loaded()) << "the key 0 loads no account";
    DBPostAcs p;
    p.mKey(0);
    EXPECT_TRUE(p.Loaded());
    EXPECT_TRUE(modal.messages.isEmpty());
}

TEST_P(Records, NullColumnsLoadAsEmptyValues)
{
    exec(QStringLiteral("INSERT INTO ImportTrans (mKey) VALUES (3)"));
    DBImportTrans i;
    // Filled beforehand so that the checks prove the NULLs replace old values. A key without a
    // row, in contrast, leaves the fields as they were.
    i.Payee = QStringLiteral("x");
    i.TrnAmt = 5;
    i.DoesExist = true;
    i.mKey(3);
    EXPECT_EQ(i.Payee, QString());
    EXPECT_EQ(i.TrnAmt, 0.0);
    EXPECT_FALSE(i.DoesExist);
    EXPECT_TRUE(i.DtPosted.IsZero());
}

TEST_P(Records, NewRecordDeleteDoesNothing)
{
    DBFilters f;
    f.Delete();
    EXPECT_EQ(f.mKey(), -1);
    EXPECT_TRUE(modal.messages.isEmpty());
}

// Looking up a key that has no row is silent and the object keeps that key. Since the key is not
// -1, SaveData does not fall back to an insert but reports the error; the one row counted is the
// Transfer entry.
TEST_P(Records, UnknownKeyKeepsFieldsAndSaveReportsTheMissingRow)
{
    DBPostAcs p;
    p.AcName = QStringLiteral("default");
    p.mKey(4242);
    EXPECT_EQ(p.mKey(), 4242);
    EXPECT_EQ(p.AcName, QStringLiteral("default"));
    EXPECT_TRUE(modal.messages.isEmpty());

    p.SaveData();
    ASSERT_EQ(modal.messages.size(), 1);
    EXPECT_TRUE(modal.messages.first().startsWith(QStringLiteral("Database Error.\n")));
    EXPECT_EQ(rows(QStringLiteral("PostAcs")), 1) << "nothing inserted";
    EXPECT_EQ(p.mKey(), 4242);
}

// The same rule for a row that disappears after a good save: the update finds nothing, a message
// appears, and the record keeps its key without being inserted again.
TEST_P(Records, RowDeletedMeanwhileIsReportedOnSave)
{
    DBFilters f;
    f.Contains = QStringLiteral("TESCO");
    f.SaveData();
    const qint64 key = f.mKey();
    exec(QStringLiteral("DELETE FROM Filters"));
    f.Contains = QStringLiteral("ASDA");
    f.SaveData();
    ASSERT_EQ(modal.messages.size(), 1);
    EXPECT_TRUE(modal.messages.first().startsWith(QStringLiteral("Database Error.\n")));
    EXPECT_EQ(f.mKey(), key);
    EXPECT_EQ(rows(QStringLiteral("Filters")), 0);
}

TEST_P(Records, FailedLoadRefusesSaveAndDelete)
{
    DBTrans t;
    t.Payee = QStringLiteral("stored");
    t.TrnAmt = 50;
    t.SaveData();
    const qint64 key = t.mKey();

    // Renaming the table makes the load fail while the row stays intact. The name is restored
    // before SaveData and Delete, so their refusal must come from what the object remembers and
    // not from a missing table.
    exec(QStringLiteral("ALTER TABLE Trans RENAME TO TransAside"));
    DBTrans broken;
    broken.mKey(key); // the engine rejects the load
    exec(QStringLiteral("ALTER TABLE TransAside RENAME TO Trans"));

    broken.SaveData();
    broken.Delete();
    ASSERT_EQ(modal.messages.size(), 2);
    // std::as_const keeps the loop from detaching the shared Qt list and copying it.
    for (const QString &m : std::as_const(modal.messages))
        EXPECT_TRUE(m.startsWith(QStringLiteral("Database Error.\n"))) << m.toStdString();
    SQLStatement q(QStringLiteral("SELECT Trans.Payee FROM Trans WHERE mKey = :k"));
    q.Bind(QStringLiteral("k"), key);
    const RecordSetPtr rs = imDB::db->SQLSelect(q);
    ASSERT_TRUE(rs && !rs->AfterLastRow());
    EXPECT_EQ(rs->IdxField(1).StringValue(), QStringLiteral("stored")) << "defaults never overwrote the row";

    broken.mKey(key); // a good load lifts the refusal
    broken.Delete();
    EXPECT_EQ(broken.mKey(), -1);
    EXPECT_EQ(rows(QStringLiteral("Trans")), 0);
}

// With the table gone the insert fails. The key must stay -1, so that the record still counts as
// new, and its fields are kept.
TEST_P(Records, FailedInsertKeepsTheRecordNew)
{
    exec(QStringLiteral("DROP TABLE DDM"));
    DBDDM d;
    d.AcName = QStringLiteral("NEW-DDM");
    d.SaveData();
    ASSERT_EQ(modal.messages.size(), 1);
    EXPECT_TRUE(modal.messages.first().startsWith(QStringLiteral("Database Error.\n")));
    // Anything beyond the fixed first line is the detail added to the message.
    EXPECT_GT(modal.messages.first().size(), QStringLiteral("Database Error.\n").size()) << "the engine's message";
    EXPECT_EQ(d.mKey(), -1);
    EXPECT_EQ(d.AcName, QStringLiteral("NEW-DDM"));
}

INSTANTIATE_TEST_SUITE_P(Engines, Records, ::testing::ValuesIn(ListedTestEngines()),
                         [](const ::testing::TestParamInfo<TestEngine> &info) {
                             // GoogleTest builds the test names from this, so engine names must be
                             // unique and contain only letters, digits and underscores.
                             return info.param.name.toStdString();
                         });

} // namespace
