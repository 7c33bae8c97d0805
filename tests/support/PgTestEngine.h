#pragma once

#include "data/imDBInterface.h"

#include <QString>

#include <memory>
#include <optional>

// The PostgreSQL server that the suites run against, from OSTREL_TEST_PG_HOST, _PORT, _USER and
// _DB (scripts/pg-test-server.sh prints them).
struct PgTestLogin
{
    QString host;
    qint64 port = 0;
    QString user;
    QString database; // an existing database to administer from
};

// The login from the environment; nullopt when the variables are not set.
std::optional<PgTestLogin> PgTestLoginFromEnvironment();
// True in CI (CI=true): there a missing server is a failure, not a reason to skip.
bool PgTestServerRequired();
// The PostgreSQL schema script of the resources.
QString PgSchemaScriptPath();

// A new database on the test server, a copy of a template loaded once with the schema script
// (or an empty one); its name. Dropped once nothing uses it, at the latest when the process ends.
// Throws std::runtime_error when the server cannot be used.
QString CreatePgTestDatabase(bool withSchema = true);
// A fresh generation-2 database, connected through imDB_PostgreSQLDatabase and made imDB::db.
// Sets imDB::Host, Port, DBName, UserName and Password to its login.
std::shared_ptr<imDBInterface> OpenPgTestDatabase();
