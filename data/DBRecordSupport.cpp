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

} // namespace DBRecordSupport
