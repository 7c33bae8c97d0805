#include "data/imDB_PostgreSQLDatabase.h"

#include "data/imDB.h"

#include <QStringList>

namespace {

const QString kNoDriver = QStringLiteral("The database is not open.");

// The tables whose keys the server numbers; LastInsertID names no other.
const QStringList &knownTables()
{
    static const QStringList tables{QStringLiteral("DBInfo"), QStringLiteral("Accounts"),    QStringLiteral("PostAcs"),
                                    QStringLiteral("Trans"),  QStringLiteral("ImportTrans"), QStringLiteral("Filters"),
                                    QStringLiteral("DDM")};
    return tables;
}

} // namespace

void imDB_PostgreSQLDatabase::Close()
{
    if (myDB)
        myDB->Close();
}

bool imDB_PostgreSQLDatabase::Connect()
{
    myDB = std::make_unique<PostgreSQLDatabase>();
    myDB->SetHost(imDB::Host);
    myDB->SetPort(imDB::Port);
    myDB->SetDatabaseName(imDB::DBName);
    myDB->SetUserName(imDB::UserName);
    myDB->SetPassword(imDB::Password);
    return myDB->Connect();
}

bool imDB_PostgreSQLDatabase::Error()
{
    return myDB ? myDB->Error() : m_noDriverError;
}

qint64 imDB_PostgreSQLDatabase::ErrorCode()
{
    return myDB ? myDB->ErrorCode() : (m_noDriverError ? -1 : 0);
}

QString imDB_PostgreSQLDatabase::ErrorMessage()
{
    return myDB ? myDB->ErrorMessage() : (m_noDriverError ? kNoDriver : QString());
}

qint64 imDB_PostgreSQLDatabase::LastInsertID(const QString &tableName)
{
    if (tableName.isEmpty() || !myDB)
        return 0;
    if (!knownTables().contains(tableName, Qt::CaseInsensitive))
        return 0;
    // The key column's own sequence, so an insert elsewhere in between cannot answer instead.
    SQLStatement query(QStringLiteral("SELECT currval(pg_get_serial_sequence(:tablename, 'mkey')) AS id"));
    query.Bind(QStringLiteral("tablename"), tableName.toLower());
    const RecordSetPtr rs = myDB->SQLSelect(query);
    if (myDB->Error() || !rs || rs->AfterLastRow())
        return 0;
    return rs->Field(QStringLiteral("id")).IntegerValue();
}

void imDB_PostgreSQLDatabase::SQLExecute(const SQLStatement &statement)
{
    m_noDriverError = !myDB;
    if (myDB)
        myDB->SQLExecute(statement);
}

RecordSetPtr imDB_PostgreSQLDatabase::SQLSelect(const SQLStatement &query)
{
    m_noDriverError = !myDB;
    return myDB ? myDB->SQLSelect(query) : nullptr;
}

QString imDB_PostgreSQLDatabase::GetLastErrorMsg()
{
    return Error() ? ErrorMessage() : QString();
}

bool imDB_PostgreSQLDatabase::IsConnected()
{
    return myDB != nullptr;
}

QString imDB_PostgreSQLDatabase::GetTypeName()
{
    return QStringLiteral("P");
}

qint64 imDB_PostgreSQLDatabase::AffectedRows()
{
    return myDB ? myDB->AffectedRows() : 0;
}

bool imDB_PostgreSQLDatabase::BeginTransaction()
{
    m_noDriverError = !myDB;
    return myDB && myDB->Begin();
}

bool imDB_PostgreSQLDatabase::CommitTransaction()
{
    m_noDriverError = !myDB;
    return myDB && myDB->Commit();
}

bool imDB_PostgreSQLDatabase::RollbackTransaction()
{
    m_noDriverError = !myDB;
    return myDB && myDB->Rollback();
}
