// The connection breaks after the server has run a statement and before its answer arrives: a
// forwarder on loopback passes the statement on, reads the server's answer, drops it and closes
// both sides. A change is then never sent a second time (it is stored once and the caller is told
// it may not have been saved); a read is simply asked again. Server tests need OSTREL_TEST_PG_*.
#include "data/DBTrans.h"
#include "data/imDB.h"
#include "data/imDB_PostgreSQLDatabase.h"
#include "platform/PostgreSQLDatabase.h"
#include "platform/ScriptedModal.h"
#include "tests/support/PgTestEngine.h"
#include "tests/support/ReplyDropper.h"

#include <gtest/gtest.h>

namespace {

class PgDroppedReply : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto login = PgTestLoginFromEnvironment();
        if (!login) {
            if (PgTestServerRequired())
                FAIL() << "CI=true but OSTREL_TEST_PG_* are not set";
            GTEST_SKIP() << "no PostgreSQL test server (OSTREL_TEST_PG_*)";
        }
        m_login = *login;
        m_database = CreatePgTestDatabase(true);
        m_dropper = std::make_unique<ReplyDropper>(quint16(m_login.port));
        ASSERT_GT(m_dropper->port(), 0);
        direct.SetHost(m_login.host);
        direct.SetPort(m_login.port);
        direct.SetUserName(m_login.user);
        direct.SetDatabaseName(m_database);
        ASSERT_TRUE(direct.Connect()) << direct.ErrorMessage().toStdString();
    }
    void TearDown() override
    {
        imDB::db.reset();
        direct.Close();
        m_dropper.reset();
    }

    // A driver that reaches the server through the forwarder.
    void connectThroughDropper(PostgreSQLDatabase &db) const
    {
        db.SetHost(QStringLiteral("127.0.0.1"));
        db.SetPort(m_dropper->port());
        db.SetUserName(m_login.user);
        db.SetDatabaseName(m_database);
        ASSERT_TRUE(db.Connect()) << db.ErrorMessage().toStdString();
    }

    // Counted on a connection of its own, not through the forwarder.
    qint64 count(const QString &sql)
    {
        const RecordSetPtr rs = direct.SQLSelect(SQLStatement(sql));
        return rs && !rs->AfterLastRow() ? rs->IdxField(1).IntegerValue() : -1;
    }

    PgTestLogin m_login;
    QString m_database;
    std::unique_ptr<ReplyDropper> m_dropper;
    PostgreSQLDatabase direct;
};

struct DropCase
{
    const char *name;
    bool transaction;   // the insert runs inside Begin/Commit
    const char *marker; // the message whose answer is lost
    bool expectFailure; // the caller is told the change may not have been saved
};

class PgDroppedReplyCases : public PgDroppedReply, public ::testing::WithParamInterface<DropCase>
{
};

TEST_P(PgDroppedReplyCases, AChangeIsStoredOnceAndTheCallerToldItMayNotHaveBeenSaved)
{
    const DropCase &c = GetParam();
    PostgreSQLDatabase db;
    connectThroughDropper(db);
    db.SQLExecute(SQLStatement(QStringLiteral("CREATE TABLE kept (v INTEGER, note TEXT)")));
    ASSERT_FALSE(db.Error()) << db.ErrorMessage().toStdString();

    m_dropper->dropAnswerTo(c.marker);
    bool ok = !c.transaction || db.Begin();
    SQLStatement insert(QStringLiteral("INSERT INTO kept (v, note) VALUES (:v, :note)"));
    insert.Bind(QStringLiteral("v"), qint64(7));
    insert.Bind(QStringLiteral("note"), QStringLiteral("lost-answer"));
    db.SQLExecute(insert);
    ok = ok && !db.Error();
    if (c.transaction)
        ok = db.Commit() && ok;
    EXPECT_EQ(m_dropper->dropped(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM kept WHERE v = 7")), 1) << "stored once";

    EXPECT_EQ(!ok, c.expectFailure);
    EXPECT_EQ(db.Error(), c.expectFailure);
    if (c.expectFailure) {
        EXPECT_TRUE(db.ErrorMessage().contains(QLatin1String("may not have been saved")))
            << db.ErrorMessage().toStdString();
        // One sentence, then the reason: libpq's lines are not run together.
        EXPECT_EQ(db.ErrorMessage().count(QLatin1Char('\n')), 1) << db.ErrorMessage().toStdString();
    }
    // The connection is made again for what follows, which reads what the server holds.
    const RecordSetPtr rs = db.SQLSelect(SQLStatement(QStringLiteral("SELECT count(*) FROM kept")));
    ASSERT_TRUE(rs) << db.ErrorMessage().toStdString();
    EXPECT_EQ(rs->IdxField(1).IntegerValue(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, PgDroppedReplyCases,
                         ::testing::Values(DropCase{"insert", false, "lost-answer", true},
                                           DropCase{"commit", true, "COMMIT", true},
                                           // A lost BEGIN left nothing to keep: it is asked again.
                                           DropCase{"begin", true, "BEGIN", false}),
                         [](const ::testing::TestParamInfo<DropCase> &info) { return info.param.name; });

TEST_F(PgDroppedReply, AReadIsAskedAgain)
{
    PostgreSQLDatabase db;
    connectThroughDropper(db);
    m_dropper->dropAnswerTo("lost-answer");
    const RecordSetPtr rs = db.SQLSelect(SQLStatement(QStringLiteral("SELECT 'lost-answer' AS t, 42 AS n")));
    EXPECT_EQ(m_dropper->dropped(), 1);
    ASSERT_TRUE(rs) << db.ErrorMessage().toStdString();
    EXPECT_FALSE(db.Error());
    EXPECT_EQ(rs->Field(QStringLiteral("n")).IntegerValue(), 42);
}

TEST_F(PgDroppedReply, ASavedTransactionIsStoredOnceAndTheUserTold)
{
    imDB::Host = QStringLiteral("127.0.0.1");
    imDB::Port = m_dropper->port();
    imDB::DBName = m_database;
    imDB::UserName = m_login.user;
    imDB::Password.clear();
    auto db = std::make_shared<imDB_PostgreSQLDatabase>();
    ASSERT_TRUE(db->Connect()) << db->ErrorMessage().toStdString();
    imDB::db = db;

    ScriptedModal modal;
    m_dropper->dropAnswerTo("lost-answer");
    DBTrans trans;
    trans.AcctID = QStringLiteral("111");
    trans.DtPosted = DateTime(2026, 3, 4, 0, 0, 0);
    trans.Payee = QStringLiteral("lost-answer");
    trans.TrnAmt = -12.5;
    EXPECT_FALSE(trans.SaveData());
    EXPECT_EQ(m_dropper->dropped(), 1);

    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Trans WHERE Payee = 'lost-answer'")), 1);
    ASSERT_EQ(modal.messages.size(), 1) << modal.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(modal.messages.first().contains(QLatin1String("may not have been saved")))
        << modal.messages.first().toStdString();
    // What the page reads next comes from the server again.
    const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(QStringLiteral("SELECT count(*) AS n FROM Trans")));
    ASSERT_TRUE(rs) << imDB::db->ErrorMessage().toStdString();
    EXPECT_EQ(rs->Field(QStringLiteral("n")).IntegerValue(), 1);
}

} // namespace
