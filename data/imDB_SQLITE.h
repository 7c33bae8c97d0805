#pragma once

#include "data/imDBInterface.h"
#include "platform/SQLiteDatabase.h"

#include <functional>
#include <memory>

// The default back end: a SQLite file in the data folder (imDB::fData), named imDB::DBName.
class imDB_SQLITE final : public imDBInterface
{
public:
    imDB_SQLITE() = default;

    void Close() override;
    // Opens the file, or creates it and fills it with the creation script. A file whose creation
    // fails is removed again. An existing file that is not one of this program's is refused
    // before anything is written to it.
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
    // Another program holding the file is told once, as a lost server is, until a statement
    // succeeds again; a list meanwhile keeps what it shows.
    bool ConnectionLost() override;
    bool FirstNoticeOfLoss() override;
    quint64 LostStatements() override { return m_lockedStatements; }

    qint64 AffectedRows() override;
    bool BeginTransaction() override;
    bool CommitTransaction() override;
    bool RollbackTransaction() override;

    // The database file; set by Connect.
    const QString &dbFile() const { return m_dbFile; }
    // Set before Connect: the whole-file damage check of a file not closed cleanly runs beside
    // the caller's work (SQLiteDatabase::CheckBeside); checkEnded is then called on the checking
    // thread when it has ended.
    void CheckBeside(std::function<void()> checkEnded);
    // A check begun beside has not ended yet.
    bool CheckPending() const { return myDB && myDB->CheckPending(); }
    // Waits for a check begun beside: empty when the file passed, else what was found.
    QString WaitForCheck() { return myDB ? myDB->WaitForCheck() : QString(); }
    // The books can be read but not changed.
    bool ReadOnly() const { return myDB && myDB->ReadOnly(); }
    // What an existing file must hold to be taken for one of this program's: empty when it does,
    // else why not. Asked before anything is written to the file.
    static QString NotOurs(SQLiteDatabase &file);
    // Open with a transaction that other connections do not see yet.
    bool InTransaction() const { return myDB && myDB->InTransaction(); }
    qint64 TotalChanges() const { return myDB ? myDB->TotalChanges() : 0; }

private:
    QString m_dbFile;
    std::unique_ptr<SQLiteDatabase> myDB;
    void afterStatement();

    bool m_noDriverError = false;
    bool m_checkBeside = false;
    std::function<void()> m_checkEnded;
    bool m_lockNoticed = false;
    quint64 m_lockedStatements = 0;
};
