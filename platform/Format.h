#pragma once

#include <QString>

#include <optional>

// Number masks: "#" a digit shown only where significant, "0" a digit always shown,
// "," grouping, "." the decimal point, "-" a minus sign, "\" shows the next character as it
// stands, other characters as they stand; up to three sections separated by ";" for positive,
// negative and zero values. A negative section shows no minus of its own; an empty zero
// section shows zero as empty text. The value is rounded to the mask's last decimal place.
// "." and "," are fixed, never taken from the locale.
QString Format(double value, const QString &mask);

class Currency;
// The same text as Format(value.ToDouble(), mask), worked out from the fixed-point units
// without going through the double's digits.
QString FormatCurrency(Currency value, const QString &mask);

// True when every section of the mask shows all its decimal places ("0", never "#"): numbers of
// one section then differ in the count of their integer digits only, never in their decimals.
bool MaskHasFixedDecimals(const QString &mask);

// The value as Format shows it with the mask: rounded in the same way to the decimals of the
// section that applies (0 when it rounds to zero). An empty mask leaves the value as it is.
double RoundToMask(double value, const QString &mask);

// The lenient reader of typed numbers: leading blanks skipped, optional sign, digits with at
// most one decimal point and an optional exponent; reading stops at the first character that
// cannot continue the number; text without a leading number reads as 0.
double Val(const QString &text);

// A number typed into a cell: blanks around it and grouping commas and blanks inside it are
// allowed ("1,234.50", " -12 345.6 ", "(12.50)" as negative); anything else that is not a
// number ("abc", "12x", "") gives nullopt.
std::optional<double> ParseEnteredNumber(const QString &text);
