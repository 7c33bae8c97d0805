#pragma once

#include <QRgb>

// Colours the Accounts page and its panes share (24-bit RGB, as the layouts write them).
namespace AccountsPalette {

inline constexpr QRgb LabelText = 0x0000FF;       // the note caption
inline constexpr QRgb StripBackground = 0xFFFFEA; // tab strip

// Lists
inline constexpr QRgb ListBackground = 0xFFFFEA;
inline constexpr QRgb ListAlternate = 0xFFFFB6;
inline constexpr QRgb ListHighlight = 0x008000;
inline constexpr QRgb ListText = 0x0000FF;
inline constexpr QRgb ListDate = 0x0000FF;
inline constexpr QRgb ListNumber = 0x008000;
inline constexpr QRgb ListNegative = 0xFF0000;
inline constexpr QRgb ListCheckTrue = 0x40C200;
inline constexpr QRgb ListCheckFalse = 0xFF8F92;

// Heading strips
inline constexpr QRgb HeadingTop = 0xFFFFB6;
inline constexpr QRgb HeadingBottom = 0xFFFFEA;
inline constexpr QRgb HeadingOutline = 0xCCCCCC;
inline constexpr QRgb HeadingText = 0x000080;

// Note text area
inline constexpr QRgb NoteBackground = 0xFFFFFF;
inline constexpr QRgb NoteText = 0x000000;

} // namespace AccountsPalette
