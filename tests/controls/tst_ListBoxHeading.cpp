/*
 * Checks the heading strip that a ListBoxHeading puts above a SpecialLB: its place, its painting
 * and the column widths it fits. Opening is queued when the strip is created, so tests either
 * force it with EnsureOpened or Refresh or wait for IsOpened. Without a layout the strip takes its
 * height from the top of the grid; in layouts and splitters it must share the grid's place. Most
 * painting tests use a Page, change the grid or strip, grab the strip as an image and look for
 * outline colour or dark title pixels at positions derived from the grid's column widths.
 */
#include "controls/ListBoxHeading.h"
#include "controls/SpecialLB.h"
#include "platform/Format.h"
#include "platform/SystemLog.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>
#include <QtTest>

namespace {

constexpr QRgb kOutline = 0x80FF80; // light: never taken for ink
constexpr QRgb kTop = 0xFFFFB6;
constexpr QRgb kBottom = 0xFFFFEA;

int stripHeightFor(const QFont &font)
{
    // The metrics are taken for an image, not for the screen, so they follow the image's
    // resolution. Doubling comes before the cut to a whole number: a height of 14.6 gives 29, not
    // 28.
    QImage scratch(10, 10, QImage::Format_ARGB32);
    return int(2 * QFontMetricsF(font, &scratch).height());
}

// Horizontal extent of the title's dark pixels within [from, to), or {-1, -1}.
std::pair<int, int> inkSpan(const QImage &image, int from, int to)
{
    int first = -1;
    int last = -1;
    for (int x = std::max(from, 0); x < std::min(to, image.width()); ++x) {
        for (int y = 1; y < image.height() - 1; ++y) {
            // Black text has a grey value of 0 and the outline 191, so 120 keeps them apart. Faint
            // glyph edges are missed, which is one reason why the tests allow a pixel or two.
            if (qGray(image.pixel(x, y)) < 120) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

} // namespace

// A page with one grid 380 x 200 at (10, 50) and its strip.
class Page final
{
public:
    explicit Page(const QString &titles = QStringLiteral("Date\tPayee\tAmount"))
    {
        window.resize(400, 300);
        grid = new SpecialLB(&window);
        grid->setGeometry(10, 50, 380, 200);
        grid->ColumnCount(3);
        grid->InitialValue(titles);
        // The titles are to be drawn by the strip. A grid that shows its own heading would leave
        // the strip hidden, as gridWithItsOwnHeadingKeepsIt checks.
        grid->HasHeader(false);
        // Puts the column borders at 100 and 200, numbers that the pixel tests below use directly.
        // The star gives the last column the rest.
        grid->ColumnWidths(QStringLiteral("100,100,*"));
        strip = new ListBoxHeading(grid);
        strip->TextFont(QStringLiteral("Sans"));
        strip->TextSize(12);
        strip->TextColor(Qt::black);
        strip->OutlineColor(QColor(kOutline));
        strip->BackColorTop(QColor(kTop));
        strip->BackColorBottom(QColor(kBottom));
        window.show();
        // Opened by hand so that the tests can check geometry straight away. Events still pending,
        // such as layout and painting, are then worked off.
        grid->EnsureOpened();
        strip->EnsureOpened();
        QCoreApplication::processEvents();
    }
    QImage image() const { return strip->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Owns the widgets below as their parent; the two pointers only refer to them.
    QWidget window;
    SpecialLB *grid = nullptr;
    ListBoxHeading *strip = nullptr;
};

class tst_ListBoxHeading final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensAboveItsGrid();
    void followsTheGridSideways();
    void takesTheLayoutPlaceAboveAGridInABoxLayout_data();
    void takesTheLayoutPlaceAboveAGridInABoxLayout();
    void movesWithItsGridInASplitter();
    void keepsAboveItsGridInAGridLayout();
    void refreshBeforeTheQueuedOpeningOpensFirst();
    void notAListBoxDrawsNothing();
    void gridWithItsOwnHeadingKeepsIt();
    void gradient_data();
    void gradient();
    void dividers_data();
    void dividers();
    void titlePlacement();
    void longTitleIsCutToItsColumn();
    void hiddenColumnShowsNoTitle();
    void repaintsWhenTheColumnsAreLaidOutAnew();
    void titlesScrollSidewaysWithTheGrid();
    void pressIsAccepted();
    void resizeColumns_data();
    void resizeColumns();
    void resizeColumnsWithoutGridDoesNothing();
};

void tst_ListBoxHeading::opensAboveItsGrid()
{
    Page page;
    const int h = stripHeightFor(page.strip->TitleFont());
    QCOMPARE(page.strip->AssociatedListbox(), page.grid);
    // The strip was constructed with the grid but has to end up beside it, as a child of the same
    // window.
    QCOMPARE(page.strip->parentWidget(), &page.window);
    // With h = 30 the grid becomes 170 high at y = 80. The strip covers rows 51 to 80, so row 80
    // belongs to both and no gap shows between them.
    QCOMPARE(page.grid->geometry(), QRect(10, 50 + h, 380, 200 - h));
    // The strip's last pixel row lies over the grid's first.
    QCOMPARE(page.strip->geometry(), QRect(10, 50 + 1, 380, h));
    QVERIFY(page.strip->isVisible());
    QCOMPARE(page.strip->HeadingTitles(),
             QStringList({QStringLiteral("Date"), QStringLiteral("Payee"), QStringLiteral("Amount")}));

    // Opening again changes nothing.
    page.strip->EnsureOpened();
    // A second opening that took the height again would shrink the grid by another h.
    QCOMPARE(page.grid->geometry(), QRect(10, 50 + h, 380, 200 - h));
}

void tst_ListBoxHeading::followsTheGridSideways()
{
    Page page;
    const int h = page.strip->height();
    page.grid->setGeometry(20, page.grid->y(), 300, page.grid->height());
    // Left edge and width follow the grid and the height stays. The comparison does not wait, so
    // the strip has to move while setGeometry is still running.
    QCOMPARE(page.strip->geometry(), QRect(20, page.grid->y() - h + 1, 300, h));
}

void tst_ListBoxHeading::takesTheLayoutPlaceAboveAGridInABoxLayout_data()
{
    QTest::addColumn<int>("spacing");
    QTest::newRow("no spacing") << 0;
    QTest::newRow("spacing") << 6;
    // For a box layout, -1 means that the spacing is asked of the style.
    QTest::newRow("style's spacing") << -1;
}

void tst_ListBoxHeading::takesTheLayoutPlaceAboveAGridInABoxLayout()
{
    QFETCH(int, spacing);
    QWidget window;
    auto *box = new QVBoxLayout(&window);
    box->setSpacing(spacing);
    auto *above = new QLabel(QStringLiteral("above"));
    auto *grid = new SpecialLB;
    box->addWidget(above);
    box->addWidget(grid);
    auto *strip = new ListBoxHeading(grid);
    window.resize(300, 300);
    window.show();
    // The strip opens through the event loop, after the window is shown.
    QTRY_VERIFY(strip->IsOpened());
    if (spacing == 0) {
        // The label stays at 0, the strip takes the grid's former place 1 and the grid moves on to
        // 2.
        QCOMPARE(box->indexOf(strip), 1);
        QCOMPARE(box->indexOf(grid), 2);
    } else {
        // A box that spaces its items would leave a gap: strip and grid share the grid's place.
        QWidget *place = grid->parentWidget();
        QCOMPARE(strip->parentWidget(), place);
        QCOMPARE(box->indexOf(place), 1);
        // Within the shared place the strip ends exactly where the grid begins. Unlike on a page
        // without a layout, the two do not overlap by a row.
        QTRY_COMPARE(strip->y() + strip->height(), grid->y());
    }
    QCOMPARE(strip->height(), stripHeightFor(strip->TitleFont()));
    QTRY_COMPARE(strip->width(), grid->width());
    QVERIFY(strip->isVisible());
    QVERIFY(strip->y() < grid->y());
}

void tst_ListBoxHeading::movesWithItsGridInASplitter()
{
    QSplitter splitter;
    auto *left = new QLabel(QStringLiteral("left"));
    auto *grid = new SpecialLB;
    splitter.addWidget(left);
    splitter.addWidget(grid);
    auto *strip = new ListBoxHeading(grid);
    splitter.resize(400, 300);
    splitter.show();
    QTRY_VERIFY(strip->IsOpened());
    // Still two panes; the grid's pane holds the strip above the grid.
    QCOMPARE(splitter.count(), 2);
    QCOMPARE(splitter.widget(0), left);
    QWidget *pane = splitter.widget(1);
    QCOMPARE(strip->parentWidget(), pane);
    QCOMPARE(grid->parentWidget(), pane);
    // Qt hides a widget when its parent changes, so a grid moved into a new pane has to be shown
    // again.
    QVERIFY(grid->isVisible());
    QVERIFY(strip->isVisible());
    splitter.setSizes({100, 300});
    QTRY_COMPARE(strip->width(), grid->width());
    QCOMPARE(strip->x(), grid->x());
    QVERIFY(strip->y() < grid->y());
}

void tst_ListBoxHeading::keepsAboveItsGridInAGridLayout()
{
    QWidget window;
    auto *cells = new QGridLayout(&window);
    auto *above = new QLabel(QStringLiteral("above"));
    auto *grid = new SpecialLB;
    cells->addWidget(above, 0, 0);
    cells->addWidget(grid, 1, 0);
    auto *strip = new ListBoxHeading(grid);
    window.resize(300, 300);
    window.show();
    QTRY_VERIFY(strip->IsOpened());
    QTRY_COMPARE(strip->width(), grid->width());
    QVERIFY(strip->isVisible() && grid->isVisible());
    // The strip lies between the label and the grid, over neither.
    const QRect stripArea(strip->mapTo(&window, QPoint(0, 0)), strip->size());
    // Both areas are brought into the window's coordinates, because strip and grid need not be
    // direct children of the window. bottom() is the last row inside a rectangle, so the strict
    // comparison below rules out a shared row.
    const QRect gridArea(grid->mapTo(&window, QPoint(0, 0)), grid->size());
    QVERIFY(stripArea.top() >= above->geometry().bottom());
    QVERIFY(stripArea.bottom() < gridArea.top());
}

void tst_ListBoxHeading::refreshBeforeTheQueuedOpeningOpensFirst()
{
    QWidget window;
    auto *grid = new SpecialLB(&window);
    grid->setGeometry(0, 40, 300, 200);
    auto *strip = new ListBoxHeading(grid);
    // The window is never shown and no events are processed, so nothing but this call can have
    // opened the strip.
    strip->Refresh();
    QVERIFY(strip->IsOpened());
    QCOMPARE(strip->AssociatedListbox(), grid);
    QCOMPARE(grid->y(), 40 + strip->height());
}

void tst_ListBoxHeading::notAListBoxDrawsNothing()
{
    QWidget window;
    auto *plain = new QWidget(&window);
    auto *strip = new ListBoxHeading(plain);
    // Set up before the events run, so that the line logged during opening is caught.
    SystemLog::Capture log;
    window.show();
    // The strip counts as opened even though it found no list. This flag says that opening took
    // place, not that there is something to draw.
    QTRY_VERIFY(strip->IsOpened());
    QCOMPARE(log.Lines(), QStringList{QStringLiteral("ListBoxHeading.Open: Not a listbox.")});
    QCOMPARE(strip->AssociatedListbox(), nullptr);
    QVERIFY(!strip->isVisible());
    strip->ResizeColumns(); // ignored without a grid
    strip->Update();
    QVERIFY(!strip->isVisible());
}

void tst_ListBoxHeading::gridWithItsOwnHeadingKeepsIt()
{
    QWidget window;
    auto *grid = new SpecialLB(&window);
    grid->setGeometry(0, 40, 300, 200);
    grid->HasHeader(true);
    auto *strip = new ListBoxHeading(grid);
    window.show();
    QTRY_VERIFY(strip->IsOpened());
    QVERIFY(grid->HasHeader());
    // The grid's own heading wins: the strip opens but stays hidden and does not switch the
    // heading off.
    QVERIFY(!strip->isVisible());
}

void tst_ListBoxHeading::gradient_data()
{
    QTest::addColumn<int>("orientation");
    QTest::newRow("top to bottom") << 0;
    QTest::newRow("left to right") << 1;
    QTest::newRow("none") << 7;
}

void tst_ListBoxHeading::gradient()
{
    QFETCH(int, orientation);
    // Braces are needed: with round brackets this line would declare a function instead of a Page.
    Page page{QString()}; // no titles: band and outline only
    page.strip->BackColorTop(QColor(0xFF0000));
    page.strip->BackColorBottom(QColor(0x0000FF));
    page.strip->GradientFillOrientation(orientation);
    const QImage image = page.image();
    const int w = image.width();
    const int h = image.height();

    // The outline covers the edges.
    for (const QPoint p : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1), QPoint(w / 2, 0),
                           QPoint(w / 2, h - 1), QPoint(0, h / 2), QPoint(w - 1, h / 2)})
        QCOMPARE(QColor(image.pixel(p)), QColor(kOutline));

    // The share is taken from the full length n, so the last row does not quite reach the second
    // colour. For i = 15 and n = 30 the share is 0.5 and the colour (127, 0, 127), as the
    // fractions are cut off.
    const auto expected = [](int i, int n) {
        const double t = double(i) / n;
        return QColor(int(255 * (1.0 - t)), 0, int(255 * t));
    };
    if (orientation == 0) {
        // The first and last rows belong to the outline and are left out.
        for (int y = 1; y < h - 1; ++y)
            QCOMPARE(QColor(image.pixel(w / 3, y)), expected(y, h));
    } else if (orientation == 1) {
        for (int x = 1; x < w - 1; x += 7)
            QCOMPARE(QColor(image.pixel(x, h / 2)), expected(x, w));
    } else {
        // No fill: nothing of either colour inside the outline.
        const QColor inside(image.pixel(w / 3, h / 2));
        QVERIFY(inside != QColor(0xFF0000) && inside != QColor(0x0000FF));
        QVERIFY(inside.red() == inside.blue());
    }
}

void tst_ListBoxHeading::dividers_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("default") << 0 << false;
    QTest::newRow("none") << 1 << false;
    QTest::newRow("thin dotted") << 2 << true;
    QTest::newRow("thick solid") << 4 << true;
}

void tst_ListBoxHeading::dividers()
{
    QFETCH(int, style);
    QFETCH(bool, drawn);
    // Three empty titles, so that nothing but dividers can appear inside the band.
    Page page(QStringLiteral("\t\t"));
    page.grid->GridLinesVertical(style);
    const QImage image = page.image();
    const int y = image.height() / 2;
    // The sum of the widths is where a divider after the last column would stand. It is looked at
    // only if it falls short of the strip's own right outline.
    const int right = page.grid->ColumnPixelWidth(0) + page.grid->ColumnPixelWidth(1) + page.grid->ColumnPixelWidth(2);
    QCOMPARE(QColor(image.pixel(100, y)) == QColor(kOutline), drawn);
    QCOMPARE(QColor(image.pixel(200, y)) == QColor(kOutline), drawn);
    QVERIFY(QColor(image.pixel(150, y)) != QColor(kOutline));
    // None after the last column.
    if (right < image.width() - 1)
        QVERIFY(QColor(image.pixel(right, y)) != QColor(kOutline));
}

void tst_ListBoxHeading::titlePlacement()
{
    Page page(QStringLiteral("Ab\tCd\tEf"));
    page.grid->ColumnAlignment(0, ListBox::AlignLeft);
    page.grid->ColumnAlignment(1, ListBox::AlignCenter);
    page.grid->ColumnAlignment(2, ListBox::AlignRight);
    const QImage image = page.image();
    QFont font(QStringLiteral("Sans"));
    font.setPixelSize(12);
    // Measured for the strip itself, so that the widths agree with what is painted there.
    const QFontMetrics metrics(font, page.strip);

    const auto [l0, r0] = inkSpan(image, 0, 100);
    // A left-aligned title starts 6 pixels into its column. The glyph may begin slightly further
    // in, hence up to 8.
    QVERIFY2(l0 >= 6 && l0 <= 8, qPrintable(QString::number(l0)));

    const auto [l1, r1] = inkSpan(image, 100, 200);
    // Half of the free space lies before the title: one 14 pixels wide is expected to start at 100
    // + (100 - 14) / 2 = 143.
    const int centreStart = 100 + (100 - metrics.horizontalAdvance(QStringLiteral("Cd"))) / 2;
    QVERIFY2(std::abs(l1 - centreStart) <= 2, qPrintable(QStringLiteral("%1 %2").arg(l1).arg(centreStart)));

    // Right: the title and one blank end four pixels before the column's right edge.
    const int columnRight = 200 + page.grid->ColumnPixelWidth(2);
    // With the column's right edge at 378 and a blank 3 wide, textEnd is 371, and the last dark
    // pixel has to lie between 367 and 370.
    const int textEnd = columnRight - 4 - metrics.horizontalAdvance(QStringLiteral(" "));
    QVERIFY2(r0 < 100 && r1 < 200 && r1 > l1, "titles stay in their columns");
    const auto [l2, r2] = inkSpan(image, 200, columnRight);
    QVERIFY2(r2 < textEnd && r2 >= textEnd - 4, qPrintable(QStringLiteral("%1 %2").arg(r2).arg(textEnd)));
    QVERIFY(l2 > 200);
}

void tst_ListBoxHeading::longTitleIsCutToItsColumn()
{
    const QString longTitle = QStringLiteral("A very long title that cannot fit");
    Page page(longTitle + QStringLiteral("\t\t"));
    page.grid->ColumnAlignment(0, ListBox::AlignLeft);
    // The strip tells the grid what each title needs: the column keeps at least that much.
    page.strip->Refresh();
    page.grid->ColumnWidths(QStringLiteral("60,60,*"));
    QFont titleFont(page.strip->TextFont());
    titleFont.setPixelSize(page.strip->TextSize());
    // The 60 asked for is overruled by the title's need: its width plus 6 pixels on either side,
    // so a title of 190 keeps the column at 202.
    QCOMPARE(page.grid->ColumnPixelWidth(0), QFontMetrics(titleFont).horizontalAdvance(longTitle) + 12);
    // A grid told nothing of its titles' needs: the title is cut to its column.
    page.grid->TitleMinimumWidths({});
    QCOMPARE(page.grid->ColumnPixelWidth(0), 60);
    QImage image = page.image();
    // The whole strip is searched, so a title running on into the next column would be noticed.
    auto [l, r] = inkSpan(image, 0, image.width());
    QVERIFY(l >= 6);
    // The last dark pixel may be at most 54, which keeps the 6 pixels on the right of a 60 pixel
    // column free.
    QVERIFY2(r < 60 - 6 + 1, qPrintable(QString::number(r)));

    // Centred in a column narrower than the title: it starts at the column's left edge.
    page.grid->ColumnAlignment(0, ListBox::AlignCenter);
    image = page.image();
    std::tie(l, r) = inkSpan(image, 0, image.width());
    // Centring would put the start left of the column, at a negative offset. The title starts at 0
    // instead, without the margin of a left-aligned one, and still ends inside the column.
    QVERIFY2(l >= 0 && l <= 1, qPrintable(QString::number(l)));
    QVERIFY(r < 60);
}

void tst_ListBoxHeading::repaintsWhenTheColumnsAreLaidOutAnew()
{
    // A pop-up choice re-fits the widths without the page refreshing the strip: the strip must
    // still be drawn again, or its titles stand over the old columns.
    Page page;
    QTRY_VERIFY(page.strip->isVisible());
    // Paint events still waiting from the opening are worked off first, so that the counter sees
    // only those caused by the new widths.
    QCoreApplication::processEvents();
    int paints = 0;
    struct Counter final : QObject
    {
        int *count;
        explicit Counter(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++*count;
            // Returning false passes the event on, so the strip is still painted as usual.
            return false;
        }
    } counter(&paints);
    page.strip->installEventFilter(&counter);
    page.grid->ColumnWidths(QStringLiteral("150,100,*"));
    QTRY_VERIFY(paints > 0);
    page.strip->removeEventFilter(&counter);
}

void tst_ListBoxHeading::titlesScrollSidewaysWithTheGrid()
{
    // A grid whose columns pass its width scrolls sideways; the titles go with their columns.
    Page page(QStringLiteral("Date\tPayee\tAmount"));
    page.grid->ColumnAlignment(0, ListBox::AlignLeft);
    page.grid->AddRow();
    // Three times 300 is 900 pixels in a grid 380 wide, which gives the horizontal bar a range to
    // scroll.
    page.grid->ColumnMinimumWidths({300, 300, 300});
    QCoreApplication::processEvents();
    QVERIFY(page.grid->horizontalScrollBar()->maximum() > 0);
    QImage image = page.image();
    const int before = inkSpan(image, 0, 100).first;
    QVERIFY2(before >= 6 && before <= 8, qPrintable(QString::number(before)));
    page.grid->horizontalScrollBar()->setValue(250);
    QCoreApplication::processEvents();
    image = page.image();
    // "Payee" now starts 250 pixels further left: at 300 + 6 - 250; "Date", whose column is
    // mostly out of view, is written in the 50 pixels of it still in view.
    const auto [l, r] = inkSpan(image, 50, 120);
    QVERIFY2(l >= 56 - 1 && l <= 56 + 2, qPrintable(QString::number(l)));
    // Scrolled along with its column, "Date" would start at 6 - 250 = -244 and be out of sight. It
    // is expected from 6 on instead, inside the 50 pixels still visible.
    const auto [dateLeft, dateRight] = inkSpan(image, 0, 50);
    QVERIFY2(dateLeft >= 6 && dateRight < 50, qPrintable(QStringLiteral("%1 %2").arg(dateLeft).arg(dateRight)));
}

void tst_ListBoxHeading::hiddenColumnShowsNoTitle()
{
    Page page(QStringLiteral("\tHidden\tShown"));
    page.grid->ColumnWidths(QStringLiteral("100,0,*"));
    page.grid->ColumnAlignment(2, ListBox::AlignLeft);
    QCOMPARE(page.grid->ColumnPixelWidth(1), 0);
    const QImage image = page.image();
    const auto [l, r] = inkSpan(image, 0, image.width());
    // Only "Shown", at the hidden column's place plus the margin.
    QVERIFY2(l >= 106 && l <= 108, qPrintable(QString::number(l)));
    QFont font(QStringLiteral("Sans"));
    font.setPixelSize(12);
    // The dark pixels span less than the width of "Shown", so no part of "Hidden" can stand beside
    // it.
    QVERIFY(r - l < QFontMetrics(font, page.strip).horizontalAdvance(QStringLiteral("Shown")));
}

void tst_ListBoxHeading::pressIsAccepted()
{
    Page page;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), page.strip->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // A new event starts out accepted. It is set to ignored first, so that the check below passes
    // only if it was accepted on the way.
    press.ignore();
    QCoreApplication::sendEvent(page.strip, &press);
    QVERIFY(press.isAccepted());
}

void tst_ListBoxHeading::resizeColumns_data()
{
    QTest::addColumn<QString>("widths"); // before fitting
    QTest::addColumn<bool>("verticalBar");
    QTest::addColumn<int>("listWidth");
    QTest::addColumn<QString>("form"); // "shares" or "pixels"
    QTest::newRow("shares") << QStringLiteral("100,100,*") << false << 380 << QStringLiteral("shares");
    QTest::newRow("shares with the scroll bar")
        << QStringLiteral("100,100,*") << true << 380 << QStringLiteral("shares");
    QTest::newRow("last column hidden") << QStringLiteral("100,*,0") << false << 380 << QStringLiteral("shares");
    QTest::newRow("too narrow: pixels") << QStringLiteral("100,100,*") << false << 60 << QStringLiteral("pixels");
}

void tst_ListBoxHeading::resizeColumns()
{
    QFETCH(QString, widths);
    QFETCH(bool, verticalBar);
    QFETCH(int, listWidth);
    QFETCH(QString, form);

    Page page(QStringLiteral("Date\tPayee\tAmount"));
    page.grid->ColumnTypes(QStringLiteral("t,t,t"));
    page.grid->setColumnTypes();
    page.grid->AddRows(2);
    page.grid->CellStringValue(0, 1, QStringLiteral("A rather longer payee name"));
    page.grid->CellStringValue(1, 2, QStringLiteral("1,234,567.89"));
    page.grid->CellStringValue(1, 0, QStringLiteral("x"));
    page.grid->resize(listWidth, page.grid->height());
    // Forced on or off, so that the room for the bar is known and does not depend on the number of
    // rows.
    page.grid->setVerticalScrollBarPolicy(verticalBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Switched off so that the change to ScrollBarAsNeeded, expected when the columns do not fit,
    // can be seen.
    page.grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page.grid->ColumnWidths(widths);
    // Noted before fitting, because ResizeColumns sets new widths.
    QList<bool> hidden;
    for (int c = 0; c < 3; ++c)
        hidden << (page.grid->ColumnPixelWidth(c) == 0);

    // Measured in the list's font, bold, without a margin.
    QFont font = page.grid->font();
    font.setBold(true);
    QImage scratch(640, 64, QImage::Format_ARGB32);
    const QFontMetricsF metrics(font, &scratch);
    const auto measure = [&](const QString &text) { return int(metrics.horizontalAdvance(text)); };
    // A hidden column is measured by its title alone and its cells are passed over. Column 0 needs
    // its title only, as the cell "x" is narrower than "Date".
    const QList<int> measured = {
        measure(QStringLiteral("Date")),
        hidden[1] ? measure(QStringLiteral("Payee")) : measure(QStringLiteral("A rather longer payee name")),
        hidden[2] ? measure(QStringLiteral("Amount"))
                  : std::max(measure(QStringLiteral("Amount")), measure(QStringLiteral("1,234,567.89")))};
    // The vertical bar counts as 16 pixels, which lowers the columns' shares. Hidden columns still
    // add the width of their title.
    const int total = measured[0] + measured[1] + measured[2] + (verticalBar ? 16 : 0);

    page.strip->ResizeColumns();
    const QString fitted = page.grid->ColumnWidths();
    if (form == QStringLiteral("shares")) {
        QVERIFY(total < listWidth);
        QString expected;
        for (int c = 0; c < 3; ++c) {
            if (hidden[c])
                expected += c == 2 ? QStringLiteral("0") : QStringLiteral("0,");
            else if (c == 2)
                expected += QStringLiteral("*");
            else
                expected += QString::number(qRound(double(measured[c]) / total * 100)) + QStringLiteral("%,");
        }
        QCOMPARE(fitted, expected);
    } else {
        QVERIFY(total >= listWidth);
        // When the total reaches the list's width the measured pixels are used as they are, such
        // as "30,170,80", and the list may scroll sideways to show them.
        QCOMPARE(fitted, QStringLiteral("%1,%2,%3").arg(measured[0]).arg(measured[1]).arg(measured[2]));
        QCOMPARE(page.grid->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    }
}

void tst_ListBoxHeading::resizeColumnsWithoutGridDoesNothing()
{
    // Made without a grid and never opened, so the call has to cope with having no list at all.
    ListBoxHeading strip;
    strip.ResizeColumns();
    QCOMPARE(strip.AssociatedListbox(), nullptr);
}

QTEST_MAIN(tst_ListBoxHeading)
#include "tst_ListBoxHeading.moc"
