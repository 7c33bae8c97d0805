#pragma once

#include "platform/DateTime.h"

#include <QString>
#include <QStringList>

#include <optional>

// The five direct-debit frequencies: a one-letter code stored in DDM.Freq, a name shown in the
// list, and one date step each.
namespace DDFrequency {

// The names in the order the list's pop-up offers them.
QStringList Names();
// The name of a stored code, compared exactly; empty for any other code.
QString NameOfCode(const QString &code);
// The code of a name, letter case ignored; nullopt for a text that names no frequency.
std::optional<QString> CodeOfName(const QString &name);
// Advances the date in place by one step of the code (letter case ignored); false, and the date
// unchanged, for a code that has no step.
bool Step(DateTime &date, const QString &code);
// The next due date that follows from a last due date: one step on, or the last date itself
// for a code without a step.
DateTime NextDueDate(const DateTime &lastDate, const QString &code);

} // namespace DDFrequency
