/*
 * Reads and writes single rows of PostAcs through fixed statements with named parameters. The key
 * steers it: at -1 SaveData inserts, at another value it updates. Assigning mKey also leaves a
 * load state, which SaveData and Delete pass to MayWrite first, so a record whose load query
 * failed cannot overwrite or remove its row.
 */
#include "data/DBPostAcs.h"

#include "data/qxDatabaseExtends.h"

using qxDatabaseExtends::ParamByName;

namespace {

const QString kTable = QStringLiteral("PostAcs");
const QString kInsert = QStringLiteral("insert into PostAcs(AcName, AcType) values (:AcName, :AcType);");
const QString kUpdate = QStringLiteral("update PostAcs set AcName = :AcName, AcType = :AcType where mKey = :mkey;");
const QString kDelete = QStringLiteral("delete from PostAcs where mKey = :mKey");
const QString kLoad = QStringLiteral("Select * from PostAcs Where mKey = :mkey");

} // namespace

DBPostAcs::DBPostAcs() = default;

void DBPostAcs::mKey(qint64 key)
{
    mmKey = key;
    const RecordSetPtr rs = DBRecordSupport::Load(kLoad, key, m_load);
    if (!rs || rs->AfterLastRow())
        return;
    AcName = rs->Field(QStringLiteral("AcName")).StringValue();
    AcType = rs->Field(QStringLiteral("AcType")).StringValue();
}

void DBPostAcs::Delete()
{
    if (mmKey == -1 || !DBRecordSupport::MayWrite(m_load))
        return;
    SQLStatement statement(kDelete);
    ParamByName(statement, QStringLiteral("mKey"), mmKey);
    // Without a table name Execute does not count changed rows, so a row already gone counts as
    // deleted. With the key back at -1, a later SaveData would insert the fields as a new row.
    if (DBRecordSupport::Execute(statement))
        mmKey = -1;
}

void DBPostAcs::SaveData()
{
    if (!DBRecordSupport::MayWrite(m_load))
        return;
    const bool isNew = mmKey == -1;
    SQLStatement statement(isNew ? kInsert : kUpdate);
    // Names in lower case, the form the statement keeps them in: no conversion per call.
    ParamByName(statement, QStringLiteral("mkey"), mmKey);
    ParamByName(statement, QStringLiteral("acname"), AcName);
    ParamByName(statement, QStringLiteral("actype"), AcType);
    if (!DBRecordSupport::Execute(statement, isNew ? QString() : kTable, mmKey))
        return;
    if (isNew)
        mmKey = LastRowID();
}

qint64 DBPostAcs::LastRowID()
{
    return DBRecordSupport::InsertedKey(kTable);
}
