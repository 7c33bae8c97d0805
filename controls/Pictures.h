#pragma once

#include <QIcon>
#include <QRgb>

// Pictures the pages share, drawn in code at 16 and 32 pixels.
namespace Pictures {

// Face of the spreadsheet picture.
inline constexpr QRgb kSheetGreen = 0x1D6F42;

// "Excel16" and "Excel32": the picture of every "Save to Excel" button.
QIcon ExcelIcon();

} // namespace Pictures
