#pragma once

#include "platform/Currency.h"

#include <QString>

#include <string>

// The decimal digits of a double rounded to a count of decimals. Rounding works on the
// shortest decimal text that reads back as the same double, so a value is rounded as it was
// written (1.005 is 1.01 at two decimals, 9.995 is 10.00), halves away from zero.
struct RoundedDecimal
{
    bool negative = false;  // sign of the value; meaningful only when not IsZero()
    QString integerDigits;  // without leading zeros; empty for a zero integer part
    QString fractionDigits; // exactly the requested count of decimals
    bool IsZero() const;
};

// value must be finite; decimals is clamped to 0 ... 340.
RoundedDecimal RoundDecimal(double value, int decimals);

// The same rounding into ASCII digits without allocating for ordinary amounts: grid holds the
// integer digits (at least one, possibly leading zeros) followed by exactly `decimals` digits of
// |value|. Returns the count of integer digits in grid.
int RoundDecimalDigits(double value, int decimals, std::string &grid);

// A stored amount to whole cents by the rounding above: rounded once, as it was written
// (-1.00495 is -1.00, never -1.0050 and then -1.01). Not finite: 0.
Currency CentsOf(double value);
