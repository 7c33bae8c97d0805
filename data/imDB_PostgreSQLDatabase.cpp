/*
 * Runs the application's statements on a PostgreSQL server through one driver object, which
 * Connect creates from the imDB login. The opener can then call CheckSchema, which asks the server
 * for the tables this code relies on and words a message when some are missing. SQLExecute
 * rewrites a single insert into a known table so that the server returns the new key; the key is
 * kept per table, and LastInsertID later reads it from there without a query. Without a driver,
 * calls fail through m_noDriverError.
 */
#include "data/imDB_PostgreSQLDatabase.h"

#include "data/imDB.h"

#include <QDir>
#include <QRegularExpression>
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

// Everything the pages read, in lower case: the tables and the one view of the schema script.
const QStringList &schemaNames()
{
    // Built once, at the first call. Lower case matters because PostgreSQL folds unquoted names to
    // it, so "PostAcs" is looked up as "postacs".
    static const QStringList names = [] {
        QStringList list;
        for (const QString &table : knownTables())
            list.append(table.toLower());
        list.append(QStringLiteral("unpostedtrans"));
        return list;
    }();
    return names;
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

bool imDB_PostgreSQLDatabase::CheckSchema()
{
    // Cleared first, so a check that passes leaves no message from an earlier one.
    m_schemaMessage.clear();
    if (!myDB || !myDB->IsConnected())
        return true;
    // One query tests all names: the bound list is split into numbered rows, and to_regclass gives
    // NULL for a name the server cannot find. Only missing names come back, in list order. If just
    // Filters and DDM are absent, the rows are "filters" and "ddm".
    SQLStatement query(QStringLiteral("SELECT t.name FROM unnest(string_to_array(:names, ',')) WITH ORDINALITY "
                                      "AS t(name, n) WHERE to_regclass(t.name) IS NULL ORDER BY t.n"));
    query.Bind(QStringLiteral("names"), schemaNames().join(QLatin1Char(',')));
    const RecordSetPtr rs = myDB->SQLSelect(query);
    if (!rs)
        return true;
    QStringList missing;
    for (; !rs->AfterLastRow(); rs->MoveNext())
        missing.append(rs->IdxField(1).StringValue());
    if (missing.isEmpty())
        return true;
    const QString script = QDir(imDB::fSQL()).filePath(QStringLiteral("PostgreSQL/CreateSchema.sql"));
    // With all eight names missing the database is taken for an empty one and no names are listed;
    // with two missing the text reads "lacks the tables filters, ddm".
    const QString what = missing.size() == schemaNames().size()
                             ? QStringLiteral("has none of Ostrel's tables")
                             : QStringLiteral("lacks the tables ") + missing.join(QStringLiteral(", "));
    m_schemaMessage = QStringLiteral("The PostgreSQL database \"") + imDB::DBName + QStringLiteral("\" ") + what +
                      QStringLiteral(".\nCreate them with the script ") + script +
                      QStringLiteral(", as the section \"Keeping the books on a PostgreSQL server\" of the README "
                                     "describes, then start Ostrel again.");
    return false;
}

bool imDB_PostgreSQLDatabase::Error()
{
    return myDB ? myDB->Error() : m_noDriverError;
}

qint64 imDB_PostgreSQLDatabase::ErrorCode()
{
    // With no driver, -1 marks a statement that could not be sent; 0 means none has been tried.
    return myDB ? myDB->ErrorCode() : (m_noDriverError ? -1 : 0);
}

QString imDB_PostgreSQLDatabase::ErrorMessage()
{
    return myDB ? myDB->ErrorMessage() : (m_noDriverError ? kNoDriver : QString());
}

qint64 imDB_PostgreSQLDatabase::LastInsertID(const QString &tableName)
{
    if (tableName.isEmpty() || !myDB || !knownTables().contains(tableName, Qt::CaseInsensitive))
        return 0;
    // Entries are stored under lower-case names, so "Trans" and "TRANS" find the same key.
    return m_lastInsertKeys.value(tableName.toLower(), 0);
}

void imDB_PostgreSQLDatabase::SQLExecute(const SQLStatement &statement)
{
    m_noDriverError = !myDB;
    if (!myDB)
        return;
    // An insert into one of the schema's tables hands back its new key itself, so no sequence
    // needs asking afterwards (one the session never used has no current value).
    static const QRegularExpression insert(QStringLiteral(R"re(^\s*insert\s+into\s+"?([A-Za-z_]+)"?[\s(])re"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = insert.match(statement.Text());
    QString text = statement.Text().trimmed();
    // RETURNING has to stand inside the statement, so closing semicolons go first: "INSERT INTO
    // Trans (...) VALUES (...);" is sent as "INSERT INTO Trans (...) VALUES (...) RETURNING mKey".
    while (text.endsWith(QLatin1Char(';')))
        text.chop(1);
    // A semicolon still in the text may mean a script, where an appended RETURNING would reach
    // only the last statement. Such text, an insert into another table, or one that already says
    // "returning" goes to the driver unchanged, and no key is recorded.
    if (!match.hasMatch() || !knownTables().contains(match.captured(1), Qt::CaseInsensitive) ||
        text.contains(QLatin1Char(';')) || text.contains(QLatin1String("returning"), Qt::CaseInsensitive)) {
        myDB->SQLExecute(statement);
        return;
    }
    const QString table = match.captured(1).toLower();
    // Forgotten before the insert runs, so that a failure makes LastInsertID give 0 and not the
    // key of an earlier row, to which a caller could then attach data.
    m_lastInsertKeys.remove(table);
    SQLStatement returning(text + QStringLiteral(" RETURNING mKey"));
    for (const auto &[name, value] : statement.Bindings())
        returning.Bind(name, value);
    // The insert now yields rows, so it is run as a query, although it changes data.
    const RecordSetPtr rs = myDB->SQLSelect(returning);
    if (myDB->Error() || !rs)
        return;
    // An insert of several rows keeps the last key returned: 41, 42 and 43 leave 43. One that adds
    // no row leaves 0, which is not stored.
    qint64 key = 0;
    for (; !rs->AfterLastRow(); rs->MoveNext())
        key = rs->IdxField(1).IntegerValue();
    if (key > 0)
        m_lastInsertKeys.insert(table, key);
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
    // Without a driver the result is false and nothing is sent, so a caller must not go on as if a
    // transaction were open.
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
