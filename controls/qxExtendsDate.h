#pragma once

#include "platform/DateTime.h"

// In-place steps of a date. A month step keeps the day number, so a day the next month
// lacks carries into the month after (31 January + 1 month = 3 March); quarter and
// half-year are three and six single month steps, each carrying on its own.
namespace qxExtendsDate {

void AddDay(DateTime &date, qint64 n); // whole days of 86,400 seconds
void AddWeek(DateTime &date);
void AddMonth(DateTime &date);
void AddQuarter(DateTime &date);
void AddHalfYear(DateTime &date);
void AddYear(DateTime &date);
void RemoveHMS(DateTime &date); // time of day to midnight, the day kept

} // namespace qxExtendsDate
