// The shared PostgreSQL test server is stopped while the Accounts page shows its two lists: the
// refresh of both says once that the connection is lost, and both lists keep their rows; once
// the server is back, the next refresh fills them again with no message. Runs alone
// (RUN_SERIAL): every other PostgreSQL case uses the same server.
#include "accounts/ccAccounts.h"
#include "accounts/ccPostAcs.h"
#include "platform/ScriptedModal.h"
#include "tests/accounts/AccountsTestSupport.h"
#include "tests/support/PgTestEngine.h"

#include <QProcess>
#include <QThread>

using namespace AccountsTest;

class tst_PgLostConnection final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void listsKeepTheirRowsAndOneMessage();

private:
    static bool serverScript(const QString &action);

    std::shared_ptr<imDBInterface> m_db;
    bool m_stopped = false;
};

bool tst_PgLostConnection::serverScript(const QString &action)
{
    QProcess script;
    script.start(QStringLiteral("bash"), {QStringLiteral(OSTREL_SOURCE_DIR "/scripts/pg-test-server.sh"), action,
                                          qEnvironmentVariable("OSTREL_TEST_PG_DIR")});
    if (!script.waitForFinished(120000) || script.exitCode() != 0) {
        qWarning("pg-test-server.sh %s: %s", qPrintable(action), script.readAllStandardError().constData());
        return false;
    }
    return true;
}

void tst_PgLostConnection::init()
{
    if (!PgTestLoginFromEnvironment() || qEnvironmentVariableIsEmpty("OSTREL_TEST_PG_DIR")) {
        if (PgTestServerRequired())
            QFAIL("CI=true but OSTREL_TEST_PG_* (with OSTREL_TEST_PG_DIR) are not set");
        QSKIP("no PostgreSQL test server of scripts/pg-test-server.sh (OSTREL_TEST_PG_*, _DIR)");
    }
    m_db = OpenPgTestDatabase();
}

void tst_PgLostConnection::cleanup()
{
    // The other suites need the server: it runs again whatever became of the test.
    if (m_stopped)
        QVERIFY(serverScript(QStringLiteral("restart")));
    m_stopped = false;
    imDB::db.reset();
    m_db.reset();
}

void tst_PgLostConnection::listsKeepTheirRowsAndOneMessage()
{
    ScriptedModal modal;
    AddAccount(QStringLiteral("Bank"), QStringLiteral("111"), QStringLiteral("CHECKING"), 100);
    AddAccount(QStringLiteral("Card"), QStringLiteral("222"), QStringLiteral("CCARD"), -50);
    AddCategory(QStringLiteral("Food"), QStringLiteral("Expense"));
    AddCategory(QStringLiteral("Salary"), QStringLiteral("Income"));

    ccAccounts accounts;
    ccPostAcs categories;
    accounts.show();
    categories.show();
    accounts.Update();
    categories.Update();
    const int accountRows = accounts.lbAccounts()->ListCount();
    const int categoryRows = categories.lbActs()->ListCount();
    QCOMPARE(accountRows, 3); // two accounts and the total
    QVERIFY(categoryRows >= 2);
    QVERIFY2(modal.messages.isEmpty(), qPrintable(modal.messages.join(QLatin1Char('|'))));

    // The script stops the server at once: what was committed is put on disk first.
    imDB::db->SQLExecute(SQLStatement(QStringLiteral("CHECKPOINT")));
    QVERIFY2(!imDB::db->Error(), qPrintable(imDB::db->ErrorMessage()));
    m_stopped = true;
    QVERIFY(serverScript(QStringLiteral("stop")));

    // Each list refreshed twice, as switching pages back and forth does.
    for (int i = 0; i < 2; ++i) {
        accounts.Update();
        categories.Update();
    }
    QCOMPARE(modal.messages.size(), 1);
    QVERIFY2(modal.messages.first().startsWith(QStringLiteral("Database Error.\n")),
             qPrintable(modal.messages.first()));
    QCOMPARE(accounts.lbAccounts()->ListCount(), accountRows);
    QCOMPARE(accounts.lbAccounts()->CellStringValue(0, 0), QStringLiteral("Bank"));
    QCOMPARE(categories.lbActs()->ListCount(), categoryRows);

    QVERIFY(serverScript(QStringLiteral("restart")));
    m_stopped = false;
    // A failed reconnect makes statements fail at once for a few seconds: wait that out.
    QThread::msleep(5500);
    accounts.Update();
    categories.Update();
    QCOMPARE(modal.messages.size(), 1);
    QCOMPARE(accounts.lbAccounts()->ListCount(), accountRows);
    QCOMPARE(categories.lbActs()->ListCount(), categoryRows);

    // A new loss is told again.
    m_stopped = true;
    QVERIFY(serverScript(QStringLiteral("stop")));
    accounts.Update();
    categories.Update();
    QCOMPARE(modal.messages.size(), 2);
    QCOMPARE(accounts.lbAccounts()->ListCount(), accountRows);
}

QTEST_MAIN(tst_PgLostConnection)
#include "tst_PgLostConnection.moc"
