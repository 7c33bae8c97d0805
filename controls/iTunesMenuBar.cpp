/*
 * Lays out a row of captions, paints it with one of them pressed, and turns a left-button release
 * into a page change and a signal. CalculateItemPositions supplies the geometry to both the
 * painting and the hit test, so what is drawn and what can be clicked agree. The pressed index is
 * the shared state: the opening, the setter, SelectItem and the mouse write it, and the painting
 * reads it. The linked panel follows through ShowPage, which the plain setter does not call.
 */
#include "controls/iTunesMenuBar.h"

#include "controls/DrawnPalette.h"
#include "controls/FittedFont.h"
#include "platform/TextUtil.h"
#include "platform/widgets/ListBox.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>

namespace {

constexpr int DescBytes = 30;
constexpr qreal PressedCorner = 10; // corner arcs 20 wide and high

// The strip's captions: "Gill Sans" at the system's default size. Where the stand-in draws it, the
// strip names the stand-in: the lists' face and size, drawn with the glyphs already made for them.
QFont StripFont()
{
    QFont font;
    font.setFamily(FittedFont::DrawnFamily(QStringLiteral("Gill Sans")));
    return font;
}

} // namespace

iTunesMenuBar::iTunesMenuBar(QWidget *parent) : QWidget(parent), m_backgroundColor(QColor(DrawnPalette::White))
{
    setFocusPolicy(Qt::NoFocus);
}

iTunesMenuBar::~iTunesMenuBar() = default;

void iTunesMenuBar::OpenControl()
{
    if (m_opened)
        return;
    // Set before Open is raised, so a slot that calls OpenControl again returns at once.
    m_opened = true;
    Q_EMIT Open();
    // Read after Open, so a DefaultItem set by a slot of that signal still counts; an ItemPressed
    // set earlier is overwritten here.
    m_itemPressed = m_defaultItem;
    ShowPage(m_defaultItem);
    update();
}

void iTunesMenuBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_opened)
        OpenControl();
}

void iTunesMenuBar::DisplayItems(const QString &value)
{
    // Splitting an empty string would give one empty caption, hence the separate case. The pressed
    // index is kept and now applies to the new captions.
    Items = value.isEmpty() ? QStringList() : value.split(QLatin1Char(','));
    update();
}

void iTunesMenuBar::ItemPressed(qint64 value)
{
    // Moves the highlight alone: the page stays and no signal is raised. SelectItem does both.
    m_itemPressed = value;
    update();
}

void iTunesMenuBar::OutlineView(bool value)
{
    m_outlineView = value;
    update();
}

void iTunesMenuBar::BottomBar(bool value)
{
    m_bottomBar = value;
    update();
}

void iTunesMenuBar::BackgroundColor(const QColor &value)
{
    m_backgroundColor = value;
    update();
}

void iTunesMenuBar::ShowPage(qint64 index)
{
    // Only a page that exists is shown.
    if (m_pagePanelLink && index >= 0 && index < m_pagePanelLink->count()) {
        // The range was tested on the 64-bit index, so the cast to int loses nothing.
        m_pagePanelLink->setCurrentIndex(static_cast<int>(index));
        m_pagePanelLink->update();
    }
}

void iTunesMenuBar::SelectItem(qint64 index, bool raiseEvent)
{
    // Stored unchecked: -1 or an index past the end leaves no item highlighted and the page as it
    // was.
    m_itemPressed = index;
    ShowPage(index);
    update();
    if (!raiseEvent || index < 0)
        return;
    const QList<structItems> layout = ItemLayout();
    if (index < layout.size())
        Q_EMIT ItemSelected(index, layout.at(index).Desc);
}

QList<iTunesMenuBar::structItems> iTunesMenuBar::ItemLayout() const
{
    return CalculateItemPositions(width(), height());
}

QList<iTunesMenuBar::structItems> iTunesMenuBar::CalculateItemPositions(qint64 W, qint64 H) const
{
    QList<structItems> result;
    if (Items.isEmpty())
        return result;
    // The same font as in PaintTheItems; measuring with another would make the boxes miss their
    // captions.
    const QFontMetricsF fm(StripFont());
    qint64 x = 6;
    for (const QString &caption : Items) {
        structItems item;
        item.Desc = LeftBytes(caption, DescBytes);
        item.DescWidth = static_cast<qint64>(fm.horizontalAdvance(caption));
        item.ItemWidth = item.DescWidth + 12;
        item.DescInset = 6;
        // Centres the text's height in the strip: with ascent 12, height 16 and H 30 the baseline
        // is 12 + 7 = 19.
        item.DescBaseline = static_cast<qint64>(fm.ascent() + (static_cast<qreal>(H) - fm.height()) / 2);
        item.ItemLeft = x;
        x = x + item.ItemWidth + 20;
        result.append(item);
    }
    // Centred; a row wider than the strip overflows both edges alike.
    const structItems &last = result.constLast();
    // Captions 40 and 60 wide give boxes of 52 at 6 and 72 at 78, ending at 150. With W 300 the
    // shift is (300 - 156) / 2 = 72, so the boxes start at 78 and 150 and 78 pixels stay free on
    // either side.
    const qint64 shift = (W - (last.ItemLeft + last.ItemWidth + 6)) / 2;
    for (structItems &item : result)
        item.ItemLeft += shift;
    return result;
}

void iTunesMenuBar::paintEvent(QPaintEvent *)
{
    QPainter g(this);
    const qint64 W = width();
    const qint64 H = height();
    g.fillRect(rect(), m_backgroundColor);
    if (m_outlineView) {
        // The outline view covers the background colour just filled in and takes precedence over
        // the bottom bar.
        g.fillRect(rect(), QColor(DrawnPalette::TabPanel));
        g.setPen(QColor(DrawnPalette::TabPanelOutline));
        // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle's size,
        // so less 1 keeps them inside the widget.
        g.drawRect(QRect(0, 0, width() - 1, height() - 1));
    } else if (m_bottomBar) {
        g.setPen(QColor(DrawnPalette::TabBottomBar));
        g.drawLine(QPoint(0, static_cast<int>(H - 1)), QPoint(static_cast<int>(W), static_cast<int>(H - 1)));
    }
    ItemsArray = CalculateItemPositions(W, H);
    PaintTheItems(g, H);
}

void iTunesMenuBar::PaintTheItems(QPainter &g, qint64 H)
{
    g.setFont(StripFont());
    g.setPen(QColor(DrawnPalette::Black));
    for (const structItems &item : std::as_const(ItemsArray))
        g.drawText(QPointF(static_cast<qreal>(item.ItemLeft + 6), static_cast<qreal>(item.DescBaseline)), item.Desc);

    // An index beyond the items shows nothing pressed.
    if (m_itemPressed < 0 || m_itemPressed >= ItemsArray.size())
        return;
    // The pressed caption was already drawn in black with the others; the box covers it and it is
    // drawn again in white on top.
    const structItems &item = ItemsArray.at(m_itemPressed);
    const QRectF box(static_cast<qreal>(item.ItemLeft), 5, static_cast<qreal>(item.ItemWidth),
                     static_cast<qreal>(H - 10));
    g.save();
    g.setRenderHint(QPainter::Antialiasing, true);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(DrawnPalette::TabPressedFill));
    g.drawRoundedRect(box, PressedCorner, PressedCorner);
    g.setBrush(Qt::NoBrush);
    g.setPen(QColor(DrawnPalette::TabPressedOutline));
    // Half a pixel inwards puts the one-pixel outline on pixel centres, inside the filled box.
    g.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), PressedCorner, PressedCorner);
    g.restore();
    g.setPen(QColor(DrawnPalette::White));
    g.drawText(QPointF(static_cast<qreal>(item.ItemLeft + 6), static_cast<qreal>(item.DescBaseline)), item.Desc);
}

void iTunesMenuBar::mousePressEvent(QMouseEvent *event)
{
    // Accepted so that the release comes to the strip; only the release chooses.
    event->accept();
    // The strip takes no focus: an edit open in a list ends here, before a page is shown.
    if (event->button() == Qt::LeftButton)
        ListBox::CommitAllEdits();
}

void iTunesMenuBar::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const qint64 x = static_cast<qint64>(event->position().x());
    const QList<structItems> layout = ItemLayout();
    for (qsizetype i = 0; i < layout.size(); ++i) {
        const structItems &item = layout.at(i);
        // Only x is tested, with both edges included; a release in the 20-pixel gap between two
        // boxes chooses nothing.
        if (item.ItemLeft <= x && x <= item.ItemLeft + item.ItemWidth) {
            // Index and page are set before the signal, so a slot already finds the new state.
            m_itemPressed = i;
            update();
            ShowPage(i);
            Q_EMIT ItemSelected(i, item.Desc);
            return;
        }
    }
}
