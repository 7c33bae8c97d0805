#pragma once

#include <QString>
#include <QtGlobal>

#include <compare>
#include <optional>

class QDate;
class QDateTime;

// A civil date and time with no time zone: a day is always 86,400 seconds.
// Setting a field to a value the calendar does not allow carries the excess into the
// larger fields, in either direction (31 January with month 2 is 3 March; 1 January with
// month 0 is 1 December of the year before; hour 25 is 01:00 of the next day).
// TotalSeconds counts from the zero date, 1904-01-01 00:00:00.
class DateTime final
{
public:
    DateTime();                                                                           // the zero date
    DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0); // carries

    static DateTime FromTotalSeconds(qint64 totalSeconds);
    static DateTime FromQDate(const QDate &date);
    static DateTime FromQDateTime(const QDateTime &dateTime);
    // SQL text: "YYYY-MM-DD" and "YYYY-MM-DD HH:MM:SS"; nullopt when the text is not of that form.
    static std::optional<DateTime> FromSQLDate(const QString &text);
    static std::optional<DateTime> FromSQLDateTime(const QString &text); // also accepts the date form

    int Year() const { return m_year; }
    int Month() const { return m_month; }
    int Day() const { return m_day; }
    int Hour() const { return m_hour; }
    int Minute() const { return m_minute; }
    int Second() const { return m_second; }
    int DayOfWeek() const; // 1 = Sunday ... 7 = Saturday
    int DayOfYear() const; // 1 ... 366
    qint64 TotalSeconds() const;
    bool IsZero() const { return TotalSeconds() == 0; }

    void SetYear(int year);
    void SetMonth(int month);
    void SetDay(int day);
    void SetHour(int hour);
    void SetMinute(int minute);
    void SetSecond(int second);
    void SetTotalSeconds(qint64 totalSeconds);

    QString SQLDate() const;     // "YYYY-MM-DD"
    QString SQLDateTime() const; // "YYYY-MM-DD HH:MM:SS"
    // Set from SQL text; false (and unchanged) when the text is not of that form.
    bool SetSQLDate(const QString &text);
    bool SetSQLDateTime(const QString &text);

    QDate ToQDate() const;
    QDateTime ToQDateTime() const; // local-free: Qt::UTC carrier of the civil fields

    friend bool operator==(const DateTime &a, const DateTime &b) { return a.TotalSeconds() == b.TotalSeconds(); }
    friend std::strong_ordering operator<=>(const DateTime &a, const DateTime &b)
    {
        return a.TotalSeconds() <=> b.TotalSeconds();
    }

private:
    void normalise(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute, qint64 second);

    int m_year = 1904;
    int m_month = 1;
    int m_day = 1;
    int m_hour = 0;
    int m_minute = 0;
    int m_second = 0;
};
