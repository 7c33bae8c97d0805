#include "platform/PostgreSQLDatabase.h"

#include <libpq-fe.h>

#include <QLocale>

#include <cmath>
#include <vector>

namespace {

// Type oids of the server's built-in types (fixed since the first releases).
constexpr Oid kBoolOid = 16;
constexpr Oid kNameOid = 19;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kTextOid = 25;
constexpr Oid kOidOid = 26;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kUnknownOid = 705;
constexpr Oid kBpcharOid = 1042;
constexpr Oid kVarcharOid = 1043;
constexpr Oid kDateOid = 1082;
constexpr Oid kTimeOid = 1083;
constexpr Oid kTimestampOid = 1114;
constexpr Oid kTimestampTzOid = 1184;
constexpr Oid kNumericOid = 1700;

const QString kTransactionLost =
    QStringLiteral("The connection to the PostgreSQL server was lost; the change was not saved.");

// Scripts are not worth keeping; templates are a few hundred at most.
constexpr qsizetype kMaxCachedTexts = 2000;

int columnTypeOf(Oid type)
{
    switch (type) {
    case kInt2Oid:
    case kInt4Oid:
        return SQLColumnType::Integer;
    case kInt8Oid:
    case kOidOid:
        return SQLColumnType::Int64;
    case kFloat4Oid:
    case kFloat8Oid:
    case kNumericOid:
        return SQLColumnType::Double;
    case kBoolOid:
        return SQLColumnType::Boolean;
    case kDateOid:
        return SQLColumnType::Date;
    case kTimeOid:
        return SQLColumnType::Time;
    case kTimestampOid:
    case kTimestampTzOid:
        return SQLColumnType::TimeStamp;
    case kTextOid:
    case kVarcharOid:
    case kBpcharOid:
    case kNameOid:
    case kUnknownOid:
        return SQLColumnType::Text;
    default:
        return SQLColumnType::String;
    }
}

double readDouble(const char *text)
{
    const QByteArray t(text);
    if (t == "NaN")
        return std::nan("");
    if (t == "Infinity")
        return HUGE_VAL;
    if (t == "-Infinity")
        return -HUGE_VAL;
    return t.toDouble();
}

SQLValue readValue(const char *text, Oid type)
{
    switch (type) {
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid:
    case kOidOid:
        return QByteArray(text).toLongLong();
    case kFloat4Oid:
    case kFloat8Oid:
    case kNumericOid:
        return readDouble(text);
    case kBoolOid:
        return qint64(text[0] == 't' ? 1 : 0);
    default:
        return QString::fromUtf8(text);
    }
}

QByteArray doubleText(double value)
{
    if (std::isnan(value))
        return QByteArrayLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QByteArrayLiteral("Infinity") : QByteArrayLiteral("-Infinity");
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

bool isIdentifierChar(QChar c)
{
    return isNameChar(c) || c == QLatin1Char('$');
}

// The server reports its state as five characters of 0-9 and A-Z.
qint64 sqlStateCode(const QString &state)
{
    bool ok = false;
    const qint64 code = state.toLongLong(&ok, 36);
    return ok && code != 0 ? code : -1;
}

void ignoreNotice(void *, const char *) {}

} // namespace

void PostgreSQLDatabase::ResultDeleter::operator()(void *result) const
{
    PQclear(static_cast<PGresult *>(result));
}

PostgreSQLDatabase::PostgreSQLDatabase() = default;

PostgreSQLDatabase::~PostgreSQLDatabase()
{
    Close();
}

bool PostgreSQLDatabase::Connect()
{
    Close();
    clearError();

    const QByteArray host = m_host.toUtf8();
    const QByteArray port = m_port > 0 ? QByteArray::number(m_port) : QByteArray();
    const QByteArray dbname = m_databaseName.toUtf8();
    const QByteArray user = m_userName.toUtf8();
    const QByteArray password = m_password.toUtf8();

    std::vector<const char *> keywords;
    std::vector<const char *> values;
    const auto add = [&](const char *keyword, const QByteArray &value) {
        if (value.isEmpty())
            return; // libpq's default (environment, ~/.pgpass, local socket)
        keywords.push_back(keyword);
        values.push_back(value.constData());
    };
    add("host", host);
    add("port", port);
    add("dbname", dbname);
    add("user", user);
    add("password", password);
    add("client_encoding", QByteArrayLiteral("UTF8"));
    add("connect_timeout", QByteArrayLiteral("10"));
    add("application_name", QByteArrayLiteral("Ostrel"));
    // ISO dates, floats that read back exactly and backslashes as plain characters in literals,
    // whatever the server's defaults.
    add("options", QByteArrayLiteral("-c DateStyle=ISO,YMD -c extra_float_digits=3 -c standard_conforming_strings=on"));
    keywords.push_back(nullptr);
    values.push_back(nullptr);

    m_conn = PQconnectdbParams(keywords.data(), values.data(), 0);
    if (m_conn == nullptr) {
        setClientError(QStringLiteral("Out of memory while connecting to the PostgreSQL server."));
        return false;
    }
    PQsetNoticeProcessor(m_conn, ignoreNotice, nullptr);
    if (PQstatus(m_conn) != CONNECTION_OK) {
        setConnectionError();
        PQfinish(m_conn);
        m_conn = nullptr;
        return false;
    }
    return true;
}

void PostgreSQLDatabase::Close()
{
    m_inTransaction = false;
    if (m_conn != nullptr) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
}

bool PostgreSQLDatabase::IsConnected() const
{
    return m_conn != nullptr && PQstatus(m_conn) == CONNECTION_OK;
}

void PostgreSQLDatabase::clearError()
{
    m_lossNoticed = false;
    m_error = false;
    m_errorCode = 0;
    m_errorMessage.clear();
    m_sqlState.clear();
}

void PostgreSQLDatabase::setClientError(const QString &message)
{
    m_error = true;
    m_errorCode = -1;
    m_errorMessage = message;
    m_sqlState.clear();
}

void PostgreSQLDatabase::setConnectionError()
{
    // libpq's text spans lines; callers show or log it as one.
    QString message = QString::fromUtf8(PQerrorMessage(m_conn)).simplified();
    if (message.isEmpty())
        message = QStringLiteral("Could not connect to the PostgreSQL server.");
    setClientError(message);
}

bool PostgreSQLDatabase::takeResult(void *handle)
{
    auto *result = static_cast<PGresult *>(handle);
    const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY) {
        clearError();
        m_affectedRows = QByteArray(PQcmdTuples(result)).toLongLong();
        return true;
    }
    m_affectedRows = 0;
    m_error = true;
    const char *state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char *primary = result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    m_sqlState = state != nullptr ? QString::fromLatin1(state) : QString();
    m_errorCode = m_sqlState.isEmpty() ? -1 : sqlStateCode(m_sqlState);
    if (primary != nullptr)
        m_errorMessage = QString::fromUtf8(primary);
    else
        m_errorMessage = QString::fromUtf8(PQerrorMessage(m_conn)).simplified();
    if (m_errorMessage.isEmpty())
        m_errorMessage = QStringLiteral("The PostgreSQL server gave no answer.");
    return false;
}

std::shared_ptr<const PgStatementText> PostgreSQLDatabase::rewritten(const QString &text)
{
    if (const auto it = m_rewriteCache.constFind(text); it != m_rewriteCache.constEnd())
        return it.value();
    auto result = std::make_shared<const PgStatementText>(RewritePlaceholders(text));
    if (m_rewriteCache.size() >= kMaxCachedTexts)
        m_rewriteCache.clear();
    m_rewriteCache.insert(text, result);
    return result;
}

bool PostgreSQLDatabase::connectionLost() const
{
    return m_conn != nullptr && PQstatus(m_conn) == CONNECTION_BAD;
}

void PostgreSQLDatabase::countLoss()
{
    if (ConnectionLost())
        ++m_lostOperations;
}

bool PostgreSQLDatabase::resetOnce()
{
    m_resetDone = true;
    // A server that cannot be reached may take the whole connect timeout to say so: one action's
    // several statements wait for it once, not once each.
    if (m_failedReset.isValid() && !m_failedReset.hasExpired(m_reconnectPauseMs)) {
        setClientError(m_failedResetMessage);
        return false;
    }
    PQreset(m_conn);
    if (PQstatus(m_conn) == CONNECTION_OK) {
        m_failedReset.invalidate();
        return true;
    }
    m_failedResetMessage =
        QStringLiteral("The connection to the PostgreSQL server was lost and could not be made again: ") +
        QString::fromUtf8(PQerrorMessage(m_conn)).simplified();
    m_failedReset.start();
    setClientError(m_failedResetMessage);
    return false;
}

bool PostgreSQLDatabase::readyFor(bool startsTransaction)
{
    if (m_conn == nullptr) {
        setClientError(QStringLiteral("Not connected to the PostgreSQL server."));
        return false;
    }
    if (!connectionLost())
        return true;
    if (m_inTransaction && !startsTransaction) {
        // The server has dropped the transaction with the connection: nothing of it may be
        // replayed piecemeal; the caller rolls back and the next statement connects again.
        setClientError(kTransactionLost);
        return false;
    }
    return resetOnce();
}

// After a failed statement: true when the connection broke and was made again, so a statement
// that left nothing half-done may run once more.
bool PostgreSQLDatabase::reconnectedAfterFailure(bool startsTransaction)
{
    if (!connectionLost())
        return false;
    if (m_inTransaction && !startsTransaction) {
        setClientError(kTransactionLost);
        return false;
    }
    const QString failure = m_errorMessage;
    if (resetOnce())
        return true;
    m_errorMessage = failure + QStringLiteral(" ") + m_errorMessage;
    return false;
}

PostgreSQLDatabase::ResultPtr PostgreSQLDatabase::run(const SQLStatement &statement)
{
    m_affectedRows = 0;
    m_resetDone = false;
    ResultPtr result;
    if (readyFor(false)) {
        result = send(statement);
        if (m_error && !m_resetDone && reconnectedAfterFailure(false))
            result = send(statement);
    }
    countLoss();
    return result;
}

PostgreSQLDatabase::ResultPtr PostgreSQLDatabase::send(const SQLStatement &statement)
{
    const auto prepared = rewritten(statement.Text());
    if (prepared->names.isEmpty()) {
        // No placeholders: the text may be a whole script of several statements.
        ResultPtr result(PQexec(m_conn, prepared->text.constData()));
        takeResult(result.get());
        return result;
    }

    const auto count = prepared->names.size();
    const auto slots = static_cast<size_t>(count);
    std::vector<Oid> types(slots, 0);
    std::vector<QByteArray> texts(slots);
    std::vector<const char *> values(slots, nullptr);
    for (qsizetype i = 0; i < count; ++i) {
        const SQLValue *value = statement.Binding(prepared->names.at(i));
        const auto n = size_t(i);
        if (value == nullptr || std::holds_alternative<std::monostate>(*value))
            continue; // NULL of a type the server infers, as an unbound value is in SQLite
        if (const auto *integer = std::get_if<qint64>(value)) {
            types[n] = kInt8Oid;
            texts[n] = QByteArray::number(*integer);
        } else if (const auto *real = std::get_if<double>(value)) {
            types[n] = kFloat8Oid;
            texts[n] = doubleText(*real);
        } else if (const auto *string = std::get_if<QString>(value)) {
            if (string->contains(QChar(0))) {
                setClientError(QStringLiteral("A text value holds a NUL character, which PostgreSQL cannot store."));
                return nullptr;
            }
            types[n] = kTextOid;
            texts[n] = string->toUtf8();
        }
        values[n] = texts[n].constData();
    }
    ResultPtr result(
        PQexecParams(m_conn, prepared->text.constData(), int(count), types.data(), values.data(), nullptr, nullptr, 0));
    takeResult(result.get());
    return result;
}

void PostgreSQLDatabase::SQLExecute(const SQLStatement &statement)
{
    run(statement);
}

RecordSetPtr PostgreSQLDatabase::SQLSelect(const SQLStatement &query)
{
    const ResultPtr handle = run(query);
    if (m_error || handle == nullptr)
        return nullptr;
    const auto *result = static_cast<const PGresult *>(handle.get());
    const int fields = PQnfields(result);
    const int tuples = PQntuples(result);
    QStringList columns;
    std::vector<int> types;
    std::vector<Oid> oids;
    columns.reserve(fields);
    types.reserve(size_t(fields));
    oids.reserve(size_t(fields));
    for (int c = 0; c < fields; ++c) {
        columns.append(QString::fromUtf8(PQfname(result, c)));
        oids.push_back(PQftype(result, c));
        types.push_back(columnTypeOf(oids.back()));
    }
    std::vector<std::vector<SQLValue>> rows;
    rows.reserve(size_t(tuples));
    for (int r = 0; r < tuples; ++r) {
        std::vector<SQLValue> row;
        row.reserve(size_t(fields));
        for (int c = 0; c < fields; ++c) {
            if (PQgetisnull(result, r, c))
                row.emplace_back();
            else
                row.push_back(readValue(PQgetvalue(result, r, c), oids[size_t(c)]));
        }
        rows.push_back(std::move(row));
    }
    return std::make_shared<RecordSet>(std::move(columns), std::move(types), std::move(rows));
}

bool PostgreSQLDatabase::runCommand(const char *command)
{
    const ResultPtr result(PQexec(m_conn, command));
    return takeResult(result.get());
}

bool PostgreSQLDatabase::Begin()
{
    // A transaction that has not begun has nothing half-done: it may start again from its start.
    m_inTransaction = false;
    m_resetDone = false;
    if (!readyFor(true)) {
        countLoss();
        return false;
    }
    bool ok = runCommand("BEGIN");
    if (!ok && !m_resetDone && reconnectedAfterFailure(true))
        ok = runCommand("BEGIN");
    m_inTransaction = ok;
    countLoss();
    return ok;
}

bool PostgreSQLDatabase::Commit()
{
    const bool ok = readyFor(false) && runCommand("COMMIT");
    if (!ok && connectionLost())
        setClientError(kTransactionLost);
    m_inTransaction = false;
    countLoss();
    return ok;
}

bool PostgreSQLDatabase::Rollback()
{
    m_inTransaction = false;
    // A lost connection took the transaction with it; the next statement connects again.
    if (connectionLost())
        return true;
    return readyFor(false) && runCommand("ROLLBACK");
}

PgStatementText PostgreSQLDatabase::RewritePlaceholders(const QString &text)
{
    PgStatementText out;
    QString sql;
    sql.reserve(text.size() + 8);
    const qsizetype n = text.size();
    qsizetype i = 0;

    // Copies text[i] up to and including the end of a quoted part that closes with quote;
    // a doubled quote stands for itself, and with backslashes a backslash escapes the next character.
    const auto copyQuoted = [&](QChar quote, bool backslashes) {
        sql.append(text.at(i++));
        while (i < n) {
            const QChar c = text.at(i);
            if (backslashes && c == QLatin1Char('\\') && i + 1 < n) {
                sql.append(c);
                sql.append(text.at(i + 1));
                i += 2;
                continue;
            }
            sql.append(c);
            ++i;
            if (c == quote) {
                if (i < n && text.at(i) == quote) {
                    sql.append(text.at(i++));
                    continue;
                }
                return;
            }
        }
    };

    while (i < n) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
        const QChar prev = i > 0 ? text.at(i - 1) : QChar();

        if (c == QLatin1Char('\'')) {
            // E'...' keeps C-style backslash escapes; a plain literal has none.
            const bool escaped =
                (prev == QLatin1Char('E') || prev == QLatin1Char('e')) && (i < 2 || !isIdentifierChar(text.at(i - 2)));
            copyQuoted(c, escaped);
        } else if (c == QLatin1Char('"')) {
            copyQuoted(c, false);
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            const qsizetype end = text.indexOf(QLatin1Char('\n'), i);
            const qsizetype stop = end < 0 ? n : end;
            sql.append(QStringView(text).mid(i, stop - i));
            i = stop;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            // Block comments nest on this server.
            int depth = 0;
            while (i < n) {
                if (text.at(i) == QLatin1Char('/') && i + 1 < n && text.at(i + 1) == QLatin1Char('*')) {
                    ++depth;
                    sql.append(QStringView(text).mid(i, 2));
                    i += 2;
                } else if (text.at(i) == QLatin1Char('*') && i + 1 < n && text.at(i + 1) == QLatin1Char('/')) {
                    --depth;
                    sql.append(QStringView(text).mid(i, 2));
                    i += 2;
                    if (depth == 0)
                        break;
                } else {
                    sql.append(text.at(i++));
                }
            }
        } else if (c == QLatin1Char('$') && !isIdentifierChar(prev) && !next.isDigit()) {
            // Dollar quoting: $$...$$ or $tag$...$tag$.
            qsizetype j = i + 1;
            while (j < n && isNameChar(text.at(j)))
                ++j;
            if (j < n && text.at(j) == QLatin1Char('$')) {
                const QString tag = text.mid(i, j - i + 1);
                const qsizetype close = text.indexOf(tag, j + 1);
                const qsizetype stop = close < 0 ? n : close + tag.size();
                sql.append(QStringView(text).mid(i, stop - i));
                i = stop;
            } else {
                sql.append(c);
                ++i;
            }
        } else if (c == QLatin1Char(':') && next == QLatin1Char(':')) {
            sql.append(QLatin1String("::"));
            i += 2;
        } else if (c == QLatin1Char(':') && isNameChar(next)) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(text.at(j)))
                ++j;
            const QString name = text.mid(i + 1, j - i - 1).toLower();
            qsizetype index = out.names.indexOf(name);
            if (index < 0) {
                out.names.append(name);
                index = out.names.size() - 1;
            }
            sql.append(QLatin1Char('$'));
            sql.append(QString::number(index + 1));
            i = j;
        } else if (isIdentifierChar(c)) {
            // A whole word at once, so "a$b" or "E" inside a name never starts anything.
            qsizetype j = i;
            while (j < n && isIdentifierChar(text.at(j)))
                ++j;
            sql.append(QStringView(text).mid(i, j - i));
            i = j;
        } else {
            sql.append(c);
            ++i;
        }
    }
    out.text = sql.toUtf8();
    return out;
}
