#pragma once

#include <QRgb>

// Colours of the Regular Payments page, as 24-bit RGB.
namespace RegPayPalette {

inline constexpr QRgb Title = 0x0000FF;         // titles and labels
inline constexpr QRgb TabBackground = 0xFFFFEA; // tab strip
inline constexpr QRgb ListRows = 0xFFFFEA;      // grid rows
inline constexpr QRgb ListAlternate = 0xFFFFB6; // every other grid row
inline constexpr QRgb ListHighlight = 0x008000; // selected row
inline constexpr QRgb ListText = 0x0000FF;      // text and dates
inline constexpr QRgb ListNumber = 0x008000;    // amounts of zero or more
inline constexpr QRgb ListNegative = 0xFF0000;  // amounts below zero
inline constexpr QRgb HeadingText = 0x800040;
inline constexpr QRgb HeadingTop = 0xFFFFB6;
inline constexpr QRgb HeadingBottom = 0xFFFFEA;
inline constexpr QRgb HeadingOutline = 0xCCCCCC;
inline constexpr QRgb ButtonFill = 0xE6E6E6; // account chooser
inline constexpr QRgb ButtonOutline = 0xCCCCCC;

} // namespace RegPayPalette
