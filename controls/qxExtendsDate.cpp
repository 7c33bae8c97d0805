#include "controls/qxExtendsDate.h"

namespace qxExtendsDate {

namespace {
constexpr qint64 kSecondsPerDay = 86400;
} // namespace

void AddDay(DateTime &date, qint64 n)
{
    date.SetTotalSeconds(date.TotalSeconds() + n * kSecondsPerDay);
}

void AddWeek(DateTime &date)
{
    date.SetTotalSeconds(date.TotalSeconds() + 7 * kSecondsPerDay);
}

void AddMonth(DateTime &date)
{
    const int month = date.Month();
    const int year = date.Year();
    // Month first, then year: the carry of a missing day is taken within the old year,
    // which is harmless since December and January both have 31 days.
    if (month < 12) {
        date.SetMonth(month + 1);
    } else {
        date.SetMonth(1);
        date.SetYear(year + 1);
    }
}

void AddQuarter(DateTime &date)
{
    for (int i = 0; i < 3; ++i)
        AddMonth(date);
}

void AddHalfYear(DateTime &date)
{
    for (int i = 0; i < 6; ++i)
        AddMonth(date);
}

void AddYear(DateTime &date)
{
    date.SetYear(date.Year() + 1);
}

void RemoveHMS(DateTime &date)
{
    date.SetHour(0);
    date.SetMinute(0);
    date.SetSecond(0);
}

} // namespace qxExtendsDate
