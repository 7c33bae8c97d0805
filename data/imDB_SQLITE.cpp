#include "data/imDB_SQLITE.h"

#include "data/imDB.h"
#include "platform/Modal.h"
#include "platform/TextUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kNoDriver = QStringLiteral("The database is not open.");

} // namespace

void imDB_SQLITE::Close()
{
    if (myDB)
        myDB->Close();
}

bool imDB_SQLITE::Connect()
{
    const QString folder = imDB::fData();
    if (folder.isEmpty() || !imDB::IsSafeDBName(imDB::DBName))
        return false;
    m_dbFile = QDir(folder).filePath(imDB::DBName);

    myDB = std::make_unique<SQLiteDatabase>();
    myDB->DatabaseFile = m_dbFile;
    myDB->DatabaseName = RemoveAllNoCase(imDB::DBName, QStringLiteral(".db"));
    // An existing file without the program's tables is someone else's: it is refused, never filled.
    myDB->RequiredTables = {QStringLiteral("Accounts"), QStringLiteral("Trans")};
    if (QFileInfo::exists(m_dbFile))
        return myDB->Connect();

    if (!myDB->CreateDatabaseFile()) {
        Modal::Get().MsgBox(QStringLiteral("Database could not be created.\n") + m_dbFile + QStringLiteral(": ") +
                            myDB->ErrorMessage());
        return false;
    }
    // The script runs through imDB::db, which holds this object by now.
    QString reason;
    if (!imDB::NewDatabase(&reason)) {
        myDB->Close();
        QFile::remove(m_dbFile);
        Modal::Get().MsgBox(
            QStringLiteral("Database could not be created.") +
            (reason.isEmpty() ? QString() : QStringLiteral("\n") + m_dbFile + QStringLiteral(": ") + reason));
        return false;
    }
    return myDB->IsOpen() || myDB->Connect();
}

bool imDB_SQLITE::Error()
{
    return myDB ? myDB->Error() : m_noDriverError;
}

qint64 imDB_SQLITE::ErrorCode()
{
    return myDB ? myDB->ErrorCode() : (m_noDriverError ? 1 : 0);
}

QString imDB_SQLITE::ErrorMessage()
{
    return myDB ? myDB->ErrorMessage() : (m_noDriverError ? kNoDriver : QString());
}

qint64 imDB_SQLITE::LastInsertID(const QString &tableName)
{
    Q_UNUSED(tableName)
    // last_insert_rowid() of this connection, asked of the engine directly.
    if (!myDB || !myDB->IsOpen())
        return 0;
    return myDB->LastInsertRowID();
}

void imDB_SQLITE::SQLExecute(const SQLStatement &statement)
{
    m_noDriverError = !myDB;
    if (myDB)
        myDB->SQLExecute(statement);
}

RecordSetPtr imDB_SQLITE::SQLSelect(const SQLStatement &query)
{
    m_noDriverError = !myDB;
    return myDB ? myDB->SQLSelect(query) : nullptr;
}

RecordSetPtr imDB_SQLITE::SQLSelectStream(const SQLStatement &query)
{
    m_noDriverError = !myDB;
    return myDB ? myDB->SQLSelectStream(query) : nullptr;
}

QString imDB_SQLITE::GetLastErrorMsg()
{
    return Error() ? ErrorMessage() : QString();
}

bool imDB_SQLITE::IsConnected()
{
    return myDB && QFileInfo::exists(myDB->DatabaseFile);
}

QString imDB_SQLITE::GetTypeName()
{
    return QStringLiteral("S");
}

qint64 imDB_SQLITE::AffectedRows()
{
    return myDB ? myDB->AffectedRows() : 0;
}

bool imDB_SQLITE::BeginTransaction()
{
    m_noDriverError = !myDB;
    return myDB && myDB->Begin();
}

bool imDB_SQLITE::CommitTransaction()
{
    m_noDriverError = !myDB;
    return myDB && myDB->Commit();
}

bool imDB_SQLITE::RollbackTransaction()
{
    m_noDriverError = !myDB;
    return myDB && myDB->Rollback();
}
