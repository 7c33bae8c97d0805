#pragma once

#include "data/imDBInterface.h"

#include <QString>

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

// Reads the settings file, makes and connects the back end of the chosen login, creates or
// upgrades the database. False, after a message saying why, when there is no usable connection.
bool OpenJSONDb();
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
