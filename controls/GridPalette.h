#pragma once

#include <QRgb>

// Colours of the list grid, as 24-bit RGB.
namespace GridPalette {

// Defaults of the grid's own colour properties.
inline constexpr QRgb kBackground = 0xFFFFFF;
inline constexpr QRgb kHighlight = 0x008000;
inline constexpr QRgb kText = 0x0000FF;
inline constexpr QRgb kDate = 0x0000FF;
inline constexpr QRgb kNumber = 0x008000;
inline constexpr QRgb kNegative = 0xFF0000;
inline constexpr QRgb kCheckBoxTrue = 0x40C200;
inline constexpr QRgb kCheckBoxFalse = 0xFF8F92;
inline constexpr QRgb kAlternate = 0xE6E6E6;

// What the pages' layouts use for their lists.
inline constexpr QRgb kListBackground = 0xFFFFEA;
inline constexpr QRgb kListAlternate = 0xFFFFB6;

// Drawn pictures: pop-up arrows, thumbs up and down of yes/no cells, the box frame.
inline constexpr QRgb kArrow = 0x7A7A7A;
inline constexpr QRgb kThumbUp = 0x669C33;
inline constexpr QRgb kThumbDown = 0xE32606;
inline constexpr QRgb kBoxFrame = 0x000000;

} // namespace GridPalette
