/*
 * Runs SQL statements on a PostgreSQL server through libpq and deals with a connection that breaks
 * between or during them. Named placeholders are rewritten to numbered ones and cached by text;
 * run then checks the connection with readyFor, sends the statement and leaves the outcome in the
 * shared error members through takeResult. After a break it reconnects at most once per statement
 * and resends only what ChangesNothing accepts. Inside a transaction it refuses further statements
 * until the transaction is ended. Connect must have succeeded first, and failures show in the
 * error members and in null or false returns.
 */
#include "platform/PostgreSQLDatabase.h"

#include <libpq-fe.h>

#include <QLocale>
#include <QRegularExpression>

#include <poll.h>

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

// Scripts are not worth keeping; templates are a few hundred at most.
constexpr qsizetype kMaxCachedTexts = 2000;

// Oids go to Int64 because they are unsigned 32-bit numbers and can exceed a signed one. A type
// not listed is reported as String, and readValue hands its value over as text.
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

// send asks for text results, so the column's oid decides how the characters are read. A boolean
// arrives as t or f and becomes 1 or 0; dates and times stay the text the server sent.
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
    // The shortest digits that read back as the same double, so 0.1 is sent as 0.1.
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// PostgreSQL allows a dollar sign inside an identifier, but a placeholder name or a dollar-quote
// tag ends at one, hence the two tests.
bool isIdentifierChar(QChar c)
{
    return isNameChar(c) || c == QLatin1Char('$');
}

// The server reports its state as five characters of 0-9 and A-Z.
qint64 sqlStateCode(const QString &state)
{
    // The state is read as one base-36 number: 23505 becomes 2*36^4 + 3*36^3 + 5*36^2 + 5 =
    // 3505685. The state 00000 gives zero, which would look like no error, so it turns into -1.
    bool ok = false;
    const qint64 code = state.toLongLong(&ok, 36);
    return ok && code != 0 ? code : -1;
}

// libpq's text without its indented hint lines, the rest on one line.
QString reasonOf(const char *text)
{
    QStringList parts;
    for (const QString &line : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
        if (line.isEmpty() || line.front().isSpace())
            continue;
        const QString part = line.simplified();
        if (!part.isEmpty() && !parts.contains(part))
            parts.append(part);
    }
    return parts.join(QStringLiteral("; "));
}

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

    // These arrays must live until PQconnectdbParams returns, as the lists below hold only
    // pointers into them.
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
    // QByteArrayLiteral data is static, so the stored pointer outlives the temporary. A computed
    // value needs a named variable like those above.
    add("client_encoding", QByteArrayLiteral("UTF8"));
    add("connect_timeout", QByteArrayLiteral("10"));
    add("application_name", QByteArrayLiteral("Ostrel"));
    // ISO dates, floats that read back exactly and backslashes as plain characters in literals,
    // whatever the server's defaults.
    add("options", QByteArrayLiteral("-c DateStyle=ISO,YMD -c extra_float_digits=3 -c standard_conforming_strings=on"));
    keywords.push_back(nullptr);
    values.push_back(nullptr);

    // The final 0 makes libpq take dbname literally and not expand it as a connection string.
    m_conn = PQconnectdbParams(keywords.data(), values.data(), 0);
    if (m_conn == nullptr) {
        setClientError(QStringLiteral("Out of memory while connecting to the PostgreSQL server."));
        return false;
    }
    m_serverEnded = false;
    // libpq keeps this object's address, so the object must stay put while connected. PQreset
    // works on the same handle and keeps the receiver.
    PQsetNoticeReceiver(
        m_conn, [](void *self, const PGresult *result) { receiveNotice(self, result); }, this);
    if (PQstatus(m_conn) != CONNECTION_OK) {
        // Read before PQfinish, which frees the message together with the handle.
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

void PostgreSQLDatabase::receiveNotice(void *self, const void *handle)
{
    // Notices are not shown. A FATAL one arrives only while the connection is idle: the server
    // tells why it is about to close it.
    const auto *result = static_cast<const PGresult *>(handle);
    // The non-localized field is compared because the ordinary severity may be translated.
    const char *severity = PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (severity == nullptr || (qstrcmp(severity, "FATAL") != 0 && qstrcmp(severity, "PANIC") != 0))
        return;
    auto *db = static_cast<PostgreSQLDatabase *>(self);
    // Noted even while libpq still calls the connection good; connectionLost looks at both signs.
    db->m_serverEnded = true;
    const char *primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    db->m_serverEndedReason = primary != nullptr ? QString::fromUtf8(primary) : QString();
}

// The wording depends on how far the statement could have got: not sent, lost with its
// transaction, or sent without a full answer. MaybeSavedBack is for the last case once a new
// connection is up.
void PostgreSQLDatabase::setLostError(Loss loss, const QString &reason)
{
    QString message;
    switch (loss) {
    case Loss::Read:
        message = QStringLiteral("The PostgreSQL server cannot be reached; nothing was changed.");
        break;
    case Loss::NotSaved:
        message = QStringLiteral("The PostgreSQL server cannot be reached, so the last change was not saved.");
        break;
    case Loss::TransactionLost:
        message = QStringLiteral("The connection to the PostgreSQL server broke, so the last change was not saved.");
        break;
    case Loss::MaybeSaved:
        message =
            QStringLiteral("The PostgreSQL server cannot be reached, and the last change may not have been saved.");
        break;
    case Loss::MaybeSavedBack:
        message = QStringLiteral("The connection to the PostgreSQL server broke before it answered, so the last "
                                 "change may not have been saved.");
        break;
    }
    if (!reason.isEmpty())
        message += QStringLiteral("\nReason: ") + reason;
    setClientError(message);
}

void PostgreSQLDatabase::setConnectionError()
{
    // libpq's text spans lines; callers show or log it as one.
    QString message = reasonOf(PQerrorMessage(m_conn));
    if (message.isEmpty())
        message = QStringLiteral("Could not connect to the PostgreSQL server.");
    setClientError(message);
}

bool PostgreSQLDatabase::takeResult(void *handle)
{
    auto *result = static_cast<PGresult *>(handle);
    const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    // An empty query counts as success, so a script of nothing but comments does not fail.
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY) {
        clearError();
        // The count is empty text for commands without one, such as CREATE TABLE, and then reads
        // as 0.
        m_affectedRows = QByteArray(PQcmdTuples(result)).toLongLong();
        return true;
    }
    m_affectedRows = 0;
    m_error = true;
    const char *state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char *primary = result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    m_sqlState = state != nullptr ? QString::fromLatin1(state) : QString();
    // Failures that libpq reports itself, such as a broken connection, carry no SQLSTATE and get
    // -1.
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
    // Bound values are not part of the text, so a template run many times is rewritten once.
    // Entries are shared, so a caller's copy survives the clearing below.
    if (const auto it = m_rewriteCache.constFind(text); it != m_rewriteCache.constEnd())
        return it.value();
    PgStatementText statement = RewritePlaceholders(text);
    statement.changesNothing = ChangesNothing(text);
    auto result = std::make_shared<const PgStatementText>(std::move(statement));
    if (m_rewriteCache.size() >= kMaxCachedTexts)
        m_rewriteCache.clear();
    m_rewriteCache.insert(text, result);
    return result;
}

bool PostgreSQLDatabase::connectionLost() const
{
    // False without a handle: not being connected at all is reported separately by readyFor.
    return m_conn != nullptr && (PQstatus(m_conn) == CONNECTION_BAD || m_serverEnded);
}

// Callers that reconnect take the reason first, because PQreset replaces libpq's message and
// resetOnce clears m_serverEnded.
QString PostgreSQLDatabase::lossReason() const
{
    if (m_serverEnded && !m_serverEndedReason.isEmpty())
        return m_serverEndedReason;
    return m_conn != nullptr ? reasonOf(PQerrorMessage(m_conn)) : QString();
}

// Called once at the end of an operation, so a statement that was sent twice counts once.
void PostgreSQLDatabase::countLoss()
{
    if (ConnectionLost())
        ++m_lostOperations;
}

// Reconnects with the parameters given to Connect. Success leaves the error members as they are;
// failure sets the loss message here. Within m_reconnectPauseMs of a failed attempt it does not
// try again but answers with the stored reason. A new connection is a new session, so an open
// transaction, temporary tables and SET values are gone.
bool PostgreSQLDatabase::resetOnce(Loss failed)
{
    m_resetDone = true;
    // A server that cannot be reached may take the whole connect timeout to say so: one action's
    // several statements wait for it once, not once each.
    if (!m_failedReset.isValid() || m_failedReset.hasExpired(m_reconnectPauseMs)) {
        PQreset(m_conn);
        if (PQstatus(m_conn) == CONNECTION_OK) {
            m_serverEnded = false;
            m_failedReset.invalidate();
            return true;
        }
        m_failedResetReason = reasonOf(PQerrorMessage(m_conn));
        m_failedReset.start();
    }
    setLostError(failed, m_failedResetReason);
    return false;
}

// Looks, without waiting, whether the server has closed an idle connection. A host that vanished
// silently leaves nothing to read and goes unnoticed here; the loss then shows when a statement is
// sent.
void PostgreSQLDatabase::probe()
{
    if (m_conn == nullptr || PQstatus(m_conn) != CONNECTION_OK || m_serverEnded)
        return;
    const int socket = PQsocket(m_conn);
    if (socket < 0)
        return;
    // Nothing is due on an idle connection: whatever is there is the server's farewell, or the
    // end of the stream. A few rounds read both.
    for (int round = 0; round < 8; ++round) {
        pollfd waiting{socket, POLLIN, 0};
        if (::poll(&waiting, 1, 0) <= 0)
            return;
        if (PQconsumeInput(m_conn) == 0)
            return; // the end of the stream: libpq has marked the connection bad
        // Parses what was read: a FATAL error reaches receiveNotice.
        while (PGnotify *notify = PQnotifies(m_conn))
            PQfreemem(notify);
        if (m_serverEnded || PQstatus(m_conn) != CONNECTION_OK)
            return;
    }
}

// True means a connection that looks alive, possibly a fresh one; false means the error is already
// set. The loss argument picks the message used if the reconnect fails.
bool PostgreSQLDatabase::readyFor(bool startsTransaction, Loss loss)
{
    if (m_conn == nullptr) {
        setClientError(QStringLiteral("Not connected to the PostgreSQL server."));
        return false;
    }
    probe();
    if (!connectionLost())
        return true;
    if (m_inTransaction && !startsTransaction) {
        // The server has dropped the transaction with the connection: nothing of it may be
        // replayed piecemeal; the caller rolls back and the next statement connects again.
        setLostError(Loss::TransactionLost, lossReason());
        return false;
    }
    // Found before sending: the statement cannot have reached the server.
    return resetOnce(loss);
}

// After a break outside a transaction, a SELECT is sent once more on the new connection, while an
// UPDATE is not resent and ends with MaybeSavedBack. An ordinary SQL error leaves the connection
// good, so it skips the recovery and stays as takeResult set it.
PostgreSQLDatabase::ResultPtr PostgreSQLDatabase::run(const SQLStatement &statement)
{
    m_affectedRows = 0;
    // A reconnect in readyFor sets this again and so uses up the one attempt for a break during
    // sending.
    m_resetDone = false;
    const auto prepared = rewritten(statement.Text());
    const bool read = prepared->changesNothing;
    ResultPtr result;
    if (readyFor(false, read ? Loss::Read : Loss::NotSaved)) {
        result = send(statement, *prepared);
        if (m_error && connectionLost()) {
            // The statement was sent and the connection broke before its whole answer came.
            const QString reason = lossReason();
            result.reset();
            // m_inTransaction stays true, so later statements of the same transaction fail in
            // readyFor and do not run on their own outside it.
            if (m_inTransaction) {
                setLostError(Loss::TransactionLost, reason);
            } else if (m_resetDone) {
                // Made again for this statement and broken once more: no further try.
                setLostError(read ? Loss::Read : Loss::MaybeSaved, reason);
            } else if (read) {
                if (resetOnce(Loss::Read)) {
                    result = send(statement, *prepared);
                    if (m_error && connectionLost())
                        setLostError(Loss::Read, lossReason());
                }
            } else if (resetOnce(Loss::MaybeSaved)) {
                // The server may have run it: sending it again could store it twice. The
                // connection is made again so that what is shown next is read from the server.
                setLostError(Loss::MaybeSavedBack, reason);
            }
        }
    }
    countLoss();
    return result;
}

PostgreSQLDatabase::ResultPtr PostgreSQLDatabase::send(const SQLStatement &statement, const PgStatementText &prepared)
{
    // PQexec accepts several statements and returns the last result, while PQexecParams takes a
    // single one, so only a text without placeholders can be a script.
    if (prepared.names.isEmpty()) {
        // No placeholders: the text may be a whole script of several statements.
        ResultPtr result(PQexec(m_conn, prepared.text.constData()));
        takeResult(result.get());
        return result;
    }

    const auto count = prepared.names.size();
    const auto slots = static_cast<size_t>(count);
    std::vector<Oid> types(slots, 0);
    // Sized up front and not grown afterwards, so the pointers that values takes into it stay
    // valid.
    std::vector<QByteArray> texts(slots);
    std::vector<const char *> values(slots, nullptr);
    for (qsizetype i = 0; i < count; ++i) {
        const SQLValue *value = statement.Binding(prepared.names.at(i));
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
            // Text parameters go as C strings, which would end at the first NUL. Nothing is sent
            // in this case.
            if (string->contains(QChar(0))) {
                setClientError(QStringLiteral("A text value holds a NUL character, which PostgreSQL cannot store."));
                return nullptr;
            }
            types[n] = kTextOid;
            texts[n] = string->toUtf8();
        }
        // An empty string still gives a non-null pointer, so it arrives as an empty text and not
        // as NULL.
        values[n] = texts[n].constData();
    }
    ResultPtr result(
        PQexecParams(m_conn, prepared.text.constData(), int(count), types.data(), values.data(), nullptr, nullptr, 0));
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
    // Null means failure; a statement that returns no rows still gives a record set, an empty one.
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
            // PQgetvalue gives an empty string for NULL, so only this test tells the two apart.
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
    if (!readyFor(true, Loss::NotSaved)) {
        countLoss();
        return false;
    }
    bool ok = runCommand("BEGIN");
    if (!ok && connectionLost()) {
        // readyFor has already reconnected for this BEGIN, so a second break is reported and not
        // retried.
        if (m_resetDone)
            setLostError(Loss::NotSaved, lossReason());
        else if (resetOnce(Loss::NotSaved))
            ok = runCommand("BEGIN");
    }
    m_inTransaction = ok;
    countLoss();
    return ok;
}

bool PostgreSQLDatabase::Commit()
{
    m_resetDone = false;
    // If the transaction was already lost, this reports TransactionLost and no COMMIT is sent.
    bool ok = readyFor(false, Loss::NotSaved);
    if (ok) {
        ok = runCommand("COMMIT");
        if (!ok && connectionLost()) {
            // The server may have committed before the connection broke.
            const QString reason = lossReason();
            m_inTransaction = false;
            // The result stays false either way: resetOnce sets MaybeSaved when it fails, and even
            // a new connection cannot tell whether the commit took effect.
            if (resetOnce(Loss::MaybeSaved))
                setLostError(Loss::MaybeSavedBack, reason);
        }
    }
    m_inTransaction = false;
    countLoss();
    return ok;
}

bool PostgreSQLDatabase::Rollback()
{
    // Cleared first, so that a loss found by readyFor leads to a reconnect and not to
    // TransactionLost. ROLLBACK on the new connection then only draws a warning, which
    // receiveNotice ignores.
    m_inTransaction = false;
    // A lost connection took the transaction with it; the next statement connects again.
    if (connectionLost())
        return true;
    return readyFor(false, Loss::Read) && runCommand("ROLLBACK");
}

// Only a text whose first word is SELECT can pass, and run uses the answer to decide on resending.
// Another first word, WITH included, counts as a change.
bool PostgreSQLDatabase::ChangesNothing(const QString &text)
{
    // Leading blanks and comments, then the first word.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        // Opening parentheses are skipped too, so "(select 1) union (select 2)" is recognised.
        if (text.at(i).isSpace() || text.at(i) == QLatin1Char('(')) {
            ++i;
        } else if (text.mid(i, 2) == QLatin1String("--")) {
            const qsizetype end = text.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? n : end + 1;
        } else if (text.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    if (text.mid(i, 6).compare(QLatin1String("select"), Qt::CaseInsensitive) != 0 ||
        (i + 6 < n && isIdentifierChar(text.at(i + 6))))
        return false;
    // One statement only, and no SELECT ... INTO (which makes a table). A semicolon or "into"
    // inside a literal only makes the answer more careful.
    QString rest = text.mid(i).trimmed();
    // "select 1; ;" shrinks to "select 1". A semicolon that remains may separate two statements
    // and gives the answer false.
    while (rest.endsWith(QLatin1Char(';')))
        rest = rest.chopped(1).trimmed();
    static const QRegularExpression into(QStringLiteral("\\binto\\b"), QRegularExpression::CaseInsensitiveOption);
    return !rest.contains(QLatin1Char(';')) && !rest.contains(into);
}

// Turns :name into $n: "a = :Id or b = :x or c = :id" becomes "a = $1 or b = $2 or c = $1" with
// the names id and x. Quoted parts and comments are copied unchanged, so a colon in them starts no
// placeholder. changesNothing is left for rewritten to fill.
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
                // In 'it''s' both quotes are copied and the literal goes on.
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
            // In E'a\':b' the escaped quote does not close the literal, so :b stays text. In
            // typE'x' the E belongs to a longer word, and backslashes are plain.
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
                // The tag includes both dollar signs, as in $fn$ or $$, so the same text marks the
                // end. Without a closing tag the rest is copied as it is.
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
            // Both colons of a cast go together; otherwise the second one in x::int would start a
            // placeholder named int.
            sql.append(QLatin1String("::"));
            i += 2;
        } else if (c == QLatin1Char(':') && isNameChar(next)) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(text.at(j)))
                ++j;
            // Lower case makes :Id and :ID one parameter, and send asks for the binding under this
            // form.
            const QString name = text.mid(i + 1, j - i - 1).toLower();
            qsizetype index = out.names.indexOf(name);
            if (index < 0) {
                out.names.append(name);
                index = out.names.size() - 1;
            }
            sql.append(QLatin1Char('$'));
            // The list counts from 0, the server's parameters from 1.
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
