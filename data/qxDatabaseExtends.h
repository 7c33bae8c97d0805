#pragma once

#include "platform/DateTime.h"
#include "platform/SQLTypes.h"

#include <QString>

// Fills the named placeholder ":name" of a statement with a typed value (name without the colon,
// letter case ignored). A name the statement lacks is no error. The value is always bound as a
// parameter, never written into the statement text.
namespace qxDatabaseExtends {

// Text, unchanged.
void ParamByName(SQLStatement &statement, const QString &name, const QString &value);
void ParamByName(SQLStatement &statement, const QString &name, const char *value);
// A date: "YYYY-MM-DD" at midnight, else "YYYY-MM-DD HH:MM:SS".
void ParamByName(SQLStatement &statement, const QString &name, const DateTime &value);
// A number rounded to the given decimals; a whole number when decimals <= 0.
void ParamByName(SQLStatement &statement, const QString &name, qint64 decimals, double value);
// An integer.
void ParamByName(SQLStatement &statement, const QString &name, qint64 value);
void ParamByName(SQLStatement &statement, const QString &name, int value);
// A flag: 1 or 0.
void ParamByName(SQLStatement &statement, const QString &name, bool value);

// The written form of a number with n decimals: "-##0" plus "." and n zeros when n > 0
// (no grouping, "." as decimal point).
QString NumberText(double value, qint64 decimals);
// The date's SQL text as it is bound.
QString DateText(const DateTime &value);

} // namespace qxDatabaseExtends
