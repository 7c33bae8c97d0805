/*
 * Reads the years and per-year totals the reports are built on, grouping by the first four
 * characters of the stored date. Both queries go through one helper that gives null when no
 * database is set, and the callers turn null into an empty list, so a failure and an empty table
 * look the same to them. Totals pass from double to Currency through RoundToCents before their
 * sign is judged.
 */
#include "reports/ReportQueries.h"

#include "data/imDB.h"
#include "platform/DecimalRounding.h"

#include <cmath>

namespace ReportQueries {

namespace {

// substr gives the year on every engine; NULL dates form one group, first as SQLite orders it.
const QString kYears = QStringLiteral("SELECT substr(Trans.DtPosted, 1, 4) AS \"Yr\" FROM Trans "
                                      "GROUP BY substr(Trans.DtPosted, 1, 4) "
                                      "ORDER BY substr(Trans.DtPosted, 1, 4) NULLS FIRST");
const QString kAccountYears =
    QStringLiteral("SELECT substr(Trans.DtPosted, 1, 4) AS \"Year\", COALESCE(SUM(Trans.TrnAmt), 0) AS \"Total\" "
                   "FROM Trans WHERE Trans.AcctID = :acctid "
                   "GROUP BY substr(Trans.DtPosted, 1, 4) "
                   "ORDER BY substr(Trans.DtPosted, 1, 4) NULLS FIRST");

RecordSetPtr select(const SQLStatement &statement)
{
    return imDB::db ? imDB::db->SQLSelect(statement) : nullptr;
}

} // namespace

std::vector<qint64> TransactionYears()
{
    std::vector<qint64> years;
    if (const RecordSetPtr rs = select(SQLStatement(kYears))) {
        for (; !rs->AfterLastRow(); rs->MoveNext())
            years.push_back(rs->Field(QStringLiteral("Yr")).IntegerValue());
    }
    return years;
}

std::vector<YearMovement> AccountMovementYears(const QString &acctID)
{
    std::vector<YearMovement> rows;
    SQLStatement statement(kAccountYears);
    statement.Bind(QStringLiteral("acctid"), acctID);
    if (const RecordSetPtr rs = select(statement)) {
        for (; !rs->AfterLastRow(); rs->MoveNext()) {
            YearMovement row;
            row.Year = rs->Field(QStringLiteral("Year")).IntegerValue();
            const Currency total = RoundToCents(rs->Field(QStringLiteral("Total")).DoubleValue());
            // The sign is tested after rounding, so a total of 0.004 counts as 0 and fills neither
            // side. Such a year still gets its row. Debit keeps its minus sign, so Credit + Debit
            // is the net.
            if (total > Currency())
                row.Credit = total;
            else if (total < Currency())
                row.Debit = total;
            rows.push_back(row);
        }
    }
    return rows;
}

Currency RoundToCents(double value)
{
    if (!std::isfinite(value))
        return {};
    const RoundedDecimal rounded = RoundDecimal(value, 2);
    if (rounded.IsZero())
        return {};
    // Relies on two fraction digits: 12 and 50 make 1250 cents, where a lone 5 would make 1205.
    // The sign is put back last.
    const qint64 cents = rounded.integerDigits.toLongLong() * 100 + rounded.fractionDigits.toLongLong();
    const qint64 raw = cents * (Currency::kScale / 100);
    return Currency::FromRaw(rounded.negative ? -raw : raw);
}

} // namespace ReportQueries
