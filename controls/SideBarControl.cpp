/*
 * Draws a column of captions beside a framed content area and keeps a child QStackedWidget fitted
 * inside that frame. LayoutBoxes is the common source of geometry: painting, hit testing, ItemRect
 * and the placing of the panel all compute from it, so they agree on where an item lies.
 * OpenControl binds the panel and lets the owner supply captions through a signal; later
 * selections pass through ItemIndex, which turns the page before raising Change. Setters that
 * affect text measurement also place the panel again, while the colour setters only repaint.
 */
#include "controls/SideBarControl.h"

#include "controls/DrawnPalette.h"
#include "controls/FittedFont.h"
#include "platform/Modal.h"
#include "platform/widgets/ListBox.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>

namespace {

// "System" and size 0 mean the system's own font and size. Sizes are pixels: the layouts were
// made on a screen where a point is a pixel.
QFont DrawnFont(const QString &family, qint64 size, bool bold)
{
    QFont font;
    if (!family.isEmpty() && family.compare(QStringLiteral("System"), Qt::CaseInsensitive) != 0)
        font.setFamily(FittedFont::DrawnFamily(family));
    if (size > 0)
        font.setPixelSize(static_cast<int>(size));
    font.setBold(bold);
    return font;
}

} // namespace

// The page panel is a child of the bar and cannot exist yet, so it is looked up in OpenControl.
SideBarControl::SideBarControl(QWidget *parent)
    : QWidget(parent), m_outlineColor(QColor(DrawnPalette::Black)), m_textColor(QColor(DrawnPalette::Black)),
      m_textHighlightColor(QColor(DrawnPalette::SideBarDefaultHighlight)),
      m_backgroundColor(QColor(DrawnPalette::White))
{
}

SideBarControl::~SideBarControl() = default;

void SideBarControl::OpenControl()
{
    if (m_opened)
        return;
    // Set before the message box and the signals, so that a show or a call arriving during them
    // does not start a second opening. It also stays set when no panel is found.
    m_opened = true;

    m_associatedPagePanel = nullptr;
    // Direct children only: a stacked widget nested inside a page must not be taken for the page
    // panel.
    const auto panels = findChildren<QStackedWidget *>(Qt::FindDirectChildrenOnly);
    if (!panels.isEmpty())
        m_associatedPagePanel = panels.first();
    if (!m_associatedPagePanel) {
        Modal::Get().MsgBox(QStringLiteral("No Associated PagePanel in SideBarControl:SideBarControl.Open"));
        // Queued: the bar opens before the event loop runs, when exit() alone would be lost.
        if (QCoreApplication::instance())
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        return;
    }

    // Captions added before the opening are dropped here, so they belong in a PopulateItems
    // handler or later. With the index at -1 the selection is invalid, and AddItem leaves the
    // panel alone while the list is being filled.
    Items.clear();
    boxes.clear();
    mItemIndex = -1;

    Q_EMIT PopulateItems();
    Q_EMIT Open();

    if (!Items.isEmpty()) {
        // Assigned directly, so this selection raises no Change. It replaces an index that a
        // handler of the two signals may have set.
        mItemIndex = 0;
        // The pointer is tested again because a handler may have deleted the panel.
        if (m_associatedPagePanel && m_associatedPagePanel->count() > 0)
            m_associatedPagePanel->setCurrentIndex(0);
        PlacePagePanel();
        update();
    }
}

void SideBarControl::AddItem(const QString &caption)
{
    Items.append(caption);
    // The column may have widened; the panel follows as it would at the next paint.
    PlacePagePanel();
}

void SideBarControl::ItemIndex(qint64 value)
{
    // The value is stored unchecked. An index without an item leaves the panel as it was and
    // paints neither tab nor frame, yet Change is still raised.
    mItemIndex = value;
    PlacePagePanel();
    update();
    Q_EMIT Change();
}

QRect SideBarControl::ItemRect(qint64 index) const
{
    // Computed afresh, because the boxes member is filled only by painting and may be empty or out
    // of date.
    const QList<struct_boxes> current = LayoutBoxes(nullptr);
    if (index < 0 || index >= current.size())
        return {};
    const struct_boxes &box = current.at(index);
    return QRect(int(box.left), int(box.top), int(box.width), int(box.height));
}

void SideBarControl::SetItem(qint64 index)
{
    ItemIndex(index);
}

void SideBarControl::TextFont(const QString &value)
{
    m_textFont = value;
    PlacePagePanel();
    update();
}

void SideBarControl::TextSize(qint64 value)
{
    m_textSize = value;
    PlacePagePanel();
    update();
}

void SideBarControl::OutlineColor(const QColor &value)
{
    m_outlineColor = value;
    update();
}

void SideBarControl::TextColor(const QColor &value)
{
    m_textColor = value;
    update();
}

void SideBarControl::TextHighlightColor(const QColor &value)
{
    m_textHighlightColor = value;
    update();
}

void SideBarControl::BackgroundColor(const QColor &value)
{
    m_backgroundColor = value;
    update();
}

// The selected caption is drawn in bold, so measuring all of them in bold keeps the column from
// changing width as the selection moves.
QList<SideBarControl::struct_boxes> SideBarControl::LayoutBoxes(qint64 *columnWidth) const
{
    // Captions are measured in bold, though the unselected ones are drawn plain.
    const QFontMetricsF fm(DrawnFont(m_textFont, m_textSize, true));
    QList<struct_boxes> result;
    result.reserve(Items.size());
    qint64 y = 0;
    qint64 widest = 0;
    for (const QString &caption : Items) {
        struct_boxes box;
        box.left = 0;
        box.top = y;
        // Fractions are dropped here and in y alike, so the boxes meet without gap or overlap: a
        // font height of 17.6 gives boxes 27 high at 0, 27 and 54.
        box.height = static_cast<qint64>(fm.height() + 10);
        box.width = static_cast<qint64>(fm.horizontalAdvance(caption) + 10);
        y = static_cast<qint64>(fm.height() + static_cast<qreal>(y) + 10);
        widest = std::max(widest, box.width);
        result.append(box);
    }
    // All boxes share one width. A widest caption of 78.4 gives 88, then a column of 100; WString
    // takes 12 off again, leaving 88, so the caption is not shortened.
    const qint64 column = widest + 12;
    for (struct_boxes &box : result)
        box.width = column;
    if (columnWidth)
        *columnWidth = column;
    return result;
}

void SideBarControl::PlacePagePanel()
{
    if (!m_associatedPagePanel || Items.isEmpty() || !SelectionValid())
        return;
    qint64 column = 0;
    LayoutBoxes(&column);
    // One pixel is left free on each side for the outline: with a column of 100 in a bar of 500 by
    // 300, the panel starts at 101, 1 and measures 398 by 298.
    const QRect frame(static_cast<int>(column + 1), 1, static_cast<int>(width() - column - 2), height() - 2);
    m_associatedPagePanel->setGeometry(frame);
    // With more captions than pages, an item without a page leaves the current page showing.
    if (mItemIndex < m_associatedPagePanel->count())
        m_associatedPagePanel->setCurrentIndex(static_cast<int>(mItemIndex));
}

void SideBarControl::WString(QPainter &g, qint64 w, qint64 h, const QString &text) const
{
    const QFontMetricsF fm(g.font());
    const qint64 x = 6;
    // drawText takes the baseline, so half the spare height is added to the ascent to centre the
    // line.
    const qint64 y = static_cast<qint64>(fm.ascent() + (static_cast<qreal>(h) - fm.height()) / 2);
    const qint64 wrap = w - 12;
    g.drawText(QPointF(static_cast<qreal>(x), static_cast<qreal>(y)),
               fm.elidedText(text, Qt::ElideRight, static_cast<qreal>(wrap)));
}

void SideBarControl::paintEvent(QPaintEvent *)
{
    // What is not drawn stays transparent: the window behind shows through.
    QPainter g(this);
    const qint64 W = width();
    const qint64 H = height();
    qint64 column = 0;
    boxes = LayoutBoxes(&column);

    // Each caption is drawn plain first, the selected one included; its box is filled and drawn
    // again in bold further down.
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        const struct_boxes &box = boxes.at(i);
        g.save();
        // Clipped before the translation, so this rectangle is in the bar's coordinates, while
        // WString then draws relative to the box's corner.
        g.setClipRect(QRect(static_cast<int>(box.left), static_cast<int>(box.top), static_cast<int>(box.width),
                            static_cast<int>(box.height)));
        g.translate(static_cast<qreal>(box.left), static_cast<qreal>(box.top));
        g.setPen(m_textColor);
        g.setFont(DrawnFont(m_textFont, m_textSize, false));
        WString(g, box.width, box.height, Items.at(i));
        g.restore();
    }

    if (boxes.isEmpty() || !SelectionValid())
        return;

    const struct_boxes s = boxes.at(mItemIndex);
    g.save();
    g.setClipRect(QRect(static_cast<int>(s.left), static_cast<int>(s.top), static_cast<int>(s.width),
                        static_cast<int>(s.height)));
    g.translate(static_cast<qreal>(s.left), static_cast<qreal>(s.top));
    g.fillRect(QRect(0, 0, static_cast<int>(s.width), static_cast<int>(s.height)), m_backgroundColor);
    g.setFont(DrawnFont(m_textFont, m_textSize, true));
    g.setPen(m_textHighlightColor);
    WString(g, s.width, s.height, Items.at(mItemIndex));
    // One pixel wider than the clip: the right edge falls outside, leaving top, left and bottom.
    g.setPen(m_outlineColor);
    g.drawRect(QRect(0, 0, static_cast<int>(s.width), static_cast<int>(s.height) - 1));
    g.restore();

    const qint64 contentWidth = W - column;
    if (contentWidth <= 0 || H <= 0)
        return;
    g.save();
    g.setClipRect(QRect(static_cast<int>(column), 0, static_cast<int>(contentWidth), static_cast<int>(H)));
    g.translate(static_cast<qreal>(column), 0);
    g.fillRect(QRect(0, 0, static_cast<int>(contentWidth), static_cast<int>(H)), m_backgroundColor);
    g.setPen(m_outlineColor);
    // An outline covers one pixel more than its rectangle each way, hence the -1 to keep the right
    // and bottom edges inside the clip.
    g.drawRect(QRect(0, 0, static_cast<int>(contentWidth) - 1, static_cast<int>(H) - 1));
    // Open the frame beside the selected item, keeping its two corner pixels.
    g.setPen(m_backgroundColor);
    // s.left is 0, which after the translation is the frame's left edge. For a box at 27 that is
    // 27 high, rows 28 to 52 are cleared and rows 27 and 53 keep the outline.
    g.drawLine(QPoint(static_cast<int>(s.left), static_cast<int>(s.top + 1)),
               QPoint(static_cast<int>(s.left), static_cast<int>(s.top + s.height - 2)));
    g.restore();
}

void SideBarControl::mousePressEvent(QMouseEvent *event)
{
    // Accepted so that the release comes to the bar; only the release chooses.
    event->accept();
    // The bar takes no focus: an edit open in a list ends here, before another page is shown.
    if (event->button() == Qt::LeftButton)
        ListBox::CommitAllEdits();
}

void SideBarControl::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const qint64 X = static_cast<qint64>(event->position().x());
    const qint64 Y = static_cast<qint64>(event->position().y());
    qint64 column = 0;
    const QList<struct_boxes> current = LayoutBoxes(&column);
    // Releases over the content area choose nothing.
    if (current.isEmpty() || X > column)
        return;
    // Stays -1 below the last caption, which leaves the selection alone. With boxes at 0 and 27,
    // both 27 high, a release at 27 matches both and the later match, item 1, is kept.
    qint64 hit = -1;
    for (qsizetype i = 0; i < current.size(); ++i) {
        // Both ends inclusive: on a shared edge the lower item wins.
        if (current.at(i).top <= Y && Y <= current.at(i).top + current.at(i).height)
            hit = i;
    }
    if (hit < 0)
        return;
    ItemIndex(hit);
}

void SideBarControl::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_opened)
        OpenControl();
}

void SideBarControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The caption column does not depend on the bar's size, but the content frame does.
    PlacePagePanel();
}
