/*
 * Keeps a calendar date and a time of day as separate fields and converts them to and from day
 * numbers, second counts, SQL text and Qt types. Two inverse functions, daysFromCivil and
 * civilFromDays, carry the calendar arithmetic; the constructor with fields and the field setters
 * pass through normalise, which carries out-of-range values into the larger fields. Text takes the
 * opposite course: parseSQL refuses what does not fit the calendar. No time zone is stored, so the
 * fields mean whatever clock they were read from.
 */
#include "platform/DateTime.h"

#include <QDate>
#include <QDateTime>

namespace {

constexpr qint64 kSecondsPerDay = 86400;

// Floor division: the calendar arithmetic below must round toward minus infinity.
constexpr qint64 floorDiv(qint64 a, qint64 b)
{
    // C++ division truncates toward zero: -1 / 86400 is 0, but the second before the zero date
    // belongs to day -1.
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

constexpr qint64 floorMod(qint64 a, qint64 b)
{
    const qint64 r = a % b;
    return (r != 0 && (r < 0) != (b < 0)) ? r + b : r;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12, any day).
constexpr qint64 daysFromCivil(qint64 y, qint64 m, qint64 d)
{
    // The year is counted from March, which makes the leap day its last day: January and February
    // belong to the year before.
    y -= m <= 2 ? 1 : 0;
    const qint64 era = floorDiv(y, 400);
    const qint64 yoe = y - era * 400;
    // Five months from March have 153 days (31, 30, 31, 30, 31), so the integer division gives the
    // days before month m: 0 for March, 31 for April, 306 for January.
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 moves day 0 from 0000-03-01 to 1970-01-01:
    // that date gives 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

struct Civil
{
    qint64 year;
    int month;
    int day;
};

constexpr Civil civilFromDays(qint64 z)
{
    z += 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    // The leap days are taken out before dividing by 365, so the last day of a leap year does not
    // spill into the next: day 1460 of the era gives year 3, not 4.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 y = yoe + era * 400;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const qint64 d = doy - (153 * mp + 2) / 5 + 1;
    const qint64 m = mp < 10 ? mp + 3 : mp - 9;
    return Civil{m <= 2 ? y + 1 : y, int(m), int(d)};
}

// Day -24107, from which TotalSeconds and SetTotalSeconds count: 1970-01-01 is 2082844800 seconds.
const qint64 kZeroDays = daysFromCivil(1904, 1, 1);

bool isLeap(qint64 y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(qint64 y, int m)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Reads exactly `count` ASCII digits at `pos`; -1 when any is not a digit.
int digitsAt(const QString &text, int pos, int count)
{
    // The text must reach pos + count; parseSQL checks the length first.
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text.at(pos + i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

struct Fields
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Strict reading of "YYYY-MM-DD" and, when withTime, "YYYY-MM-DD HH:MM:SS". Dates the
// calendar does not hold (30 February) are refused rather than carried.
std::optional<Fields> parseSQL(const QString &text, bool allowTime)
{
    const int len = int(text.size());
    if (len != 10 && !(allowTime && len == 19))
        return std::nullopt;
    if (text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-'))
        return std::nullopt;
    Fields f;
    f.year = digitsAt(text, 0, 4);
    f.month = digitsAt(text, 5, 2);
    f.day = digitsAt(text, 8, 2);
    // The -1 of digitsAt fails these tests too, and the month is checked before daysInMonth uses
    // it as an index.
    if (f.year < 0 || f.month < 1 || f.month > 12 || f.day < 1 || f.day > daysInMonth(f.year, f.month))
        return std::nullopt;
    if (len == 19) {
        if (text.at(10) != QLatin1Char(' ') || text.at(13) != QLatin1Char(':') || text.at(16) != QLatin1Char(':'))
            return std::nullopt;
        f.hour = digitsAt(text, 11, 2);
        f.minute = digitsAt(text, 14, 2);
        f.second = digitsAt(text, 17, 2);
        if (f.hour < 0 || f.hour > 23 || f.minute < 0 || f.minute > 59 || f.second < 0 || f.second > 59)
            return std::nullopt;
    }
    return f;
}

QString pad(qint64 value, int width)
{
    if (value < 0)
        return QLatin1Char('-') + QString::number(-value).rightJustified(width, QLatin1Char('0'));
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

} // namespace

DateTime::DateTime() = default;

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second)
{
    normalise(year, month, day, hour, minute, second);
}

void DateTime::normalise(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute, qint64 second)
{
    // Months carry into years first, so day 31 of month 2 is counted from 1 February.
    const qint64 monthIndex = month - 1;
    year += floorDiv(monthIndex, 12);
    const qint64 m = floorMod(monthIndex, 12) + 1;
    // Time fields are ints, so their seconds fit; they carry into days separately.
    const qint64 seconds = hour * 3600 + minute * 60 + second;
    // Counting from the first of the month lets any day carry: 31 February 2023 becomes 3 March
    // 2023, and day 0 the last day of the month before.
    const qint64 dayNumber = daysFromCivil(year, m, 1) + (day - 1) + floorDiv(seconds, kSecondsPerDay);
    const qint64 secs = floorMod(seconds, kSecondsPerDay);
    const Civil c = civilFromDays(dayNumber);
    m_year = int(c.year);
    m_month = c.month;
    m_day = c.day;
    m_hour = int(secs / 3600);
    m_minute = int(secs / 60 % 60);
    m_second = int(secs % 60);
}

DateTime DateTime::FromTotalSeconds(qint64 totalSeconds)
{
    DateTime d;
    d.SetTotalSeconds(totalSeconds);
    return d;
}

DateTime DateTime::FromQDate(const QDate &date)
{
    if (!date.isValid())
        return DateTime();
    return DateTime(date.year(), date.month(), date.day());
}

DateTime DateTime::FromQDateTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return DateTime();
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    // Milliseconds are dropped, and the fields are taken as dateTime's own zone shows them,
    // without conversion.
    return DateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

std::optional<DateTime> DateTime::FromSQLDate(const QString &text)
{
    const auto f = parseSQL(text, false);
    if (!f)
        return std::nullopt;
    return DateTime(f->year, f->month, f->day);
}

std::optional<DateTime> DateTime::FromSQLDateTime(const QString &text)
{
    const auto f = parseSQL(text, true);
    if (!f)
        return std::nullopt;
    return DateTime(f->year, f->month, f->day, f->hour, f->minute, f->second);
}

int DateTime::DayOfWeek() const
{
    // 1970-01-01 was a Thursday (5 when Sunday is 1).
    return int(floorMod(daysFromCivil(m_year, m_month, m_day) + 4, 7)) + 1;
}

int DateTime::DayOfYear() const
{
    // 1 January gives 1, and 31 December 2024 gives 366.
    return int(daysFromCivil(m_year, m_month, m_day) - daysFromCivil(m_year, 1, 1)) + 1;
}

qint64 DateTime::TotalSeconds() const
{
    return (daysFromCivil(m_year, m_month, m_day) - kZeroDays) * kSecondsPerDay + m_hour * 3600 + m_minute * 60 +
           m_second;
}

void DateTime::SetYear(int year)
{
    normalise(year, m_month, m_day, m_hour, m_minute, m_second);
}

// The day may carry as well: setting month 2 on 31 January 2023 gives 3 March, so the order
// matters when several fields are set.
void DateTime::SetMonth(int month)
{
    normalise(m_year, month, m_day, m_hour, m_minute, m_second);
}

void DateTime::SetDay(int day)
{
    normalise(m_year, m_month, day, m_hour, m_minute, m_second);
}

void DateTime::SetHour(int hour)
{
    normalise(m_year, m_month, m_day, hour, m_minute, m_second);
}

void DateTime::SetMinute(int minute)
{
    normalise(m_year, m_month, m_day, m_hour, minute, m_second);
}

void DateTime::SetSecond(int second)
{
    normalise(m_year, m_month, m_day, m_hour, m_minute, second);
}

void DateTime::SetTotalSeconds(qint64 totalSeconds)
{
    // A total of -1 gives day -1 and second 86399: 1903-12-31 23:59:59.
    const Civil c = civilFromDays(kZeroDays + floorDiv(totalSeconds, kSecondsPerDay));
    const qint64 secs = floorMod(totalSeconds, kSecondsPerDay);
    m_year = int(c.year);
    m_month = c.month;
    m_day = c.day;
    m_hour = int(secs / 3600);
    m_minute = int(secs / 60 % 60);
    m_second = int(secs % 60);
}

QString DateTime::SQLDate() const
{
    return pad(m_year, 4) + QLatin1Char('-') + pad(m_month, 2) + QLatin1Char('-') + pad(m_day, 2);
}

QString DateTime::SQLDateTime() const
{
    return SQLDate() + QLatin1Char(' ') + pad(m_hour, 2) + QLatin1Char(':') + pad(m_minute, 2) + QLatin1Char(':') +
           pad(m_second, 2);
}

// On success the time becomes midnight as well; on failure the object stays as it was.
bool DateTime::SetSQLDate(const QString &text)
{
    const auto d = FromSQLDate(text);
    if (!d)
        return false;
    *this = *d;
    return true;
}

// A date alone is accepted too and sets the time to 00:00:00.
bool DateTime::SetSQLDateTime(const QString &text)
{
    const auto d = FromSQLDateTime(text);
    if (!d)
        return false;
    *this = *d;
    return true;
}

QDate DateTime::ToQDate() const
{
    return QDate(m_year, m_month, m_day);
}

QDateTime DateTime::ToQDateTime() const
{
    // Labels the fields as UTC without shifting them, so a time that a local clock change skips
    // stays valid.
    return QDateTime(ToQDate(), QTime(m_hour, m_minute, m_second), Qt::UTC);
}
