#pragma once

#include <QRgb>

// Colours the Transactions page and its panes share (24-bit RGB, as the layouts write them).
namespace RegistersPalette {

inline constexpr QRgb LabelText = 0x0000FF;       // field labels
inline constexpr QRgb StripBackground = 0xFFFFEA; // tab strip
inline constexpr QRgb HeadingText = 0x800040;     // list heading strips
inline constexpr QRgb HeadingTop = 0xFFFFB6;
inline constexpr QRgb HeadingBottom = 0xFFFFEA;
inline constexpr QRgb HeadingOutline = 0xCCCCCC;
inline constexpr QRgb ButtonFill = 0xE6E6E6; // drop buttons
inline constexpr QRgb ButtonOutline = 0xCCCCCC;
inline constexpr QRgb ButtonText = 0x000000;
inline constexpr QRgb ListBackground = 0xFFFFEA; // grids, alternate rows below
inline constexpr QRgb ListAlternate = 0xFFFFB6;

} // namespace RegistersPalette
