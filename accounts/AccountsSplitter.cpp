/*
 * Moves a vertical bar inside its parent and resizes the controls on both sides to meet it. A drag
 * and a position set from code both go through Position, which stores the wanted place and lets
 * PlaceControls apply it. The bar may therefore stand elsewhere than the stored position while the
 * parent is narrow. Limits apply only after OpenControl has run.
 */
#include "accounts/AccountsSplitter.h"

#include "accounts/AccountsPalette.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

AccountsSplitter::AccountsSplitter(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::SplitHCursor);
}

void AccountsSplitter::OpenControl()
{
    if (m_opened)
        return;
    // Set before the signal, so a slot that calls OpenControl again returns at once and its
    // AddControl calls already place within the limits.
    m_opened = true;
    Q_EMIT Open();
    PlaceControls();
}

void AccountsSplitter::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    OpenControl();
}

void AccountsSplitter::AddControl(QWidget *control, bool before)
{
    if (!control)
        return;
    (before ? m_before : m_after).append(control);
    PlaceControls();
}

void AccountsSplitter::Position(qint64 value)
{
    // Stored unclamped: Position() can differ from the bar's x().
    m_position = value;
    PlaceControls();
}

void AccountsSplitter::PlaceControls()
{
    // Both sides keep their least areas at every placing, also when the owner shrinks after the
    // bar was moved; the wanted position is kept for when there is room again.
    qint64 position = m_position;
    // A parent without width would give a negative upper limit and push the bar to its least left
    // area.
    if (m_opened && parentWidget() && parentWidget()->width() > 0)
        position = clampedForDrag(position);
    const int x = int(std::clamp<qint64>(position, -100000, 100000));
    move(x, y());
    for (const QPointer<QWidget> &control : std::as_const(m_before)) {
        // One pixel stays free beside the bar: with x at 481, a control at 0 becomes 480 wide.
        if (control)
            control->setGeometry(control->x(), control->y(), std::max(0, x - 1 - control->x()), control->height());
    }
    const int afterLeft = x + width() + 1;
    for (const QPointer<QWidget> &control : std::as_const(m_after)) {
        if (!control)
            continue;
        // A control squeezed to zero width loses its old right edge, so the owner sets that edge
        // again before placing, as ccAccounts::layoutPane does.
        const int right = control->x() + control->width();
        control->setGeometry(afterLeft, control->y(), std::max(0, right - afterLeft), control->height());
    }
}

qint64 AccountsSplitter::clampedForDrag(qint64 position) const
{
    const qint64 room = parentWidget() ? parentWidget()->width() : 0;
    const qint64 highest = room - m_minAfter - width();
    // The left minimum wins when both do not fit: with minimums of 35 and a 14 pixel bar, a parent
    // of 60 gives highest 11 and the result 35.
    return std::max(m_minBefore, std::min(position, highest));
}

void AccountsSplitter::paintEvent(QPaintEvent *)
{
    QPainter g(this);
    g.fillRect(rect(), QColor(AccountsPalette::ListBackground));
    // A short grip in the middle of the bar.
    g.setPen(QColor(AccountsPalette::HeadingOutline));
    const int mid = height() / 2;
    for (int i = -1; i <= 1; ++i)
        g.drawLine(width() / 2 - 3, mid + 4 * i, width() / 2 + 3, mid + 4 * i);
}

void AccountsSplitter::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_grabOffset = int(event->position().x());
}

void AccountsSplitter::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    // The event position is relative to the bar, which itself moves during the drag, so it is
    // measured in the parent.
    const QPoint inParent = mapToParent(event->position().toPoint());
    const qint64 wanted = clampedForDrag(inParent.x() - m_grabOffset);
    if (wanted == m_position)
        return;
    Position(wanted);
    Q_EMIT Moved(m_position);
}

void AccountsSplitter::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}
