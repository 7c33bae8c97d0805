#pragma once

#include "platform/SQLTypes.h"

#include <QString>

// The cubeSQL client is a closed library that this platform does not have. This stand-in keeps
// its shape (login, connect, statements, queries, error state, close) and never connects.
class CubeSQLServer final
{
public:
    CubeSQLServer() = default;
    CubeSQLServer(const CubeSQLServer &) = delete;
    CubeSQLServer &operator=(const CubeSQLServer &) = delete;

    const QString &Host() const { return m_host; }
    void SetHost(const QString &host) { m_host = host; }
    qint64 Port() const { return m_port; }
    void SetPort(qint64 port) { m_port = port; }
    const QString &UserName() const { return m_userName; }
    void SetUserName(const QString &name) { m_userName = name; }
    void SetPassword(const QString &password) { m_password = password; }

    // Always false: the error message says that the client is not available.
    bool Connect();
    bool IsConnected() const { return false; }
    void Close() {}

    void SQLExecute(const SQLStatement &statement);
    RecordSetPtr SQLSelect(const SQLStatement &query);

    bool Error() const { return m_error; }
    qint64 ErrorCode() const { return m_error ? -1 : 0; }
    QString ErrorMessage() const { return m_error ? NotAvailableMessage() : QString(); }

    static QString NotAvailableMessage();

private:
    QString m_host;
    qint64 m_port = 0;
    QString m_userName;
    QString m_password;
    bool m_error = false;
};
