#pragma once

#include "platform/Currency.h"
#include "platform/DateTime.h"

#include <QString>

#include <vector>

// The balance forecast's lines: every payment of every direct debit due from today up to the same
// day of next month, and the running balances of one account over them.
namespace ForecastLines {

// One payment.
struct struct_forecast
{
    double DueDate = 0;    // total seconds of the due date
    QString Payee;         // at most 255 bytes
    Currency DueAmount;    // signed change of the balance: the direct debit's amount negated
    Currency RunBalance;   // balance after this payment
    Currency AvailBalance; // RunBalance plus the credit limit
};

constexpr int kPayeeBytes = 255;

// The last day a payment may fall on to be listed: today plus one month step.
DateTime Horizon(const DateTime &today);

// Appends the due payments of one direct debit: its dates stepped by the code from the last date,
// those from today up to the horizon, both included. A zero amount or a code without a step gives
// no lines.
void doIndDDM(std::vector<struct_forecast> &lines, const QString &payee, Currency amount, const QString &code,
              const DateTime &lastDate, const DateTime &today);

// Orders the lines by due date; lines of one date keep their order.
void SortByDueDate(std::vector<struct_forecast> &lines);

// Every direct debit of table DDM expanded and sorted, for the day given. A failed query gives no
// lines; a direct debit without a last date has no dates to step and gives none.
std::vector<struct_forecast> baseForecast(const DateTime &today);

// Running and available balances of every line from an opening balance and a credit limit.
void setForecast(std::vector<struct_forecast> &lines, Currency opening, Currency limit);

} // namespace ForecastLines
