/*
 * Opens the database named in the settings file and keeps the one connection, with its login, in
 * namespace variables that the record classes reach through db. OpenJSONDb leads the way: it
 * closes the previous connection, sees that a settings file exists, reads and checks the login,
 * then follows the branch of the chosen engine. The SQLite and cubeSQL branches end in the
 * numbered update scripts, while PostgreSQL only has its schema checked. A check of an SQLite file
 * may still be running when OpenJSONDb returns; its failure then reaches the handler given to
 * WhenCheckFails.
 */
#include "data/imDB.h"

#include "data/DBConstants.h"
#include "data/DBHandling.h"
#include "data/imDB_CubeSQL.h"
#include "data/imDB_PostgreSQLDatabase.h"
#include "data/imDB_SQLITE.h"
#include "platform/AtomicFile.h"
#include "platform/Modal.h"
#include "platform/SystemLog.h"
#include "platform/TextUtil.h"
#include "platform/xFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <optional>

namespace imDB {

// Null until OpenJSONDb has first chosen an engine. It is set before Connect is called and stays
// set when that fails, so a non-null pointer does not mean an open connection.
std::shared_ptr<imDBInterface> db;
QString DBName;
QString Host;
qint64 Port = 0;
QString UserName;
QString Password;

namespace {

const QString kSettingsFile = QStringLiteral("DBHandling.json");

// The check begun beside the window: what to do when it fails, and whether it has.
std::function<void()> s_checkFailedHandler;
// Set once a failed check has been reported and cleared by the next OpenJSONDb. It keeps the same
// failure from being shown twice and lets a handler registered late still hear of it.
bool s_checkFailed = false;

QString notOpenedMessage(const QString &file, const QString &why)
{
    return QStringLiteral("The database ") + file + QStringLiteral(" could not be opened.\n") + why;
}

// On the main thread, once the check begun beside has ended.
void checkEnded(const std::weak_ptr<imDB_SQLITE> &checked)
{
    const std::shared_ptr<imDB_SQLITE> sqlite = checked.lock();
    // The queued call may arrive after the database was closed and another one opened, so a result
    // is used only if it belongs to the current connection. It is also dropped when OpenJSONDb has
    // already waited for the check and reported the failure.
    if (!sqlite || sqlite != db || s_checkFailed)
        return;
    const QString problem = sqlite->WaitForCheck();
    if (problem.isEmpty())
        return;
    s_checkFailed = true;
    Modal::Get().MsgBox(notOpenedMessage(sqlite->dbFile(), problem));
    if (s_checkFailedHandler)
        s_checkFailedHandler();
}

qint64 storedGeneration()
{
    const RecordSetPtr rs =
        db->SQLSelect(SQLStatement(QStringLiteral("SELECT DBInfo.GNumber FROM DBInfo WHERE DBInfo.mKey = 1")));
    // No generation row: the oldest shape; the first update script creates what is missing.
    return (rs && !rs->AfterLastRow()) ? rs->Field(QStringLiteral("GNumber")).IntegerValue() : 0;
}

// The name becomes part of a file path. Dots and slashes do not match, so "Update12" passes while
// "../Update12" is refused and cannot lead out of the SQL folder.
bool isScriptName(const QString &name)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_]+$"));
    return valid.match(name).hasMatch();
}

// Copies the default settings file, private to the user from the start. The copy is written
// whole or not at all, so a full disk cannot leave an empty settings file behind.
bool copyDefaultSettings(const QString &from, const QString &to, QString *error)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        *error = from + QStringLiteral(": ") + source.errorString();
        return false;
    }
    const QByteArray text = source.readAll();
    // readAll returns whatever it got before a failure, so the error has to be asked for
    // separately; otherwise a shortened settings file would be written as if complete.
    if (source.error() != QFileDevice::NoError) {
        *error = from + QStringLiteral(": ") + source.errorString();
        return false;
    }
    if (!AtomicFile::Write(to, text, error, 0600))
        return false;
    // An empty file replaced here may have been made readable to others.
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

// Runs one script in a transaction; with a generation, records it in the same transaction.
bool runScript(const QString &scriptName, std::optional<qint64> generation, QString *engineMessage)
{
    if (!db || !isScriptName(scriptName))
        return false;
    QFile file(QDir(fSQL()).filePath(scriptName + QStringLiteral(".sql")));
    // A missing script is reported here and engineMessage stays untouched. CheckForUpdates relies
    // on this: it shows a message only when there is text, so the user is not told twice.
    if (!file.exists()) {
        Modal::Get().MsgBox(scriptName + QStringLiteral(" Script missing."));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (engineMessage != nullptr)
            *engineMessage = file.errorString();
        return false;
    }
    const QString script = QString::fromUtf8(file.readAll());
    file.close();

    if (!db->BeginTransaction()) {
        if (engineMessage != nullptr)
            *engineMessage = db->ErrorMessage();
        return false;
    }
    db->SQLExecute(SQLStatement(script));
    // The generation is written only after the script ran without an error, and both are committed
    // together. A failed step therefore leaves the old number, and the next start runs the same
    // script again. The UPDATE adds no row: the one with mKey 1 must exist by now.
    if (!db->Error() && generation) {
        SQLStatement record(QStringLiteral("UPDATE DBInfo SET GNumber = :gnumber WHERE mKey = 1"));
        record.Bind(QStringLiteral("gnumber"), *generation);
        db->SQLExecute(record);
    }
    // Covers both statements: after a failed script the generation update is skipped, so the error
    // asked for here is still the script's own.
    if (db->Error()) {
        if (engineMessage != nullptr)
            *engineMessage = db->ErrorMessage();
        db->RollbackTransaction();
        return false;
    }
    if (!db->CommitTransaction()) {
        if (engineMessage != nullptr)
            *engineMessage = db->ErrorMessage();
        db->RollbackTransaction();
        return false;
    }
    return true;
}

} // namespace

// An empty login name falls back to the executable's name. Both endings are removed before one is
// added, so "Shop", "Shop.db" and "Shop.debug" all become "Shop.db".
QString NormaliseDBName(const QString &loginName, const QString &executableName)
{
    QString name = loginName.isEmpty() ? executableName : loginName;
    if (name.contains(QLatin1String(".debug"), Qt::CaseInsensitive))
        name = RemoveAllNoCase(name, QStringLiteral(".debug"));
    if (name.contains(QLatin1String(".db"), Qt::CaseInsensitive))
        name = RemoveAllNoCase(name, QStringLiteral(".db"));
    return name + QStringLiteral(".db");
}

// The name turns into a folder name in fData, so separators and ".." are refused, as are control
// and invisible format characters. A bare ".db" is refused as well, because nothing would be left
// to name the folder.
bool IsSafeDBName(const QString &name)
{
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    }
    return !RemoveAllNoCase(name, QStringLiteral(".db")).isEmpty();
}

// Needs DBName to be set first. "Shop.db" gives the folder Shop/Data below the application data
// folder, created on the way if need be. An empty result means that the name was refused or a
// folder could not be made, and callers must test for it.
QString fData()
{
    if (!IsSafeDBName(DBName))
        return {};
    const QString appData = xFolders::ApplicationDataFolder();
    if (appData.isEmpty() || !xFolders::MakePrivatePath(appData))
        return {};
    const QString base = QDir(appData).filePath(RemoveAllNoCase(DBName, QStringLiteral(".db")));
    const QString data = QDir(base).filePath(QStringLiteral("Data"));
    if (!xFolders::MakePrivateFolder(base) || !xFolders::MakePrivateFolder(data))
        return {};
    return data;
}

QString fResources()
{
    return xFolders().folderResources();
}

QString fSQL()
{
    const QString folder = QDir(fResources()).filePath(QStringLiteral("SQL"));
    if (!QFileInfo(folder).isDir())
        QDir().mkpath(folder);
    return folder;
}

// Passing no generation leaves GNumber to the script itself; only the update steps record one.
bool ExecuteScriptFromFile(const QString &scriptName, QString *engineMessage)
{
    return runScript(scriptName, std::nullopt, engineMessage);
}

bool NewDatabase(QString *engineMessage)
{
    return ExecuteScriptFromFile(QStringLiteral("PopulateDatabase"), engineMessage);
}

void CheckForUpdates()
{
    if (!db)
        return;
    const qint64 generation = storedGeneration();
    if (generation >= CurrentSchemaGeneration)
        return;
    // Steps run one at a time and in order: with 3 stored and 5 current, Update4 runs and then
    // Update5. A negative number is treated as 0 and starts at Update1. The first failure ends the
    // loop, since later scripts build on earlier ones, and the steps already committed stay.
    for (qint64 n = std::max<qint64>(generation, 0) + 1; n <= CurrentSchemaGeneration; ++n) {
        QString message;
        if (!runScript(QStringLiteral("Update") + QString::number(n), n, &message)) {
            if (!message.isEmpty())
                Modal::Get().MsgBox(QStringLiteral("Database Error.\n") + message);
            return;
        }
    }
}

void WhenCheckFails(std::function<void()> failed)
{
    s_checkFailedHandler = std::move(failed);
    // The check may have failed before the caller got round to registering; the handler is then
    // called at once instead of being missed.
    if (s_checkFailed && s_checkFailedHandler)
        s_checkFailedHandler();
}

bool OpenJSONDb(Check check)
{
    // The old connection is closed first, but its object stays in db until an engine branch
    // replaces it. If the settings are refused below, db still points to that closed connection.
    if (db)
        db->Close();
    s_checkFailed = false;

    xFolders folders;
    const QString dataFolder = folders.folderData();
    if (dataFolder.isEmpty()) {
        Modal::Get().MsgBox(QStringLiteral("The data folder could not be created in ") +
                            xFolders::ApplicationDataFolder() + QLatin1Char('.'));
        return false;
    }
    const QString jsonFolder = QDir(dataFolder).filePath(QStringLiteral("JSON"));
    xFolders::MakePrivateFolder(jsonFolder);
    const QString settings = QDir(jsonFolder).filePath(kSettingsFile);
    const QFileInfo settingsInfo(settings);
    // A zero-length file is what an earlier start that met a full disk left behind.
    const bool leftEmpty = settingsInfo.isFile() && settingsInfo.size() == 0;
    if (!settingsInfo.exists() || leftEmpty) {
        const QString fallback =
            QDir(QDir(folders.folderResources()).filePath(QStringLiteral("Base"))).filePath(kSettingsFile);
        QString error;
        if (!copyDefaultSettings(fallback, settings, &error)) {
            Modal::Get().MsgBox(QStringLiteral("The default settings file could not be copied to ") + settings +
                                QStringLiteral(".\n") + error);
            return false;
        }
        // Only the replaced empty file is mentioned to the user; a file that was simply missing is
        // created without a message.
        if (leftEmpty) {
            Modal::Get().MsgBox(QStringLiteral("The settings file ") + kSettingsFile +
                                QStringLiteral(" was empty; the default settings were put in its place.\n") + settings);
        }
    }

    DBHandling handling;
    handling.InFile(settings);
    if (!handling.Accepted())
        return false; // the reader has said why
    const DBHandling::struct_db login = handling.DBUse;

    DBName = login.dbName().isEmpty() ? xFolders::ExecutableDisplayName() : login.dbName();
    Host = login.dbHost();
    Port = login.dbPort;
    UserName = login.dbUserName();
    Password = login.dbPassword();
    // The fallback was already chosen above, so no executable name is passed. The result ends in
    // ".db", which the PostgreSQL branch removes again.
    DBName = NormaliseDBName(DBName, QString());

    const QString type = login.dbType();
    if (type.isEmpty()) {
        Modal::Get().MsgBox(QStringLiteral("The settings file ") + kSettingsFile +
                            QStringLiteral(" has no login of the database type \"") + handling.DBType() +
                            QStringLiteral("\".\n") + settings);
        return false;
    }
    // Has to come before the engine branches, which use the name for folders, files and
    // statements.
    if (!IsSafeDBName(DBName)) {
        Modal::Get().MsgBox(QStringLiteral("The database name in the settings file ") + kSettingsFile +
                            QStringLiteral(" is not allowed: it must not contain a path separator, \"..\" or "
                                           "control characters.\n") +
                            settings);
        return false;
    }

    if (TextEquals(type, QStringLiteral("sqlite"))) {
        auto sqlite = std::make_shared<imDB_SQLITE>();
        // Set before Connect because storedGeneration and the scripts work through db, and
        // checkEnded compares its database with it.
        db = sqlite;
        if (check == Check::Beside) {
            // The end of the check is taken to the main thread, where the database lives.
            const std::weak_ptr<imDB_SQLITE> checked = sqlite;
            // The callback holds only weak references: it does not keep a replaced database alive,
            // and it does nothing once the application object is gone. The queued call makes
            // checkEnded run in the application's thread, not in the one that ends the check.
            QPointer<QCoreApplication> application = QCoreApplication::instance();
            sqlite->CheckBeside([checked, application] {
                if (application)
                    QMetaObject::invokeMethod(
                        application, [checked] { checkEnded(checked); }, Qt::QueuedConnection);
            });
        }
        if (!sqlite->Connect()) {
            // A failed creation has said so and left no file behind.
            if (!sqlite->dbFile().isEmpty() && QFileInfo::exists(sqlite->dbFile())) {
                Modal::Get().MsgBox(notOpenedMessage(sqlite->dbFile(), sqlite->ErrorMessage()));
            } else if (sqlite->dbFile().isEmpty()) {
                Modal::Get().MsgBox(QStringLiteral("The data folder of the database could not be created."));
            }
            return false;
        }
        // An upgrade writes: a file still being checked is first known to be sound.
        if (sqlite->CheckPending() && storedGeneration() < CurrentSchemaGeneration) {
            // Start-up waits for the check only when an upgrade is due; otherwise the window can
            // open while it runs. Setting s_checkFailed here silences the queued checkEnded, which
            // would show the same problem again.
            if (const QString problem = sqlite->WaitForCheck(); !problem.isEmpty()) {
                s_checkFailed = true;
                Modal::Get().MsgBox(notOpenedMessage(sqlite->dbFile(), problem));
                return false;
            }
        }
        // Update scripts would fail on a file that cannot be written to, so they are skipped and
        // the database opens with the schema it has.
        if (sqlite->ReadOnly()) {
            Modal::Get().MsgBox(QStringLiteral("The database ") + sqlite->dbFile() +
                                QStringLiteral(" can be read but not changed: the file or its folder cannot be "
                                               "written to. Nothing you change now is saved."));
        } else {
            CheckForUpdates();
        }
        return true;
    }
    if (TextEquals(type, QStringLiteral("postgres"))) {
        auto postgres = std::make_shared<imDB_PostgreSQLDatabase>();
        db = postgres;
        // The server database bears the plain name. It is neither created nor upgraded here.
        DBName = RemoveAllNoCase(DBName, QStringLiteral(".db"));
        if (!postgres->Connect()) {
            // The server's answer only: it never holds the password.
            SystemLog::Write(postgres->ErrorMessage());
            Modal::Get().MsgBox(QStringLiteral("The PostgreSQL server could not be reached.\n") +
                                postgres->ErrorMessage());
            return false;
        }
        // Without the tables every page would fail on every action: say what to do instead.
        if (!postgres->CheckSchema()) {
            // The message may span several lines; simplified turns line breaks into single spaces,
            // so it takes one line in the log.
            SystemLog::Write(postgres->SchemaMessage().simplified());
            Modal::Get().MsgBox(postgres->SchemaMessage());
            return false;
        }
        return true;
    }
    if (TextEquals(type, QStringLiteral("cubesql"))) {
        auto cube = std::make_shared<imDB_CubeSQL>();
        db = cube;
        if (!cube->Connect()) {
            SystemLog::Write(cube->ErrorMessage());
            Modal::Get().MsgBox(QStringLiteral("Could not connect."));
            return false;
        }
        // The name keeps its ".db" and travels as a quoted identifier.
        const QString name =
            QLatin1Char('"') + QString(DBName).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        cube->SQLExecute(SQLStatement(QStringLiteral("USE DATABASE ") + name));
        // A refused USE is taken to mean that the database does not exist yet. It is created,
        // selected and filled by the PopulateDatabase script, and after that it goes through the
        // same update check as an existing one.
        if (cube->Error()) {
            cube->SQLExecute(SQLStatement(QStringLiteral("CREATE DATABASE ") + name));
            cube->SQLExecute(SQLStatement(QStringLiteral("USE DATABASE ") + name));
            if (!NewDatabase()) {
                Modal::Get().MsgBox(QStringLiteral("Database could not be created."));
                return false;
            }
        }
        CheckForUpdates();
        return true;
    }
    // Reached when the type matches none of the three engines; db has not been replaced in that
    // case.
    Modal::Get().MsgBox(QStringLiteral("The database type \"") + type +
                        QStringLiteral("\" in the settings file is not supported."));
    return false;
}

} // namespace imDB
