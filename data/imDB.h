#pragma once

#include "data/imDBInterface.h"

#include <QString>

#include <functional>
#include <memory>

// The one database connection of the running application and its start-up.
namespace imDB {

// The connection; set by OpenJSONDb, emptied by DBModule::CloseDatabase.
extern std::shared_ptr<imDBInterface> db;

// The chosen login, as the back ends read it in Connect.
extern QString DBName;
extern QString Host;
extern qint64 Port;
extern QString UserName;
extern QString Password;

// When the whole SQLite file is read for damage at opening (it was not closed cleanly): before
// OpenJSONDb answers, or beside the main window, with every write waiting until it has passed.
enum class Check
{
    Before,
    Beside
};

// Reads the settings file, makes and connects the back end of the chosen login, creates or
// upgrades the database. False, after a message saying why, when there is no usable connection.
// A SQLite file that can be read but not written opens with a notice saying so.
bool OpenJSONDb(Check check = Check::Before);
// After OpenJSONDb with Check::Beside: failed is called on the main thread once the check has
// found damage, after the message that says the database could not be opened (at once when that
// has happened already). Never called when the file passes.
void WhenCheckFails(std::function<void()> failed);
// Runs the update scripts the database's generation still lacks, each in one transaction that
// also records the generation it reaches. Stops at a missing or failing script.
void CheckForUpdates();
// Fills a new database with the creation script; false when the script is missing or fails.
bool NewDatabase(QString *engineMessage = nullptr);
// Runs a script of the SQL resource folder (name without ".sql") in one transaction.
// A missing script shows "<name> Script missing."; a failing one is rolled back. False then.
bool ExecuteScriptFromFile(const QString &scriptName, QString *engineMessage = nullptr);

// The SQLite data folder: <application data>/<DBName without ".db">/Data, levels created.
// Empty when DBName is not allowed or a level cannot be created.
QString fData();
// The script folder: SQL in the resources.
QString fSQL();
// The application's resources folder.
QString fResources();

// The database name of a login: the login's name or else the executable's, every ".debug"
// and ".db" removed (letter case ignored), ".db" appended.
QString NormaliseDBName(const QString &loginName, const QString &executableName);
// False for a name that could leave the data folder or hide text: a path separator, "..",
// control characters, or nothing but ".db".
bool IsSafeDBName(const QString &name);

} // namespace imDB
