#pragma once

#include <QIcon>
#include <QRgb>
#include <QString>

class ListBoxHeading;
class SpecialLB;

// The list settings that the category register, the payee search, the unposted list and the
// transfers pane share: palette, formats and the heading strip over each grid.
namespace RegisterGrid {

// Title of the unposted list: red, unlike the other panes' blue labels.
inline constexpr QRgb kUnpostedTitle = 0xFF0000;

// Face of the spreadsheet picture on the export buttons.
inline constexpr QRgb kSheetGreen = 0x1D6F42;

// Money as the registers show it: grouped, negatives in parentheses.
inline const QString kMoneyMask = QStringLiteral("#,###,##0.00\\ ;(#,###,##0.00);");

// Applies the shared colours and formats and the pane's own column configuration.
// headings are separated by tab characters; editable may be empty (nothing editable).
void Configure(SpecialLB &grid, const QString &headings, const QString &types, const QString &editable,
               const QString &orientation, const QString &dateFormat);

// A heading strip laid inside the grid; it moves itself above the grid when it opens.
ListBoxHeading *AddHeading(SpecialLB &grid);

// The pictures "Excel16" and "Excel32" of the export buttons.
QIcon ExcelIcon();

} // namespace RegisterGrid
