/*
 * Connect, SQLExecute and SQLSelect fail without contacting a server: each raises an error flag
 * that nothing clears, and the null result of a query must be checked.
 */
#include "platform/CubeSQLServer.h"

QString CubeSQLServer::NotAvailableMessage()
{
    return QStringLiteral("The cubeSQL client is not available on this system; cubeSQL servers are not supported.");
}

bool CubeSQLServer::Connect()
{
    m_error = true;
    return false;
}

void CubeSQLServer::SQLExecute(const SQLStatement &statement)
{
    Q_UNUSED(statement)
    m_error = true;
}

RecordSetPtr CubeSQLServer::SQLSelect(const SQLStatement &query)
{
    Q_UNUSED(query)
    m_error = true;
    return nullptr;
}
