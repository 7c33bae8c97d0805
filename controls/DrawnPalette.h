#pragma once

#include <QRgb>

// Colours of the drawn controls (24-bit RGB, as the layouts write them).
namespace DrawnPalette {

// Shared by the panes
inline constexpr QRgb Black = 0x000000;
inline constexpr QRgb White = 0xFFFFFF;
inline constexpr QRgb PaneBackground = 0xFFFFEA; // list and page background
inline constexpr QRgb ButtonFill = 0xE6E6E6;     // drawn buttons
inline constexpr QRgb ButtonOutline = 0xCCCCCC;

// Side bar: defaults, then the main window's settings
inline constexpr QRgb SideBarDefaultHighlight = 0x0000FF;
inline constexpr QRgb SideBarMainOutline = 0x808080;
inline constexpr QRgb SideBarMainText = 0x800040;
inline constexpr QRgb SideBarMainHighlight = 0x008040;

// Info bar
inline constexpr QRgb InfoBarText = 0x666666;
inline constexpr QRgb InfoBarOutline = 0xE6E6E6;

// Add and remove pair
inline constexpr QRgb PlusMinusFrame = 0x7A7A7A;
inline constexpr QRgb PlusSign = 0x242424;
inline constexpr QRgb MinusSign = 0x222222;
inline constexpr QRgb PlusMinusDisabled = 0xABABAB;

// Tab strip
inline constexpr QRgb TabPanel = 0xE6E6E6;
inline constexpr QRgb TabPanelOutline = 0xB3B3B3;
inline constexpr QRgb TabBottomBar = 0xE6E6E6;
inline constexpr QRgb TabPressedFill = 0x666666;
inline constexpr QRgb TabPressedOutline = 0x4C4C4C;

// Drop button
inline constexpr QRgb DropArrow = 0x171717;

} // namespace DrawnPalette
