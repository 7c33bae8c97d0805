/*
 * Checks the start-up path behind imDB::OpenJSONDb: finding or copying the settings file, naming
 * the database from the login or the executable, then creating, upgrading, opening or refusing the
 * file. The Opener fixture gives a test its own data folder and collects the messages meant for
 * the user. A test lays out files under that folder, calls the opener, and compares the result,
 * the messages and what is left on disk. The engine in imDB::db, the executable name and
 * XDG_DATA_HOME are shared by the whole process, so tests put them back. Fixtures with parameters
 * run one body over a table of cases, and raw sqlite3 calls play the part of other programs.
 */
#include "data/DBAccounts.h"
#include "data/DBModule.h"
#include "data/imDB.h"
#include "data/imDB_SQLITE.h"
#include "platform/xFolders.h"

#include "data/DBRecordSupport.h"
#include "platform/SQLiteDatabase.h"
#include "platform/ScriptedModal.h"
#include "tests/support/DbTestEngines.h"
#include "tests/support/SmallDisk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// One bit of this mask left in a file's permissions is enough to make isPrivate false.
constexpr QFileDevice::Permissions kGroupOrOther = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                   QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                   QFileDevice::WriteOther | QFileDevice::ExeOther;

// Generation 0: the first tables, no direct debits, no view, no indexes.
const char *const kGeneration0 = R"(
CREATE TABLE DBInfo (mKey INTEGER PRIMARY KEY, GNumber INTEGER);
CREATE TABLE Accounts (mKey INTEGER PRIMARY KEY, AcctID TEXT, AcName TEXT, AcType TEXT, OpBal REAL,
                       LastBalDate TEXT, CreditLimit REAL, Notes TEXT);
CREATE TABLE PostAcs (mKey INTEGER PRIMARY KEY, AcName TEXT, AcType TEXT);
CREATE TABLE Trans (mKey INTEGER PRIMARY KEY, BankOrCredit TEXT, AcctID TEXT, FITID TEXT, TrnType TEXT,
                    DtPosted TEXT, RefNum TEXT, Payee TEXT, TrnAmt REAL, SecAc INTEGER);
CREATE TABLE ImportTrans (mKey INTEGER PRIMARY KEY, BankOrCredit TEXT, AcctID TEXT, FITID TEXT, TrnType TEXT,
                          DtPosted TEXT, RefNum TEXT, Payee TEXT, TrnAmt REAL, DoesExist INTEGER);
CREATE TABLE Filters (mKey INTEGER PRIMARY KEY, Contains TEXT, SecAc INTEGER);
INSERT INTO DBInfo (mKey, GNumber) VALUES (1, 0);
INSERT INTO Accounts (mKey, AcctID, AcName, AcType, OpBal) VALUES (3, 'OLD-1', 'Old account', 'CHECKING', 12.5);
)";

// Generation 1 adds the direct debits and the view.
const char *const kGeneration1Extra = R"(
CREATE TABLE DDM (mKey INTEGER PRIMARY KEY, AcName TEXT, AcRef TEXT, Amount REAL, Freq TEXT, LastDate TEXT,
                  NextDate TEXT);
CREATE VIEW UnpostedTrans AS SELECT Trans.mKey AS mKey, Accounts.AcName AS AcName, Trans.DtPosted AS DtPosted,
    Trans.Payee AS Payee, Trans.TrnAmt AS TrnAmt FROM Trans LEFT OUTER JOIN Accounts ON Accounts.AcctID = Trans.AcctID
    WHERE Trans.SecAc = 999999999;
INSERT INTO PostAcs (mKey, AcName, AcType) VALUES (0, 'Transfer', 'Expense');
UPDATE DBInfo SET GNumber = 1 WHERE mKey = 1;
)";

// Masks off the owner's bits and wants nothing left: mode 0600 or 0700 passes, 0640 fails because
// ReadGroup remains. A missing path counts as not private, so a file that was not created fails
// the check too.
bool isPrivate(const QString &path)
{
    return QFileInfo::exists(path) && (QFileInfo(path).permissions() & kGroupOrOther) == QFileDevice::Permissions();
}

// Base of the tests that need a data folder. The members are built before SetUp and destroyed
// after TearDown, so the database is closed while the temporary folders still exist.
class Opener : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The name decides both the settings folder and the default database name, hence the
        // literal Ostrel/Data paths in the tests. Without the override they would depend on the
        // name of the test binary.
        xFolders::SetExecutableNameOverride(QStringLiteral("Ostrel"));
        // Drops an engine an earlier test may have left, so that the test begins unconnected.
        imDB::db.reset();
    }
    void TearDown() override
    {
        // Closed here and not by the tests themselves, because a failed ASSERT leaves a test
        // early.
        DBModule::CloseDatabase();
        // The override is static and would otherwise carry over into the next test.
        xFolders::SetExecutableNameOverride(QString());
    }

    // Resolves against the test's data folder: "Ostrel/Data" becomes <home>/Ostrel/Data.
    QString path(const QString &relative) const { return QDir(home.Path()).filePath(relative); }

    // Wraps body as the value of "Body", so body must itself be valid JSON. An ASSERT that fails
    // in a helper like this one ends the helper but not the calling test.
    void writeSettings(const QString &body)
    {
        QDir().mkpath(path(QStringLiteral("Ostrel/Data/JSON")));
        QFile file(path(QStringLiteral("Ostrel/Data/JSON/DBHandling.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(R"({"FileInfo": {"FileName": "DBHandling"}, "Body": )") + body.toUtf8() + "}");
    }
    // The name goes into the JSON text as it stands, without escaping. An empty name gives
    // "DBName": "", which leaves the choice to the executable's name.
    void sqliteLogin(const QString &dbName)
    {
        writeSettings(
            QStringLiteral(R"({"DBType": "sqlite", "Logins": [{"Type": "sqlite", "DBName": "%1"}]})").arg(dbName));
    }

    // A database file of an older generation, made by hand where the opener will find it.
    void makeOldDatabase(qint64 generation, bool withGeneration1Shape)
    {
        // CreateDatabaseFile is given a path in this folder, so the folder is made first.
        QDir().mkpath(path(QStringLiteral("Ostrel/Data")));
        SQLiteDatabase old;
        old.DatabaseFile = path(QStringLiteral("Ostrel/Data/Ostrel.db"));
        ASSERT_TRUE(old.CreateDatabaseFile());
        // The generation 1 script builds on the tables of generation 0, so this one has to run
        // first.
        old.SQLExecute(SQLStatement(QString::fromUtf8(kGeneration0)));
        if (withGeneration1Shape)
            old.SQLExecute(SQLStatement(QString::fromUtf8(kGeneration1Extra)));
        // Runs last because both scripts set GNumber themselves. The recorded generation is
        // thereby independent of the shape: a case can record 5 over the tables of generation 0,
        // or 2 over those of generation 1.
        SQLStatement g(QStringLiteral("UPDATE DBInfo SET GNumber = :g WHERE mKey = 1"));
        g.Bind(QStringLiteral("g"), generation);
        old.SQLExecute(g);
        ASSERT_FALSE(old.Error()) << old.ErrorMessage().toStdString();
    }

    // A private copy of the resources whose scripts a test may remove or change.
    void useOwnResources()
    {
        // QFile::copy does not create folders, so the targets must exist before the loop.
        ASSERT_TRUE(QDir().mkpath(m_resources.filePath(QStringLiteral("SQL"))));
        ASSERT_TRUE(QDir().mkpath(m_resources.filePath(QStringLiteral("Base"))));
        for (const char *name :
             {"SQL/PopulateDatabase.sql", "SQL/Update1.sql", "SQL/Update2.sql", "Base/DBHandling.json"}) {
            // QFile::copy refuses a target that exists, so this helper can run once per test.
            ASSERT_TRUE(QFile::copy(QDir(TestResourcesFolder()).filePath(QString::fromLatin1(name)),
                                    m_resources.filePath(QString::fromLatin1(name))));
        }
        // From here on the opener takes its scripts from the copy; tests call this before
        // OpenJSONDb.
        xFolders::SetResourcesOverride(m_resources.path());
    }
    // Takes the bare script name: "Update1" means SQL/Update1.sql in the test's own copy. Needs
    // useOwnResources first, since m_resources is empty until then.
    void removeScript(const char *name)
    {
        QFile::remove(m_resources.filePath(QStringLiteral("SQL/%1.sql").arg(QLatin1String(name))));
    }
    // Adds statements that run as part of the script itself. Callers begin with a newline so that
    // their text does not run on from the script's last line. Opening with Append creates a
    // missing file, so a removed script must be put back before it is added to.
    void appendToScript(const char *name, const char *sql)
    {
        QFile file(m_resources.filePath(QStringLiteral("SQL/%1.sql").arg(QLatin1String(name))));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(sql);
    }

    // Gives the first column of the first row; IdxField counts from 1. A failed query or an empty
    // result gives -1, which cannot be mistaken for a count of 0.
    static qint64 scalar(const QString &sql)
    {
        const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(sql));
        return rs && !rs->AfterLastRow() ? rs->IdxField(1).IntegerValue() : -1;
    }
    // Reads the generation recorded in the file. It is -1 when the DBInfo table or its row is
    // missing, so a comparison with 0 still tells the two apart.
    static qint64 generation() { return scalar(QStringLiteral("SELECT GNumber FROM DBInfo WHERE mKey = 1")); }
    // sqlite_master lists tables, indexes and views together, so one lookup by name serves for the
    // three kinds. It needs an open engine in imDB::db.
    static bool hasObject(const char *name)
    {
        SQLStatement q(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = :n"));
        q.Bind(QStringLiteral("n"), QString::fromLatin1(name));
        const RecordSetPtr rs = imDB::db->SQLSelect(q);
        return rs && rs->IdxField(1).IntegerValue() == 1;
    }

    // Declared first and so destroyed last, after the copy of the resources and the message
    // recorder.
    TestDataHome home;
    QTemporaryDir m_resources;
    ScriptedModal modal;
};

// With an empty data folder the opener has to copy the settings, make the folders and create the
// database, without a word to the user.
TEST_F(Opener, FirstStartCreatesTheFilesPrivatelyAndFillsTheDatabase)
{
    ASSERT_TRUE(imDB::OpenJSONDb());
    EXPECT_TRUE(modal.messages.isEmpty()) << modal.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(imDB::DBName, QStringLiteral("Ostrel.db"));
    // Checks the folders on the way down as well as the two files, since each is made by the
    // opener.
    for (const char *p :
         {"Ostrel", "Ostrel/Data", "Ostrel/Data/JSON", "Ostrel/Data/JSON/DBHandling.json", "Ostrel/Data/Ostrel.db"}) {
        EXPECT_TRUE(isPrivate(path(QString::fromLatin1(p)))) << p;
    }
    ASSERT_TRUE(imDB::db);
    EXPECT_TRUE(imDB::db->IsConnected());
    EXPECT_EQ(imDB::db->GetTypeName(), QStringLiteral("S"));
    // A new database is brought to the newest generation straight away, so it ends where an
    // upgraded one does.
    EXPECT_EQ(generation(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM PostAcs WHERE mKey = 0 AND AcName = 'Transfer' AND "
                                    "AcType = 'Expense'")),
              1);
    // Four indexes, a view and a table: generation 0 has none of them, so finding them shows that
    // a new database also has what the later generations add.
    for (const char *index : {"idx_Trans_AcctID_DtPosted", "idx_Trans_SecAc", "idx_Trans_AcctID_FITID",
                              "idx_ImportTrans_AcctID_FITID", "UnpostedTrans", "DDM"}) {
        EXPECT_TRUE(hasObject(index)) << index;
    }
}

// Here the data folder itself and its parents are missing, as for a user account no program has
// stored data in yet.
TEST_F(Opener, FreshAccountWithoutAnApplicationDataFolderGetsOne)
{
    const QString fresh = path(QStringLiteral("home/.local/share"));
    qputenv("XDG_DATA_HOME", fresh.toLocal8Bit());
    const bool opened = imDB::OpenJSONDb();
    // Restored before the first ASSERT, because a failed one would leave the test with the
    // variable still pointing at the other folder.
    qputenv("XDG_DATA_HOME", home.Path().toLocal8Bit());
    ASSERT_TRUE(opened) << modal.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(QFileInfo::exists(QDir(fresh).filePath(QStringLiteral("Ostrel/Data/JSON/DBHandling.json"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(fresh).filePath(QStringLiteral("Ostrel/Data/Ostrel.db"))));
    EXPECT_TRUE(isPrivate(fresh));
}

// A row saved in the first session is the witness: had the second start created or filled the
// database again, the lookup by name would not give the same key.
TEST_F(Opener, SecondStartOnlyConnects)
{
    ASSERT_TRUE(imDB::OpenJSONDb());
    DBAccounts a;
    a.AcName = QStringLiteral("Kept");
    a.SaveData();
    // Without the close the second call would not start from the file alone.
    DBModule::CloseDatabase();

    ASSERT_TRUE(imDB::OpenJSONDb());
    EXPECT_TRUE(modal.messages.isEmpty()) << modal.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(DBModule::AccountKey(QStringLiteral("Kept")), a.mKey());
    EXPECT_EQ(generation(), 2);
}

TEST_F(Opener, OnSQLiteIsConnectedFollowsTheFile)
{
    // An engine that was given no file. It must answer a query with null and an error text.
    imDB_SQLITE unconnected;
    EXPECT_FALSE(unconnected.IsConnected());
    EXPECT_EQ(unconnected.SQLSelect(SQLStatement(QStringLiteral("SELECT 1"))), nullptr);
    EXPECT_TRUE(unconnected.Error()) << "no driver reports failure";
    EXPECT_FALSE(unconnected.GetLastErrorMsg().isEmpty());

    ASSERT_TRUE(imDB::OpenJSONDb());
    // Raises an error on purpose, to see below that the next good statement clears it.
    imDB::db->SQLExecute(SQLStatement(QStringLiteral("SELECT * FROM NoSuchTable")));
    EXPECT_FALSE(imDB::db->GetLastErrorMsg().isEmpty());
    // Writes the generation a new database already has, so the statement succeeds without changing
    // anything the test relies on.
    imDB::db->SQLExecute(SQLStatement(QStringLiteral("UPDATE DBInfo SET GNumber = 2 WHERE mKey = 1")));
    EXPECT_TRUE(imDB::db->GetLastErrorMsg().isEmpty()) << "only the last statement counts";
    // Closing drops the handle but leaves the file, and the two expectations below fix that
    // IsConnected goes by the file.
    imDB::db->Close();
    EXPECT_TRUE(imDB::db->IsConnected()) << "closed, but the file is there";
    EXPECT_TRUE(imDB::db->GetLastErrorMsg().isEmpty());
}

// One naming case: the executable, the login's DBName, and where the database must appear. The
// expected path holds both the folder and the file name, as both follow the database's name.
struct NameCase
{
    const char *executable;
    const char *login;
    const char *file; // relative to the application-data folder
};

// GoogleTest finds this overload through the type's namespace and uses it when it reports a case;
// without it the struct would be shown as raw bytes.
void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.executable << " / " << c.login;
}

// Joins the fixture to a NameCase parameter, read with GetParam.
class OpenerNames : public Opener, public ::testing::WithParamInterface<NameCase>
{
};

TEST_P(OpenerNames, DatabaseFileIsNamedAfterTheLoginOrTheExecutable)
{
    const NameCase &c = GetParam();
    // Replaces the name SetUp chose. It must come before OpenJSONDb, which works out its folders
    // from it.
    xFolders::SetExecutableNameOverride(QString::fromLatin1(c.executable));
    // The settings folder follows the program's name, the database folder the database's.
    QDir().mkpath(path(QStringLiteral("Ostrel/Data/JSON")));
    // Writes the settings under Ostrel for each case. "Ostrel.debug" finds them there too, because
    // the .debug part is not counted as part of the program's name.
    sqliteLogin(QString::fromLatin1(c.login));
    ASSERT_TRUE(imDB::OpenJSONDb()) << modal.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(QFileInfo::exists(path(QString::fromLatin1(c.file)))) << c.file;
    // DBName holds the bare file name: for "Family/Data/Family.db" it is "Family.db".
    EXPECT_EQ(imDB::DBName, QFileInfo(QString::fromLatin1(c.file)).fileName());
}

// The last cases fix that ".db" is taken out wherever it stands, in either case, before one ".db"
// is put at the end. "Home.dbase" loses ".db" and becomes "Homease", then "Homease.db";
// "a.db.b.db" loses it twice and becomes "a.b", then "a.b.db". The folder is the name without the
// extension.
INSTANTIATE_TEST_SUITE_P(Cases, OpenerNames,
                         ::testing::Values(NameCase{"Ostrel", "", "Ostrel/Data/Ostrel.db"},
                                           NameCase{"Ostrel.debug", "", "Ostrel/Data/Ostrel.db"},
                                           NameCase{"Ostrel", "Family", "Family/Data/Family.db"},
                                           NameCase{"Ostrel", "Family.db", "Family/Data/Family.db"},
                                           NameCase{"Ostrel", "Family.DB", "Family/Data/Family.db"},
                                           NameCase{"Ostrel", "Home.dbase", "Homease/Data/Homease.db"},
                                           NameCase{"Ostrel", "a.db.b.db", "a.b/Data/a.b.db"}));

// Uses no fixture, since the name functions need no files; for that reason it clears the
// executable name itself at the end.
TEST(OpenerNaming, NormaliseAndCheckNames)
{
    // An empty login falls back on the executable, whose ".DEBUG" is dropped whatever its case.
    EXPECT_EQ(imDB::NormaliseDBName(QString(), QStringLiteral("Ostrel.DEBUG")), QStringLiteral("Ostrel.db"));
    // A login wins over the executable and is stripped the same way: "x.Debug.dB" loses ".Debug"
    // and ".dB", leaving "x", and gets ".db".
    EXPECT_EQ(imDB::NormaliseDBName(QStringLiteral("x.Debug.dB"), QStringLiteral("Ostrel")), QStringLiteral("x.db"));
    // Refused are separators of both kinds, control characters, and names with nothing but dots
    // before the extension: ".db" leaves an empty name and "..db" leaves ".".
    for (const char *bad : {"../evil.db", "a/b.db", "a\\b.db", "x\ty.db", "new\nline.db", ".db", "..db"})
        EXPECT_FALSE(imDB::IsSafeDBName(QString::fromLatin1(bad))) << bad;
    // Spaces and inner dots are allowed, so the check on dots must not refuse each name that has
    // more than one.
    for (const char *good : {"Ostrel.db", "Family budget.db", "a.b.db"})
        EXPECT_TRUE(imDB::IsSafeDBName(QString::fromLatin1(good))) << good;
    xFolders::SetExecutableNameOverride(QStringLiteral("Ostrel.Debug"));
    EXPECT_EQ(xFolders().ProgName, QStringLiteral("Ostrel"));
    xFolders::SetExecutableNameOverride(QString());
}

// One upgrade case. The recorded generation and the actual tables are separate fields, because the
// opener goes by the recorded number and a case may let the two differ.
struct UpgradeCase
{
    // Becomes part of the test's name, so it may hold just letters, digits and underscores.
    const char *name;
    qint64 generation;
    bool generation1Shape;
    const char *missingScript; // or nullptr
    // The generation of the last script that ran to its end, which is not always the newest one.
    qint64 generationAfter;
    bool ranUpdate1;
    bool ranUpdate2;
    const char *message; // or nullptr
};

// Gives GoogleTest the case name in place of the struct's bytes.
void PrintTo(const UpgradeCase &c, std::ostream *os)
{
    *os << c.name;
}

// Joins the fixture to an UpgradeCase parameter.
class OpenerUpgrades : public Opener, public ::testing::WithParamInterface<UpgradeCase>
{
};

// Builds an old database by hand, opens it, and reads from the marker tables which scripts ran and
// from DBInfo how far the upgrade came.
TEST_P(OpenerUpgrades, RunsTheMissingScriptsAndRecordsTheGenerationReached)
{
    const UpgradeCase &c = GetParam();
    useOwnResources();
    // Markers tell which scripts ran.
    appendToScript("Update1", "\nCREATE TABLE RanUpdate1 (x INTEGER);\n");
    appendToScript("Update2", "\nCREATE TABLE RanUpdate2 (x INTEGER);\n");
    // Removal follows the appending: the other way round, appendToScript would create the file
    // again with just the marker in it.
    if (c.missingScript != nullptr)
        removeScript(c.missingScript);
    makeOldDatabase(c.generation, c.generation1Shape);

    // Expected to succeed even where a script is missing: the user is told, and the database opens
    // at the generation it reached.
    ASSERT_TRUE(imDB::OpenJSONDb());
    if (c.message != nullptr) {
        ASSERT_EQ(modal.messages.size(), 1);
        EXPECT_EQ(modal.messages.first(), QString::fromLatin1(c.message));
    } else {
        EXPECT_TRUE(modal.messages.isEmpty()) << modal.messages.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(generation(), c.generationAfter);
    EXPECT_EQ(hasObject("RanUpdate1"), c.ranUpdate1);
    EXPECT_EQ(hasObject("RanUpdate2"), c.ranUpdate2);
    // The row with key 3 comes from the generation 0 script, so it tells whether an upgrade kept
    // the user's data.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Accounts WHERE mKey = 3 AND OpBal = 12.5")), 1)
        << "existing rows are kept";
    // The objects of generation 1 come from Update1 or were made by hand with the old database; in
    // either case they must be there once. Generation 5 over the oldest tables has neither and is
    // left out.
    if (c.ranUpdate1 || c.generation1Shape) {
        EXPECT_TRUE(hasObject("DDM"));
        EXPECT_TRUE(hasObject("UnpostedTrans"));
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM PostAcs WHERE mKey = 0")), 1);
    }
    // Indexes are made by Update2, so they are expected where that script ran and not in the
    // database merely recorded as generation 2.
    if (c.ranUpdate2) {
        EXPECT_TRUE(hasObject("idx_Trans_AcctID_DtPosted"));
    }
}

// From 0 both scripts run (0, 1, 2); from 1 the second alone. At 2 nothing runs, and 5 is neither
// upgraded nor set back to 2. With Update1 missing the upgrade stops at 0 and does not go on to
// Update2, although that script is there; with Update2 missing it stops at 1. Either stop gives
// one message.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenerUpgrades,
    ::testing::Values(UpgradeCase{"FromGeneration0", 0, false, nullptr, 2, true, true, nullptr},
                      UpgradeCase{"FromGeneration1", 1, true, nullptr, 2, false, true, nullptr},
                      UpgradeCase{"AtGeneration2", 2, true, nullptr, 2, false, false, nullptr},
                      UpgradeCase{"Generation5Stays", 5, false, nullptr, 5, false, false, nullptr},
                      UpgradeCase{"Update1Missing", 0, false, "Update1", 0, false, false, "Update1 Script missing."},
                      UpgradeCase{"Update2Missing", 0, false, "Update2", 1, true, false, "Update2 Script missing."}),
    [](const ::testing::TestParamInfo<UpgradeCase> &info) { return std::string(info.param.name); });

// An update script runs as a whole or not at all, and the recorded generation follows it.
TEST_F(Opener, FailingUpdateIsRolledBackAndReported)
{
    useOwnResources();
    // The marker table is valid SQL placed before the broken line. It is therefore created first,
    // and its absence afterwards shows that the work already done was undone.
    appendToScript("Update2", "\nCREATE TABLE RanUpdate2 (x INTEGER);\nTHIS IS NOT SQL;\n");
    makeOldDatabase(1, true);
    ASSERT_TRUE(imDB::OpenJSONDb());
    ASSERT_EQ(modal.messages.size(), 1);
    EXPECT_TRUE(modal.messages.first().startsWith(QStringLiteral("Database Error.\n")));
    EXPECT_EQ(generation(), 1);
    EXPECT_FALSE(hasObject("RanUpdate2"));
    // The hand-made database has no indexes, so one found here would have come from the script.
    EXPECT_FALSE(hasObject("idx_Trans_SecAc"));
}

// Two ways for creation to fail, one after the other: no script to run, and a script that fails at
// its end. In neither may a half-made file remain, as the next start would take it for an existing
// database.
TEST_F(Opener, FailedCreationLeavesNoFile)
{
    useOwnResources();
    removeScript("PopulateDatabase");
    EXPECT_FALSE(imDB::OpenJSONDb());
    // The order matters: first the cause, then what it led to.
    EXPECT_EQ(modal.messages, QStringList({QStringLiteral("PopulateDatabase Script missing."),
                                           QStringLiteral("Database could not be created.")}));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Ostrel/Data/Ostrel.db"))));

    modal.messages.clear();
    // Put back before anything is appended, otherwise the script would consist of the failing line
    // alone. The copy works because the target was removed above.
    QFile::copy(QDir(TestResourcesFolder()).filePath(QStringLiteral("SQL/PopulateDatabase.sql")),
                m_resources.filePath(QStringLiteral("SQL/PopulateDatabase.sql")));
    // The failing statement stands last, after the script's own statements, so the file is already
    // in use when creation is given up.
    appendToScript("PopulateDatabase", "\nINSERT INTO NoSuchTable VALUES (1);\n");
    EXPECT_FALSE(imDB::OpenJSONDb());
    // The engine's reason follows, with the file.
    ASSERT_EQ(modal.messages.size(), 1);
    // The message is built of the outcome, a line break, the file's path, a colon and the engine's
    // reason.
    EXPECT_TRUE(modal.messages.first().startsWith(QStringLiteral("Database could not be created.\n") +
                                                  path(QStringLiteral("Ostrel/Data/Ostrel.db: "))));
    EXPECT_TRUE(modal.messages.first().contains(QLatin1String("no such table")))
        << modal.messages.first().toStdString();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Ostrel/Data/Ostrel.db"))));
}

// The opener must not treat a file it cannot read as a missing one and create a new database over
// it.
TEST_F(Opener, UnreadableDatabaseFileIsReported)
{
    QDir().mkpath(path(QStringLiteral("Ostrel/Data")));
    QFile junk(path(QStringLiteral("Ostrel/Data/Ostrel.db")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // A SQLite file begins with a fixed header text, which 2048 times the letter j cannot be.
    junk.write(QByteArray(2048, 'j'));
    junk.close();
    EXPECT_FALSE(imDB::OpenJSONDb());
    ASSERT_EQ(modal.messages.size(), 1);
    EXPECT_TRUE(modal.messages.first().contains(QLatin1String("could not be opened")));
    EXPECT_EQ(QFileInfo(junk.fileName()).size(), 2048) << "the file is left as it was";
}

// One refused settings file, with a piece of the message that has to explain the refusal.
struct RejectCase
{
    const char *name;
    const char *settings; // whole file text
    const char *message;  // part of the message
};

// Gives GoogleTest the case name in place of the struct's bytes.
void PrintTo(const RejectCase &c, std::ostream *os)
{
    *os << c.name;
}

// Joins the fixture to a RejectCase parameter.
class OpenerRejects : public Opener, public ::testing::WithParamInterface<RejectCase>
{
};

// Whatever is wrong with the settings, the user gets one message, the file keeps its text, and no
// database appears anywhere in the data folder.
TEST_P(OpenerRejects, NoUsableConnectionSaysWhy)
{
    const RejectCase &c = GetParam();
    QDir().mkpath(path(QStringLiteral("Ostrel/Data/JSON")));
    const QString settings = path(QStringLiteral("Ostrel/Data/JSON/DBHandling.json"));
    QFile file(settings);
    // Written directly and not through writeSettings, which adds FileInfo and Body, the parts some
    // cases leave out.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.settings);
    file.close();

    EXPECT_FALSE(imDB::OpenJSONDb());
    ASSERT_EQ(modal.messages.size(), 1);
    EXPECT_TRUE(modal.messages.first().contains(QString::fromUtf8(c.message))) << modal.messages.first().toStdString();
    QFile again(settings);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray(c.settings)) << "the user's file is never overwritten";

    // Nothing was created beside the program's own folder.
    QDirIterator it(home.Path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    // Walks the whole data folder, hidden entries included. A name such as "../evil" taken at its
    // word would show up as an entry outside Ostrel, or as a .db file.
    while (it.hasNext()) {
        const QString found = it.next();
        EXPECT_TRUE(found.startsWith(path(QStringLiteral("Ostrel")))) << found.toStdString();
        EXPECT_FALSE(found.endsWith(QLatin1String(".db"))) << found.toStdString();
    }
}

// Builds a whole settings file from adjoining string literals, so both arguments must be literals
// themselves. LOGIN("mysql", "x") gives a Body with "DBType": "mysql" and one login of type
// "mysql" named "x". The type is used in both places, so a matching login is found and the refusal
// must come from the type or the name.
#define LOGIN(type, name)                                                                                              \
    R"({"FileInfo": {"FileName": "DBHandling"}, "Body": {"DBType": ")" type R"(", "Logins": [{"Type": ")" type         \
    R"(", "DBName": ")" name R"("}]}})"

// Two layers of escaping apply to the names. "sub\\\\evil" is sub\\evil in the JSON text and
// sub\evil once parsed; "ev\\til" is ev\til in the text, which JSON reads as a tab between "ev"
// and "il".
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenerRejects,
    ::testing::Values(RejectCase{"NotJson", "{\"FileInfo\": {", "DBHandling.json is not valid JSON"},
                      RejectCase{"NoFileInfo", R"({"Body": {"DBType": "sqlite"}})", "has no FileInfo"},
                      RejectCase{"NoBody", R"({"FileInfo": {"FileName": "x"}})", "has no Body"},
                      RejectCase{"NoLoginOfTheType",
                                 R"({"FileInfo": {}, "Body": {"DBType": "sqlite", "Logins": [{"Type": "postgres"}]}})",
                                 "has no login of the database type \"sqlite\""},
                      RejectCase{"UnknownType", LOGIN("mysql", "x"), "\"mysql\" in the settings file is not supported"},
                      RejectCase{"ParentFolder", LOGIN("sqlite", "../evil"), "is not allowed"},
                      RejectCase{"Separator", LOGIN("sqlite", "sub/evil"), "is not allowed"},
                      RejectCase{"Backslash", LOGIN("sqlite", "sub\\\\evil"), "is not allowed"},
                      RejectCase{"ControlCharacter", LOGIN("sqlite", "ev\\til"), "is not allowed"},
                      RejectCase{"OnlyExtension", LOGIN("sqlite", ".db"), "is not allowed"}),
    [](const ::testing::TestParamInfo<RejectCase> &info) { return std::string(info.param.name); });

// Damaged or foreign files in the database's place: refused with the file and the cause, and
// left exactly as they were.
TEST_F(Opener, DamagedDatabaseFilesAreRefusedAndLeftAlone)
{
    // Pairs a sample file with the sentence that must follow the message's first line. The page
    // and cell in the last cause describe the damage in that very sample, so a new sample needs a
    // new text.
    const struct
    {
        const char *fixture;
        const char *cause;
    } cases[] = {
        {"zero_length.db", "The file is empty (0 bytes): it holds no database."},
        {"not_sqlite.db", "The file is not a SQLite database."},
        {"foreign.db", "The file is a SQLite database, but not one of this program (it has no table Accounts)."},
        {"corrupt_page.db", "The database is damaged: On tree page 26 cell 15: Offset 65535 out of range"},
    };
    const QString target = path(QStringLiteral("Ostrel/Data/Ostrel.db"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        QDir().mkpath(path(QStringLiteral("Ostrel/Data")));
        // QFile::copy does not overwrite, so the previous case's file has to go first.
        QFile::remove(target);
        const QString fixture = QStringLiteral(OSTREL_TEST_SAMPLES "/damaged/") + QLatin1String(c.fixture);
        ASSERT_TRUE(QFile::copy(fixture, target));
        QFile original(fixture);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        // Taken from the sample and not from the copy, so it holds the bytes as they were before
        // the opener touched them.
        const QByteArray before = original.readAll();
        modal.messages.clear();

        EXPECT_FALSE(imDB::OpenJSONDb());
        ASSERT_EQ(modal.messages.size(), 1);
        // Compares the beginning, so the message may go on after the cause.
        EXPECT_TRUE(modal.messages.first().startsWith(QStringLiteral("The database ") + target +
                                                      QStringLiteral(" could not be opened.\n") +
                                                      QLatin1String(c.cause)))
            << modal.messages.first().toStdString();
        QFile after(target);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), before) << "never overwritten or emptied";
        // Lets go of the file before the next case replaces it.
        DBModule::CloseDatabase();
    }
}

// A folder with the database's name exists, so this is no first start, yet there is no file to
// open. The whole message is compared, since it needs to name this cause and not a general
// failure.
TEST_F(Opener, AFolderInPlaceOfTheDatabaseIsNamed)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Ostrel/Data/Ostrel.db"))));
    EXPECT_FALSE(imDB::OpenJSONDb());
    ASSERT_EQ(modal.messages.size(), 1);
    EXPECT_EQ(modal.messages.first(),
              QStringLiteral("The database ") + path(QStringLiteral("Ostrel/Data/Ostrel.db")) +
                  QStringLiteral(" could not be opened.\nIt is a folder, not a database file."));
}

// What an earlier start on a full disk left behind is replaced by the default, with a notice.
TEST_F(Opener, AnEmptySettingsFileIsReplacedByTheDefault)
{
    QDir().mkpath(path(QStringLiteral("Ostrel/Data/JSON")));
    const QString settings = path(QStringLiteral("Ostrel/Data/JSON/DBHandling.json"));
    QFile empty(settings);
    // Opening for writing and closing at once leaves a file of zero bytes.
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    // Succeeds in spite of the message, which is a notice about the replacement and not an error.
    ASSERT_TRUE(imDB::OpenJSONDb());
    EXPECT_EQ(
        modal.messages,
        QStringList{QStringLiteral("The settings file DBHandling.json was empty; the default settings were put in "
                                   "its place.\n") +
                    settings});
    // A rough lower bound that tells the default settings from an empty file; the exact content is
    // compared in MissingSettingsFileIsCopiedFromTheResources.
    EXPECT_GT(QFileInfo(settings).size(), 100);
    EXPECT_TRUE(isPrivate(settings));
}

// Moves the data folder to a small disk of its own, fills it, and expects the copying of the
// settings to fail without leaving a file behind.
TEST_F(Opener, AFullDiskAtFirstStartLeavesNoEmptySettingsFile)
{
    SmallDisk disk(64);
    // Where such a disk cannot be mounted the test is skipped and not failed. Nothing has been
    // changed yet at this point.
    if (!disk.Mounted())
        GTEST_SKIP() << disk.SkipReason().toStdString();
    qputenv("XDG_DATA_HOME", QFile::encodeName(disk.Path()));
    // The folders are made while there is room; on a full disk making them could fail first and
    // the test would meet another error.
    QDir().mkpath(QDir(disk.Path()).filePath(QStringLiteral("Ostrel/Data/JSON")));
    disk.Fill();
    const QString settings = QDir(disk.Path()).filePath(QStringLiteral("Ostrel/Data/JSON/DBHandling.json"));

    EXPECT_FALSE(imDB::OpenJSONDb());
    ASSERT_EQ(modal.messages.size(), 1);
    EXPECT_EQ(modal.messages.first(), QStringLiteral("The default settings file could not be copied to ") + settings +
                                          QStringLiteral(".\n") + settings +
                                          QStringLiteral(": No space left on device"));
    // An empty file left here would send the next start down the path that replaces empty settings
    // with a notice, and the silent start expected below would fail.
    EXPECT_FALSE(QFileInfo::exists(settings));

    // Once there is room again, the next start goes on as a first start.
    disk.Free();
    modal.messages.clear();
    EXPECT_TRUE(imDB::OpenJSONDb());
    EXPECT_TRUE(modal.messages.isEmpty()) << modal.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(QFileInfo::exists(QDir(disk.Path()).filePath(QStringLiteral("Ostrel/Data/Ostrel.db"))));
    // The disk is a local object and goes before TearDown runs, so the database on it is closed
    // here and the variable set back.
    DBModule::CloseDatabase();
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.Path()));
}

// The same full disk, met one step later: the settings are in place and the database is the first
// thing that needs room.
TEST_F(Opener, AFullDiskWhileTheDatabaseIsCreatedSaysSo)
{
    SmallDisk disk(64);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.SkipReason().toStdString();
    qputenv("XDG_DATA_HOME", QFile::encodeName(disk.Path()));
    QDir().mkpath(QDir(disk.Path()).filePath(QStringLiteral("Ostrel/Data/JSON")));
    QFile settings(QDir(disk.Path()).filePath(QStringLiteral("Ostrel/Data/JSON/DBHandling.json")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    // This login has no DBName, so the file is named after the executable, which gives the
    // Ostrel.db expected below.
    settings.write(R"({"FileInfo": {}, "Body": {"DBType": "sqlite", "Logins": [{"Type": "sqlite"}]}})");
    settings.close();
    disk.Fill();
    const QString file = QDir(disk.Path()).filePath(QStringLiteral("Ostrel/Data/Ostrel.db"));

    EXPECT_FALSE(imDB::OpenJSONDb());
    // The number of messages is left open; the last must be the one that sums up the failure.
    ASSERT_FALSE(modal.messages.isEmpty());
    EXPECT_TRUE(modal.messages.last().startsWith(QStringLiteral("Database could not be created.\n") + file +
                                                 QStringLiteral(": ")))
        << modal.messages.join(QLatin1Char('|')).toStdString();
    // SQLite's own text for this error is "database or disk is full".
    EXPECT_TRUE(modal.messages.last().contains(QLatin1String("full"))) << modal.messages.last().toStdString();
    EXPECT_FALSE(QFileInfo::exists(file)) << "no empty database is left for the next start";
    DBModule::CloseDatabase();
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.Path()));
}

// Comparing bytes shows that the default is copied as it is and not parsed and written anew.
TEST_F(Opener, MissingSettingsFileIsCopiedFromTheResources)
{
    ASSERT_TRUE(imDB::OpenJSONDb());
    QFile copied(path(QStringLiteral("Ostrel/Data/JSON/DBHandling.json")));
    QFile original(QDir(TestResourcesFolder()).filePath(QStringLiteral("Base/DBHandling.json")));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), original.readAll());
}

// Gives an empty array when the file cannot be opened.
QByteArray fileBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The books of a household that has used the program a while: an account and enough
// transactions that their table spans many pages. Closed cleanly, as at the end of a session.
void writeBooksAndCloseCleanly()
{
    // Fails when a first start fails, so callers need the Opener fixture's data folder around
    // them.
    ASSERT_TRUE(imDB::OpenJSONDb());
    DBAccounts account;
    account.AcctID = QStringLiteral("CHK-1");
    account.AcName = QStringLiteral("Current");
    account.SaveData();
    ASSERT_FALSE(imDB::db->Error());
    // One transaction for the 3000 rows; outside of it each insert would be committed and flushed
    // to disk by itself.
    ASSERT_TRUE(imDB::db->BeginTransaction());
    for (int i = 0; i < 3000; ++i) {
        SQLStatement insert(QStringLiteral("INSERT INTO Trans (AcctID, DtPosted, Payee, TrnAmt, SecAc) "
                                           "VALUES ('CHK-1', '2024-01-02', :p, -12.5, 0)"));
        // The payees differ, "Payee number 0 with a longer name" up to 2999, and are long enough
        // to make the table grow.
        insert.Bind(QStringLiteral("p"), QStringLiteral("Payee number %1 with a longer name").arg(i));
        imDB::db->SQLExecute(insert);
    }
    ASSERT_TRUE(imDB::db->CommitTransaction());
    DBModule::CloseDatabase();
}

// Overwrites bytes inside the root page of a table, leaving the file's header as it is: the kind
// of damage only reading that page finds.
void damageTablePage(const QString &file, const char *table)
{
    // Looks up where the table begins through a connection that cannot write, so the lookup itself
    // leaves the file unchanged.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master "
                                 "WHERE name = ?1",
                                 -1, &stmt, nullptr),
              SQLITE_OK);
    // SQLITE_STATIC makes no copy, so table has to live until the statement is finalized.
    sqlite3_bind_text(stmt, 1, table, -1, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    const qint64 root = sqlite3_column_int64(stmt, 0);
    const qint64 pageSize = sqlite3_column_int64(stmt, 1);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    // Page 1 begins with the file's header, which must stay whole.
    ASSERT_GT(root, 1);
    // SQLite's header takes up the first 100 bytes and includes the counter that shows a change to
    // the file. Leaving it alone keeps the file looking unchanged.
    const QByteArray header = fileBytes(file).left(100);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Pages count from 1: with pages of 4096 bytes, page 5 begins at 4 * 4096 = 16384.
    ASSERT_TRUE(f.seek((root - 1) * pageSize));
    // Lands on the start of the page, where SQLite keeps the page's type and the layout of its
    // cells, so reading the page has to fail.
    f.write(QByteArray(24, '\xff'));
    f.close();
    ASSERT_EQ(fileBytes(file).left(100), header);
}

// How the need for a new whole check comes about: a query of this program runs into the damage, or
// another connection changed the file while it was open here.
enum class DamageMet
{
    ByARead,
    AfterAnotherProgramWrote
};

// Joins the fixture to the way the damage is met.
class OpenerDamage : public Opener, public ::testing::WithParamInterface<DamageMet>
{
};

// A file closed cleanly is not read whole at the next opening. Damage found while it is open, or
// a write of another program while it was open, sends the next opening back to the whole check.
TEST_P(OpenerDamage, TheNextOpeningChecksTheWholeFileAgain)
{
    writeBooksAndCloseCleanly();
    const QString file = path(QStringLiteral("Ostrel/Data/Ostrel.db"));
    if (GetParam() == DamageMet::ByARead) {
        // Damaged while closed, between a clean close and the next opening, with the header
        // unchanged.
        damageTablePage(file, "Trans");
        ASSERT_TRUE(imDB::OpenJSONDb()) << "unchanged since a clean close: not read whole";
        EXPECT_TRUE(modal.messages.isEmpty());
        // The register's listing of the account.
        EXPECT_EQ(imDB::db->SQLSelect(SQLStatement(QStringLiteral(
                      "SELECT mKey, DtPosted, RefNum, Payee FROM Trans WHERE AcctID = 'CHK-1' ORDER BY DtPosted"))),
                  nullptr);
        EXPECT_TRUE(imDB::db->ErrorMessage().startsWith(QStringLiteral("The database is damaged: ")))
            << imDB::db->ErrorMessage().toStdString();
        EXPECT_TRUE(imDB::db->ErrorMessage().contains(QStringLiteral("Nothing more is saved in it")));

        // No write reaches a damaged file, also not to a sound table; the user is told why.
        DBAccounts account;
        // Setting the key loads the record. This works because Accounts lies on other pages than
        // the damaged Trans.
        account.mKey(DBModule::AccountKey(QStringLiteral("Current")));
        ASSERT_TRUE(account.Loaded());
        account.Notes = QStringLiteral("changed");
        account.SaveData();
        EXPECT_TRUE(imDB::db->Error());
        ASSERT_EQ(modal.messages.size(), 1);
        EXPECT_TRUE(modal.messages.first().startsWith(QStringLiteral("Database Error.\nThe database is damaged")))
            << modal.messages.first().toStdString();
        // Reads the row afresh from the file, as the account object itself still holds the refused
        // text.
        DBAccounts reread;
        reread.mKey(account.mKey());
        EXPECT_TRUE(reread.Notes.isEmpty());
    } else {
        // In this branch the opening meets a sound file; the change and the damage both come while
        // it is open.
        ASSERT_TRUE(imDB::OpenJSONDb());
        sqlite3 *other = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &other), SQLITE_OK);
        // The write goes to Accounts and is valid in itself. What counts is that it came from
        // another connection, so this program's close cannot vouch for the file.
        ASSERT_EQ(sqlite3_exec(other, "UPDATE Accounts SET Notes = 'elsewhere'", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
        damageTablePage(file, "Trans");
    }
    DBModule::CloseDatabase();
    // Cleared after the close, so the single message counted below belongs to the next opening.
    modal.messages.clear();

    EXPECT_FALSE(imDB::OpenJSONDb());
    ASSERT_EQ(modal.messages.size(), 1);
    EXPECT_TRUE(modal.messages.first().startsWith(QStringLiteral("The database ") + file +
                                                  QStringLiteral(" could not be opened.\nThe database is damaged: ")))
        << modal.messages.first().toStdString();
}

// Runs the body once for each way; the lambda supplies readable test names.
INSTANTIATE_TEST_SUITE_P(Ways, OpenerDamage, ::testing::Values(DamageMet::ByARead, DamageMet::AfterAnotherProgramWrote),
                         [](const ::testing::TestParamInfo<DamageMet> &info) {
                             return std::string(info.param == DamageMet::ByARead ? "ByARead"
                                                                                 : "AfterAnotherProgramWrote");
                         });

// Another program holding the file (an exclusive lock, as sqlite3's BEGIN EXCLUSIVE takes) is not
// damage: the user is told the file is in use, at opening after a wait, and once per refused save.
TEST_F(Opener, AFileHeldByAnotherProgramIsInUseNotDamaged)
{
    writeBooksAndCloseCleanly();
    const QString file = path(QStringLiteral("Ostrel/Data/Ostrel.db"));
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &other), SQLITE_OK);
    // Takes the lock at once, without a write having to follow, and holds it until the ROLLBACK.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    EXPECT_FALSE(imDB::OpenJSONDb());
    ASSERT_EQ(modal.messages.size(), 1);
    EXPECT_TRUE(modal.messages.first().contains(QStringLiteral("is in use by another program")))
        << modal.messages.first().toStdString();
    EXPECT_FALSE(modal.messages.first().contains(QStringLiteral("damaged")));
    DBModule::CloseDatabase();

    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    modal.messages.clear();
    // Opened and loaded between the two locks: under an exclusive lock neither the opening nor the
    // reading of the account would succeed.
    ASSERT_TRUE(imDB::OpenJSONDb());
    DBAccounts account;
    account.mKey(DBModule::AccountKey(QStringLiteral("Current")));
    ASSERT_TRUE(account.Loaded());
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    // A save refused, then the list read again as the page does after every save.
    account.Notes = QStringLiteral("changed");
    // Taken before the save, because KeepShownOnLoss judges by what happened since the watch was
    // made.
    const DBRecordSupport::LossWatch watch;
    account.SaveData();
    EXPECT_TRUE(imDB::db->Error());
    const RecordSetPtr listing =
        imDB::db->SQLSelect(SQLStatement(QStringLiteral("SELECT mKey, Payee FROM Trans ORDER BY DtPosted")));
    // Reports the failed listing as a page would. It has the same cause as the refused save, and
    // the user must still see one message and not two.
    if (!listing)
        DBRecordSupport::ReportError(imDB::db->ErrorMessage());
    EXPECT_TRUE(DBRecordSupport::KeepShownOnLoss(watch)) << "the list keeps what it shows";
    ASSERT_EQ(modal.messages.size(), 1) << modal.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(modal.messages.first().contains(QStringLiteral("is in use by another program")))
        << modal.messages.first().toStdString();

    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // The object kept the refused change, so saving it again needs no new input.
    account.SaveData();
    EXPECT_FALSE(imDB::db->Error()) << "the file let go, a save goes through";
    EXPECT_EQ(modal.messages.size(), 1);
}

// Another program's SQLite file in the database's place, with tables of the same names: refused
// before anything is written to it.
TEST_F(Opener, AForeignFileWithTheSameTableNamesIsLeftUnwritten)
{
    // A case's tables and the column that gives the file away. The cases get further one by one:
    // the first fails at Accounts, the second has a full Accounts and fails at Trans, the third
    // has both in full and fails at DBInfo.
    const struct
    {
        const char *name;
        const char *schema;
        const char *cause;
    } cases[] = {
        {"other columns",
         "CREATE TABLE Accounts (id INTEGER PRIMARY KEY, name TEXT);"
         "CREATE TABLE Trans (id INTEGER PRIMARY KEY, amount REAL, memo TEXT);"
         "INSERT INTO Accounts (name) VALUES ('theirs');",
         "(its table Accounts has no column mKey)"},
        {"some columns of ours",
         "CREATE TABLE Accounts (mKey INTEGER PRIMARY KEY, AcctID TEXT, AcName TEXT, AcType TEXT, OpBal REAL, "
         "LastBalDate TEXT, CreditLimit REAL, Notes TEXT);"
         "CREATE TABLE Trans (mKey INTEGER PRIMARY KEY, AcctID TEXT, Payee TEXT);",
         "(its table Trans has no column BankOrCredit)"},
        {"a generation table of another kind",
         "CREATE TABLE Accounts (mKey INTEGER PRIMARY KEY, AcctID TEXT, AcName TEXT, AcType TEXT, OpBal REAL, "
         "LastBalDate TEXT, CreditLimit REAL, Notes TEXT);"
         "CREATE TABLE Trans (mKey INTEGER PRIMARY KEY, BankOrCredit TEXT, AcctID TEXT, FITID TEXT, TrnType TEXT, "
         "DtPosted TEXT, RefNum TEXT, Payee TEXT, TrnAmt REAL, SecAc INTEGER);"
         "CREATE TABLE DBInfo (version TEXT);",
         "(its table DBInfo has no column mKey)"},
    };
    const QString file = path(QStringLiteral("Ostrel/Data/Ostrel.db"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(path(QStringLiteral("Ostrel/Data")));
        // sqlite3_open would open the previous case's file, where CREATE TABLE Accounts fails
        // because the table exists.
        QFile::remove(file);
        sqlite3 *other = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, c.schema, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
        // Taken after the other connection is closed, when its tables are written out.
        const QByteArray before = fileBytes(file);
        modal.messages.clear();

        EXPECT_FALSE(imDB::OpenJSONDb());
        // Closed before the bytes are compared, so a write made on closing would be noticed as
        // well.
        DBModule::CloseDatabase();
        ASSERT_EQ(modal.messages.size(), 1);
        EXPECT_TRUE(modal.messages.first().contains(
            QStringLiteral("The file is a SQLite database, but not one of this program ") + QLatin1String(c.cause)))
            << modal.messages.first().toStdString();
        EXPECT_EQ(fileBytes(file), before) << "byte for byte as it was";
        // SQLite puts its rollback journal beside the database, so one found here would mean that
        // a write had begun.
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-journal")));
    }
}

// Makes a file or folder unwritable for this process. Root ignores a file's mode, so for root it
// is the immutable flag, which the kernel enforces for every user.
class Unwritable final
{
public:
    // Sets the protection and remembers whether it took effect. A folder keeps its execute bit, so
    // the file in it can still be reached and read while nothing can be created beside it.
    explicit Unwritable(const QString &path) : m_path(path)
    {
        if (geteuid() == 0)
            m_set = setImmutable(true);
        else
            m_set = QFile::setPermissions(path, QFileInfo(path).isDir() ? QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                                        : QFileDevice::ReadOwner);
    }
    // Has to run before the temporary folder is removed, since an immutable file or folder cannot
    // be deleted. Does nothing if the protection was not set.
    ~Unwritable()
    {
        if (!m_set)
            return;
        if (geteuid() == 0)
            setImmutable(false);
        else
            QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // A copy would lift the protection at its own end, while the first object still counts on it.
    Unwritable(const Unwritable &) = delete;
    Unwritable &operator=(const Unwritable &) = delete;
    // False means the path may still be writable, and the test has to be skipped.
    bool Set() const { return m_set; }

private:
    // Returns false when the path cannot be opened or the file system does not support these
    // flags.
    bool setImmutable(bool on)
    {
        // The flags are changed through a descriptor opened for reading, so no write access is
        // needed, and this also works for a folder.
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            // The flags are read first and one bit is changed, so the others stay as they were.
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    QString m_path;
    // Stays false until the constructor succeeds, which keeps the destructor from undoing what was
    // not done.
    bool m_set = false;
};

// The parameter is true for an unwritable folder and false for an unwritable file.
class OpenerReadOnly : public Opener, public ::testing::WithParamInterface<bool>
{
};

// Books in a file or folder that cannot be written open for reading, with one notice saying so;
// a change is refused with the same words and the file stays as it was.
TEST_P(OpenerReadOnly, OpensForReadingWithOneNotice)
{
    writeBooksAndCloseCleanly();
    const QString file = path(QStringLiteral("Ostrel/Data/Ostrel.db"));
    const QByteArray before = fileBytes(file);
    const bool folder = GetParam();
    {
        // Lives in a block of its own, so the protection is lifted before the checks below and
        // before the fixture removes its folders.
        Unwritable unwritable(folder ? path(QStringLiteral("Ostrel/Data")) : file);
        if (!unwritable.Set())
            GTEST_SKIP() << "this file system cannot make a file unwritable for this user";

        ASSERT_TRUE(imDB::OpenJSONDb());
        ASSERT_EQ(modal.messages.size(), 1);
        EXPECT_EQ(modal.messages.first(),
                  QStringLiteral("The database ") + file +
                      QStringLiteral(" can be read but not changed: the file or its folder cannot be written to. "
                                     "Nothing you change now is saved."));
        const qint64 key = DBModule::AccountKey(QStringLiteral("Current"));
        EXPECT_GT(key, 0) << "the books are read";

        DBAccounts account;
        account.mKey(key);
        account.Notes = QStringLiteral("changed");
        account.SaveData();
        EXPECT_TRUE(imDB::db->Error());
        // The notice at opening and the refusal of this save make two.
        ASSERT_EQ(modal.messages.size(), 2);
        EXPECT_TRUE(
            modal.messages.last().startsWith(QStringLiteral("Database Error.\nThe books can be read but not changed")))
            << modal.messages.last().toStdString();
        // Closed while the protection still holds, so closing too has to manage without writing.
        DBModule::CloseDatabase();
    }
    EXPECT_EQ(fileBytes(file), before);
    // A journal left beside the file would make the next opening try to roll it back.
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-journal")));
    EXPECT_EQ(modal.messages.size(), 2) << "the notice is given once";
}

// Names the two runs File and Folder in place of false and true.
INSTANTIATE_TEST_SUITE_P(Where, OpenerReadOnly, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Folder" : "File");
                         });

} // namespace
