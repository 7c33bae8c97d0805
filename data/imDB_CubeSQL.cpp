/*
 * Passes statements and transaction commands on to one CubeSQLServer object, which Connect creates
 * and fills with the login held in the imDB globals. Until Connect has run there is no driver: a
 * statement then only sets m_noDriverError, and the error methods answer from that flag. Once a
 * driver exists, its own error state is the one reported.
 */
#include "data/imDB_CubeSQL.h"

#include "data/imDB.h"
#include "platform/Modal.h"

namespace {

const QString kNoDriver = QStringLiteral("The database is not open.");

} // namespace

void imDB_CubeSQL::Close()
{
    if (myDB)
        myDB->Close();
}

bool imDB_CubeSQL::Connect()
{
    myDB = std::make_unique<CubeSQLServer>();
    myDB->SetHost(imDB::Host);
    myDB->SetPort(imDB::Port);
    myDB->SetUserName(imDB::UserName);
    myDB->SetPassword(imDB::Password);
    if (!myDB->Connect())
        return false;

    // A server that refuses this command counts as a failed connection, even though the login
    // itself was accepted.
    myDB->SQLExecute(SQLStatement(QStringLiteral("SET AUTOCOMMIT TO ON")));
    if (!Error())
        return true;
    Modal::Get().MsgBox(myDB->ErrorMessage());
    return false;
}

bool imDB_CubeSQL::Error()
{
    return myDB ? myDB->Error() : m_noDriverError;
}

qint64 imDB_CubeSQL::ErrorCode()
{
    return myDB ? myDB->ErrorCode() : (m_noDriverError ? -1 : 0);
}

QString imDB_CubeSQL::ErrorMessage()
{
    return myDB ? myDB->ErrorMessage() : (m_noDriverError ? kNoDriver : QString());
}

qint64 imDB_CubeSQL::LastInsertID(const QString &tableName)
{
    Q_UNUSED(tableName)
    if (!myDB)
        return 0;
    // The id is that of the latest insert, whatever its table, so it must be asked for before
    // another insert runs.
    const RecordSetPtr rs = myDB->SQLSelect(SQLStatement(QStringLiteral("SELECT Last_Insert_RowID() AS id")));
    if (Error() || !rs || rs->AfterLastRow())
        return 0;
    return rs->Field(QStringLiteral("id")).IntegerValue();
}

void imDB_CubeSQL::SQLExecute(const SQLStatement &statement)
{
    m_noDriverError = !myDB;
    if (myDB)
        myDB->SQLExecute(statement);
}

RecordSetPtr imDB_CubeSQL::SQLSelect(const SQLStatement &query)
{
    m_noDriverError = !myDB;
    return myDB ? myDB->SQLSelect(query) : nullptr;
}

QString imDB_CubeSQL::GetLastErrorMsg()
{
    return Error() ? ErrorMessage() : QString();
}

bool imDB_CubeSQL::IsConnected()
{
    return myDB && myDB->IsConnected();
}

QString imDB_CubeSQL::GetTypeName()
{
    return QStringLiteral("C");
}

qint64 imDB_CubeSQL::AffectedRows()
{
    return 0;
}

bool imDB_CubeSQL::runCommand(const QString &command)
{
    // Set on every call, so the error methods describe this command and not an earlier one.
    m_noDriverError = !myDB;
    if (!myDB)
        return false;
    myDB->SQLExecute(SQLStatement(command));
    // Success is read from the driver straight after the command, before another call can change
    // its error state.
    return !myDB->Error();
}

bool imDB_CubeSQL::BeginTransaction()
{
    return runCommand(QStringLiteral("BEGIN TRANSACTION"));
}

bool imDB_CubeSQL::CommitTransaction()
{
    return runCommand(QStringLiteral("COMMIT"));
}

bool imDB_CubeSQL::RollbackTransaction()
{
    return runCommand(QStringLiteral("ROLLBACK"));
}
