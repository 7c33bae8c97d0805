#pragma once

#include "platform/SQLTypes.h"

class imDBInterface;

#include <QString>

#include <optional>

// What the record classes share: loading a row by key, running their insert, update and delete,
// and reporting a failure to the user.
namespace DBRecordSupport {

// The outcome of the last load: a rejected load leaves the record unable to save or delete, so
// its defaults never overwrite the stored row.
struct LoadState
{
    bool failed = false;
    QString message;
    bool found = false; // the last load found its row
};

// Runs the load statement for the key; the record set, or nullptr after a rejected query
// (state tells why).
RecordSetPtr Load(const QString &text, qint64 key, LoadState &state);

// Refuses when the last load failed (message shown); true when the record may write.
bool MayWrite(const LoadState &state);

// Runs an insert, update or delete through imDB::db; false after showing "Database Error."
// with the engine's message. With tableName set, a statement that changed no row is a failure too.
bool Execute(const SQLStatement &statement, const QString &tableName = {}, qint64 key = -1);

// The key of the row just inserted, or -1.
qint64 InsertedKey(const QString &tableName);

// Whether a choice is still stored, checked before it is written or shown.
enum class Stored
{
    Yes,
    Gone,   // removed since the choices were read: said so; the caller reads its choices again
    Unknown // the database could not tell: its failure was reported
};
// An answer of DBModule::AccountExists or CategoryExists for the user: gone is shown when the
// choice was removed, the database's failure when it could not tell.
Stored StillStored(std::optional<bool> stored, const QString &gone);

// "Database Error." + line end + message, in a message box. While the connection is lost, only
// the first failure is shown, until a statement succeeds again.
void ReportError(const QString &message);

// True when the last statement failed because the connection to the server was lost: a list
// then keeps what it showed instead of emptying.
bool ConnectionLost();

// Made before a page reads what it shows: tells whether any of those reads failed because the
// connection to the server was lost. Queries that answer "nothing found" on a failure (DBModule,
// the report queries) are caught too, so no figure read during the loss is ever shown.
class LossWatch final
{
public:
    LossWatch();
    bool Lost() const;

private:
    const imDBInterface *m_db = nullptr;
    quint64 m_start = 0;
};

// After the page's reads: when one of them was lost, tells the user (once while the connection
// stays lost, as ReportError) and gives true; the page then returns before changing anything it
// shows. False otherwise: a refused query on a working connection is the page's to handle.
bool KeepShownOnLoss(const LossWatch &watch);

} // namespace DBRecordSupport
