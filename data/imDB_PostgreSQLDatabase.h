#pragma once

#include "data/imDBInterface.h"
#include "platform/PostgreSQLDatabase.h"

#include <QHash>
#include <QString>

#include <memory>

// A PostgreSQL server, reached with the login in imDB::Host, Port, DBName, UserName and Password.
// The database must already hold the schema: nothing is created or upgraded here.
class imDB_PostgreSQLDatabase final : public imDBInterface
{
public:
    imDB_PostgreSQLDatabase() = default;

    void Close() override;
    bool Connect() override;
    // After Connect: true when the database holds the application's tables. Otherwise false, and
    // SchemaMessage names the missing tables and the script that creates them. A check that the
    // server cannot answer is no verdict: true.
    bool CheckSchema();
    const QString &SchemaMessage() const { return m_schemaMessage; }
    bool Error() override;
    qint64 ErrorCode() override;
    QString ErrorMessage() override;
    // The key of the row just inserted into tableName (one of the schema's tables), as the
    // insert itself gave it back (RETURNING); 0 for an empty or unknown name, or when nothing
    // was inserted into that table by this connection (or its last insert failed).
    qint64 LastInsertID(const QString &tableName) override;
    void SQLExecute(const SQLStatement &statement) override;
    RecordSetPtr SQLSelect(const SQLStatement &query) override;
    QString GetLastErrorMsg() override;
    bool IsConnected() override;
    QString GetTypeName() override;
    bool ConnectionLost() override { return myDB && myDB->ConnectionLost(); }
    bool FirstNoticeOfLoss() override { return !myDB || myDB->FirstNoticeOfLoss(); }
    quint64 LostStatements() override { return myDB ? myDB->LostOperations() : 0; }

    qint64 AffectedRows() override;
    bool BeginTransaction() override;
    bool CommitTransaction() override;
    bool RollbackTransaction() override;

private:
    std::unique_ptr<PostgreSQLDatabase> myDB;
    bool m_noDriverError = false;
    QString m_schemaMessage;
    // The key the last insert into each table gave back, by the table's name in lower case.
    QHash<QString, qint64> m_lastInsertKeys;
};
