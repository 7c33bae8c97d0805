#include "data/qxDatabaseExtends.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace qxDatabaseExtends {

namespace {

// The value with n decimals in plain notation, rounded from its exact binary value.
std::string_view fixedText(double value, int decimals, char (&buffer)[400])
{
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return {};
    return std::string_view(buffer, size_t(result.ptr - buffer));
}

int clampDecimals(qint64 decimals)
{
    return int(std::min<qint64>(decimals, 15));
}

} // namespace

void ParamByName(SQLStatement &statement, const QString &name, const QString &value)
{
    statement.Bind(name, value);
}

void ParamByName(SQLStatement &statement, const QString &name, const char *value)
{
    statement.Bind(name, QString::fromUtf8(value));
}

void ParamByName(SQLStatement &statement, const QString &name, const DateTime &value)
{
    statement.Bind(name, DateText(value));
}

void ParamByName(SQLStatement &statement, const QString &name, qint64 decimals, double value)
{
    if (decimals <= 0) {
        statement.Bind(name, qint64(std::llround(value)));
        return;
    }
    // Rounded through the decimal text, so the stored value is the nearest double to it.
    char buffer[400];
    const std::string_view text = fixedText(value, clampDecimals(decimals), buffer);
    double rounded = value;
    std::from_chars(text.data(), text.data() + text.size(), rounded);
    statement.Bind(name, rounded + 0.0); // no negative zero
}

void ParamByName(SQLStatement &statement, const QString &name, qint64 value)
{
    statement.Bind(name, value);
}

void ParamByName(SQLStatement &statement, const QString &name, int value)
{
    statement.Bind(name, qint64(value));
}

void ParamByName(SQLStatement &statement, const QString &name, bool value)
{
    statement.Bind(name, qint64(value ? 1 : 0));
}

QString NumberText(double value, qint64 decimals)
{
    if (decimals <= 0)
        return QString::number(qint64(std::llround(value)));
    char buffer[400];
    const std::string_view fixed = fixedText(value, clampDecimals(decimals), buffer);
    QString text = QString::fromLatin1(fixed.data(), qsizetype(fixed.size()));
    // A value that rounds to zero carries no minus sign.
    if (text.startsWith(QLatin1Char('-')) && text.toDouble() == 0.0)
        text.remove(0, 1);
    return text;
}

QString DateText(const DateTime &value)
{
    if (value.Hour() != 0 || value.Minute() != 0 || value.Second() != 0)
        return value.SQLDateTime();
    return value.SQLDate();
}

} // namespace qxDatabaseExtends
