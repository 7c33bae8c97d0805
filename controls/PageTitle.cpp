/*
 * Builds a centred title label of fixed height in the shared title colour; a given parent owns it,
 * otherwise the caller does.
 */
#include "controls/PageTitle.h"

#include <QLabel>

namespace PageTitle {

QLabel *Create(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("Label1"));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedHeight(20);
    QFont font = label->font();
    font.setPixelSize(16); // sizes in the layouts are pixels
    font.setBold(false);
    label->setFont(font);
    // Changes a copy, so the label's other colours stay.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(kColour));
    label->setPalette(palette);
    return label;
}

} // namespace PageTitle
