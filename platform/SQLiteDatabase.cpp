#include "platform/SQLiteDatabase.h"

#include <QFile>
#include <QFileInfo>

#include "platform/Processors.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <sqlite3.h>

#include <type_traits>

namespace {

// Opens a connection. Before the first, the engine is told to keep no count of the memory it
// uses: the count takes one lock shared by every connection of the process on each allocation,
// which the connections reading at once on threads of their own then wait for. Nothing here asks
// for the count or sets a heap limit. (When the engine was started before, the setting is refused
// and nothing changes.)
int openConnection(const QByteArray &file, sqlite3 **db, int flags)
{
    static const bool unCounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    Q_UNUSED(unCounted)
    return sqlite3_open_v2(file.constData(), db, flags, nullptr);
}

constexpr size_t kCacheSize = 48;

bool onlyBlanks(const char *p, const char *end)
{
    for (; p < end; ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != ';')
            return false;
    }
    return true;
}

// Writes the UTF-8 form of text (as QString::toUtf8 makes it) at out and gives the end.
char *appendUtf8(char *out, const QString &text)
{
    const QChar *p = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (; i < n && p[i].unicode() < 0x80; ++i)
        out[i] = char(p[i].unicode());
    if (i == n)
        return out + n;
    const QByteArray utf8 = text.toUtf8();
    std::memcpy(out, utf8.constData(), size_t(utf8.size()));
    return out + utf8.size();
}

int typeFromDeclaration(const char *declared)
{
    if (declared == nullptr)
        return SQLColumnType::Unknown;
    const QString t = QString::fromUtf8(declared).toUpper();
    if (t.contains(QLatin1String("INT")))
        return SQLColumnType::Int64;
    if (t.contains(QLatin1String("TIMESTAMP")) || t.contains(QLatin1String("DATETIME")))
        return SQLColumnType::TimeStamp;
    if (t.contains(QLatin1String("DATE")))
        return SQLColumnType::Date;
    if (t.contains(QLatin1String("TIME")))
        return SQLColumnType::Time;
    if (t.contains(QLatin1String("BOOL")))
        return SQLColumnType::Boolean;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")))
        return SQLColumnType::Text;
    if (t.contains(QLatin1String("BLOB")))
        return SQLColumnType::Blob;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        return SQLColumnType::Double;
    if (t.contains(QLatin1String("NUMERIC")) || t.contains(QLatin1String("DECIMAL")))
        return SQLColumnType::Decimal;
    return SQLColumnType::Unknown;
}

int typeFromStorage(int storage)
{
    switch (storage) {
    case SQLITE_INTEGER:
        return SQLColumnType::Int64;
    case SQLITE_FLOAT:
        return SQLColumnType::Double;
    case SQLITE_TEXT:
        return SQLColumnType::Text;
    case SQLITE_BLOB:
        return SQLColumnType::Blob;
    default:
        return SQLColumnType::Null;
    }
}

SQLValue columnValue(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const auto *bytes = static_cast<const char *>(sqlite3_column_blob(stmt, column));
        return QString::fromUtf8(bytes, sqlite3_column_bytes(stmt, column));
    }
    default:
        return std::monostate{};
    }
}

// Whether the n bytes at a and b are the same: the few bytes of a name or a date compared in
// words, without a call.
bool sameBytes(const char *a, const char *b, size_t n)
{
    if (n >= 8) {
        quint64 x;
        quint64 y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y)
            return false;
        std::memcpy(&x, a + n - 8, 8);
        std::memcpy(&y, b + n - 8, 8);
        if (x != y)
            return false;
        return n <= 16 || std::memcmp(a + 8, b + 8, n - 16) == 0;
    }
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// A hash of a short text (FNV-1a over words).
quint64 textHash(const char *bytes, size_t n)
{
    quint64 h = 14695981039346656037ULL ^ n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        std::memcpy(&word, bytes + i, 8);
        h = (h ^ word) * 1099511628211ULL;
        h ^= h >> 29;
    }
    for (; i < n; ++i)
        h = (h ^ quint8(bytes[i])) * 1099511628211ULL;
    return h ^ (h >> 32);
}

// The header's user version holds the change counter of the file as the program left it after a
// checked session, mixed with this mark so that no other program's value passes for it.
constexpr quint32 kCheckedMark = 0x4F53544C;

quint32 bigEndian32(const QByteArray &bytes, int offset)
{
    return quint32(quint8(bytes[offset])) << 24 | quint32(quint8(bytes[offset + 1])) << 16 |
           quint32(quint8(bytes[offset + 2])) << 8 | quint32(quint8(bytes[offset + 3]));
}

// The file's change counter, or nullopt when the header cannot be read.
std::optional<quint32> changeCounter(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray header = file.read(100);
    if (header.size() < 100)
        return std::nullopt;
    return bigEndian32(header, 24);
}

// True when nothing has written to the file since this program closed it after a session whose
// opening checked it: the counter every write transaction moves is still the one marked, the
// file has the size its header gives, it uses the rollback journal and no journal is left over.
bool unchangedSinceCheckedClose(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(100);
    if (header.size() < 100 || QFileInfo::exists(path + QStringLiteral("-journal")) ||
        QFileInfo::exists(path + QStringLiteral("-wal")))
        return false;
    const quint32 counter = bigEndian32(header, 24);
    const quint32 pages = bigEndian32(header, 28);
    const quint32 validFor = bigEndian32(header, 92);
    const quint32 userVersion = bigEndian32(header, 60);
    const quint32 pageSizeField = quint32(quint8(header[16])) << 8 | quint32(quint8(header[17]));
    const qint64 pageSize = pageSizeField == 1 ? 65536 : qint64(pageSizeField);
    const bool rollbackJournal = header[18] == 1 && header[19] == 1;
    return rollbackJournal && counter != 0 && validFor == counter && (userVersion ^ kCheckedMark) == counter &&
           qint64(pages) * pageSize == file.size();
}

bool isLockCode(int code)
{
    return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
}

bool isDamageCode(int code)
{
    return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB;
}

const QString kDamaged = QStringLiteral("The database is damaged: ");
const QString kNothingSaved =
    QStringLiteral(". Nothing more is saved in it: quit the program and put a copy of the file from before the "
                   "damage in its place.");
const QString kInUse = QStringLiteral("The database file is in use by another program (");
const QString kReadOnly = QStringLiteral("The books can be read but not changed: the database file or its folder "
                                         "cannot be written to.");

QString inUseMessage(const QString &engineMessage)
{
    return kInUse + engineMessage + QStringLiteral(").");
}

// Why a file that met a lock (another program holds it) or damage while it opened is refused.
QString openingRefusal(int code, const QString &engineMessage)
{
    return isLockCode(code) ? inUseMessage(engineMessage) + QStringLiteral(" Close that program, then start again.")
                            : kDamaged + engineMessage;
}

// The whole file read for damage (PRAGMA quick_check): empty when none was found, else the first
// findings. rc is what the engine ended with (SQLITE_DONE when it read to the end).
QString quickCheck(sqlite3 *db, int *rc)
{
    sqlite3_stmt *stmt = nullptr;
    QStringList lines;
    *rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr);
    if (*rc == SQLITE_OK) {
        while ((*rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
            // One row may hold many lines; the first two findings are enough to tell.
            for (const QString &line : QString::fromUtf8(text != nullptr ? text : "").split(QLatin1Char('\n'))) {
                if (line != QLatin1String("ok") && !line.startsWith(QLatin1String("***")) && lines.size() < 2)
                    lines.append(line.trimmed());
            }
        }
    }
    QString problem;
    if (*rc != SQLITE_DONE)
        problem = QString::fromUtf8(sqlite3_errmsg(db));
    else if (!lines.isEmpty())
        problem = lines.join(QStringLiteral("; "));
    sqlite3_finalize(stmt);
    return problem;
}

} // namespace

// The damage check begun beside the caller's work, on a read-only connection of its own.
struct SQLiteDatabase::Checker
{
    std::mutex lock;
    std::condition_variable ended;
    sqlite3 *db = nullptr; // while the check reads
    bool done = false;
    bool stopped = false;
    QString problem;
    std::thread thread;
};

SQLiteDatabase::SQLiteDatabase() = default;

SQLiteDatabase::~SQLiteDatabase()
{
    Close();
}

bool SQLiteDatabase::Connect()
{
    Close();
    clearError();
    const QFileInfo info(DatabaseFile);
    if (info.isDir()) {
        setError(SQLITE_CANTOPEN, QStringLiteral("It is a folder, not a database file."));
        return false;
    }
    if (!info.isFile()) {
        setError(SQLITE_CANTOPEN, QStringLiteral("The database file does not exist."));
        return false;
    }
    // SQLite would take an empty or foreign file for a new database and write into it.
    if (const QString problem = headerProblem(DatabaseFile); !problem.isEmpty()) {
        setError(SQLITE_NOTADB, problem);
        return false;
    }
    struct Connecting
    {
        bool &flag;
        explicit Connecting(bool &f) : flag(f) { flag = true; }
        ~Connecting() { flag = false; }
    } connecting(m_connecting);
    // Asked before the first read, which rolls back a journal a crash left behind.
    const bool unchanged = unchangedSinceCheckedClose(DatabaseFile);
    const int rc = openConnection(QFile::encodeName(DatabaseFile), &m_db, SQLITE_OPEN_READWRITE);
    if (rc != SQLITE_OK) {
        setEngineError(rc);
        Close();
        return false;
    }
    sqlite3_extended_result_codes(m_db, 1);
    // Another program may be in the middle of a change: it is given a few seconds to end it.
    sqlite3_busy_timeout(m_db, OpeningLockWaitMs);
    // A file that cannot be opened for writing is opened for reading by the engine.
    m_readOnly = sqlite3_db_readonly(m_db, "main") == 1;
    QString problem = firstRead();
    if (problem.isEmpty() && !m_readOnly)
        problem = probeWrite();
    if (problem.isEmpty() && Recognise)
        problem = Recognise(*this);
    // A damaged page would otherwise show only later, in the middle of some action. The whole file
    // is read for that, so a file left exactly as a checked session closed it is not read again.
    if (problem.isEmpty() && !unchanged) {
        if (CheckBeside)
            startCheck();
        else
            problem = checkIntegrity();
    }
    if (!problem.isEmpty()) {
        const qint64 code = m_errorCode != 0 ? m_errorCode : SQLITE_NOTADB;
        Close();
        setError(int(code), problem);
        return false;
    }
    clearError();
    sqlite3_busy_timeout(m_db, 2000);
    m_checked = unchanged || !m_checker;
    m_dataVersion = dataVersion();
    return true;
}

QString SQLiteDatabase::firstRead()
{
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "SELECT count(*) FROM sqlite_master", -1, &stmt, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE)
        return {};
    const QString engine = QString::fromUtf8(sqlite3_errmsg(m_db));
    const int code = sqlite3_extended_errcode(m_db);
    setError(code, engine);
    if (isLockCode(code) || isDamageCode(code))
        return openingRefusal(code, engine);
    return engine;
}

QString SQLiteDatabase::probeWrite()
{
    // A change begun and rolled back: the journal beside the file is made and removed again, and
    // the file itself is not touched. Where the file or its folder cannot be written, the books
    // open for reading only (the file's mode alone does not tell for every user).
    int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        // The header's own value written again: the first page changes, so the journal is made.
        sqlite3_stmt *stmt = nullptr;
        rc = sqlite3_prepare_v2(m_db, "PRAGMA user_version", -1, &stmt, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(stmt) == SQLITE_ROW ? SQLITE_OK : sqlite3_errcode(m_db);
        if (rc == SQLITE_OK) {
            const QByteArray same = "PRAGMA user_version = " + QByteArray::number(sqlite3_column_int(stmt, 0));
            sqlite3_finalize(stmt);
            stmt = nullptr;
            rc = sqlite3_exec(m_db, same.constData(), nullptr, nullptr, nullptr);
        }
        sqlite3_finalize(stmt);
        const int failed = rc == SQLITE_OK ? SQLITE_OK : sqlite3_extended_errcode(m_db);
        const QString engine = QString::fromUtf8(sqlite3_errmsg(m_db));
        if (sqlite3_get_autocommit(m_db) == 0)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        rc = failed;
        if (rc != SQLITE_OK && !isLockCode(rc) && !isDamageCode(rc)) {
            m_readOnly = true;
            return {};
        }
        if (rc != SQLITE_OK)
            setError(rc, engine);
    } else {
        rc = sqlite3_extended_errcode(m_db);
        setError(rc, QString::fromUtf8(sqlite3_errmsg(m_db)));
        if ((rc & 0xff) == SQLITE_READONLY) {
            clearError();
            m_readOnly = true;
            return {};
        }
    }
    if (rc == SQLITE_OK)
        return {};
    return openingRefusal(rc, m_errorMessage);
}

void SQLiteDatabase::startCheck()
{
    m_checker = std::make_unique<Checker>();
    Checker *checker = m_checker.get();
    const QByteArray path = QFile::encodeName(DatabaseFile);
    const std::function<void()> ended = CheckEnded;
    checker->thread = std::thread([checker, path, ended] {
        sqlite3 *db = nullptr;
        const int opened = openConnection(path, &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
        {
            const std::lock_guard<std::mutex> hold(checker->lock);
            if (!checker->stopped)
                checker->db = db;
        }
        bool stoppedBefore = false;
        {
            const std::lock_guard<std::mutex> hold(checker->lock);
            stoppedBefore = checker->stopped;
        }
        QString problem;
        int rc = SQLITE_DONE;
        if (opened != SQLITE_OK) {
            problem = QString::fromUtf8(sqlite3_errmsg(db));
        } else if (!stoppedBefore) {
            sqlite3_busy_timeout(db, 5000);
            problem = quickCheck(db, &rc);
        }
        bool stopped = false;
        {
            const std::lock_guard<std::mutex> hold(checker->lock);
            checker->db = nullptr;
            stopped = checker->stopped;
            checker->done = true;
            // An interrupted check found nothing.
            if (!stopped && isLockCode(rc))
                checker->problem = inUseMessage(problem);
            else if (!stopped && !problem.isEmpty())
                checker->problem = kDamaged + problem;
        }
        sqlite3_close_v2(db);
        checker->ended.notify_all();
        if (!stopped && ended)
            ended();
    });
    // Beside the caller, not on its processor.
    Processors::KeepOff(checker->thread, Processors::Current());
}

void SQLiteDatabase::stopCheck()
{
    if (!m_checker)
        return;
    {
        const std::lock_guard<std::mutex> hold(m_checker->lock);
        m_checker->stopped = true;
        if (m_checker->db != nullptr)
            sqlite3_interrupt(m_checker->db);
    }
    if (m_checker->thread.joinable())
        m_checker->thread.join();
}

bool SQLiteDatabase::CheckPending() const
{
    if (!m_checker)
        return false;
    const std::lock_guard<std::mutex> hold(m_checker->lock);
    return !m_checker->done;
}

QString SQLiteDatabase::WaitForCheck()
{
    if (!m_checker)
        return {};
    std::unique_lock<std::mutex> hold(m_checker->lock);
    m_checker->ended.wait(hold, [this] { return m_checker->done; });
    return m_checker->problem;
}

bool SQLiteDatabase::InUse() const
{
    return m_errorCode != 0 && isLockCode(int(m_errorCode));
}

bool SQLiteDatabase::mayWrite(sqlite3_stmt *stmt)
{
    if (sqlite3_stmt_readonly(stmt) != 0)
        return true;
    if (const QString problem = WaitForCheck(); !problem.isEmpty()) {
        setError(SQLITE_CORRUPT, problem + kNothingSaved);
        return false;
    }
    if (Damaged()) {
        setError(SQLITE_CORRUPT, kDamaged + QStringLiteral("damage was found in it") + kNothingSaved);
        return false;
    }
    if (m_readOnly) {
        setError(SQLITE_READONLY, kReadOnly);
        return false;
    }
    return true;
}

void SQLiteDatabase::noteDamage()
{
    m_damaged = true;
    m_checked = false;
    // The file is read whole again at the next opening: the mark of a checked close goes now, in
    // case this run ends without closing.
    if (m_db != nullptr && !m_connecting && !m_readOnly && sqlite3_get_autocommit(m_db) != 0)
        sqlite3_exec(m_db, "PRAGMA user_version = 0", nullptr, nullptr, nullptr);
}

qint64 SQLiteDatabase::dataVersion()
{
    sqlite3_stmt *stmt = nullptr;
    qint64 version = -1;
    if (sqlite3_prepare_v2(m_db, "PRAGMA data_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        version = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return version;
}

QString SQLiteDatabase::headerProblem(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("The file could not be read: ") + file.errorString();
    if (file.size() == 0)
        return QStringLiteral("The file is empty (0 bytes): it holds no database.");
    static const QByteArray magic("SQLite format 3\0", 16);
    if (file.read(16) != magic)
        return QStringLiteral("The file is not a SQLite database.");
    return {};
}

QString SQLiteDatabase::checkIntegrity()
{
    int rc = SQLITE_DONE;
    const QString problem = quickCheck(m_db, &rc);
    if (rc != SQLITE_DONE)
        setError(sqlite3_extended_errcode(m_db), problem);
    if (problem.isEmpty())
        return {};
    return openingRefusal(rc, problem);
}

bool SQLiteDatabase::CreateDatabaseFile()
{
    Close();
    clearError();
    QFile file(DatabaseFile);
    // Created private before SQLite writes anything; the engine gives its journals the same mode.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        setError(SQLITE_CANTOPEN, file.errorString());
        return false;
    }
    file.close();
    const int rc = openConnection(QFile::encodeName(DatabaseFile), &m_db, SQLITE_OPEN_READWRITE);
    if (rc != SQLITE_OK) {
        setEngineError(rc);
        Close();
        // An empty file would pass for an empty database at the next start.
        QFile::remove(DatabaseFile);
        return false;
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 2000);
    m_checked = true; // made here
    m_dataVersion = dataVersion();
    return true;
}

bool SQLiteDatabase::InTransaction() const
{
    return m_db != nullptr && sqlite3_get_autocommit(m_db) == 0;
}

qint64 SQLiteDatabase::TotalChanges() const
{
    return m_db != nullptr ? qint64(sqlite3_total_changes64(m_db)) : 0;
}

std::optional<std::vector<SQLValue>> SQLiteDatabase::FirstColumn(const QString &file, const QByteArray &sql)
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *stmt = nullptr;
    std::optional<std::vector<SQLValue>> values;
    if (openConnection(QFile::encodeName(file), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX) == SQLITE_OK &&
        sqlite3_busy_timeout(db, 2000) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) == SQLITE_OK) {
        values.emplace();
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            values->push_back(columnValue(stmt, 0));
        if (rc != SQLITE_DONE)
            values.reset();
    }
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    return values;
}

std::optional<std::vector<SQLValue>>
SQLiteDatabase::FirstValuesInParallel(const QString &file, const QByteArray &sql,
                                      const std::vector<std::vector<SQLValue>> &sets, int threads)
{
    std::vector<SQLValue> values(sets.size());
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    const QByteArray path = QFile::encodeName(file);
    const auto work = [&] {
        sqlite3 *db = nullptr;
        sqlite3_stmt *stmt = nullptr;
        if (openConnection(path, &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX) != SQLITE_OK ||
            sqlite3_busy_timeout(db, 2000) != SQLITE_OK ||
            sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
            failed = true;
        }
        // Each connection takes the next set until none is left, so one long set does not hold up the rest.
        for (size_t i = next++; !failed && i < sets.size(); i = next++) {
            std::vector<QByteArray> keep;
            int index = 0;
            for (const SQLValue &value : sets[i]) {
                ++index;
                if (const auto *n = std::get_if<qint64>(&value)) {
                    sqlite3_bind_int64(stmt, index, *n);
                } else if (const auto *d = std::get_if<double>(&value)) {
                    sqlite3_bind_double(stmt, index, *d);
                } else if (const auto *t = std::get_if<QString>(&value)) {
                    keep.push_back(t->toUtf8());
                    sqlite3_bind_text64(stmt, index, keep.back().constData(), sqlite3_uint64(keep.back().size()),
                                        SQLITE_STATIC, SQLITE_UTF8);
                } else {
                    sqlite3_bind_null(stmt, index);
                }
            }
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW)
                values[i] = columnValue(stmt, 0);
            else if (rc != SQLITE_DONE)
                failed = true;
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
        sqlite3_finalize(stmt);
        sqlite3_close_v2(db);
    };
    const int count = std::clamp(threads, 1, int(std::max<size_t>(sets.size(), 1)));
    std::vector<std::thread> helpers;
    for (int t = 1; t < count; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread &helper : helpers)
        helper.join();
    if (failed)
        return std::nullopt;
    return values;
}

void SQLiteDatabase::Close()
{
    finalizeCache();
    if (m_checker) {
        // Only a check that read the whole file and found nothing lets the close mark it; one
        // still reading is stopped and counts for nothing.
        {
            const std::lock_guard<std::mutex> hold(m_checker->lock);
            m_checked = m_checker->done && m_checker->problem.isEmpty();
        }
        stopCheck();
        m_checker.reset();
    }
    // A file refused while it opens is left exactly as it was (noteDamage writes nothing then).
    if (m_db != nullptr && Damaged())
        noteDamage();
    // What another program wrote while the file was open has not been checked: no mark then.
    if (m_db != nullptr && m_checked && !m_readOnly && sqlite3_get_autocommit(m_db) != 0 &&
        sqlite3_db_readonly(m_db, "main") == 0 && dataVersion() == m_dataVersion) {
        // The mark is itself a write: it names the counter that write leaves in the file.
        if (const auto counter = changeCounter(DatabaseFile)) {
            const QByteArray mark =
                "PRAGMA user_version = " + QByteArray::number(qint32((*counter + 1) ^ kCheckedMark));
            sqlite3_exec(m_db, mark.constData(), nullptr, nullptr, nullptr);
        }
    }
    m_checked = false;
    m_readOnly = false;
    m_damaged = false;
    m_damageSeen = std::make_shared<std::atomic<bool>>(false);
    if (m_db != nullptr) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void SQLiteDatabase::SQLExecute(const SQLStatement &statement)
{
    clearError();
    m_affectedRows = 0;
    if (m_db == nullptr) {
        setError(SQLITE_MISUSE, QStringLiteral("The database is not open."));
        return;
    }
    if (Prepared *prepared = cachedStatement(statement.Text())) {
        sqlite3_stmt *cached = prepared->stmt;
        if (!mayWrite(cached))
            return;
        if (!bindAll(cached, prepared->names, statement, m_texts, &prepared->places)) {
            sqlite3_clear_bindings(cached);
            return;
        }
        int rc;
        while ((rc = sqlite3_step(cached)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            setEngineError(rc);
        else
            m_affectedRows = sqlite3_changes64(m_db);
        sqlite3_reset(cached);
        sqlite3_clear_bindings(cached);
        return;
    }
    if (Error())
        return;

    // A script: every statement in order, each through its own prepared statement.
    const QByteArray utf8 = statement.Text().toUtf8();
    const char *p = utf8.constData();
    const char *end = p + utf8.size();
    while (p < end) {
        sqlite3_stmt *stmt = nullptr;
        const char *tail = nullptr;
        int rc = sqlite3_prepare_v2(m_db, p, int(end - p), &stmt, &tail);
        if (rc != SQLITE_OK) {
            setEngineError(rc);
            return;
        }
        p = tail;
        if (stmt == nullptr)
            continue; // blanks or a comment
        if (!mayWrite(stmt)) {
            sqlite3_finalize(stmt);
            return;
        }
        if (!bindAll(stmt, parameterNames(stmt), statement, m_texts)) {
            sqlite3_finalize(stmt);
            return;
        }
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            setEngineError(rc);
            sqlite3_finalize(stmt);
            return;
        }
        m_affectedRows = sqlite3_changes64(m_db);
        sqlite3_finalize(stmt);
    }
}

RecordSetPtr SQLiteDatabase::SQLSelect(const SQLStatement &query)
{
    clearError();
    if (m_db == nullptr) {
        setError(SQLITE_MISUSE, QStringLiteral("The database is not open."));
        return nullptr;
    }
    Prepared *prepared = cachedStatement(query.Text());
    sqlite3_stmt *stmt = prepared != nullptr ? prepared->stmt : nullptr;
    bool owned = false;
    if (stmt == nullptr) {
        if (Error())
            return nullptr;
        // More than one statement: the first one gives the rows.
        const QByteArray utf8 = query.Text().toUtf8();
        const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, nullptr);
        if (rc != SQLITE_OK) {
            setEngineError(rc);
            return nullptr;
        }
        if (stmt == nullptr) {
            setError(SQLITE_MISUSE, QStringLiteral("The query holds no statement."));
            return nullptr;
        }
        owned = true;
    }
    auto release = [&] {
        if (owned) {
            sqlite3_finalize(stmt);
        } else {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
    };
    if (!bindAll(stmt, owned ? parameterNames(stmt) : prepared->names, query, m_texts,
                 owned ? nullptr : &prepared->places)) {
        release();
        return nullptr;
    }

    const int count = sqlite3_column_count(stmt);
    QStringList columns;
    std::vector<int> types;
    for (int i = 0; i < count; ++i) {
        columns << QString::fromUtf8(sqlite3_column_name(stmt, i));
        types.push_back(typeFromDeclaration(sqlite3_column_decltype(stmt, i)));
    }
    std::vector<std::vector<SQLValue>> rows;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        std::vector<SQLValue> row;
        row.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            if (types[size_t(i)] == SQLColumnType::Unknown && sqlite3_column_type(stmt, i) != SQLITE_NULL)
                types[size_t(i)] = typeFromStorage(sqlite3_column_type(stmt, i));
            row.push_back(columnValue(stmt, i));
        }
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        setEngineError(rc);
        release();
        return nullptr;
    }
    release();
    for (int &t : types) {
        if (t == SQLColumnType::Unknown)
            t = SQLColumnType::Null;
    }
    return std::make_shared<RecordSet>(columns, types, std::move(rows));
}

RecordSetPtr SQLiteDatabase::SQLSelectStream(const SQLStatement &query)
{
    clearError();
    if (m_db == nullptr) {
        setError(SQLITE_MISUSE, QStringLiteral("The database is not open."));
        return nullptr;
    }
    // A statement of its own: the stream keeps it between reads, while other queries run.
    struct Stream
    {
        sqlite3_stmt *stmt = nullptr;
        QByteArray keep;
        // Per column, texts read so far: a text that repeats (a payee, a category) is one
        // shared string, not a copy per row. A column whose texts hardly repeat stops keeping them.
        struct Texts
        {
            // Texts kept, with a table of their places by hash (open addressing, a power of
            // two at least twice the count kept, so it never fills).
            struct Entry
            {
                std::string bytes;
                QString text;
                quint64 hash = 0;
                bool is(std::string_view view, quint64 h) const
                {
                    return hash == h && bytes.size() == view.size() &&
                           sameBytes(bytes.data(), view.data(), view.size());
                }
            };
            std::vector<Entry> known;
            std::vector<qint32> slots;
            qint64 hits = 0;
            qint64 found = 0; // hits found in the table (not as the row before's)
            bool off = false;
            // The text of the row before (rows sorted by a column repeat it in runs): the place
            // of a text kept, or a copy of its own when it was not kept.
            qint32 last = -1;
            bool lastOwn = false;
            std::string ownBytes;
            QString ownText;
        };
        std::vector<Texts> texts;
        ~Stream() { sqlite3_finalize(stmt); }

        // Sets into to text unless it holds that very string already.
        static void put(SQLValue &into, const QString &text)
        {
            const auto *held = std::get_if<QString>(&into);
            if (held == nullptr || held->constData() != text.constData() || held->size() != text.size())
                into = text;
        }

        void read(int column, SQLValue &into)
        {
            constexpr qint32 kKept = 4096;
            switch (sqlite3_column_type(stmt, column)) {
            case SQLITE_INTEGER:
                into = qint64(sqlite3_column_int64(stmt, column));
                return;
            case SQLITE_FLOAT:
                into = sqlite3_column_double(stmt, column);
                return;
            case SQLITE_TEXT:
                break;
            default:
                into = columnValue(stmt, column);
                return;
            }
            // Read as columnValue reads it (an empty text is a null string).
            const auto *bytes = static_cast<const char *>(sqlite3_column_blob(stmt, column));
            const int size = sqlite3_column_bytes(stmt, column);
            if (size == 0) {
                into = QString::fromUtf8(bytes, size);
                return;
            }
            Texts &t = texts[size_t(column)];
            const std::string_view view(bytes, size_t(size));
            if (t.last >= 0 && t.known[size_t(t.last)].bytes.size() == view.size() &&
                sameBytes(t.known[size_t(t.last)].bytes.data(), bytes, view.size())) {
                ++t.hits;
                put(into, t.known[size_t(t.last)].text);
                return;
            }
            if (t.lastOwn && t.ownBytes.size() == view.size() && sameBytes(t.ownBytes.data(), bytes, view.size())) {
                ++t.hits;
                put(into, t.ownText);
                return;
            }
            if (!t.off) {
                if (t.slots.empty())
                    t.slots.assign(16, -1);
                const size_t mask = t.slots.size() - 1;
                const quint64 hash = textHash(bytes, view.size());
                size_t slot = size_t(hash) & mask;
                while (t.slots[slot] >= 0 && !t.known[size_t(t.slots[slot])].is(view, hash))
                    slot = (slot + 1) & mask;
                if (t.slots[slot] >= 0) {
                    ++t.hits;
                    ++t.found;
                    t.last = t.slots[slot];
                    t.lastOwn = false;
                    into = t.known[size_t(t.last)].text;
                    return;
                }
                // Texts that repeat only in runs (the dates of a listing sorted by date) are
                // shared as the row before's: a table of them would only cost.
                const bool runsOnly = t.known.size() >= 256 && t.found * 8 < qint64(t.known.size());
                if (!runsOnly && qint32(t.known.size()) < kKept) {
                    t.slots[slot] = qint32(t.known.size());
                    t.last = t.slots[slot];
                    t.lastOwn = false;
                    t.known.push_back({std::string(view), QString::fromUtf8(bytes, size), hash});
                    into = t.known.back().text;
                    // The table stays at most half full, and small while the texts are few.
                    if (2 * t.known.size() > t.slots.size()) {
                        t.slots.assign(2 * t.slots.size(), -1);
                        const size_t wider = t.slots.size() - 1;
                        for (size_t i = 0; i < t.known.size(); ++i) {
                            size_t at = size_t(t.known[i].hash) & wider;
                            while (t.slots[at] >= 0)
                                at = (at + 1) & wider;
                            t.slots[at] = qint32(i);
                        }
                    }
                    return;
                }
                if (runsOnly || t.hits < kKept) {
                    // Texts that hardly repeat: not kept.
                    t.off = true;
                    t.last = -1;
                    std::vector<Texts::Entry>().swap(t.known);
                    std::vector<qint32>().swap(t.slots);
                }
            }
            t.last = -1;
            t.lastOwn = true;
            t.ownBytes.assign(view);
            t.ownText = QString::fromUtf8(bytes, size);
            into = t.ownText;
        }
    };
    auto stream = std::make_shared<Stream>();
    const QByteArray utf8 = query.Text().toUtf8();
    const int prepared = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stream->stmt, nullptr);
    if (prepared != SQLITE_OK) {
        setEngineError(prepared);
        return nullptr;
    }
    if (stream->stmt == nullptr) {
        setError(SQLITE_MISUSE, QStringLiteral("The query holds no statement."));
        return nullptr;
    }
    if (!bindAll(stream->stmt, parameterNames(stream->stmt), query, stream->keep))
        return nullptr;

    sqlite3_stmt *stmt = stream->stmt;
    const int count = sqlite3_column_count(stmt);
    stream->texts.resize(size_t(count));
    QStringList columns;
    std::vector<int> types;
    for (int i = 0; i < count; ++i) {
        columns << QString::fromUtf8(sqlite3_column_name(stmt, i));
        const int declared = typeFromDeclaration(sqlite3_column_decltype(stmt, i));
        types.push_back(declared == SQLColumnType::Unknown ? SQLColumnType::Null : declared);
    }
    sqlite3 *db = m_db;
    std::shared_ptr<std::atomic<bool>> damageSeen = m_damageSeen;
    auto rs = std::make_shared<RecordSet>(RecordSet::Streamed{}, columns, types,
                                          [stream, count, db, damageSeen](std::vector<SQLValue> &row, QString &error) {
                                              const int rc = sqlite3_step(stream->stmt);
                                              if (rc == SQLITE_ROW) {
                                                  row.resize(size_t(count));
                                                  for (int i = 0; i < count; ++i)
                                                      stream->read(i, row[size_t(i)]);
                                                  return 1;
                                              }
                                              if (rc == SQLITE_DONE)
                                                  return 0;
                                              error = QString::fromUtf8(sqlite3_errmsg(db));
                                              if (isDamageCode(sqlite3_extended_errcode(db))) {
                                                  damageSeen->store(true);
                                                  error = kDamaged + error + kNothingSaved;
                                              } else if (isLockCode(sqlite3_extended_errcode(db))) {
                                                  error = inUseMessage(error);
                                              }
                                              return -1;
                                          });
    if (rs->Failed() && rs->RecordCount() == 0) {
        // The engine's code is kept: a file held by another program is told as such.
        const int code = sqlite3_extended_errcode(m_db);
        setError(code != SQLITE_OK ? code : SQLITE_ERROR, rs->FailureMessage());
        if (!m_damaged && m_damageSeen->load())
            noteDamage();
        return nullptr;
    }
    return rs;
}

qint64 SQLiteDatabase::LastInsertRowID() const
{
    return m_db != nullptr ? sqlite3_last_insert_rowid(m_db) : 0;
}

bool SQLiteDatabase::Begin()
{
    return runSimple("BEGIN");
}

bool SQLiteDatabase::Commit()
{
    return runSimple("COMMIT");
}

bool SQLiteDatabase::Rollback()
{
    return runSimple("ROLLBACK");
}

void SQLiteDatabase::clearError()
{
    m_errorCode = 0;
    m_errorMessage.clear();
    // Damage met by a streamed set since: the mark goes as soon as the connection can write it.
    if (!m_damaged && m_damageSeen->load())
        noteDamage();
}

void SQLiteDatabase::setError(int code, const QString &message)
{
    m_errorCode = code != 0 ? code : SQLITE_ERROR;
    m_errorMessage = message;
}

void SQLiteDatabase::setEngineError(int code)
{
    const int extended = m_db != nullptr ? sqlite3_extended_errcode(m_db) : code;
    QString message =
        m_db != nullptr ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(code));
    const int reported = extended != 0 ? extended : code;
    // Said plainly: the engine's own words name neither the cause nor what to do.
    if (isDamageCode(reported) && m_db != nullptr) {
        noteDamage();
        message = kDamaged + message + kNothingSaved;
    } else if (isLockCode(reported)) {
        message = inUseMessage(message);
    } else if ((reported & 0xff) == SQLITE_READONLY) {
        message = kReadOnly + QStringLiteral(" (") + message + QStringLiteral(")");
    }
    setError(reported, message);
}

std::vector<QString> SQLiteDatabase::parameterNames(sqlite3_stmt *stmt)
{
    std::vector<QString> names;
    const int count = sqlite3_bind_parameter_count(stmt);
    names.reserve(size_t(count));
    for (int i = 1; i <= count; ++i) {
        const char *raw = sqlite3_bind_parameter_name(stmt, i);
        names.push_back(raw != nullptr && raw[0] != '\0' ? QString::fromUtf8(raw + 1).toLower() : QString());
    }
    return names;
}

bool SQLiteDatabase::bindAll(sqlite3_stmt *stmt, const std::vector<QString> &names, const SQLStatement &statement,
                             QByteArray &texts, std::vector<size_t> *places)
{
    const SQLStatement::BindingList &bindings = statement.Bindings();
    if (places != nullptr)
        places->resize(names.size(), 0);
    // The value of each placeholder, or nullptr for NULL.
    std::vector<const SQLValue *> values(names.size(), nullptr);
    // The texts' UTF-8 forms lie one after the other in texts, made large enough for all of them
    // (at most 3 bytes per UTF-16 unit) before the first is written, so none moves.
    qsizetype room = 0;
    for (size_t index = 0; index < names.size(); ++index) {
        const QString &name = names[index];
        if (name.isEmpty())
            continue;
        size_t place = places != nullptr ? (*places)[index] : 0;
        if (place >= bindings.size() || bindings[place].first != name) {
            place = 0;
            while (place < bindings.size() && bindings[place].first != name)
                ++place;
            if (place == bindings.size())
                continue;
            if (places != nullptr)
                (*places)[index] = place;
        }
        values[index] = &bindings[place].second;
        if (const auto *text = std::get_if<QString>(values[index]))
            room += text->size() * 3;
    }
    // Never empty: an empty text is bound as one, not as NULL.
    if (texts.size() <= room)
        texts.resize(room + 1);
    char *out = texts.data();
    for (size_t index = 0; index < names.size(); ++index) {
        const int i = int(index) + 1;
        const SQLValue *found = values[index];
        int rc = SQLITE_OK;
        if (found == nullptr) {
            rc = sqlite3_bind_null(stmt, i);
        } else {
            rc = std::visit(
                [&](const auto &v) -> int {
                    using T = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<T, qint64>) {
                        return sqlite3_bind_int64(stmt, i, v);
                    } else if constexpr (std::is_same_v<T, double>) {
                        return sqlite3_bind_double(stmt, i, v);
                    } else if constexpr (std::is_same_v<T, QString>) {
                        char *const start = out;
                        out = appendUtf8(out, v);
                        return sqlite3_bind_text64(stmt, i, start, sqlite3_uint64(out - start), SQLITE_STATIC,
                                                   SQLITE_UTF8);
                    } else {
                        return sqlite3_bind_null(stmt, i);
                    }
                },
                *found);
        }
        if (rc != SQLITE_OK) {
            setEngineError(rc);
            return false;
        }
    }
    return true;
}

SQLiteDatabase::Prepared *SQLiteDatabase::cachedStatement(const QString &text)
{
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if (it->text == text) {
            if (it != m_cache.begin())
                m_cache.splice(m_cache.begin(), m_cache, it);
            return &m_cache.front();
        }
    }
    const QByteArray utf8 = text.toUtf8();
    const char *end = utf8.constData() + utf8.size();
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    const int rc =
        sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
    if (rc != SQLITE_OK) {
        setEngineError(rc);
        return nullptr;
    }
    if (stmt == nullptr)
        return nullptr;
    if (!onlyBlanks(tail, end)) {
        // Several statements: not cached, the caller runs them one by one.
        sqlite3_finalize(stmt);
        return nullptr;
    }
    m_cache.push_front(Prepared{text, stmt, parameterNames(stmt), {}});
    if (m_cache.size() > kCacheSize) {
        sqlite3_finalize(m_cache.back().stmt);
        m_cache.pop_back();
    }
    return &m_cache.front();
}

void SQLiteDatabase::finalizeCache()
{
    for (auto &entry : m_cache)
        sqlite3_finalize(entry.stmt);
    m_cache.clear();
}

bool SQLiteDatabase::runSimple(const char *sql)
{
    SQLExecute(SQLStatement(QString::fromLatin1(sql)));
    return !Error();
}
