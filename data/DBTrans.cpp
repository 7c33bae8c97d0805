/*
 * Moves one row of Trans between the database and the public fields. Assigning mKey fills the
 * fields and records how the load went; SaveData and Delete ask MayWrite about that record before
 * they touch the table. The key then chooses the statement, insert at -1 and update otherwise, and
 * a successful insert or delete changes the key to match.
 */
#include "data/DBTrans.h"

#include "data/qxDatabaseExtends.h"

using qxDatabaseExtends::ParamByName;

namespace {

const QString kTable = QStringLiteral("Trans");
const QString kInsert =
    QStringLiteral("insert into Trans(BankOrCredit, AcctID, FITID, TrnType, DtPosted, RefNum, Payee, "
                   "TrnAmt, SecAc) values (:BankOrCredit, :AcctID, :FITID, :TrnType, :DtPosted, "
                   ":RefNum, :Payee, :TrnAmt, :SecAc);");
const QString kUpdate =
    QStringLiteral("update Trans set BankOrCredit = :BankOrCredit, AcctID = :AcctID, FITID = :FITID, "
                   "TrnType = :TrnType, DtPosted = :DtPosted, RefNum = :RefNum, Payee = :Payee, "
                   "TrnAmt = :TrnAmt, SecAc = :SecAc where mKey = :mkey;");
const QString kDelete = QStringLiteral("delete from Trans where mKey = :mKey");
const QString kLoad = QStringLiteral("Select * from Trans Where mKey = :mkey");

} // namespace

DBTrans::DBTrans() = default;

void DBTrans::mKey(qint64 key)
{
    mmKey = key;
    // A query that finds no row is no failure: found becomes false, but MayWrite still agrees. An
    // update with such a key is stopped later, in Execute, because it changes no row.
    const RecordSetPtr rs = DBRecordSupport::Load(kLoad, key, m_load);
    if (!rs || rs->AfterLastRow())
        return;
    BankOrCredit = rs->Field(QStringLiteral("BankOrCredit")).StringValue();
    AcctID = rs->Field(QStringLiteral("AcctID")).StringValue();
    FITID = rs->Field(QStringLiteral("FITID")).StringValue();
    TrnType = rs->Field(QStringLiteral("TrnType")).StringValue();
    // A column that holds no date leaves DtPosted as it was before the load.
    if (const DatabaseField field = rs->Field(QStringLiteral("DtPosted")); field.IsDate())
        DtPosted = field.DateValue();
    RefNum = rs->Field(QStringLiteral("RefNum")).StringValue();
    Payee = rs->Field(QStringLiteral("Payee")).StringValue();
    TrnAmt = rs->Field(QStringLiteral("TrnAmt")).DoubleValue();
    SecAc = rs->Field(QStringLiteral("SecAc")).IntegerValue();
}

void DBTrans::Delete()
{
    if (mmKey == -1 || !DBRecordSupport::MayWrite(m_load))
        return;
    SQLStatement statement(kDelete);
    ParamByName(statement, QStringLiteral("mKey"), mmKey);
    if (DBRecordSupport::Execute(statement))
        mmKey = -1;
}

bool DBTrans::SaveData()
{
    if (!DBRecordSupport::MayWrite(m_load))
        return false;
    const bool isNew = mmKey == -1;
    SQLStatement statement(isNew ? kInsert : kUpdate);
    // Names in lower case, the form the statement keeps them in: no conversion per call.
    ParamByName(statement, QStringLiteral("mkey"), mmKey);
    ParamByName(statement, QStringLiteral("bankorcredit"), BankOrCredit);
    ParamByName(statement, QStringLiteral("acctid"), AcctID);
    ParamByName(statement, QStringLiteral("fitid"), FITID);
    ParamByName(statement, QStringLiteral("trntype"), TrnType);
    ParamByName(statement, QStringLiteral("dtposted"), DtPosted);
    ParamByName(statement, QStringLiteral("refnum"), RefNum);
    ParamByName(statement, QStringLiteral("payee"), Payee);
    ParamByName(statement, QStringLiteral("trnamt"), 2, TrnAmt);
    ParamByName(statement, QStringLiteral("secac"), SecAc);
    // The table name is passed for an update only: it makes Execute report a key that matches no
    // row, such as one deleted in the meantime.
    if (!DBRecordSupport::Execute(statement, isNew ? QString() : kTable, mmKey))
        return false;
    // Asked for only after Execute has succeeded. From here on the same object updates its row
    // instead of inserting it again; InsertedKey gives -1 when the engine names no positive key.
    if (isNew)
        mmKey = LastRowID();
    return true;
}

qint64 DBTrans::LastRowID()
{
    return DBRecordSupport::InsertedKey(kTable);
}
