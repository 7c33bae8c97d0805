#include "controls/ListBoxHeading.h"

#include "controls/FittedFont.h"
#include "platform/Format.h"
#include "platform/SystemLog.h"
#include "platform/widgets/ListBox.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>

#include <cmath>
#include <vector>

ListBoxHeading::ListBoxHeading(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

ListBoxHeading::~ListBoxHeading() = default;

void ListBoxHeading::BackColorTop(const QColor &value)
{
    m_backColorTop = value;
    update();
}

void ListBoxHeading::OutlineColor(const QColor &value)
{
    m_outlineColor = value;
    update();
}

void ListBoxHeading::TextFont(const QString &value)
{
    m_textFont = value;
    update();
}

void ListBoxHeading::TextSize(int value)
{
    m_textSize = value;
    update();
}

void ListBoxHeading::TextColor(const QColor &value)
{
    m_textColor = value;
    update();
}

void ListBoxHeading::BackColorBottom(const QColor &value)
{
    m_backColorBottom = value;
    update();
}

void ListBoxHeading::GradientFillOrientation(int value)
{
    m_gradientFillOrientation = value;
    update();
}

QFont ListBoxHeading::TitleFont() const
{
    return FittedFont::Get(m_textFont, m_textSize);
}

void ListBoxHeading::EnsureOpened()
{
    if (m_opened)
        return;
    m_opened = true;
    Event_Open();
}

void ListBoxHeading::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The opening reparents the strip, which must not happen inside its own show.
    if (!m_opened && !m_openQueued) {
        m_openQueued = true;
        QTimer::singleShot(0, this, &ListBoxHeading::EnsureOpened);
    }
}

void ListBoxHeading::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A layout gives the strip its room; a grid held wider than that room keeps the strip on its
    // columns all the same.
    if (m_inLayout && m_list && (width() != m_list->width() || x() != m_list->x()))
        QTimer::singleShot(0, this, [this] {
            if (m_list && m_inLayout)
                setGeometry(m_list->x(), y(), m_list->width(), height());
        });
}

void ListBoxHeading::Event_Open()
{
    Q_EMIT Open();

    auto *list = qobject_cast<ListBox *>(parentWidget());
    if (!list) {
        // No grid: the strip stays without one, hides when placed and draws nothing.
        SystemLog::Write(QStringLiteral("ListBoxHeading.Open: Not a listbox."));
        hide();
        return;
    }
    m_list = list;
    QWidget *page = list->parentWidget();
    auto *pageBox = page ? qobject_cast<QBoxLayout *>(page->layout()) : nullptr;
    // A box layout that spaces its items would leave a gap between strip and grid.
    if (!(pageBox && pageBox->indexOf(list) >= 0 && pageBox->spacing() == 0)) {
        // A splitter would take the strip for a pane of its own, and any other layout would
        // place the grid over it: the grid's place becomes a column of strip and grid, so
        // that the two move together.
        auto *splitter = qobject_cast<QSplitter *>(page);
        QLayout *layout = page ? page->layout() : nullptr;
        if (splitter || layout) {
            auto *pane = new QWidget;
            auto *column = new QVBoxLayout(pane);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            const bool shown = !list->isHidden();
            bool replaced = false;
            if (splitter) {
                replaced = splitter->replaceWidget(splitter->indexOf(list), pane) == list;
            } else if (QLayoutItem *old = layout->replaceWidget(list, pane)) {
                delete old;
                replaced = true;
            }
            if (replaced) {
                column->addWidget(list);
                list->setVisible(shown);
                page = pane;
            } else {
                delete pane;
            }
        }
    }
    setParent(page);

    QImage scratch(10, 10, QImage::Format_ARGB32);
    const QFontMetricsF metrics(TitleFont(), &scratch);
    const int stripHeight = int(2 * metrics.height());
    list->setAttribute(Qt::WA_MacShowFocusRect, false);

    // A grid placed by a box layout gets the strip as the layout item just above it.
    auto *box = page ? qobject_cast<QBoxLayout *>(page->layout()) : nullptr;
    if (box && box->indexOf(list) >= 0) {
        m_inLayout = true;
        setFixedHeight(stripHeight);
        box->insertWidget(box->indexOf(list), this);
        // A grid held wider than its layout's room (its columns' least widths) keeps the strip on
        // its columns: the strip takes the grid's left and width after the layout placed both.
        list->installEventFilter(this);
    } else {
        resize(list->width(), stripHeight);
        move(list->x(), list->y());
        list->setGeometry(list->x(), list->y() + stripHeight, list->width(), list->height() - stripHeight);
        // The strip follows the grid sideways and keeps its height, as the grid's anchoring does.
        list->installEventFilter(this);
    }

    connect(list->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    connect(list, &ListBox::ColumnsLaidOut, this, qOverload<>(&QWidget::update));
    CalcBits();
    SetMeUp();
}

void ListBoxHeading::CalcBits()
{
    Heading = m_list ? m_list->InitialValue().split(QLatin1Char('\t')) : QStringList();
    if (!m_list)
        return;
    // What each title needs to be drawn whole in this strip's font and margins; the grid keeps
    // its columns at least that wide.
    // Measured to the fraction of a pixel and rounded up: a title is shortened when its exact
    // width passes the room.
    QImage scratch(10, 10, QImage::Format_ARGB32);
    const QFontMetricsF metrics(TitleFont(), &scratch);
    const auto advance = [&metrics](const QString &text) { return int(std::ceil(metrics.horizontalAdvance(text))); };
    QList<int> widths;
    for (int i = 0; i < m_list->ColumnCount(); ++i) {
        const QString title = Heading.value(i);
        int need = 0;
        if (!title.isEmpty()) {
            switch (m_list->ColumnAlignment(i)) {
            case ListBox::AlignCenter:
                need = advance(title) + 4;
                break;
            case ListBox::AlignRight:
            case ListBox::AlignDecimal:
                need = advance(title + QLatin1Char(' ')) + 8;
                break;
            default:
                need = advance(title) + 12;
                break;
            }
        }
        widths << need;
    }
    m_list->TitleMinimumWidths(widths);
}

void ListBoxHeading::SetMeUp()
{
    if (!m_list || m_list->HasHeader()) {
        hide();
        return;
    }
    if (!m_inLayout)
        setGeometry(m_list->x(), m_list->y() - height() + 1, m_list->width(), height());
    show();
    raise();
    update();
}

void ListBoxHeading::Update()
{
    EnsureOpened();
    SetMeUp();
}

void ListBoxHeading::Refresh()
{
    // A page may refill its grid before the queued opening has run.
    EnsureOpened();
    CalcBits();
    update();
}

bool ListBoxHeading::eventFilter(QObject *watched, QEvent *event)
{
    // Only moves and resizes are looked at: the grid may be half destroyed when other events come.
    // A hidden page's grid is resized too (the window grew while another page was shown): the
    // strip follows it there as well, so it stands on its grid when the page is shown.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched == m_list) {
        if (m_inLayout)
            setGeometry(m_list->x(), y(), m_list->width(), height());
        else
            setGeometry(m_list->x(), m_list->y() - height() + 1, m_list->width(), height());
    }
    return QWidget::eventFilter(watched, event);
}

void ListBoxHeading::mousePressEvent(QMouseEvent *event)
{
    // Accepted so that the release reaches the strip too.
    event->accept();
    // The strip takes no focus: a click on it is a click elsewhere, which ends an open edit.
    if (event->button() == Qt::LeftButton)
        ListBox::CommitAllEdits();
}

void ListBoxHeading::GradientFill(QPainter &g, const QRect &area, int orientation, const QColor &start,
                                  const QColor &end) const
{
    const int w = area.width();
    const int h = area.height();
    const auto mix = [](int c1, int c2, double t) { return int(c1 * (1.0 - t) + c2 * t); };
    const auto colourAt = [&](double t) {
        return QColor(mix(start.red(), end.red(), t), mix(start.green(), end.green(), t),
                      mix(start.blue(), end.blue(), t));
    };
    if (orientation == 0) {
        for (int y = 0; y <= h; ++y) {
            g.setPen(colourAt(h > 0 ? double(y) / h : 0.0));
            g.drawLine(area.left() - 1, area.top() + y, area.left() + w + 1, area.top() + y);
        }
    } else if (orientation == 1) {
        for (int x = 0; x <= w; ++x) {
            g.setPen(colourAt(w > 0 ? double(x) / w : 0.0));
            g.drawLine(area.left() + x, area.top(), area.left() + x, area.top() + h);
        }
    }
}

void ListBoxHeading::WriteString(QPainter &g, const QRect &area, const QString &text, int placement, int margin) const
{
    const QFontMetrics metrics(g.font(), g.device());
    const int limit = std::max(area.width() - 2 * margin, 0);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, limit);
    // Placed by the whole title's width, so a title too wide for its column starts at the margin.
    const int textWidth = metrics.horizontalAdvance(text);
    int x = margin;
    if (placement == 1)
        x = std::max((area.width() - textWidth) / 2, margin);
    else if (placement == 2)
        x = std::max(area.width() - margin - textWidth, margin);
    const int baseline = metrics.ascent() + (area.height() - metrics.height()) / 2;
    g.drawText(area.left() + x, area.top() + baseline, shown);
}

void ListBoxHeading::paintEvent(QPaintEvent *)
{
    if (!isVisible() || !m_list)
        return;
    QPainter g(this);
    const QRect whole = rect();
    g.setCompositionMode(QPainter::CompositionMode_Source);
    g.fillRect(whole, Qt::transparent);
    g.setCompositionMode(QPainter::CompositionMode_SourceOver);
    GradientFill(g, whole, m_gradientFillOrientation, m_backColorTop, m_backColorBottom);

    g.setPen(m_outlineColor);
    g.setBrush(Qt::NoBrush);
    g.drawRect(whole.adjusted(0, 0, -1, -1));

    const int columns = m_list->ColumnCount();
    if (m_list->GridLinesVertical() > ListBox::GridLinesNone) {
        int x = -m_list->horizontalScrollBar()->value();
        for (int k = 0; k < columns - 1; ++k) {
            x += m_list->ColumnPixelWidth(k);
            g.drawLine(x, 0, x, whole.height());
        }
    }
    if (Heading.isEmpty())
        return;

    g.setFont(TitleFont());
    g.setPen(m_textColor);
    // The titles scroll sideways with the grid's columns.
    int x = -m_list->horizontalScrollBar()->value();
    for (int i = 0; i < columns; ++i) {
        const int width = m_list->ColumnPixelWidth(i);
        // A column partly scrolled out of view has its title written in the part in view.
        const QRect area = QRect(x, 0, width, whole.height()).intersected(whole);
        x += width;
        // A column without a title shows none.
        if (width <= 0 || i >= Heading.size() || area.isEmpty())
            continue;
        g.save();
        g.setClipRect(area);
        switch (m_list->ColumnAlignment(i)) {
        case ListBox::AlignDefault:
        case ListBox::AlignLeft:
            WriteString(g, area, Heading.at(i), 0, 6);
            break;
        case ListBox::AlignCenter:
            WriteString(g, area, Heading.at(i), 1, 0);
            break;
        case ListBox::AlignRight:
        case ListBox::AlignDecimal:
            WriteString(g, area, Heading.at(i) + QLatin1Char(' '), 2, 4);
            break;
        default:
            break;
        }
        g.restore();
    }
}

void ListBoxHeading::ResizeColumns()
{
    EnsureOpened();
    if (!m_list)
        return;
    CalcBits();
    ResizeCols(*m_list);
    update();
}

void ListBoxHeading::ResizeCols(ListBox &list)
{
    const int columns = list.ColumnCount();
    std::vector<int> widths(size_t(std::max(columns, 0)), 0);

    QFont font = list.font();
    font.setBold(true);
    QImage scratch(640, 64, QImage::Format_ARGB32);
    const QFontMetricsF metrics(font, &scratch);
    const auto measure = [&](const QString &text) { return int(metrics.horizontalAdvance(text)); };

    const QStringList titles = list.InitialValue().split(QLatin1Char('\t'));
    for (int i = 0; i < columns && i < titles.size(); ++i)
        widths[size_t(i)] = measure(titles.at(i));

    std::vector<bool> hidden(widths.size());
    for (int k = 0; k < columns; ++k)
        hidden[size_t(k)] = list.ColumnPixelWidth(k) == 0;

    const int rows = list.ListCount();
    for (int r = -1; r < rows; ++r) {
        for (int k = 0; k < columns; ++k) {
            if (hidden[size_t(k)])
                continue;
            const QString text = r < 0 ? list.Heading(k) : list.Cell(r, k);
            widths[size_t(k)] = std::max(widths[size_t(k)], measure(text));
        }
    }

    qint64 total = 0;
    for (const int w : widths)
        total += w;
    if (list.verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        total += 16;

    QString text;
    if (total < list.width()) {
        for (int k = 0; k < columns; ++k) {
            const bool last = k == columns - 1;
            if (hidden[size_t(k)])
                text += last ? QStringLiteral("0") : QStringLiteral("0,");
            else if (last)
                text += QStringLiteral("*");
            else
                text += Format(double(widths[size_t(k)]) / double(total) * 100.0, QStringLiteral("#")) +
                        QStringLiteral("%,");
        }
    } else {
        QStringList entries;
        // A zero entry is written as 0 so that the list never sees an empty width.
        for (const int w : widths)
            entries << (w > 0 ? Format(double(w), QStringLiteral("#")) : QStringLiteral("0"));
        text = entries.join(QLatin1Char(','));
        list.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    list.ColumnWidths(text);
    list.viewport()->update();
}
