#pragma once

#include "platform/DateTime.h"

#include <QPoint>

#include <optional>

class QWidget;

// The grid's way to ask for a new date or time of a cell. Each call shows a picker window
// modally (through Modal::Get().RunPicker) at globalPos, the mouse pointer on the screen.
// The result is the chosen moment, or nullopt when the user cancelled. A window closed by
// its close box counts as a choice of what it showed last.

// A date cell: the date picker for a value at midnight, the date-and-time picker otherwise.
std::optional<DateTime> PickDate(QWidget *grid, const DateTime &initial, QPoint globalPos);
// A time cell: the time picker; the day stays the initial one.
std::optional<DateTime> PickTime(QWidget *grid, const DateTime &initial, QPoint globalPos);
