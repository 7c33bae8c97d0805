/*
 * Draws a strip of equal text panels and keeps it at the foot of its parent. The setters for panel
 * count, texts and alignments rebuild two parallel lists, m_panelText and POrient, in that order,
 * since alignments are filled only as far as texts exist. OpenControl settles place and font once,
 * at the latest on the first show. At each paint DrawPanels works out PanelStep and MaxTextWidth,
 * which DrawStrings then reads, so dividers must come before texts.
 */
#include "controls/InfoBar.h"

#include "controls/DrawnPalette.h"
#include "controls/FittedFont.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLayout>
#include <QMetaMethod>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int BarHeight = 18;
constexpr int RightMargin = 14;

// "System" and size 0 mean the system's own font and size. Sizes are pixels: the layouts were
// made on a screen where a point is a pixel.
QFont DrawnFont(const QString &family, qint64 size)
{
    QFont font;
    if (!family.isEmpty() && family.compare(QStringLiteral("System"), Qt::CaseInsensitive) != 0)
        font.setFamily(FittedFont::DrawnFamily(family));
    // QFont accepts only pixel sizes above zero, so zero or less leaves the default size.
    if (size > 0)
        font.setPixelSize(static_cast<int>(size));
    return font;
}

// Searches nested layouts too. An item that holds no layout passes null down, which ends the
// recursion.
bool LayoutHolds(const QLayout *layout, const QWidget *widget)
{
    if (!layout)
        return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget || LayoutHolds(item->layout(), widget))
            return true;
    }
    return false;
}

// A comma list; an empty text holds no items, as with the other drawn controls' lists.
QStringList SplitCommas(const QString &text)
{
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char(','));
}

} // namespace

InfoBar::InfoBar(QWidget *parent)
    : QWidget(parent), m_textColor(QColor(DrawnPalette::InfoBarText)), m_backgroundColor(QColor(DrawnPalette::White)),
      m_outlineColor(QColor(DrawnPalette::InfoBarOutline))
{
    setFocusPolicy(Qt::NoFocus);
}

InfoBar::~InfoBar() = default;

QSize InfoBar::sizeHint() const
{
    return {100, BarHeight};
}

void InfoBar::OpenControl()
{
    if (m_opened)
        return;
    // Set before the work, so that a handler of Open calling back in returns at once.
    m_opened = true;

    PrintFont = QStringLiteral("Gill Sans");
    QWidget *window = parentWidget();
    if (window && LayoutHolds(window->layout(), this)) {
        setFixedHeight(BarHeight);
    } else if (window) {
        // In a parent 400 wide and 300 high the bar gets x 0, y 282, width 386 and height 18.
        setGeometry(0, window->height() - BarHeight, window->width() - RightMargin, BarHeight);
        m_anchored = true;
        // Without a layout nothing else moves the bar when the parent is resized; eventFilter does
        // it from here on.
        window->installEventFilter(this);
    } else {
        resize(width(), BarHeight);
    }
    TextSize = BarHeight - 5;

    // Lists already filled by a setter or by SetPanelText before the opening are kept.
    if (m_panelText.isEmpty()) {
        SetupPanelText();
        SetupPanelOrientation();
    }
    Q_EMIT Open();
}

bool InfoBar::eventFilter(QObject *watched, QEvent *event)
{
    // Held to the left, right and bottom edges of the parent.
    if (m_anchored && watched == parentWidget() && event->type() == QEvent::Resize) {
        const QWidget *window = parentWidget();
        setGeometry(0, window->height() - height(), window->width() - RightMargin, height());
    }
    // The base class does not consume the event, so the parent still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void InfoBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_opened)
        OpenControl();
}

void InfoBar::SetPanelText(qint64 panel, const QString &text, qint64 alignment)
{
    // Numbers outside 1 to mNumberPanels are ignored without a message.
    if (panel < 1 || panel > mNumberPanels)
        return;
    if (m_panelText.size() != mNumberPanels) {
        // Nothing has sized the lists yet (no property set, not opened).
        SetupPanelText();
        // Both lists now have mNumberPanels entries, which makes the index below valid in each.
        SetupPanelOrientation();
    }
    const qsizetype i = static_cast<qsizetype>(panel - 1);
    m_panelText[i] = text;
    switch (alignment) {
    case 0:
        POrient[i] = QStringLiteral("L");
        break;
    case 1:
        POrient[i] = QStringLiteral("R");
        break;
    case 2:
        POrient[i] = QStringLiteral("C");
        break;
    default:
        break;
    }
    update();
}

QString InfoBar::GetPanelText(qint64 panel) const
{
    // The second limit covers the time before the lists are sized, when a valid panel number still
    // has no entry; the answer is then an empty text.
    if (panel < 1 || panel > mNumberPanels || panel > m_panelText.size())
        return {};
    return m_panelText.at(static_cast<qsizetype>(panel - 1));
}

void InfoBar::NumberPanels(qint64 value)
{
    // A negative count becomes 0, because the lists are resized to this number.
    mNumberPanels = std::max<qint64>(0, value);
    SetupPanelText();
    SetupPanelOrientation();
    update();
}

void InfoBar::Text(const QString &value)
{
    mText = value;
    SetupPanelText();
    SetupPanelOrientation();
    update();
}

void InfoBar::Orientation(const QString &value)
{
    mOrientation = value;
    SetupPanelText();
    SetupPanelOrientation();
    update();
}

void InfoBar::TextColor(const QColor &value)
{
    m_textColor = value;
    update();
}

void InfoBar::BackgroundColor(const QColor &value)
{
    m_backgroundColor = value;
    update();
}

void InfoBar::OutlineColor(const QColor &value)
{
    m_outlineColor = value;
    update();
}

// With three panels holding x, nothing and z, and Text "A,B,C", the result is x, B, z: Text fills
// only the panels left empty.
void InfoBar::SetupPanelText()
{
    // Texts already in the panels win over Text; a comma inside one spreads it over the next panels.
    QString remembered;
    // Taken before the resize, which drops the texts of panels beyond a smaller count.
    if (!m_panelText.isEmpty())
        remembered = m_panelText.join(QLatin1Char(','));
    m_panelText.resize(static_cast<qsizetype>(mNumberPanels));
    const QStringList items = SplitCommas(mText);
    for (qsizetype k = 0; k < std::min(items.size(), m_panelText.size()); ++k)
        m_panelText[k] = items.at(k);
    if (!remembered.isEmpty()) {
        const QStringList kept = remembered.split(QLatin1Char(','));
        for (qsizetype k = 0; k < std::min(kept.size(), m_panelText.size()); ++k) {
            if (!kept.at(k).isEmpty())
                m_panelText[k] = kept.at(k);
        }
    }
}

void InfoBar::SetupPanelOrientation()
{
    POrient.resize(static_cast<qsizetype>(mNumberPanels));
    const QStringList items = SplitCommas(mOrientation);
    const qsizetype last = std::min(POrient.size(), m_panelText.size());
    // Panels beyond the end of the list fall back to left: "R" on three panels gives R, L, L.
    for (qsizetype k = 0; k < last; ++k)
        POrient[k] = k < items.size() ? items.at(k).toUpper() : QStringLiteral("L");
}

void InfoBar::paintEvent(QPaintEvent *)
{
    QPainter g(this);
    const QFont font = DrawnFont(PrintFont, TextSize);
    g.setFont(font);
    const QFontMetricsF fm(font);
    const qreal H = height();
    // The baseline. The font height cancels out, leaving (ascent + H) / 2 - 2: an ascent of 12 in
    // a bar 18 high gives 13.
    yPos = static_cast<qint64>((fm.ascent() + fm.height()) / 2 + (H - fm.height()) / 2 - 2);

    g.fillRect(rect(), m_backgroundColor);
    g.setPen(m_outlineColor);
    // A one-pixel outline reaches one pixel past the rectangle's size, so the size is reduced to
    // keep the right and bottom edges visible.
    g.drawRect(QRect(0, 0, width() - 1, height() - 1));

    if (isSignalConnected(QMetaMethod::fromSignal(&InfoBar::Paint))) {
        // Restores pen and font after the handlers; DrawStrings measures with the painter's
        // current font.
        g.save();
        Q_EMIT Paint(g);
        g.restore();
    }

    DrawPanels(g);
    DrawStrings(g);
}

void InfoBar::DrawPanels(QPainter &g)
{
    // A count of 0 is laid out as one undivided panel, though DrawStrings then finds no text to
    // draw.
    const qint64 n = mNumberPanels <= 0 ? 1 : mNumberPanels;
    if (n == 1) {
        MaxTextWidth = width() - 4;
        PanelStep = 0;
        return;
    }
    // Whole pixels only: width 386 with three panels gives steps of 128, dividers at 128 and 256,
    // and 124 for text. The 2 pixels over stay at the right end.
    PanelStep = width() / n;
    MaxTextWidth = PanelStep - 4;
    g.setPen(m_outlineColor);
    for (qint64 k = 1; k < n; ++k) {
        const int x = static_cast<int>(k * PanelStep);
        g.drawLine(QPoint(x, 0), QPoint(x, height()));
    }
    // A bar of several panels takes its alignments from Orientation at every paint.
    SetupPanelOrientation();
}

void InfoBar::DrawStrings(QPainter &g)
{
    g.setPen(m_textColor);
    const QFontMetricsF fm(g.font());
    // The smallest of the three sizes keeps both list lookups in range.
    const qsizetype count = std::min({static_cast<qsizetype>(mNumberPanels), m_panelText.size(), POrient.size()});
    for (qsizetype i = 0; i < count; ++i) {
        const QString &text = m_panelText.at(i);
        const qreal textWidth = fm.horizontalAdvance(text);
        // Two pixels in from the panel's left edge. For the second panel at step 128 this is 130;
        // a text 50 wide then starts at 204 when right-aligned and at 167 when centred.
        qint64 x = static_cast<qint64>(i) * PanelStep + 2;
        const QString &letter = POrient.at(i);
        if (letter == QLatin1String("L")) {
            // x stays
        } else if (letter == QLatin1String("R")) {
            x = static_cast<qint64>(static_cast<qreal>(x + MaxTextWidth) - textWidth);
        } else if (letter == QLatin1String("C")) {
            x = static_cast<qint64>(static_cast<qreal>(x) + static_cast<qreal>(MaxTextWidth) / 2 - textWidth / 2);
        } else {
            // Any other letter, or an empty entry in Orientation, leaves the panel without text.
            continue;
        }
        const QString shown =
            MaxTextWidth > 0 ? fm.elidedText(text, Qt::ElideRight, static_cast<qreal>(MaxTextWidth)) : QString();
        g.drawText(QPointF(static_cast<qreal>(x), static_cast<qreal>(yPos)), shown);
    }
}
