#pragma once

#include "platform/SQLTypes.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The SQLite driver on the SQLite 3 C API: a file, statements with bound values or whole
// scripts, queries into record sets, and the error flag, code and message of the last operation.
class SQLiteDatabase final
{
public:
    SQLiteDatabase();
    ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase &) = delete;
    SQLiteDatabase &operator=(const SQLiteDatabase &) = delete;

    QString DatabaseFile; // path of the file
    QString DatabaseName; // informative only
    // Asked on the open connection before anything is written to an existing file: an empty answer
    // accepts the file as one this program may use, any other text is why it is refused.
    std::function<QString(SQLiteDatabase &)> Recognise;
    // The whole-file damage check of Connect runs on a thread of its own beside the caller's work:
    // Connect answers once the file is known to be readable, and a statement that would write waits
    // until the check has passed (and is refused when it failed).
    bool CheckBeside = false;
    // Called on the checking thread when a check begun beside has ended (not when Close stopped it).
    std::function<void()> CheckEnded;
    // How long Connect waits for another program to let go of the file before it gives up.
    int OpeningLockWaitMs = 5000;

    // Opens DatabaseFile, which must exist. A file that this process may read but not write (the
    // file or its folder is read-only) opens as ReadOnly: every write is then refused.
    bool Connect();
    // Creates DatabaseFile (readable by the user only) and leaves it open; false when it exists
    // already or cannot be created.
    bool CreateDatabaseFile();
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    // The books can be read but not changed: the file or its folder cannot be written.
    bool ReadOnly() const { return m_readOnly; }
    // The engine met damage in the file since it opened: writes are refused from then on, and the
    // file is checked again at the next opening.
    bool Damaged() const { return m_damaged || m_damageSeen->load(); }
    // The last failure: another program holds the file.
    bool InUse() const;
    // A check begun beside (CheckBeside) has not ended yet.
    bool CheckPending() const;
    // Waits for a check begun beside; empty when it passed or none is running, else what it found.
    QString WaitForCheck();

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
    struct Checker;
    void clearError();
    static QString headerProblem(const QString &path);
    QString checkIntegrity();
    QString firstRead();
    QString probeWrite();
    void startCheck();
    void stopCheck();
    // False, with the reason as the error, when a statement that writes may not run now.
    bool mayWrite(sqlite3_stmt *stmt);
    void noteDamage();
    qint64 dataVersion();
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
    bool m_readOnly = false;
    bool m_damaged = false;
    bool m_connecting = false; // a file refused while it opens is not written to
    // Set by a streamed record set that met damage after the call that made it returned.
    std::shared_ptr<std::atomic<bool>> m_damageSeen = std::make_shared<std::atomic<bool>>(false);
    qint64 m_dataVersion = 0; // moves when another connection commits
    std::unique_ptr<Checker> m_checker;
    qint64 m_errorCode = 0;
    QString m_errorMessage;
    qint64 m_affectedRows = 0;
    std::list<Prepared> m_cache; // most recently used first
    QByteArray m_texts;          // the bound texts of the statement running
};
