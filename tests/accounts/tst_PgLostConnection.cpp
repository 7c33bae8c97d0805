// The shared PostgreSQL test server is stopped while the Accounts page's two lists, the unposted
// register, the payee filters and the direct debits show their rows: refreshing them all says once
// that the connection is lost, and every list keeps its rows; once the server is back, the next
// refresh fills them again with no message. Runs alone
// (RUN_SERIAL): every other PostgreSQL case uses the same server.
#include "accounts/ccAccounts.h"
#include "accounts/ccPostAcs.h"
#include "data/DBConstants.h"
#include "directdebits/ccDDM.h"
#include "import/ccFilters.h"
#include "platform/ScriptedModal.h"
#include "registers/ccUnposted.h"
#include "tests/accounts/AccountsTestSupport.h"
#include "tests/directdebits/DDFixtures.h"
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
    const qint64 food = AddCategory(QStringLiteral("Food"), QStringLiteral("Expense"));
    AddCategory(QStringLiteral("Salary"), QStringLiteral("Income"));
    AddTrans(QStringLiteral("111"), DateTime(2024, 1, 2, 0, 0, 0), -5, UnpostedCategoryKey);
    AddFilter(QStringLiteral("Market"), food);
    DDFixtures::AddDDM(QStringLiteral("Gas"), 12, QStringLiteral("M"), QStringLiteral("2024-01-01"),
                       QStringLiteral("2024-02-01"));

    ccAccounts accounts;
    ccPostAcs categories;
    ccUnposted unposted;
    ccFilters filters;
    ccDDM debits;
    accounts.show();
    categories.show();
    unposted.show();
    filters.show();
    debits.show();
    const auto refreshAll = [&] {
        accounts.Update();
        categories.Update();
        unposted.Update();
        filters.Update();
        debits.Update();
    };
    // Rows of each list: accounts (two and the total), categories, unposted, filters, direct debits.
    const auto rows = [&] {
        return QList<int>{accounts.lbAccounts()->ListCount(), categories.lbActs()->ListCount(),
                          unposted.lbTrans()->ListCount(), filters.lbFil()->ListCount(), debits.lbDDM()->ListCount()};
    };
    refreshAll();
    const QList<int> shown = rows();
    QCOMPARE(shown.at(0), 3);
    QVERIFY(shown.at(1) >= 2);
    QCOMPARE(shown.mid(2), (QList<int>{1, 1, 1}));
    QVERIFY2(modal.messages.isEmpty(), qPrintable(modal.messages.join(QLatin1Char('|'))));

    // The script stops the server at once: what was committed is put on disk first.
    imDB::db->SQLExecute(SQLStatement(QStringLiteral("CHECKPOINT")));
    QVERIFY2(!imDB::db->Error(), qPrintable(imDB::db->ErrorMessage()));
    m_stopped = true;
    QVERIFY(serverScript(QStringLiteral("stop")));

    // Each list refreshed twice, as switching pages back and forth does.
    refreshAll();
    refreshAll();
    QCOMPARE(modal.messages.size(), 1);
    QVERIFY2(modal.messages.first().startsWith(QStringLiteral("Database Error.\n")),
             qPrintable(modal.messages.first()));
    QCOMPARE(rows(), shown);
    QCOMPARE(accounts.lbAccounts()->CellStringValue(0, 0), QStringLiteral("Bank"));

    QVERIFY(serverScript(QStringLiteral("restart")));
    m_stopped = false;
    // A failed reconnect makes statements fail at once for a few seconds: wait that out.
    QThread::msleep(5500);
    refreshAll();
    QCOMPARE(modal.messages.size(), 1);
    QCOMPARE(rows(), shown);

    // A new loss is told again.
    m_stopped = true;
    QVERIFY(serverScript(QStringLiteral("stop")));
    refreshAll();
    QCOMPARE(modal.messages.size(), 2);
    QCOMPARE(rows(), shown);
}

QTEST_MAIN(tst_PgLostConnection)
#include "tst_PgLostConnection.moc"
