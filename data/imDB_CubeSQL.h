#pragma once

#include "data/imDBInterface.h"
#include "platform/CubeSQLServer.h"

#include <memory>

// A cubeSQL server. Its client library is not available here, so Connect never succeeds.
class imDB_CubeSQL final : public imDBInterface
{
public:
    imDB_CubeSQL() = default;

    void Close() override;
    // Connects with imDB::Host, Port, UserName and Password, then switches autocommit on.
    // The database is chosen afterwards by the opener.
    bool Connect() override;
    bool Error() override;
    qint64 ErrorCode() override;
    QString ErrorMessage() override;
    qint64 LastInsertID(const QString &tableName) override;
    void SQLExecute(const SQLStatement &statement) override;
    RecordSetPtr SQLSelect(const SQLStatement &query) override;
    QString GetLastErrorMsg() override;
    bool IsConnected() override;
    QString GetTypeName() override;

    qint64 AffectedRows() override;
    bool BeginTransaction() override;
    bool CommitTransaction() override;
    bool RollbackTransaction() override;

private:
    bool runCommand(const QString &command);

    std::unique_ptr<CubeSQLServer> myDB;
    bool m_noDriverError = false;
};
