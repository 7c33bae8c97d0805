#pragma once

#include "platform/SQLTypes.h"

#include <QString>
#include <QStringList>

#include <list>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The SQLite driver on the SQLite 3 C API: a file, statements with bound values or whole
// scripts, queries into record sets, and the error flag, code and message of the last operation.
class SQLiteDatabase final
{
public:
    SQLiteDatabase() = default;
    ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase &) = delete;
    SQLiteDatabase &operator=(const SQLiteDatabase &) = delete;

    QString DatabaseFile; // path of the file
    QString DatabaseName; // informative only
    // Tables an existing file must hold to be opened by Connect; empty: any database will do.
    QStringList RequiredTables;

    // Opens DatabaseFile, which must exist.
    bool Connect();
    // Creates DatabaseFile (readable by the user only) and leaves it open; false when it exists
    // already or cannot be created.
    bool CreateDatabaseFile();
    void Close();
    bool IsOpen() const { return m_db != nullptr; }

    // Runs every statement of the text in order; each takes the values bound to its placeholders.
    // Stops at the first failure.
    void SQLExecute(const SQLStatement &statement);
    // The rows of the first statement of the text, or nullptr when the engine rejects it.
    RecordSetPtr SQLSelect(const SQLStatement &query);
    // The same rows streamed: each read from the engine as the caller moves to it, so a long
    // listing is never held whole. nullptr when the engine rejects the query or fails before
    // the first row; a later failure ends the set early with Failed().
    RecordSetPtr SQLSelectStream(const SQLStatement &query);

    bool Error() const { return m_errorCode != 0; }
    qint64 ErrorCode() const { return m_errorCode; }
    QString ErrorMessage() const { return m_errorMessage; }
    // Rows changed by the last SQLExecute.
    qint64 AffectedRows() const { return m_affectedRows; }
    qint64 LastInsertRowID() const;

    bool Begin();
    bool Commit();
    bool Rollback();
    // A transaction is open on this connection: others do not see its changes.
    bool InTransaction() const;
    // Rows this connection has inserted, changed or deleted since it opened.
    qint64 TotalChanges() const;

    // Runs a statement with positional parameters ("?1", "?2", ...) once per parameter set, the
    // sets shared among up to `threads` read-only connections of their own to the file, and gives
    // the first column of each first row (NULL when there is none), in the order of the sets.
    // nullopt when a connection cannot be opened or a statement fails.
    // The first column of every row of a statement without parameters, read on a read-only
    // connection of its own; nullopt when it cannot be opened or the statement fails.
    static std::optional<std::vector<SQLValue>> FirstColumn(const QString &file, const QByteArray &sql);
    static std::optional<std::vector<SQLValue>> FirstValuesInParallel(const QString &file, const QByteArray &sql,
                                                                      const std::vector<std::vector<SQLValue>> &sets,
                                                                      int threads);

private:
    void clearError();
    static QString headerProblem(const QString &path);
    QString checkIntegrity();
    QString missingTable();
    void setError(int code, const QString &message);
    void setEngineError(int code);
    // A prepared statement with the lower-case names of its placeholders (empty for "?").
    struct Prepared
    {
        QString text;
        sqlite3_stmt *stmt = nullptr;
        std::vector<QString> names;
        // Per placeholder, the place in the statement's bindings where its value was last found:
        // a statement run again and again is bound in the same order each time.
        std::vector<size_t> places;
    };
    static std::vector<QString> parameterNames(sqlite3_stmt *stmt);
    // The texts are bound as they lie in texts, which must stay as it is until the statement
    // has run and its values are cleared.
    bool bindAll(sqlite3_stmt *stmt, const std::vector<QString> &names, const SQLStatement &statement,
                 QByteArray &texts, std::vector<size_t> *places = nullptr);
    // A prepared single statement for the text, reused while the connection lives.
    Prepared *cachedStatement(const QString &text);
    void finalizeCache();
    bool runSimple(const char *sql);

    sqlite3 *m_db = nullptr;
    bool m_checked = false; // opened after the check, or made here: Close marks the file
    qint64 m_errorCode = 0;
    QString m_errorMessage;
    qint64 m_affectedRows = 0;
    std::list<Prepared> m_cache; // most recently used first
    QByteArray m_texts;          // the bound texts of the statement running
};
