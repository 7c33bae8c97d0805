#include "controls/Pictures.h"

#include <QPainter>
#include <QPixmap>

namespace Pictures {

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

} // namespace Pictures
