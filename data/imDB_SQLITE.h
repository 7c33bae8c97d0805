#pragma once

#include "data/imDBInterface.h"
#include "platform/SQLiteDatabase.h"

#include <memory>

// The default back end: a SQLite file in the data folder (imDB::fData), named imDB::DBName.
class imDB_SQLITE final : public imDBInterface
{
public:
    imDB_SQLITE() = default;

    void Close() override;
    // Opens the file, or creates it and fills it with the creation script. A file whose creation
    // fails is removed again.
    bool Connect() override;
    bool Error() override;
    qint64 ErrorCode() override;
    QString ErrorMessage() override;
    qint64 LastInsertID(const QString &tableName) override;
    void SQLExecute(const SQLStatement &statement) override;
    RecordSetPtr SQLSelect(const SQLStatement &query) override;
    RecordSetPtr SQLSelectStream(const SQLStatement &query) override;
    QString GetLastErrorMsg() override;
    bool IsConnected() override;
    QString GetTypeName() override;

    qint64 AffectedRows() override;
    bool BeginTransaction() override;
    bool CommitTransaction() override;
    bool RollbackTransaction() override;

    // The database file; set by Connect.
    const QString &dbFile() const { return m_dbFile; }
    // Open with a transaction that other connections do not see yet.
    bool InTransaction() const { return myDB && myDB->InTransaction(); }
    qint64 TotalChanges() const { return myDB ? myDB->TotalChanges() : 0; }

private:
    QString m_dbFile;
    std::unique_ptr<SQLiteDatabase> myDB;
    bool m_noDriverError = false;
};
