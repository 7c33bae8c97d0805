#pragma once

#include "platform/SQLTypes.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

struct pg_conn;

// A statement text with its ":name" placeholders turned into PostgreSQL's "$n".
struct PgStatementText
{
    QByteArray text;             // UTF-8, ready for the server
    QStringList names;           // lower-case placeholder names; names[n - 1] is "$n"
    bool changesNothing = false; // PostgreSQLDatabase::ChangesNothing of the text
};

// The PostgreSQL driver: one connection through libpq.
// Values always travel as typed parameters (int8, float8, text or NULL), never in the text.
// Every operation sets the error flag, code and message afresh.
class PostgreSQLDatabase final
{
public:
    PostgreSQLDatabase();
    ~PostgreSQLDatabase();
    PostgreSQLDatabase(const PostgreSQLDatabase &) = delete;
    PostgreSQLDatabase &operator=(const PostgreSQLDatabase &) = delete;

    const QString &Host() const { return m_host; }
    void SetHost(const QString &host) { m_host = host; }
    qint64 Port() const { return m_port; }
    void SetPort(qint64 port) { m_port = port; }
    const QString &DatabaseName() const { return m_databaseName; }
    void SetDatabaseName(const QString &name) { m_databaseName = name; }
    const QString &UserName() const { return m_userName; }
    void SetUserName(const QString &name) { m_userName = name; }
    // Empty: libpq looks the password up in ~/.pgpass.
    void SetPassword(const QString &password) { m_password = password; }

    // Each value is handed to libpq as a separate keyword, so none can add connection options.
    bool Connect();
    void Close();
    bool IsConnected() const;
    // After a reset of a lost connection failed, statements fail at once for this long before
    // the next one tries again (5 s unless set).
    void SetReconnectPause(qint64 milliseconds) { m_reconnectPauseMs = milliseconds; }

    bool Error() const { return m_error; }
    // 0 without error; -1 for a failure outside the server (no connection, bad value);
    // otherwise the SQLSTATE read as a base-36 number (QString::number(code, 36) gives it back).
    qint64 ErrorCode() const { return m_errorCode; }
    QString ErrorMessage() const { return m_errorMessage; }
    // The five-character SQLSTATE of the last failure, empty when there is none.
    QString SQLState() const { return m_sqlState; }
    // The last failure was the loss of the connection: the server went away (taking any open
    // transaction with it) and could not be reached again.
    bool ConnectionLost() const { return m_error && connectionLost(); }
    // True the first time it is asked after the connection was lost, then false until a statement
    // succeeds again: a server that stays down is told to the user once, not once per statement.
    bool FirstNoticeOfLoss()
    {
        const bool first = !m_lossNoticed;
        m_lossNoticed = true;
        return first;
    }
    // How many operations have failed so far because the connection was lost. A page that reads
    // several things before showing them compares it before and after: one lost read is enough
    // to keep what it showed.
    quint64 LostOperations() const { return m_lostOperations; }

    // A statement with bound values, or (without bound values and placeholders) a whole script.
    void SQLExecute(const SQLStatement &statement);
    // The rows, or nullptr when the server rejected the query.
    RecordSetPtr SQLSelect(const SQLStatement &query);
    // Rows changed by the last SQLExecute.
    qint64 AffectedRows() const { return m_affectedRows; }

    bool Begin();
    bool Commit();
    bool Rollback();

    // ":name" placeholders to "$n". String literals ('...', E'...'), quoted identifiers, dollar-quoted
    // text, comments (-- and /* */) and "::" casts are left as they stand. Names ignore letter case.
    static PgStatementText RewritePlaceholders(const QString &text);

    // True for a statement that changes nothing (one SELECT, not SELECT ... INTO): it may be
    // asked again when its answer was lost.
    static bool ChangesNothing(const QString &text);

private:
    // What the last failed operation meant for the data, for the message the user reads.
    enum class Loss
    {
        Read,            // nothing was to change
        NotSaved,        // the change never reached the server
        TransactionLost, // the server dropped the transaction with the connection
        MaybeSaved,      // the server may have run it before the connection broke
        MaybeSavedBack   // the same, and the connection has been made again
    };

    // Runs text; gives the result handle (owned by the caller through the deleter) or nullptr.
    struct ResultDeleter
    {
        void operator()(void *result) const;
    };
    using ResultPtr = std::unique_ptr<void, ResultDeleter>;
    // A statement is sent again after a break only when it cannot have reached the server (the
    // break was found before sending) or when it changes nothing. A change whose answer was lost
    // may have been run: it is never sent again; the connection is made again for what follows
    // and the caller is told that the change may not have been saved.
    ResultPtr run(const SQLStatement &statement);
    ResultPtr send(const SQLStatement &statement, const PgStatementText &prepared);
    bool connectionLost() const;
    QString lossReason() const;
    void countLoss();
    // Makes the connection again; when that fails (or a failed try is too recent to try again),
    // false with the error of the failed loss.
    bool resetOnce(Loss failed);
    // Reads what the server sent while the connection was idle: a server that ended the session
    // (restart, shut-down) is found before anything is sent on it.
    void probe();
    bool readyFor(bool startsTransaction, Loss loss);
    bool runCommand(const char *command);
    std::shared_ptr<const PgStatementText> rewritten(const QString &text);
    void clearError();
    void setClientError(const QString &message);
    void setConnectionError();
    void setLostError(Loss loss, const QString &reason);
    bool takeResult(void *result);
    static void receiveNotice(void *self, const void *result);

    pg_conn *m_conn = nullptr;
    QString m_host;
    qint64 m_port = 0;
    QString m_databaseName;
    QString m_userName;
    QString m_password;

    bool m_error = false;
    qint64 m_errorCode = 0;
    QString m_errorMessage;
    QString m_sqlState;
    qint64 m_affectedRows = 0;
    bool m_inTransaction = false;
    bool m_resetDone = false;   // within the current operation
    bool m_lossNoticed = false; // the user has been told of the lost connection
    quint64 m_lostOperations = 0;
    qint64 m_reconnectPauseMs = 5000;
    QElapsedTimer m_failedReset; // since the last reset that failed; invalid after a success
    QString m_failedResetReason;
    bool m_serverEnded = false; // the server said it ends the session while it was idle
    QString m_serverEndedReason;

    // Statement templates are few; their rewritten text is kept so each is scanned once.
    QHash<QString, std::shared_ptr<const PgStatementText>> m_rewriteCache;
};
