#pragma once

#include <QRgb>

// Colours of the Information page, as 24-bit RGB.
namespace ReportPalette {

inline constexpr QRgb Title = 0x0000FF;         // titles and labels
inline constexpr QRgb TabBackground = 0xFFFFEA; // tab strips
inline constexpr QRgb ListRows = 0xFFFFEA;      // account-movement rows
inline constexpr QRgb ListWhite = 0xFFFFFF;     // profit-and-loss and balance-sheet rows
inline constexpr QRgb ListAlternate = 0xFFFFB6; // every other row
inline constexpr QRgb ListHighlight = 0x008000; // selected row
inline constexpr QRgb ListText = 0x0000FF;      // text and dates
inline constexpr QRgb ListNumber = 0x008000;    // numbers of zero or more
inline constexpr QRgb ListNegative = 0xFF0000;  // numbers below zero
inline constexpr QRgb CheckBoxTrue = 0x40C200;
inline constexpr QRgb CheckBoxFalse = 0xFF8F92;
inline constexpr QRgb HeadingText = 0x800040;
inline constexpr QRgb HeadingTop = 0xFFFFB6;
inline constexpr QRgb HeadingBottom = 0xFFFFEA;
inline constexpr QRgb HeadingBottomPandL = 0xFFFFE8;
inline constexpr QRgb HeadingOutline = 0xCCCCCC;
inline constexpr QRgb HeadingOutlinePandL = 0x999999;
inline constexpr QRgb ButtonFill = 0xE6E6E6; // account chooser
inline constexpr QRgb ButtonOutline = 0xCCCCCC;

} // namespace ReportPalette
