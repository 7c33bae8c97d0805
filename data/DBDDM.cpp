/*
 * Keeps one row of the DDM table as an editable copy. Assigning the key loads the row, SaveData
 * inserts or updates according to whether the key is -1, and Delete removes it by key. The last
 * payment date gets special care: a row without one has its load state replaced by a refusal with
 * a message, and a separate flag lets Delete pass that refusal while SaveData still obeys it.
 */
#include "data/DBDDM.h"

#include "data/qxDatabaseExtends.h"

using qxDatabaseExtends::ParamByName;

namespace {

const QString kTable = QStringLiteral("DDM");
const QString kInsert = QStringLiteral("insert into DDM(AcName, AcRef, Amount, Freq, LastDate, NextDate) values "
                                       "(:AcName, :AcRef, :Amount, :Freq, :LastDate, :NextDate);");
const QString kUpdate =
    QStringLiteral("update DDM set AcName = :AcName, AcRef = :AcRef, Amount = :Amount, Freq = :Freq, "
                   "LastDate = :LastDate, NextDate = :NextDate where mKey = :mkey;");
const QString kDelete = QStringLiteral("delete from DDM where mKey = :mKey");
const QString kLoad = QStringLiteral("Select * from DDM Where mKey = :mkey");

} // namespace

DBDDM::DBDDM() = default;

void DBDDM::mKey(qint64 key)
{
    mmKey = key;
    // Cleared before every load, so that a flag from an earlier row cannot let Delete past a
    // refusal that has another cause.
    m_missingLastDate = false;
    const RecordSetPtr rs = DBRecordSupport::Load(kLoad, key, m_load);
    if (!rs || rs->AfterLastRow())
        return;
    AcName = rs->Field(QStringLiteral("AcName")).StringValue();
    AcRef = rs->Field(QStringLiteral("AcRef")).StringValue();
    Amount = rs->Field(QStringLiteral("Amount")).DoubleValue();
    Freq = rs->Field(QStringLiteral("Freq")).StringValue();
    // This check has to come after Load, because its else branch overwrites the load state that
    // Load was given. For key 7 the message reads "The direct debit 7 has no last payment date."
    if (const DatabaseField field = rs->Field(QStringLiteral("LastDate")); field.IsDate()) {
        LastDate = field.DateValue();
    } else {
        // Without its last date the row cannot be edited: a save would store a made-up date.
        m_load = {true,
                  QStringLiteral("The direct debit ") + QString::number(key) +
                      QStringLiteral(" has no last payment date."),
                  false};
        // The other fields are filled all the same, so the row can still be shown and recognised
        // before it is deleted.
        m_missingLastDate = true;
    }
    // A row without a next date is accepted, and NextDate keeps its earlier value.
    if (const DatabaseField field = rs->Field(QStringLiteral("NextDate")); field.IsDate())
        NextDate = field.DateValue();
}

void DBDDM::Delete()
{
    // Tested first because a record at -1 has no row to delete.
    if (mmKey == -1)
        return;
    // The delete uses the key alone, so a row without its last date may still go.
    if (!DBRecordSupport::MayWrite(m_missingLastDate ? DBRecordSupport::LoadState{} : m_load))
        return;
    SQLStatement statement(kDelete);
    ParamByName(statement, QStringLiteral("mKey"), mmKey);
    if (DBRecordSupport::Execute(statement))
        mmKey = -1;
}

void DBDDM::SaveData()
{
    if (!DBRecordSupport::MayWrite(m_load))
        return;
    // Decided once, before the statement runs, since the same answer selects the SQL, the
    // arguments of Execute and whether a new key is fetched.
    const bool isNew = mmKey == -1;
    SQLStatement statement(isNew ? kInsert : kUpdate);
    // Names in lower case, the form the statement keeps them in: no conversion per call.
    ParamByName(statement, QStringLiteral("mkey"), mmKey);
    ParamByName(statement, QStringLiteral("acname"), AcName);
    ParamByName(statement, QStringLiteral("acref"), AcRef);
    ParamByName(statement, QStringLiteral("amount"), 2, Amount);
    ParamByName(statement, QStringLiteral("freq"), Freq);
    ParamByName(statement, QStringLiteral("lastdate"), LastDate);
    ParamByName(statement, QStringLiteral("nextdate"), NextDate);
    if (!DBRecordSupport::Execute(statement, isNew ? QString() : kTable, mmKey))
        return;
    if (isNew)
        mmKey = LastRowID();
}

qint64 DBDDM::LastRowID()
{
    return DBRecordSupport::InsertedKey(kTable);
}
