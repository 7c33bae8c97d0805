/*
 * Translates between the frequency names of a pop-up and their one-character codes, and moves a
 * date on by one period of a code. Names, NameOfCode and CodeOfName share one table, while Step
 * has its own branches, so a new frequency needs both.
 */
#include "directdebits/DDFrequency.h"

#include "controls/qxExtendsDate.h"
#include "platform/TextUtil.h"

#include <array>
#include <utility>

namespace DDFrequency {

namespace {

// Pop-up order, which is not the order the steps are tested in.
const std::array<std::pair<const char *, const char *>, 5> kByName = {{
    {"Yearly", "Y"},
    {"Monthly", "M"},
    {"4-Weekly", "4"},
    {"Quarterly", "Q"},
    {"Half-Yearly", "H"},
}};

} // namespace

QStringList Names()
{
    QStringList names;
    for (const auto &[name, code] : kByName)
        names << QLatin1String(name);
    return names;
}

QString NameOfCode(const QString &code)
{
    for (const auto &[name, c] : kByName)
        if (code == QLatin1String(c))
            return QLatin1String(name);
    return {};
}

std::optional<QString> CodeOfName(const QString &name)
{
    for (const auto &[n, code] : kByName)
        if (TextEquals(name, QLatin1String(n)))
            return QString(QLatin1String(code));
    return std::nullopt;
}

bool Step(DateTime &date, const QString &code)
{
    if (TextEquals(code, QStringLiteral("M"))) {
        qxExtendsDate::AddMonth(date);
    } else if (code == QLatin1String("4")) {
        // Four weeks are not a month: 1 March becomes 29 March.
        for (int i = 0; i < 4; ++i)
            qxExtendsDate::AddWeek(date);
    } else if (TextEquals(code, QStringLiteral("Q"))) {
        qxExtendsDate::AddQuarter(date);
    } else if (TextEquals(code, QStringLiteral("H"))) {
        qxExtendsDate::AddHalfYear(date);
    } else if (TextEquals(code, QStringLiteral("Y"))) {
        qxExtendsDate::AddYear(date);
    } else {
        // An unknown code leaves the date as it was.
        return false;
    }
    return true;
}

DateTime NextDueDate(const DateTime &lastDate, const QString &code)
{
    DateTime next = lastDate;
    // The result is dropped, so an unknown code returns lastDate itself. A loop that waits for a
    // later date should call Step and stop on false.
    Step(next, code);
    return next;
}

} // namespace DDFrequency
