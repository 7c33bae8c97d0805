/*
 * Draws a plus and a minus button, or just one of them, and raises ClickPlus or ClickMinus when
 * the left button is released. The button type decides the width, the pictures and the signal: 0
 * is the pair, 1 the plus alone, 2 the minus alone. A press records that it happened and on which
 * half; painting and release both work from that record.
 */
#include "controls/qxPlusMinus.h"

#include "controls/DrawnPalette.h"
#include "platform/widgets/ListBox.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int PictureSize = 20;
constexpr int HalfWidth = 22; // x below this is the plus half; also a single button's width

} // namespace

qxPlusMinus::qxPlusMinus(QWidget *parent) : QWidget(parent) {}

qxPlusMinus::~qxPlusMinus() = default;

void qxPlusMinus::OpenControl()
{
    if (m_opened)
        return;
    m_opened = true;
    // The width is fixed once, from the type held at this moment, so ButtonType has to be set
    // before the opening. The pair keeps the width its owner gives it.
    if (m_buttonType != 0)
        setFixedWidth(HalfWidth);
}

void qxPlusMinus::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_opened)
        OpenControl();
}

void qxPlusMinus::ButtonType(qint64 value)
{
    m_buttonType = value;
    update();
}

QSize qxPlusMinus::sizeHint() const
{
    // In the pair the minus picture covers x 22 to 41, and 23 to 42 when pressed, so 43 is just
    // wide enough; 22 high likewise leaves room for the one-pixel shift.
    return {m_buttonType == 0 ? 43 : HalfWidth, 22};
}

QImage qxPlusMinus::MakePicture(Picture picture, bool enabled)
{
    QImage image(PictureSize, PictureSize, QImage::Format_ARGB32);
    image.fill(enabled ? Qt::transparent : QColor(DrawnPalette::White));
    // The format stores alpha, so the top byte is set to make the colour opaque.
    const QRgb frame = 0xFF000000 | (enabled ? DrawnPalette::PlusMinusFrame : DrawnPalette::PlusMinusDisabled);
    for (int i = 0; i < PictureSize; ++i) {
        image.setPixel(i, 0, frame);
        image.setPixel(i, PictureSize - 1, frame);
        image.setPixel(0, i, frame);
        image.setPixel(PictureSize - 1, i, frame);
    }
    if (picture == Picture::Plus) {
        const QRgb sign = 0xFF000000 | (enabled ? DrawnPalette::PlusSign : DrawnPalette::PlusMinusDisabled);
        // The bars cross at x 9, y 10, inside the frame.
        for (int x = 3; x <= 15; ++x)
            image.setPixel(x, 10, sign);
        for (int y = 3; y <= 16; ++y)
            image.setPixel(9, y, sign);
    } else {
        const QRgb sign = 0xFF000000 | (enabled ? DrawnPalette::MinusSign : DrawnPalette::PlusMinusDisabled);
        for (int x = 4; x <= 16; ++x)
            image.setPixel(x, 10, sign);
    }
    return image;
}

void qxPlusMinus::paintEvent(QPaintEvent *)
{
    // Nothing but the pictures is drawn: the rest stays transparent.
    QPainter g(this);
    const int d = mDown ? 1 : 0;
    const bool enabled = isEnabled();
    switch (m_buttonType) {
    case 0: {
        // Just the pressed half moves, one pixel right and down.
        const int plusOffset = (mDown && mLeft) ? 1 : 0;
        const int minusOffset = (mDown && !mLeft) ? 1 : 0;
        g.drawImage(QPoint(1 + plusOffset, 1 + plusOffset), MakePicture(Picture::Plus, enabled));
        g.drawImage(QPoint(22 + minusOffset, 1 + minusOffset), MakePicture(Picture::Minus, enabled));
        break;
    }
    case 1:
        g.drawImage(QPoint(1 + d, 1 + d), MakePicture(Picture::Plus, enabled));
        break;
    case 2:
        g.drawImage(QPoint(1 + d, 1 + d), MakePicture(Picture::Minus, enabled));
        break;
    default:
        break;
    }
}

void qxPlusMinus::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // The control takes no focus: an edit open in a list ends here, before the click acts.
    ListBox::CommitAllEdits();
    mDown = true;
    // The half is settled here: a press at x 10 released at x 30 still raises ClickPlus.
    mLeft = event->position().x() < HalfWidth;
    // Painted at once rather than queued, so the pressed look shows even for a quick click.
    repaint();
}

void qxPlusMinus::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Only a press on the control starts a click; where it ends plays no part.
    if (event->button() != Qt::LeftButton || !mDown)
        return;
    // Cleared and repainted before the signal, so the button is already up while a slot runs,
    // however long it takes.
    mDown = false;
    repaint();
    switch (m_buttonType) {
    case 0:
        if (mLeft)
            Q_EMIT ClickPlus();
        else
            Q_EMIT ClickMinus();
        break;
    case 1:
        Q_EMIT ClickPlus();
        break;
    case 2:
        Q_EMIT ClickMinus();
        break;
    default:
        break;
    }
}
