#include "data/qxDatabaseExtends.h"

#include "platform/DecimalRounding.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace qxDatabaseExtends {

namespace {

// The value with n decimals in plain notation ("-##0.00"), rounded as the grid's number masks
// round it: on the decimal value as written, halves away from zero (0.125 is 0.13, 1.005 is
// 1.01). What a cell shows is what is stored. A value that rounds to zero has no minus sign.
QString fixedText(double value, int decimals)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    std::string grid;
    const int intCount = RoundDecimalDigits(value, decimals, grid);
    int first = 0;
    while (first < intCount - 1 && grid[size_t(first)] == '0')
        ++first;
    QString text;
    if (std::signbit(value) && grid.find_first_not_of('0') != std::string::npos)
        text += QLatin1Char('-');
    text += QString::fromLatin1(grid.data() + first, intCount - first);
    if (decimals > 0)
        text += QLatin1Char('.') + QString::fromLatin1(grid.data() + intCount, decimals);
    return text;
}

int clampDecimals(qint64 decimals)
{
    return int(std::clamp<qint64>(decimals, 0, 15));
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
    // A value that already has at most that many decimals (an amount read from a statement)
    // is its own rounding: the nearest double to k / 10^n is k / 10^n computed in doubles.
    if (decimals > 0 && decimals <= 9 && std::isfinite(value)) {
        static constexpr double kScales[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
        const double scale = kScales[decimals];
        const double scaled = value * scale;
        if (std::fabs(scaled) < 4.0e15) {
            const double k = std::round(scaled);
            if (k / scale == value) {
                statement.Bind(name, k / scale + 0.0); // no negative zero
                return;
            }
        }
    }
    const QString text = fixedText(value, clampDecimals(decimals));
    if (decimals <= 0) {
        statement.Bind(name, text.toLongLong());
        return;
    }
    // The nearest double to the rounded decimal text.
    statement.Bind(name, text.toDouble() + 0.0); // no negative zero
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
    return fixedText(value, clampDecimals(decimals));
}

QString DateText(const DateTime &value)
{
    if (value.Hour() != 0 || value.Minute() != 0 || value.Second() != 0)
        return value.SQLDateTime();
    return value.SQLDate();
}

} // namespace qxDatabaseExtends
