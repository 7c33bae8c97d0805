#pragma once

#include "platform/SQLTypes.h"

#include <QString>

// The one database connection of the running application (held in imDB::db).
// Implemented by imDB_SQLITE, imDB_PostgreSQLDatabase and imDB_CubeSQL.
class imDBInterface
{
public:
    virtual ~imDBInterface() = default;

    virtual void Close() = 0;
    virtual bool Connect() = 0;
    virtual bool Error() = 0;
    virtual qint64 ErrorCode() = 0;
    virtual QString ErrorMessage() = 0;
    virtual qint64 LastInsertID(const QString &tableName) = 0;
    // A statement with bound values, or (without bound values) a whole script.
    virtual void SQLExecute(const SQLStatement &statement) = 0;
    // The record set, or nullptr when the engine rejected the query.
    virtual RecordSetPtr SQLSelect(const SQLStatement &query) = 0;
    // The rows for a caller that reads each once, first to last: an engine that can hands
    // them over as they are read (RecordSet::Failed tells of a failure after the first row).
    virtual RecordSetPtr SQLSelectStream(const SQLStatement &query) { return SQLSelect(query); }
    virtual QString GetLastErrorMsg() = 0;
    virtual bool IsConnected() = 0;
    virtual QString GetTypeName() = 0;
    // True when the last failure was the loss of the connection to a server that could not be
    // reached again; a file database never loses it.
    virtual bool ConnectionLost() { return false; }
    // After a lost connection: true the first time it is asked, then false until a statement
    // succeeds again.
    virtual bool FirstNoticeOfLoss() { return true; }
    // How many statements have failed so far because the connection was lost (0 for a file).
    virtual quint64 LostStatements() { return 0; }

    // Rows changed by the last SQLExecute (insert, update, delete).
    virtual qint64 AffectedRows() = 0;

    // Multi-row changes that must be all-or-nothing. Each reports success.
    virtual bool BeginTransaction() = 0;
    virtual bool CommitTransaction() = 0;
    virtual bool RollbackTransaction() = 0;
};
