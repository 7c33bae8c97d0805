/*
 * Expands the stored direct debits into dated payment lines and lays an account's balances over
 * them. baseForecast reads table DDM, doIndDDM turns each row into the lines that fall between
 * today and the horizon, and SortByDueDate puts the mixed result into date order. setForecast is a
 * separate step that adds up in vector order, so its balances make sense only on sorted lines.
 */
#include "directdebits/ForecastLines.h"

#include "controls/qxExtendsDate.h"
#include "data/imDB.h"
#include "directdebits/DDFrequency.h"
#include "platform/TextUtil.h"

#include <algorithm>

namespace ForecastLines {

namespace {

const QString kDirectDebits = QStringLiteral("SELECT DDM.AcName, DDM.Amount, DDM.Freq, DDM.LastDate FROM DDM "
                                             "ORDER BY DDM.LastDate NULLS FIRST, DDM.AcName NULLS FIRST");

} // namespace

DateTime Horizon(const DateTime &today)
{
    DateTime horizon = today;
    qxExtendsDate::RemoveHMS(horizon);
    qxExtendsDate::AddMonth(horizon);
    return horizon;
}

void doIndDDM(std::vector<struct_forecast> &lines, const QString &payee, Currency amount, const QString &code,
              const DateTime &lastDate, const DateTime &today)
{
    DateTime start = today;
    qxExtendsDate::RemoveHMS(start);
    const DateTime horizon = Horizon(today);
    DateTime due = lastDate;
    // A code without a step would never reach today: such a direct debit has no due dates.
    DateTime probe = due;
    if (!DDFrequency::Step(probe, code))
        return;
    // Due dates before today are stepped over, but a last date of today or later is itself listed.
    // With last date 1 March, code M and today 15 April, the loop stops at 1 May, which lies
    // before the horizon of 15 May and gives one line.
    while (due < start)
        DDFrequency::Step(due, code);
    const QString shortPayee = LeftBytes(payee, kPayeeBytes);
    while (due <= horizon) {
        if (amount != Currency()) {
            struct_forecast line;
            line.DueDate = double(due.TotalSeconds());
            line.Payee = shortPayee;
            line.DueAmount = amount;
            lines.push_back(line);
        }
        DDFrequency::Step(due, code);
    }
}

void SortByDueDate(std::vector<struct_forecast> &lines)
{
    // The sort must be stable: payments of one day then stay in the order of the query, by last
    // date and payee.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const struct_forecast &a, const struct_forecast &b) { return a.DueDate < b.DueDate; });
}

std::vector<struct_forecast> baseForecast(const DateTime &today)
{
    std::vector<struct_forecast> lines;
    const RecordSetPtr rs = imDB::db ? imDB::db->SQLSelect(SQLStatement(kDirectDebits)) : nullptr;
    if (!rs)
        return lines;
    for (; !rs->AfterLastRow(); rs->MoveNext()) {
        const DatabaseField last = rs->Field(QStringLiteral("LastDate"));
        if (!last.IsDate())
            continue;
        // Subtracting from zero turns a stored 25.00 into -25.00, so that setForecast can simply
        // add each line.
        doIndDDM(lines, rs->Field(QStringLiteral("AcName")).StringValue(),
                 Currency() - rs->Field(QStringLiteral("Amount")).CurrencyValue(),
                 rs->Field(QStringLiteral("Freq")).StringValue(), last.DateValue(), today);
    }
    SortByDueDate(lines);
    return lines;
}

void setForecast(std::vector<struct_forecast> &lines, Currency opening, Currency limit)
{
    Currency running = opening;
    for (struct_forecast &line : lines) {
        // With opening 100 and limit 50, lines of -30 and -90 give balances 70 and -20, and
        // available amounts 120 and 30.
        running += line.DueAmount;
        line.RunBalance = running;
        line.AvailBalance = limit + running;
    }
}

} // namespace ForecastLines
