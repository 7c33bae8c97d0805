/*
 * Reads every account with its balances in one query, rounds the computed balances and hands the
 * result to the spreadsheet writer. AccountsSummary copies the rows into a new record set, because
 * both values and column types change on the way. ExportAccounts reports a failure and writes
 * nothing when there is no summary.
 */
#include "accounts/ExcelModule.h"

#include "accounts/AccountsLists.h"
#include "controls/RecordSetExcel.h"
#include "data/imDB.h"

#include <cmath>

namespace ExcelModule {

namespace {

// Both balances are rounded to cents after reading, so the statement runs alike on every engine.
const QString kSummary = QStringLiteral(
    "SELECT Accounts.AcName AS \"Account Name\", Accounts.AcctID AS \"Account ID\", "
    "Accounts.AcType AS \"Account Type\", Accounts.OpBal AS \"Opening Balance\", "
    "Accounts.CreditLimit AS \"Credit Limit\", "
    "Accounts.OpBal + (SELECT COALESCE(SUM(Trans.TrnAmt), 0) FROM Trans WHERE Trans.AcctID = Accounts.AcctID) "
    "AS \"Current Balance\", "
    "Accounts.OpBal + Accounts.CreditLimit + "
    "(SELECT COALESCE(SUM(Trans.TrnAmt), 0) FROM Trans WHERE Trans.AcctID = Accounts.AcctID) "
    "AS \"Available Balance\" "
    "FROM Accounts ORDER BY Accounts.AcName NULLS FIRST, Accounts.mKey");

// Zero-based place of "Current Balance" in kSummary; it and the columns after it are rounded, so
// it must follow the order of the SELECT list.
constexpr int kFirstBalanceColumn = 5;

// Two decimals, halves away from zero, from the value read to 1/10000.
double RoundToCents(double value)
{
    // NaN and infinity have no fixed-point form and pass through unchanged.
    if (!std::isfinite(value))
        return value;
    const qint64 raw = Currency::FromDouble(value).Raw();
    const qint64 step = Currency::kScale / 100;
    // The remainder keeps the sign of raw, hence the two branches below. With a step of 100,
    // 12.345 is raw 123450 with rest 50 and goes up to 12.35; -12.345 has rest -50 and becomes
    // -12.35.
    const qint64 rest = raw % step;
    qint64 cents = raw - rest;
    if (rest >= step / 2)
        cents += step;
    else if (rest <= -step / 2)
        cents -= step;
    return Currency::FromRaw(cents).ToDouble();
}

} // namespace

RecordSetPtr AccountsSummary()
{
    if (!imDB::db)
        return nullptr;
    const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(kSummary));
    if (!rs)
        return nullptr;

    const int fields = rs->FieldCount();
    std::vector<int> types;
    for (int f = 0; f < fields; ++f)
        types.push_back(rs->ColumnType(f));
    std::vector<std::vector<SQLValue>> rows;
    for (rs->MoveFirst(); !rs->AfterLastRow(); rs->MoveNext()) {
        std::vector<SQLValue> row;
        for (int f = 0; f < fields; ++f) {
            // IdxField counts from 1, while f and the types count from 0.
            const DatabaseField field = rs->IdxField(f + 1);
            // A NULL OpBal or CreditLimit makes the sum NULL despite the COALESCE; it stays NULL
            // instead of turning into a number.
            if (f >= kFirstBalanceColumn && !field.IsNull())
                row.emplace_back(RoundToCents(field.DoubleValue()));
            else
                row.push_back(field.Value());
        }
        rows.push_back(std::move(row));
    }
    // The balances are money with cents whatever type the engine gave the sums.
    for (int f = kFirstBalanceColumn; f < fields; ++f)
        types[size_t(f)] = SQLColumnType::Double;
    return std::make_shared<RecordSet>(rs->Columns(), std::move(types), std::move(rows));
}

void ExportAccounts()
{
    // Checked before the summary is read, so a nullptr below means a rejected query and the
    // connection is there to give its message.
    if (!imDB::db) {
        AccountsLists::ReportDatabaseError(QStringLiteral("There is no database connection."));
        return;
    }
    const RecordSetPtr summary = AccountsSummary();
    if (!summary) {
        AccountsLists::ReportDatabaseError(imDB::db->ErrorMessage());
        return;
    }
    qxDatabaseExtends::ExcelOutput(*summary, QStringLiteral("Accounts"));
}

} // namespace ExcelModule
