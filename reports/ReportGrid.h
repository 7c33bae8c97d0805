#pragma once

#include <QRgb>
#include <QString>

class ListBoxHeading;
class SpecialLB;

// The settings the report grids and heading strips share.
namespace ReportGrid {

// Read-only grid: formats, colours, no user-resized columns; rows in `background`.
void Style(SpecialLB &grid, QRgb background, const QString &currencyMask);
void StyleHeading(ListBoxHeading &heading, QRgb bottom, QRgb outline);

} // namespace ReportGrid
