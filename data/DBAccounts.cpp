/*
 * Loads, inserts, updates and deletes one row of the Accounts table, with the public fields as the
 * working copy between load and save. The key steers everything: -1 means a record not yet stored,
 * so a save inserts it and then takes over the new row's key, while any other key makes a save an
 * update. The outcome of the last load is held in m_load, and both writing methods ask MayWrite
 * about it before they touch the table.
 */
#include "data/DBAccounts.h"

#include "data/qxDatabaseExtends.h"

using qxDatabaseExtends::ParamByName;

namespace {

const QString kTable = QStringLiteral("Accounts");
const QString kInsert = QStringLiteral("insert into Accounts(AcctID, AcName, AcType, OpBal, LastBalDate, CreditLimit, "
                                       "Notes) values (:AcctID, :AcName, :AcType, :OpBal, :LastBalDate, :CreditLimit, "
                                       ":Notes);");
const QString kUpdate =
    QStringLiteral("update Accounts set AcctID = :AcctID, AcName = :AcName, AcType = :AcType, OpBal "
                   "= :OpBal, LastBalDate = :LastBalDate, CreditLimit = :CreditLimit, Notes = :Notes "
                   "where mKey = :mkey;");
const QString kDelete = QStringLiteral("delete from Accounts where mKey = :mKey");
const QString kLoad = QStringLiteral("Select * from Accounts Where mKey = :mkey");

} // namespace

DBAccounts::DBAccounts() = default;

// The key is stored before the row is looked up, so when no row comes back the object has the new
// key but still the field values it had before.
void DBAccounts::mKey(qint64 key)
{
    mmKey = key;
    // Key 0 is never queried: the record counts as not loaded and the fields stay as they are.
    if (key == 0) {
        m_load.found = false;
        return;
    }
    const RecordSetPtr rs = DBRecordSupport::Load(kLoad, key, m_load);
    if (!rs || rs->AfterLastRow())
        return;
    AcctID = rs->Field(QStringLiteral("AcctID")).StringValue();
    AcName = rs->Field(QStringLiteral("AcName")).StringValue();
    AcType = rs->Field(QStringLiteral("AcType")).StringValue();
    OpBal = rs->Field(QStringLiteral("OpBal")).DoubleValue();
    // A value that is not a date leaves LastBalDate unchanged, so an object used for a second load
    // can still hold the first row's date.
    if (const DatabaseField field = rs->Field(QStringLiteral("LastBalDate")); field.IsDate())
        LastBalDate = field.DateValue();
    CreditLimit = rs->Field(QStringLiteral("CreditLimit")).DoubleValue();
    Notes = rs->Field(QStringLiteral("Notes")).StringValue();
}

// A successful delete puts the key back to -1 but leaves the fields filled, so a later SaveData
// would take the insert branch.
void DBAccounts::Delete()
{
    if (mmKey == -1 || !DBRecordSupport::MayWrite(m_load))
        return;
    SQLStatement statement(kDelete);
    ParamByName(statement, QStringLiteral("mKey"), mmKey);
    if (DBRecordSupport::Execute(statement))
        mmKey = -1;
}

void DBAccounts::SaveData()
{
    if (!DBRecordSupport::MayWrite(m_load))
        return;
    const bool isNew = mmKey == -1;
    SQLStatement statement(isNew ? kInsert : kUpdate);
    // Names in lower case, the form the statement keeps them in: no conversion per call.
    ParamByName(statement, QStringLiteral("mkey"), mmKey);
    ParamByName(statement, QStringLiteral("acctid"), AcctID);
    ParamByName(statement, QStringLiteral("acname"), AcName);
    ParamByName(statement, QStringLiteral("actype"), AcType);
    ParamByName(statement, QStringLiteral("opbal"), 2, OpBal);
    ParamByName(statement, QStringLiteral("lastbaldate"), LastBalDate);
    ParamByName(statement, QStringLiteral("creditlimit"), 2, CreditLimit);
    ParamByName(statement, QStringLiteral("notes"), Notes);
    // On failure the key is left alone: a new record stays at -1, and the next save tries the
    // insert again.
    if (!DBRecordSupport::Execute(statement, isNew ? QString() : kTable, mmKey))
        return;
    if (isNew)
        mmKey = LastRowID();
}

qint64 DBAccounts::LastRowID()
{
    return DBRecordSupport::InsertedKey(kTable);
}
