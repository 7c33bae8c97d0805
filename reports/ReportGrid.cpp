/*
 * Applies one shared look to report grids and to their heading strips, so that a report sets only
 * what differs from the others. The caller builds the control and passes in the row or gradient
 * colours, plus the currency mask for a grid; nothing is kept here between calls.
 */
#include "reports/ReportGrid.h"

#include "controls/ListBoxHeading.h"
#include "controls/SpecialLB.h"
#include "reports/ReportPalette.h"

namespace ReportGrid {

void Style(SpecialLB &grid, QRgb background, const QString &currencyMask)
{
    grid.EditableColumns(QString());
    grid.CurrencyFormat(currencyMask);
    grid.DoubleFormat(QStringLiteral("#,###,##0.00000;(#,###,##0.00000);"));
    grid.DateFormat(QStringLiteral("dd-mmm-yyyy"));
    grid.TimeFormat(QStringLiteral("hh:tt:ss"));
    grid.CheckBoxTrueFalseText(QStringLiteral("True,False"));
    // The palette constants carry no alpha byte. QColor built from a QRgb ignores alpha and makes
    // the colour opaque, so 0x0000FF comes out as solid blue, not transparent.
    grid.TextColor(QColor(ReportPalette::ListText));
    grid.DateColor(QColor(ReportPalette::ListText));
    grid.NumberColor(QColor(ReportPalette::ListNumber));
    grid.NegativeColor(QColor(ReportPalette::ListNegative));
    grid.HighlightColor(QColor(ReportPalette::ListHighlight));
    grid.BackgroundColor(QColor(background));
    grid.AlternateColor(QColor(ReportPalette::ListAlternate));
    grid.CheckBoxTrueColor(QColor(ReportPalette::CheckBoxTrue));
    grid.CheckBoxFalseColor(QColor(ReportPalette::CheckBoxFalse));
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void StyleHeading(ListBoxHeading &heading, QRgb bottom, QRgb outline)
{
    heading.TextFont(QStringLiteral("Gill Sans"));
    heading.TextSize(16);
    heading.TextColor(QColor(ReportPalette::HeadingText));
    heading.BackColorTop(QColor(ReportPalette::HeadingTop));
    heading.BackColorBottom(QColor(bottom));
    heading.GradientFillOrientation(0);
    heading.OutlineColor(QColor(outline));
}

} // namespace ReportGrid
