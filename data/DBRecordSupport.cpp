#include "data/DBRecordSupport.h"

#include "data/imDB.h"
#include "platform/Modal.h"

namespace DBRecordSupport {

namespace {

const QString kNoConnection = QStringLiteral("There is no database connection.");

} // namespace

RecordSetPtr Load(const QString &text, qint64 key, LoadState &state)
{
    if (!imDB::db) {
        state = {true, kNoConnection};
        return nullptr;
    }
    SQLStatement statement(text);
    statement.Bind(QStringLiteral("mkey"), key);
    RecordSetPtr rs = imDB::db->SQLSelect(statement);
    if (!rs) {
        state = {true, imDB::db->ErrorMessage()};
        return nullptr;
    }
    state = {false, QString(), !rs->AfterLastRow()};
    return rs;
}

bool MayWrite(const LoadState &state)
{
    if (state.failed) {
        ReportError(state.message);
        return false;
    }
    if (!imDB::db) {
        ReportError(kNoConnection);
        return false;
    }
    return true;
}

bool Execute(const SQLStatement &statement, const QString &tableName, qint64 key)
{
    imDB::db->SQLExecute(statement);
    if (imDB::db->Error()) {
        ReportError(imDB::db->ErrorMessage());
        return false;
    }
    if (!tableName.isEmpty() && imDB::db->AffectedRows() == 0) {
        ReportError(QStringLiteral("No row of ") + tableName + QStringLiteral(" has the key ") + QString::number(key) +
                    QLatin1Char('.'));
        return false;
    }
    return true;
}

qint64 InsertedKey(const QString &tableName)
{
    const qint64 key = imDB::db ? imDB::db->LastInsertID(tableName) : 0;
    return key > 0 ? key : -1;
}

Stored StillStored(std::optional<bool> stored, const QString &gone)
{
    if (!stored) {
        ReportError(imDB::db ? imDB::db->ErrorMessage() : QString());
        return Stored::Unknown;
    }
    if (!*stored) {
        Modal::Get().MsgBox(gone);
        return Stored::Gone;
    }
    return Stored::Yes;
}

void ReportError(const QString &message)
{
    // A server that went away fails every statement of every page: the user hears of it once.
    if (ConnectionLost() && !imDB::db->FirstNoticeOfLoss())
        return;
    Modal::Get().MsgBox(QStringLiteral("Database Error.\n") + message);
}

bool ConnectionLost()
{
    return imDB::db && imDB::db->ConnectionLost();
}

LossWatch::LossWatch() : m_db(imDB::db.get()), m_start(imDB::db ? imDB::db->LostStatements() : 0) {}

bool LossWatch::Lost() const
{
    // A connection opened since is another one: its count starts afresh.
    if (!imDB::db || imDB::db.get() != m_db)
        return false;
    return imDB::db->LostStatements() != m_start;
}

bool KeepShownOnLoss(const LossWatch &watch)
{
    if (!watch.Lost())
        return false;
    // The connection may be back by now: the rows kept are still the stored ones, and there is
    // nothing to tell.
    if (ConnectionLost())
        ReportError(imDB::db->ErrorMessage());
    return true;
}

} // namespace DBRecordSupport
