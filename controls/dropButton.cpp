/*
 * Draws a flat button and runs its pop-up menu. The items are kept twice, as one tab-separated
 * string and as the split list that the menu is built from, and DropList sets both. A left press
 * ends open list edits; the release builds a new menu, waits for the answer and maps it back to an
 * item by index. The chosen text may become the caption before ItemSelected is emitted.
 */
#include "controls/dropButton.h"

#include "controls/DrawnPalette.h"
#include "platform/TextUtil.h"
#include "platform/widgets/ListBox.h"

#include <QAction>
#include <QCursor>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// Size of the picture only: the triangle in DownPicture has fixed coordinates and does not grow
// with it. paintEvent takes the arrow's room from the picture's own width and height.
constexpr int ArrowSize = 9;
constexpr qint64 CaptionInset = 4;

} // namespace

dropButton::dropButton(QWidget *parent)
    : QWidget(parent), downPic(DownPicture()), m_fillColor(QColor(DrawnPalette::ButtonFill)),
      m_outlineColor(QColor(DrawnPalette::ButtonOutline)), m_textColor(QColor(DrawnPalette::Black))
{
}

dropButton::~dropButton() = default;

QImage dropButton::DownPicture()
{
    QImage image(ArrowSize, ArrowSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so the area around the triangle must be cleared.
    image.fill(Qt::transparent);
    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing, true);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(DrawnPalette::DropArrow));
    // 7 wide at the top, 5 rows high, edges softened by the antialiasing.
    QPainterPath triangle;
    triangle.moveTo(1, 2);
    triangle.lineTo(8, 2);
    triangle.lineTo(4.5, 7);
    triangle.closeSubpath();
    g.drawPath(triangle);
    return image;
}

// repaint() draws a visible button at once, where the other setters wait for the event loop. A
// choice from the menu therefore shows before the ItemSelected handlers run.
void dropButton::Caption(const QString &value)
{
    mCaption = value;
    repaint();
}

void dropButton::DropList(const QString &value)
{
    mDropList = value;
    // Splitting an empty string would give one empty item, so that case is handled apart. Empty
    // parts inside the string are kept: two tabs in a row make an empty entry.
    list = mDropList.isEmpty() ? QStringList() : mDropList.split(QLatin1Char('\t'));
}

// Goes through DropList so that string and list stay in step. A text with tabs in it becomes
// several items, and an empty text added to an empty list adds none.
void dropButton::AddItem(const QString &text)
{
    DropList(mDropList.isEmpty() ? text : mDropList + QLatin1Char('\t') + text);
}

// update() only schedules a paint, so several look setters called in a row cost one redraw.
void dropButton::FillColor(const QColor &value)
{
    m_fillColor = value;
    update();
}

void dropButton::OutlineColor(const QColor &value)
{
    m_outlineColor = value;
    update();
}

void dropButton::TextColor(const QColor &value)
{
    m_textColor = value;
    update();
}

void dropButton::TextFont(const QString &value)
{
    m_textFont = value;
    update();
}

void dropButton::TextSize(qint64 value)
{
    m_textSize = value;
    update();
}

void dropButton::CaptionPosition(qint64 value)
{
    m_captionPosition = value;
    update();
}

void dropButton::Bold(bool value)
{
    m_bold = value;
    update();
}

void dropButton::Italic(bool value)
{
    m_italic = value;
    update();
}

void dropButton::Underline(bool value)
{
    m_underline = value;
    update();
}

void dropButton::RoundedCorners(bool value)
{
    m_roundedCorners = value;
    update();
}

QFont dropButton::CaptionFont() const
{
    // "System" and size 0 mean the system's own font and size. Sizes are pixels: the layouts
    // were made on a screen where a point is a pixel.
    QFont font;
    if (!m_textFont.isEmpty() && m_textFont.compare(QStringLiteral("System"), Qt::CaseInsensitive) != 0)
        font.setFamily(m_textFont);
    // setPixelSize needs a value above zero; a negative size is treated like 0.
    if (m_textSize > 0)
        font.setPixelSize(static_cast<int>(m_textSize));
    font.setBold(m_bold);
    font.setItalic(m_italic);
    font.setUnderline(m_underline);
    return font;
}

// Draws one line in an area w by h whose corner is the painter's origin, using the font already
// set on the painter. The position is worked out from the full text, before it is shortened. With
// w 85, inset 4 and a text 41 wide, x is 4, 22 or 40 for left, centre and right. A text too wide
// for the area starts at the inset in all three cases.
void dropButton::WriteString(QPainter &g, qint64 w, qint64 h, const QString &text, qint64 position, qint64 inset) const
{
    const QFontMetricsF fm(g.font());
    const qreal tw = fm.horizontalAdvance(text);
    qint64 x = 0;
    switch (position) {
    case 0:
        x = inset;
        break;
    case 1:
        x = std::max(inset, static_cast<qint64>((static_cast<qreal>(w) - tw) / 2));
        break;
    case 2:
        x = std::max(inset, static_cast<qint64>(static_cast<qreal>(w - inset) - tw));
        break;
    default:
        x = 0;
        break;
    }
    // drawText takes the baseline, not the top: half the spare height plus the ascent. With h 20,
    // font height 14 and ascent 11, y is 3 + 11 = 14.
    const qint64 y = static_cast<qint64>(fm.ascent() + (static_cast<qreal>(h) - fm.height()) / 2);
    const qreal available = static_cast<qreal>(w - 2 * inset);
    const QString shown = available > 0 ? fm.elidedText(text, Qt::ElideRight, available) : QString();
    g.drawText(QPointF(static_cast<qreal>(x), static_cast<qreal>(y)), shown);
}

void dropButton::paintEvent(QPaintEvent *)
{
    QPainter g(this);
    const qint64 W = width();
    const qint64 H = height();
    const qint64 p = downPic.width();
    const qint64 ph = downPic.height();

    if (m_roundedCorners) {
        // Corner arcs H/2 wide and high.
        const qreal radius = static_cast<qreal>(H) / 4;
        g.save();
        g.setRenderHint(QPainter::Antialiasing, true);
        g.setPen(Qt::NoPen);
        g.setBrush(m_fillColor);
        g.drawRoundedRect(QRectF(0, 0, static_cast<qreal>(W), static_cast<qreal>(H)), radius, radius);
        g.setBrush(Qt::NoBrush);
        g.setPen(m_outlineColor);
        // The half-pixel shift puts the one-pixel line on whole pixels; on whole coordinates
        // antialiasing would spread it over two.
        g.drawRoundedRect(QRectF(0.5, 0.5, static_cast<qreal>(W - 1), static_cast<qreal>(H - 1)), radius, radius);
        g.restore();
    } else {
        g.fillRect(rect(), m_fillColor);
        g.setPen(m_outlineColor);
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size, hence the
        // minus 1.
        g.drawRect(QRect(0, 0, width() - 1, height() - 1));
    }

    // Leaves room for the arrow and its margins. At a width of 100 with the 9-wide arrow the
    // caption area is 85 wide, from 1 to 85, and the arrow covers 87 to 95. A button too small for
    // any caption area still gets its arrow.
    const qint64 areaWidth = W - 6 - p;
    const qint64 areaHeight = H - 2;
    if (areaWidth > 0 && areaHeight > 0) {
        g.save();
        g.setClipRect(QRect(1, 1, static_cast<int>(areaWidth), static_cast<int>(areaHeight)));
        g.translate(1, 1);
        g.setPen(m_textColor);
        g.setFont(CaptionFont());
        WriteString(g, areaWidth, areaHeight, mCaption, m_captionPosition, CaptionInset);
        // Ends the clip and the shift: the arrow below is placed in the button's own coordinates
        // and lies outside the caption area.
        g.restore();
    }

    g.drawImage(QPoint(static_cast<int>(W - 4 - p), static_cast<int>((H - ph) / 2)), downPic);
}

void dropButton::mousePressEvent(QMouseEvent *event)
{
    // Accepted so that the release comes to the button, which pops the menu up.
    event->accept();
    // The button takes no focus: an edit open in a list ends here, before the menu opens.
    if (event->button() == Qt::LeftButton)
        ListBox::CommitAllEdits();
}

QAction *dropButton::PopUpMenu(QMenu &menu)
{
    return menu.exec(QCursor::pos());
}

void dropButton::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;

    QMenu menu(this);
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString &item = list.at(i);
        if (item == QLatin1String("-")) {
            menu.addSeparator();
            continue;
        }
        // "&" stands as it is, not as a mnemonic.
        QString shown = item;
        shown.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction *action = menu.addAction(shown);
        // The index counts separators too, so it fits the list directly: in "A", "-", "B" the last
        // entry carries 2.
        action->setData(QVariant::fromValue(i));
        if (m_changeCaptionToSelected && TextEquals(item, mCaption)) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }

    // The menu runs its own event loop, so the items can change before it returns. The index is
    // looked up in the list as it then stands, and one past its end is dropped without a signal.
    QAction *chosen = PopUpMenu(menu);
    if (!chosen || chosen->isSeparator() || !chosen->data().isValid())
        return;
    const qsizetype index = chosen->data().value<qsizetype>();
    if (index < 0 || index >= list.size())
        return;
    // A copy, not a reference: an ItemSelected handler may call DropList, which replaces the list.
    const QString text = list.at(index);
    // Set before the signal, so a handler that reads Caption() gets the new choice. Choosing the
    // current item again still emits.
    if (m_changeCaptionToSelected)
        Caption(text);
    Q_EMIT ItemSelected(text);
}
