// The shared PostgreSQL test server is stopped and started again between two statements of the
// application's connection: the second succeeds after one reset, with no message. Runs alone
// (RUN_SERIAL): every other PostgreSQL case uses the same server.
#include "data/DBAccounts.h"
#include "data/imDB.h"
#include "platform/ScriptedModal.h"
#include "tests/support/PgTestEngine.h"

#include <QProcess>
#include <QTest>

class tst_PgServerRestart final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void statementAfterRestart();

private:
    void restartServer();
    static qint64 accounts();

    std::shared_ptr<imDBInterface> m_db;
};

void tst_PgServerRestart::init()
{
    if (!PgTestLoginFromEnvironment() || qEnvironmentVariableIsEmpty("OSTREL_TEST_PG_DIR")) {
        if (PgTestServerRequired())
            QFAIL("CI=true but OSTREL_TEST_PG_* (with OSTREL_TEST_PG_DIR) are not set");
        QSKIP("no PostgreSQL test server of scripts/pg-test-server.sh (OSTREL_TEST_PG_*, _DIR)");
    }
    m_db = OpenPgTestDatabase();
}

void tst_PgServerRestart::cleanup()
{
    imDB::db.reset();
    m_db.reset();
}

void tst_PgServerRestart::restartServer()
{
    QProcess script;
    script.start(QStringLiteral("bash"), {QStringLiteral(OSTREL_SOURCE_DIR "/scripts/pg-test-server.sh"),
                                          QStringLiteral("restart"), qEnvironmentVariable("OSTREL_TEST_PG_DIR")});
    QVERIFY(script.waitForFinished(120000));
    QVERIFY2(script.exitCode() == 0, script.readAllStandardError().constData());
}

qint64 tst_PgServerRestart::accounts()
{
    const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(QStringLiteral("SELECT count(*) AS n FROM Accounts")));
    return rs && !rs->AfterLastRow() ? rs->Field(QStringLiteral("n")).IntegerValue() : -1;
}

void tst_PgServerRestart::statementAfterRestart()
{
    ScriptedModal modal;
    DBAccounts first;
    first.AcctID = QStringLiteral("A1");
    first.AcName = QStringLiteral("Household");
    first.SaveData();
    QVERIFY(first.mKey() > 0);
    QCOMPARE(accounts(), qint64(1));

    restartServer();

    // A record saved right after the restart: its insert and the key it gets back go through.
    DBAccounts second;
    second.AcctID = QStringLiteral("A2");
    second.AcName = QStringLiteral("Savings");
    second.SaveData();
    QVERIFY2(!imDB::db->Error(), qPrintable(imDB::db->ErrorMessage()));
    QVERIFY(second.mKey() > first.mKey());
    QCOMPARE(accounts(), qint64(2));

    restartServer();
    QCOMPARE(accounts(), qint64(2));
    QVERIFY2(modal.messages.isEmpty(), qPrintable(modal.messages.join(QLatin1Char('|'))));
}

QTEST_GUILESS_MAIN(tst_PgServerRestart)
#include "tst_PgServerRestart.moc"
