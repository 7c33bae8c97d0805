/*
 * Both functions build a picker on the stack, parented through pickerParent, run its ShowMe at the
 * given point and pass the result through chosen, which turns it into the optional.
 */
#include "controls/GridPickers.h"

#include "controls/winDate.h"
#include "controls/winDateTime.h"
#include "controls/winTime.h"

#include <QWidget>

namespace {

QWidget *pickerParent(QWidget *grid)
{
    // The top-level window becomes the parent, not the grid itself; a null grid gives a picker
    // without parent.
    return grid ? grid->window() : nullptr;
}

std::optional<DateTime> chosen(const DateTime &result)
{
    // A result of zero total seconds stands for no choice.
    if (result.TotalSeconds() == 0)
        return std::nullopt;
    return result;
}

} // namespace

std::optional<DateTime> PickDate(QWidget *grid, const DateTime &initial, QPoint globalPos)
{
    // Each call works on a freshly built window.
    if (initial.Hour() == 0 && initial.Minute() == 0 && initial.Second() == 0) {
        winDate window(pickerParent(grid));
        return chosen(window.ShowMe(globalPos.x(), globalPos.y(), initial));
    }
    winDateTime window(pickerParent(grid));
    return chosen(window.ShowMe(globalPos.x(), globalPos.y(), initial));
}

std::optional<DateTime> PickTime(QWidget *grid, const DateTime &initial, QPoint globalPos)
{
    winTime window(pickerParent(grid));
    return chosen(window.ShowMe(globalPos.x(), globalPos.y(), initial));
}
