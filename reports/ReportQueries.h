#pragma once

#include "platform/Currency.h"

#include <QString>
#include <QtGlobal>

#include <vector>

// The queries the reports share. A failed query gives no rows.
namespace ReportQueries {

// The calendar years in which any transaction is dated, ascending (a transaction without a date
// counts as the year 0, listed first).
std::vector<qint64> TransactionYears();

// One year of an account's movements: the year's net total rounded to two decimals, as "Credit"
// when it is above zero and as "Debit" when below (the other is 0).
struct YearMovement
{
    qint64 Year = 0;
    Currency Credit;
    Currency Debit;
};

// The years in which transactions with this account id are dated, ascending.
std::vector<YearMovement> AccountMovementYears(const QString &acctID);

// A sum rounded to two decimals, halves away from zero, as the number was written.
Currency RoundToCents(double value);

} // namespace ReportQueries
