// Opening a server database from the settings file: PostgreSQL connects and never creates or
// upgrades; a failed connection says the server could not be reached and never logs the password;
// cubeSQL cannot connect on this system.
#include "data/imDB.h"
#include "data/imDB_CubeSQL.h"
#include "platform/ScriptedModal.h"
#include "platform/SystemLog.h"
#include "platform/xFolders.h"
#include "tests/support/DbTestEngines.h"
#include "tests/support/PgTestEngine.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

const QString kPassword = QStringLiteral("Pw-never-logged-8412");

class ServerOpener : public ::testing::Test
{
protected:
    void SetUp() override
    {
        xFolders::SetExecutableNameOverride(QStringLiteral("Ostrel"));
        imDB::db.reset();
    }
    void TearDown() override
    {
        imDB::db.reset();
        xFolders::SetExecutableNameOverride(QString());
    }

    void writeSettings(const QString &type, const QString &dbName, const QString &host, qint64 port,
                       const QString &user)
    {
        const QString folder = home.Path() + QStringLiteral("/Ostrel/Data/JSON");
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/DBHandling.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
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

    bool requireServer()
    {
        if (PgTestLoginFromEnvironment())
            return true;
        if (PgTestServerRequired())
            ADD_FAILURE() << "CI=true but OSTREL_TEST_PG_* are not set";
        return false;
    }

    TestDataHome home;
    ScriptedModal modal;
    SystemLog::Capture log;
};

TEST_F(ServerOpener, PostgresConnectsToThePlainNameAndRunsNoScript)
{
    if (!requireServer())
        GTEST_SKIP() << "no PostgreSQL test server (OSTREL_TEST_PG_*)";
    const PgTestLogin login = *PgTestLoginFromEnvironment();
    for (const bool withSchema : {true, false}) {
        SCOPED_TRACE(withSchema ? "with schema" : "empty database");
        const QString name = CreatePgTestDatabase(withSchema);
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
        EXPECT_EQ(rs->Field(QStringLiteral("n")).IntegerValue(), withSchema ? 8 : 0);
        imDB::db.reset();
    }
    for (const QString &line : log.Lines())
        EXPECT_FALSE(line.contains(kPassword));
}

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
    EXPECT_EQ(imDB::DBName, QStringLiteral("Family"));
    EXPECT_FALSE(imDB::db->ErrorMessage().isEmpty());

    ASSERT_EQ(log.Lines().size(), 1);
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
    EXPECT_EQ(modal.messages, QStringList{QStringLiteral("Could not connect.")});
    ASSERT_TRUE(imDB::db);
    EXPECT_EQ(imDB::db->GetTypeName(), QStringLiteral("C"));
    EXPECT_FALSE(imDB::db->IsConnected());
    EXPECT_TRUE(imDB::db->Error());
    EXPECT_TRUE(imDB::db->ErrorMessage().contains(QLatin1String("not available")));
    EXPECT_EQ(imDB::db->LastInsertID(QStringLiteral("Trans")), 0);
    EXPECT_EQ(imDB::DBName, QStringLiteral("Family.db"));
    ASSERT_EQ(log.Lines().size(), 1);
    EXPECT_TRUE(log.Lines().first().contains(QLatin1String("cubeSQL")));
    EXPECT_FALSE(log.Lines().first().contains(kPassword));
}

TEST(CubeSQLBackEnd, WithoutTheClientNothingRunsAndEveryFailureIsReported)
{
    imDB_CubeSQL cube;
    EXPECT_FALSE(cube.IsConnected());
    EXPECT_FALSE(cube.Error());
    EXPECT_EQ(cube.GetTypeName(), QStringLiteral("C"));
    cube.SQLExecute(SQLStatement(QStringLiteral("SELECT 1")));
    EXPECT_TRUE(cube.Error());
    EXPECT_FALSE(cube.GetLastErrorMsg().isEmpty());

    EXPECT_FALSE(cube.Connect());
    EXPECT_FALSE(cube.IsConnected());
    EXPECT_EQ(cube.SQLSelect(SQLStatement(QStringLiteral("SELECT 1"))), nullptr);
    EXPECT_TRUE(cube.Error());
    EXPECT_EQ(cube.GetLastErrorMsg(), cube.ErrorMessage());
    EXPECT_FALSE(cube.BeginTransaction());
    EXPECT_EQ(cube.LastInsertID(QStringLiteral("Trans")), 0);
}

} // namespace
