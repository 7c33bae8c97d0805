/*
 * Paints a white cross on a green rounded square and hands it out as an icon with two sizes, going
 * through QPixmapCache so that repeated calls normally draw nothing.
 */
#include "controls/Pictures.h"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

namespace Pictures {

namespace {

QPixmap drawExcel(int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap's content is undefined, so the corners need this fill.
    pixmap.fill(Qt::transparent);
    QPainter g(&pixmap);
    g.setRenderHint(QPainter::Antialiasing);
    // Shapes are placed on a 16 by 16 grid: at size 32 a unit is 2 pixels.
    const qreal unit = size / 16.0;
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(kSheetGreen));
    g.drawRoundedRect(QRectF(unit, unit, 14 * unit, 14 * unit), 2 * unit, 2 * unit);
    g.setPen(QPen(Qt::white, 2 * unit));
    g.drawLine(QPointF(5 * unit, 4.5 * unit), QPointF(11 * unit, 11.5 * unit));
    g.drawLine(QPointF(11 * unit, 4.5 * unit), QPointF(5 * unit, 11.5 * unit));
    g.end();
    return pixmap;
}

} // namespace

QIcon ExcelIcon()
{
    // Each size is drawn once and kept in the application's pixmap cache.
    QIcon icon;
    for (const int size : {16, 32}) {
        const QString key = QStringLiteral("Pictures.Excel%1").arg(size);
        QPixmap pixmap;
        // The cache may drop entries, hence the redraw on a miss.
        if (!QPixmapCache::find(key, &pixmap)) {
            pixmap = drawExcel(size);
            QPixmapCache::insert(key, pixmap);
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace Pictures
