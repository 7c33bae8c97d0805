#pragma once

#include <QRgb>

// Colours of the Filters page and the account picker (24-bit RGB, as the layouts write them).
namespace FiltersPalette {

inline constexpr QRgb LabelText = 0x0000FF; // picker label
inline constexpr QRgb ListBackground = 0xFFFFEA;
inline constexpr QRgb ListAlternate = 0xFFFFB6;
inline constexpr QRgb ListHighlight = 0x008000;
inline constexpr QRgb ListText = 0x0000FF;
inline constexpr QRgb ListDate = 0x0000FF;
inline constexpr QRgb ListNumber = 0x008000;
inline constexpr QRgb ListNegative = 0xFF0000;
inline constexpr QRgb CheckBoxTrue = 0x40C200;
inline constexpr QRgb CheckBoxFalse = 0xFF8F92;
inline constexpr QRgb HeadingTop = 0xFFFFB6;
inline constexpr QRgb HeadingBottom = 0xFFFFEA;
inline constexpr QRgb HeadingOutline = 0xCCCCCC;
inline constexpr QRgb HeadingText = 0x800040;

} // namespace FiltersPalette
