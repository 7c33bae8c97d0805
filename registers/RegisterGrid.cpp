#include "registers/RegisterGrid.h"

#include "controls/GridPalette.h"
#include "controls/ListBoxHeading.h"
#include "controls/SpecialLB.h"
#include "registers/RegistersPalette.h"

#include <QPainter>
#include <QPen>
#include <QPixmap>

namespace RegisterGrid {

void Configure(SpecialLB &grid, const QString &headings, const QString &types, const QString &editable,
               const QString &orientation, const QString &dateFormat)
{
    grid.ColumnCount(int(headings.count(QLatin1Char('\t'))) + 1);
    grid.InitialValue(headings);
    grid.HasHeader(false);
    grid.ColumnTypes(types);
    grid.EditableColumns(editable);
    grid.ColumnOrientation(orientation);
    grid.DateFormat(dateFormat);
    grid.CurrencyFormat(kMoneyMask);
    grid.DoubleFormat(QStringLiteral("#,###,##0.00000;(#,###,##0.00000);"));
    grid.TimeFormat(QStringLiteral("hh:tt:ss"));
    grid.CheckBoxTrueFalseText(QStringLiteral("True,False"));
    grid.TextColor(QColor(GridPalette::kText));
    grid.DateColor(QColor(GridPalette::kDate));
    grid.NumberColor(QColor(GridPalette::kNumber));
    grid.NegativeColor(QColor(GridPalette::kNegative));
    grid.HighlightColor(QColor(GridPalette::kHighlight));
    grid.BackgroundColor(QColor(GridPalette::kListBackground));
    grid.AlternateColor(QColor(GridPalette::kListAlternate));
    grid.CheckBoxTrueColor(QColor(GridPalette::kCheckBoxTrue));
    grid.CheckBoxFalseColor(QColor(GridPalette::kCheckBoxFalse));
    grid.DefaultRowHeight(0);
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

ListBoxHeading *AddHeading(SpecialLB &grid)
{
    auto *heading = new ListBoxHeading(&grid);
    heading->TextColor(QColor(RegistersPalette::HeadingText));
    heading->TextSize(16);
    heading->TextFont(QStringLiteral("Gill Sans"));
    heading->OutlineColor(QColor(RegistersPalette::HeadingOutline));
    heading->GradientFillOrientation(0);
    heading->BackColorTop(QColor(RegistersPalette::HeadingTop));
    heading->BackColorBottom(QColor(RegistersPalette::HeadingBottom));
    heading->setFocusPolicy(Qt::NoFocus);
    return heading;
}

QIcon ExcelIcon()
{
    QIcon icon;
    for (const int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter g(&pixmap);
        g.setRenderHint(QPainter::Antialiasing);
        const qreal unit = size / 16.0;
        g.setPen(Qt::NoPen);
        g.setBrush(QColor(kSheetGreen));
        g.drawRoundedRect(QRectF(unit, unit, 14 * unit, 14 * unit), 2 * unit, 2 * unit);
        g.setPen(QPen(Qt::white, 2 * unit));
        g.drawLine(QPointF(5 * unit, 4.5 * unit), QPointF(11 * unit, 11.5 * unit));
        g.drawLine(QPointF(11 * unit, 4.5 * unit), QPointF(5 * unit, 11.5 * unit));
        g.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace RegisterGrid
