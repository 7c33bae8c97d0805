/*
 * Gives the program's current time: the fixed value while one is set, otherwise the system's local
 * time. Today builds on Now, so it follows the fixed value too.
 */
#include "platform/Clock.h"

#include <QDateTime>

namespace Clock {

namespace {
std::optional<DateTime> &fixedNow()
{
    static std::optional<DateTime> now;
    return now;
}
} // namespace

DateTime Now()
{
    if (fixedNow())
        return *fixedNow();
    return DateTime::FromQDateTime(QDateTime::currentDateTime());
}

DateTime Today()
{
    const DateTime now = Now();
    return DateTime(now.Year(), now.Month(), now.Day());
}

void SetFixed(std::optional<DateTime> now)
{
    fixedNow() = now;
}

} // namespace Clock
