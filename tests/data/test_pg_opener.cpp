// Opening a server database from the settings file: PostgreSQL connects and never creates or
// upgrades, and a database without the tables is named with the script that makes them; a failed
// connection says the server could not be reached and never logs the password;
// cubeSQL cannot connect on this system.
#include "data/imDB.h"
#include "data/imDB_CubeSQL.h"
#include "platform/PostgreSQLDatabase.h"
#include "platform/ScriptedModal.h"
#include "platform/SystemLog.h"
#include "platform/xFolders.h"
#include "tests/support/DbTestEngines.h"
#include "tests/support/PgTestEngine.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Distinctive on purpose: the tests search log lines and messages for this exact text, so a match
// can only mean the password from the settings file leaked.
const QString kPassword = QStringLiteral("Pw-never-logged-8412");

// GoogleTest builds a new fixture object for every test, so the captured messages and log lines
// start empty each time. What outlives a test is the static state, imDB::db and the executable
// name, which SetUp and TearDown therefore handle themselves.
class ServerOpener : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The same name is the first folder under the data home in writeSettings; change the two
        // together, or the settings file is written where it isn't looked for.
        xFolders::SetExecutableNameOverride(QStringLiteral("Ostrel"));
        imDB::db.reset();
    }
    void TearDown() override
    {
        imDB::db.reset();
        xFolders::SetExecutableNameOverride(QString());
    }

    // Writes a settings file with an sqlite login and one of the given type; DBType names the
    // second. Values go into the JSON unescaped, so they must not hold quotes or backslashes. A
    // failed ASSERT leaves only this function, and the calling test carries on.
    void writeSettings(const QString &type, const QString &dbName, const QString &host, qint64 port,
                       const QString &user)
    {
        const QString folder = home.Path() + QStringLiteral("/Ostrel/Data/JSON");
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/DBHandling.json"));
        // WriteOnly truncates, so a second call within one test replaces the earlier settings. The
        // file is flushed and closed when it goes out of scope, before the caller opens the
        // database.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each arg() call fills the lowest place markers still left: the first takes %1 to %3,
        // with both uses of %1, then the port takes %4, then user and password take %5 and %6. A
        // value holding a marker such as %5 would itself be replaced by a later call.
        const QString json = QStringLiteral(R"({
  "FileInfo": {"FileName": "DBHandling", "FileType": "settings", "FileAuthor": "test", "FileDate": "2026-12-17"},
  "Body": {"DBType": "%1", "Logins": [
    {"Type": "sqlite", "DBName": "", "Host": "", "Port": 0, "UserName": "", "Password": ""},
    {"Type": "%1", "DBName": "%2", "Host": "%3", "Port": %4, "UserName": "%5", "Password": "%6"}]}
})")
                                 .arg(type, dbName, host)
                                 .arg(port)
                                 .arg(user, kPassword);
        file.write(json.toUtf8());
    }

    // Returns false instead of skipping, because GTEST_SKIP only returns from the function it
    // stands in and so must be in the test body. Where a server is required, the failure recorded
    // here outweighs the caller's skip and the test counts as failed.
    bool requireServer()
    {
        if (PgTestLoginFromEnvironment())
            return true;
        if (PgTestServerRequired())
            ADD_FAILURE() << "CI=true but OSTREL_TEST_PG_* are not set";
        return false;
    }

    // Members are destroyed in reverse order, so the data home outlives the modal and the log
    // capture.
    TestDataHome home;
    ScriptedModal modal;
    SystemLog::Capture log;
};

TEST_F(ServerOpener, PostgresConnectsToThePlainNameAndRunsNoScript)
{
    if (!requireServer())
        GTEST_SKIP() << "no PostgreSQL test server (OSTREL_TEST_PG_*)";
    const PgTestLogin login = *PgTestLoginFromEnvironment();
    const QString name = CreatePgTestDatabase(true);
    // The name is given with a .db ending that the server's database doesn't have; opening must
    // drop it, as the DBName check below confirms.
    writeSettings(QStringLiteral("Postgres"), name + QStringLiteral(".db"), login.host, login.port, login.user);

    ASSERT_TRUE(imDB::OpenJSONDb()) << modal.messages.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(imDB::db);
    EXPECT_EQ(imDB::db->GetTypeName(), QStringLiteral("P"));
    EXPECT_EQ(imDB::DBName, name);
    EXPECT_TRUE(modal.messages.isEmpty()) << modal.messages.join(QLatin1Char('|')).toStdString();

    // Nothing was created and nothing upgraded: the tables are those the database had.
    const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(
        QStringLiteral("SELECT COUNT(*) AS n FROM information_schema.tables WHERE table_schema = 'public'")));
    ASSERT_TRUE(rs);
    // information_schema.tables lists views as well as tables, so UnpostedTrans is one of the
    // eight.
    EXPECT_EQ(rs->Field(QStringLiteral("n")).IntegerValue(), 8);
    for (const QString &line : log.Lines())
        EXPECT_FALSE(line.contains(kPassword));
}

// A database without the schema is not opened: the user is told which tables are missing and
// which script and README section make them; nothing is created.
TEST_F(ServerOpener, PostgresWithoutTheTablesNamesTheScriptThatMakesThem)
{
    if (!requireServer())
        GTEST_SKIP() << "no PostgreSQL test server (OSTREL_TEST_PG_*)";
    const PgTestLogin login = *PgTestLoginFromEnvironment();
    struct Case
    {
        const char *name;
        bool withSchema;
        const char *drop; // run before opening
        // The text expected between the quoted database name and the full stop.
        const char *said;
        qint64 tablesLeft;
    };
    // In the second case one view and one table go, leaving 8 - 2 = 6. The message lists them in
    // lower case, as PostgreSQL folds unquoted names, and in alphabetical order rather than the
    // order of the drop.
    const Case cases[] = {
        {"empty database", false, nullptr, "has none of Ostrel's tables", 0},
        {"two missing", true, "DROP VIEW UnpostedTrans; DROP TABLE DDM", "lacks the tables ddm, unpostedtrans", 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        modal.messages.clear();
        // Both cases share one log capture, so the new lines are counted from here, while the
        // messages are simply cleared.
        const qsizetype logged = log.Lines().size();
        const QString name = CreatePgTestDatabase(c.withSchema);
        if (c.drop != nullptr) {
            PostgreSQLDatabase admin;
            admin.SetHost(login.host);
            admin.SetPort(login.port);
            admin.SetUserName(login.user);
            admin.SetDatabaseName(name);
            ASSERT_TRUE(admin.Connect()) << admin.ErrorMessage().toStdString();
            admin.SQLExecute(SQLStatement(QString::fromLatin1(c.drop)));
            ASSERT_FALSE(admin.Error()) << admin.ErrorMessage().toStdString();
        }
        writeSettings(QStringLiteral("postgres"), name, login.host, login.port, login.user);

        EXPECT_FALSE(imDB::OpenJSONDb());
        ASSERT_EQ(modal.messages.size(), 1) << modal.messages.join(QLatin1Char('|')).toStdString();
        const QString &message = modal.messages.first();
        // The full stop straight after the expected text matters: a further table in the list
        // would fail the match.
        EXPECT_TRUE(message.startsWith(QStringLiteral("The PostgreSQL database \"") + name + QStringLiteral("\" ") +
                                       QString::fromLatin1(c.said) + QLatin1Char('.')))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String("/SQL/PostgreSQL/CreateSchema.sql"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String("\"Keeping the books on a PostgreSQL server\" of the README")))
            << message.toStdString();
        // This is PostgreSQL's own wording for a missing relation; the user should get the
        // explanation instead of a failed query's error.
        EXPECT_FALSE(message.contains(QLatin1String("does not exist"))) << message.toStdString();
        ASSERT_EQ(log.Lines().size(), logged + 1);
        EXPECT_FALSE(log.Lines().last().contains(QLatin1Char('\n')));

        // Nothing was created.
        ASSERT_TRUE(imDB::db);
        // The refused open leaves imDB::db set and connected, so the count can be read through it.
        const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(
            QStringLiteral("SELECT COUNT(*) AS n FROM information_schema.tables WHERE table_schema = 'public'")));
        ASSERT_TRUE(rs);
        EXPECT_EQ(rs->Field(QStringLiteral("n")).IntegerValue(), c.tablesLeft);
        imDB::db.reset();
    }
}

// Needs no test server, so it runs everywhere.
TEST_F(ServerOpener, UnreachablePostgresSaysSoAndNeverLogsThePassword)
{
    // Nothing listens on port 1 of the loopback address.
    writeSettings(QStringLiteral("postgres"), QStringLiteral("Family.db"), QStringLiteral("127.0.0.1"), 1,
                  QStringLiteral("someone"));
    EXPECT_FALSE(imDB::OpenJSONDb());
    ASSERT_EQ(modal.messages.size(), 1);
    EXPECT_TRUE(modal.messages.first().startsWith(QLatin1String("The PostgreSQL server could not be reached.")))
        << modal.messages.first().toStdString();
    EXPECT_FALSE(modal.messages.first().contains(kPassword));
    ASSERT_TRUE(imDB::db);
    // The .db ending is dropped even though the connection failed.
    EXPECT_EQ(imDB::DBName, QStringLiteral("Family"));
    EXPECT_FALSE(imDB::db->ErrorMessage().isEmpty());

    ASSERT_EQ(log.Lines().size(), 1);
    // The log gets the driver's error text unchanged, while the user's message opens with a plain
    // sentence. As the line may hold no newline, the error text must be a single line too.
    EXPECT_EQ(log.Lines().first(), imDB::db->ErrorMessage());
    for (const QString &line : log.Lines()) {
        EXPECT_FALSE(line.contains(kPassword));
        EXPECT_FALSE(line.contains(QLatin1Char('\n')));
    }
}

TEST_F(ServerOpener, CubeSQLCannotConnectAndTheApplicationQuits)
{
    writeSettings(QStringLiteral("cubesql"), QStringLiteral("Family"), QStringLiteral("127.0.0.1"), 4430,
                  QStringLiteral("admin"));
    EXPECT_FALSE(imDB::OpenJSONDb());
    // Comparing the whole list also proves that no second message was shown.
    EXPECT_EQ(modal.messages, QStringList{QStringLiteral("Could not connect.")});
    ASSERT_TRUE(imDB::db);
    EXPECT_EQ(imDB::db->GetTypeName(), QStringLiteral("C"));
    EXPECT_FALSE(imDB::db->IsConnected());
    EXPECT_TRUE(imDB::db->Error());
    EXPECT_TRUE(imDB::db->ErrorMessage().contains(QLatin1String("not available")));
    EXPECT_EQ(imDB::db->LastInsertID(QStringLiteral("Trans")), 0);
    // The reverse of PostgreSQL: here a plain name gains the .db ending.
    EXPECT_EQ(imDB::DBName, QStringLiteral("Family.db"));
    ASSERT_EQ(log.Lines().size(), 1);
    EXPECT_TRUE(log.Lines().first().contains(QLatin1String("cubeSQL")));
    EXPECT_FALSE(log.Lines().first().contains(kPassword));
}

// Uses the back end directly, without settings file, modal or imDB::db.
TEST(CubeSQLBackEnd, WithoutTheClientNothingRunsAndEveryFailureIsReported)
{
    imDB_CubeSQL cube;
    EXPECT_FALSE(cube.IsConnected());
    // Being unconnected is not yet an error; the flag is set by the first statement that can't
    // run.
    EXPECT_FALSE(cube.Error());
    EXPECT_EQ(cube.GetTypeName(), QStringLiteral("C"));
    cube.SQLExecute(SQLStatement(QStringLiteral("SELECT 1")));
    EXPECT_TRUE(cube.Error());
    EXPECT_FALSE(cube.GetLastErrorMsg().isEmpty());

    EXPECT_FALSE(cube.Connect());
    EXPECT_FALSE(cube.IsConnected());
    // A failed select gives a null record set, so callers must test it before reading fields.
    EXPECT_EQ(cube.SQLSelect(SQLStatement(QStringLiteral("SELECT 1"))), nullptr);
    EXPECT_TRUE(cube.Error());
    EXPECT_EQ(cube.GetLastErrorMsg(), cube.ErrorMessage());
    EXPECT_FALSE(cube.BeginTransaction());
    EXPECT_EQ(cube.LastInsertID(QStringLiteral("Trans")), 0);
}

} // namespace
