/*
 * Moves one Filters row, a text and the category key it leads to, between the table and two public
 * fields. Assigning a key loads the row; saving inserts when the key is -1 and updates otherwise.
 * Both save and delete depend on the state the last load left in m_load.
 */
#include "data/DBFilters.h"

#include "data/qxDatabaseExtends.h"

using qxDatabaseExtends::ParamByName;

namespace {

const QString kTable = QStringLiteral("Filters");
const QString kInsert = QStringLiteral("insert into Filters(Contains, SecAc) values (:Contains, :SecAc);");
const QString kUpdate = QStringLiteral("update Filters set Contains = :Contains, SecAc = :SecAc where mKey = :mkey;");
const QString kDelete = QStringLiteral("delete from Filters where mKey = :mKey");
const QString kLoad = QStringLiteral("Select * from Filters Where mKey = :mkey");

} // namespace

DBFilters::DBFilters() = default;

// When no row is found, Contains and SecAc keep their old values although the key has already
// changed.
void DBFilters::mKey(qint64 key)
{
    mmKey = key;
    const RecordSetPtr rs = DBRecordSupport::Load(kLoad, key, m_load);
    if (!rs || rs->AfterLastRow())
        return;
    Contains = rs->Field(QStringLiteral("Contains")).StringValue();
    SecAc = rs->Field(QStringLiteral("SecAc")).IntegerValue();
}

void DBFilters::Delete()
{
    if (mmKey == -1 || !DBRecordSupport::MayWrite(m_load))
        return;
    SQLStatement statement(kDelete);
    ParamByName(statement, QStringLiteral("mKey"), mmKey);
    // The key is given up only once the delete has succeeded; after a failure the object still
    // points to its row.
    if (DBRecordSupport::Execute(statement))
        mmKey = -1;
}

void DBFilters::SaveData()
{
    if (!DBRecordSupport::MayWrite(m_load))
        return;
    const bool isNew = mmKey == -1;
    SQLStatement statement(isNew ? kInsert : kUpdate);
    // Names in lower case, the form the statement keeps them in: no conversion per call.
    ParamByName(statement, QStringLiteral("mkey"), mmKey);
    ParamByName(statement, QStringLiteral("contains"), Contains);
    ParamByName(statement, QStringLiteral("secac"), SecAc);
    if (!DBRecordSupport::Execute(statement, isNew ? QString() : kTable, mmKey))
        return;
    // From here on the object stands for the stored row, so a second save updates it instead of
    // inserting a duplicate.
    if (isNew)
        mmKey = LastRowID();
}

qint64 DBFilters::LastRowID()
{
    return DBRecordSupport::InsertedKey(kTable);
}
