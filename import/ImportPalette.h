#pragma once

#include <QRgb>

// Colours of the Import Data page (24-bit RGB, as the layout writes them).
namespace ImportPalette {

inline constexpr QRgb LabelText = 0x0000FF; // "Data to Import:"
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

// The drawn button pictures: a document in the import colour, a gear-less arrow for posting.
inline constexpr QRgb PictureOFX = 0x2E6FD8;
inline constexpr QRgb PictureQIF = 0x2E9E4F;
inline constexpr QRgb PictureProcess = 0xD87A2E;
inline constexpr QRgb PictureInk = 0xFFFFFF;
inline constexpr QRgb PictureOutline = 0x404040;

} // namespace ImportPalette
