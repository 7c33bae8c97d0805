/*
 * Tests a side bar whose captions form a column of rows on the left, with the chosen row's page
 * shown in a framed area beside it. Host builds a window, a bar and a page panel, and logs the
 * bar's signals together with the page shown at that moment. Expected works out the column width
 * and the row boxes from font metrics alone, and the tests use them to aim clicks and to pick
 * pixels. The bar must be opened, by showing its window or by calling OpenControl, before its
 * layout and signals can be compared.
 */
#include "controls/SideBarControl.h"
#include "platform/ScriptedModal.h"

#include <QEventLoop>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Six captions, so tests that use this list build six pages and treat 5 as the last valid index
// and 6 as the first invalid one.
const QStringList MainCaptions = {QStringLiteral("Accounts"),         QStringLiteral("Transactions"),
                                  QStringLiteral("Import Data"),      QStringLiteral("Filters"),
                                  QStringLiteral("Regular Payments"), QStringLiteral("Information")};

// The font the bar asks for, built the way an owner would expect it: family by name, size in pixels.
QFont ExpectedFont(const QString &family, int size, bool bold)
{
    QFont font;
    if (family != QLatin1String("System"))
        font.setFamily(family);
    // A size of 0 keeps the default font's own size. QFont rejects pixel sizes of 0 or less, so
    // the call has to be skipped.
    if (size > 0)
        font.setPixelSize(size);
    font.setBold(bold);
    return font;
}

// A row covers the pixel lines from top to top + height - 1. The line at top + height is already
// the top of the next row.
struct Box
{
    qint64 top;
    qint64 height;
};

struct ExpectedLayout
{
    // The x of the content frame's left edge. Items are painted from 0 to column - 1.
    qint64 column = 0;
    QList<Box> boxes;
};

// Repeats the bar's arithmetic, including where it cuts fractions off. The bold font is used for
// measuring because the column must fit a caption when it is drawn bold.
ExpectedLayout Expected(const QStringList &captions, const QFont &boldFont)
{
    const QFontMetricsF fm(boldFont);
    ExpectedLayout layout;
    qint64 y = 0;
    qint64 widest = 0;
    for (const QString &caption : captions) {
        layout.boxes.append({y, static_cast<qint64>(fm.height() + 10)});
        widest = std::max(widest, static_cast<qint64>(fm.horizontalAdvance(caption) + 10));
        // y is whole before the sum is cut, so it grows by exactly the box height and the rows
        // touch without a gap. With a font height of 16.5 the boxes are 26 high and start at 0, 26
        // and 52.
        y = static_cast<qint64>(fm.height() + static_cast<qreal>(y) + 10);
    }
    // The margin of 12 comes on top of the 10 already added to the text. A widest advance of 110.7
    // gives 120, and so a column of 132.
    layout.column = widest + 12;
    return layout;
}

// A window holding a bar with a page panel of `pages` pages and the given captions.
struct Host
{
    // Owns everything else: the bar is its child, the panel is the bar's child, and the labels
    // belong to the panel. The other pointers only refer to them and must not be deleted.
    QWidget window;
    SideBarControl *bar = nullptr;
    QStackedWidget *panel = nullptr;
    QStringList captions;
    QStringList log;

    // The bar is set up but not opened here, so a test can still change its font, or add captions,
    // before the first layout. The signal handlers capture this, so a Host has to stay where it
    // was built.
    Host(const QStringList &items, int pages, bool withPanel = true) : captions(items)
    {
        window.resize(640, 420);
        bar = new SideBarControl(&window);
        bar->setGeometry(20, 20, 600, 380);
        bar->TextFont(QStringLiteral("Gill Sans"));
        bar->TextSize(14);
        bar->BackgroundColor(QColor(0xFFFFEA));
        bar->OutlineColor(QColor(0x808080));
        bar->TextHighlightColor(QColor(0x008040));
        bar->TextColor(QColor(0x800040));
        if (withPanel) {
            panel = new QStackedWidget(bar);
            // A small rectangle far from the content area, so a test can tell whether the bar has
            // placed the panel or left it alone.
            panel->setGeometry(300, 300, 10, 10);
            for (int i = 0; i < pages; ++i)
                panel->addWidget(new QLabel(QString::number(i)));
        }
        // The captions are read when the signal arrives, not when it is connected. The bar is also
        // the context object, so the connection ends with it.
        QObject::connect(bar, &SideBarControl::PopulateItems, bar, [this] {
            log << QStringLiteral("PopulateItems");
            for (const QString &caption : captions)
                bar->AddItem(caption);
        });
        QObject::connect(bar, &SideBarControl::Open, bar, [this] { log << QStringLiteral("Open"); });
        QObject::connect(bar, &SideBarControl::Change, bar, [this] {
            // The page is read inside the handler, which shows whether the bar switched pages
            // before or after raising Change. Without a panel the log shows -9, which no panel can
            // return.
            log << QStringLiteral("Change %1 page %2").arg(bar->ItemIndex()).arg(panel ? panel->currentIndex() : -9);
        });
    }
};

QImage RenderOwnPixels(QWidget *widget)
{
    // The bar alone, without its page panel and without any background: what it draws itself.
    QImage image(widget->size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. Clearing it lets a test read alpha 0 as a place where
    // the bar drew nothing.
    image.fill(Qt::transparent);
    // Empty render flags leave out both DrawWindowBackground and DrawChildren, which are on by
    // default.
    widget->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data is not a test itself: it fills
// the table for the slot of the same name, which then runs once for each row.
class tst_SideBarControl final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void openingPopulatesAndSelectsFirstWithoutChange();
    void columnAndRowsFollowFontMetrics_data();
    void columnAndRowsFollowFontMetrics();
    void releaseChoosesItem_data();
    void releaseChoosesItem();
    void pressOnOneReleaseOnAnother();
    void settingItemIndexAlwaysRaisesChange();
    void selectedItemOpensIntoContentArea();
    void outOfRangeIndexDrawsNothingSelected_data();
    void outOfRangeIndexDrawsNothingSelected();
    void barWithoutCaptions();
    void missingPagePanelShowsMessageAndStops();
};

// The first item is chosen by opening without a Change, so an owner that loads a page on Change
// gets no call for the initial page. The log must hold exactly PopulateItems and then Open.
void tst_SideBarControl::openingPopulatesAndSelectsFirstWithoutChange()
{
    Host host(MainCaptions, 6);
    QCOMPARE(host.bar->ItemIndex(), 0);         // before opening
    // If the old captions were kept, ItemCaptions would have seven entries below, with Stale in
    // front.
    host.bar->AddItem(QStringLiteral("Stale")); // the opening empties the captions first
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    QVERIFY(host.bar->IsOpen());
    QCOMPARE(host.log, QStringList({QStringLiteral("PopulateItems"), QStringLiteral("Open")}));
    QCOMPARE(host.bar->ItemIndex(), 0);
    QCOMPARE(host.bar->ItemCaptions(), MainCaptions);
    QCOMPARE(host.bar->AssociatedPagePanel(), host.panel);
    QCOMPARE(host.panel->currentIndex(), 0);

    // A second opening does nothing.
    host.bar->OpenControl();
    QCOMPARE(host.log.size(), 2);
}

void tst_SideBarControl::columnAndRowsFollowFontMetrics_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("size");
    QTest::addColumn<QStringList>("captions");

    QTest::newRow("main window") << QStringLiteral("Gill Sans") << 14 << MainCaptions;
    QTest::newRow("system default") << QStringLiteral("System") << 0 << MainCaptions;
    // The short caption comes first, so the column width has to come from the widest caption and
    // not from the first one. The ampersand counts as a character of its own when measured.
    QTest::newRow("one long caption") << QStringLiteral("Gill Sans") << 20
                                      << QStringList({QStringLiteral("A"), QStringLiteral("Profit & Loss by year")});
}

void tst_SideBarControl::columnAndRowsFollowFontMetrics()
{
    QFETCH(QString, family);
    QFETCH(int, size);
    QFETCH(QStringList, captions);

    Host host(captions, static_cast<int>(captions.size()));
    // These replace the font Host has set, and must come before the opening so that the first
    // layout uses them.
    host.bar->TextFont(family);
    host.bar->TextSize(size);
    host.bar->OpenControl();
    const ExpectedLayout expected = Expected(captions, ExpectedFont(family, size, true));

    // The panel fills the content frame beside the column.
    QCOMPARE(host.panel->geometry(),
             QRect(static_cast<int>(expected.column + 1), 1, static_cast<int>(host.bar->width() - expected.column - 2),
                   host.bar->height() - 2));

    // Each row's last pixel line still belongs to it; the next line is the next row's.
    for (qsizetype i = 0; i < expected.boxes.size(); ++i) {
        const Box box = expected.boxes.at(i);
        QTest::mouseClick(host.bar, Qt::LeftButton, {}, QPoint(2, static_cast<int>(box.top + box.height - 1)));
        QCOMPARE(host.bar->ItemIndex(), i);
        QCOMPARE(host.panel->currentIndex(), i);
    }

    // The panel follows a resize of the bar.
    host.window.show();
    // Qt holds back the resize event of a hidden widget until it is shown, so the bar has to be
    // visible for the resize to reach it at once.
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    host.bar->resize(500, 300);
    QCOMPARE(host.panel->geometry(),
             QRect(static_cast<int>(expected.column + 1), 1, static_cast<int>(500 - expected.column - 2), 298));
}

// index is the selection expected after the release and changes the number of Change signals.
// Where nothing is hit, the index stays 2 and the count 0.
void tst_SideBarControl::releaseChoosesItem_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<qint64>("index");
    QTest::addColumn<int>("changes");

    // Item 2 is selected before each release.
    QTest::newRow("middle of item 0") << QStringLiteral("middle0") << qint64(0) << 1;
    QTest::newRow("edge between 0 and 1: lower wins") << QStringLiteral("edge01") << qint64(1) << 1;
    // Choosing the selected item again still raises Change, just as setting the same index in code
    // does.
    QTest::newRow("already selected item") << QStringLiteral("middle2") << qint64(2) << 1;
    // The hit test includes the line just below the last row, which elsewhere would belong to the
    // next row. One line further, in the case after this, misses.
    QTest::newRow("bottom edge of the last item") << QStringLiteral("lastBottom") << qint64(5) << 1;
    QTest::newRow("below the last item") << QStringLiteral("belowLast") << qint64(2) << 0;
    QTest::newRow("X equal to the column width") << QStringLiteral("columnEdge") << qint64(0) << 1;
    QTest::newRow("right of the column") << QStringLiteral("rightOfColumn") << qint64(2) << 0;
    QTest::newRow("left of the bar: no lower bound") << QStringLiteral("leftOfBar") << qint64(0) << 1;
}

void tst_SideBarControl::releaseChoosesItem()
{
    QFETCH(QString, where);
    QFETCH(qint64, index);
    QFETCH(int, changes);

    Host host(MainCaptions, 6);
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    // Selects a start item that most cases do not aim at. It raises a Change of its own, so the
    // spy must be created afterwards.
    host.bar->ItemIndex(2);
    const ExpectedLayout e = Expected(MainCaptions, ExpectedFont(QStringLiteral("Gill Sans"), 14, true));
    const int column = static_cast<int>(e.column);
    const auto mid = [&](int i) { return static_cast<int>(e.boxes.at(i).top + e.boxes.at(i).height / 2); };
    const Box last = e.boxes.constLast();

    // A null point would make QTest click the centre of the widget, so a new name in the data
    // table also needs a branch here.
    QPoint at;
    if (where == QLatin1String("middle0"))
        at = QPoint(10, mid(0));
    else if (where == QLatin1String("edge01"))
        at = QPoint(10, static_cast<int>(e.boxes.at(1).top));
    else if (where == QLatin1String("middle2"))
        at = QPoint(10, mid(2));
    else if (where == QLatin1String("lastBottom"))
        at = QPoint(10, static_cast<int>(last.top + last.height));
    else if (where == QLatin1String("belowLast"))
        at = QPoint(10, static_cast<int>(last.top + last.height + 1));
    else if (where == QLatin1String("columnEdge"))
        at = QPoint(column, mid(0));
    else if (where == QLatin1String("rightOfColumn"))
        at = QPoint(column + 1, mid(0));
    else if (where == QLatin1String("leftOfBar"))
        at = QPoint(-5, mid(0));

    QSignalSpy change(host.bar, &SideBarControl::Change);
    QTest::mousePress(host.bar, Qt::LeftButton, {}, at);
    QCOMPARE(change.count(), 0); // the press alone chooses nothing
    QTest::mouseRelease(host.bar, Qt::LeftButton, {}, at);
    QCOMPARE(change.count(), changes);
    QCOMPARE(host.bar->ItemIndex(), index);
    QCOMPARE(host.panel->currentIndex(), static_cast<int>(index));
}

// Only the place of the release counts: pressing on item 0 and letting go on item 4 chooses item
// 4, with a single Change.
void tst_SideBarControl::pressOnOneReleaseOnAnother()
{
    Host host(MainCaptions, 6);
    host.bar->OpenControl();
    const ExpectedLayout e = Expected(MainCaptions, ExpectedFont(QStringLiteral("Gill Sans"), 14, true));
    host.log.clear();
    QTest::mousePress(host.bar, Qt::LeftButton, {}, QPoint(5, static_cast<int>(e.boxes.at(0).top + 3)));
    QTest::mouseRelease(host.bar, Qt::LeftButton, {}, QPoint(5, static_cast<int>(e.boxes.at(4).top + 3)));
    // The page had already switched when Change arrived.
    QCOMPARE(host.log, QStringList({QStringLiteral("Change 4 page 4")}));
}

// Setting an index does not compare it with the current one: 3 set twice gives two signals.
// SetItem takes the same path as ItemIndex.
void tst_SideBarControl::settingItemIndexAlwaysRaisesChange()
{
    Host host(MainCaptions, 6);
    host.bar->OpenControl();
    host.log.clear();
    host.bar->ItemIndex(3);
    host.bar->ItemIndex(3);
    host.bar->SetItem(1);
    QCOMPARE(host.log, QStringList({QStringLiteral("Change 3 page 3"), QStringLiteral("Change 3 page 3"),
                                    QStringLiteral("Change 1 page 1")}));
}

void tst_SideBarControl::selectedItemOpensIntoContentArea()
{
    Host host(MainCaptions, 6);
    host.bar->OpenControl();
    // Item 1 has rows above and below it, so its top and bottom outlines are not those of the
    // whole column.
    host.bar->ItemIndex(1);
    const ExpectedLayout e = Expected(MainCaptions, ExpectedFont(QStringLiteral("Gill Sans"), 14, true));
    const QImage image = RenderOwnPixels(host.bar);
    const int column = static_cast<int>(e.column);
    const Box selected = e.boxes.at(1);
    const Box other = e.boxes.at(3);
    const QColor background(0xFFFFEA);
    const QColor outline(0x808080);
    const int top = static_cast<int>(selected.top);
    const int bottom = static_cast<int>(selected.top + selected.height - 1);

    // The selected item: filled, outlined on top, left and bottom, open on the right.
    QCOMPARE(image.pixelColor(2, top + 2), background);
    QCOMPARE(image.pixelColor(2, top), outline);
    QCOMPARE(image.pixelColor(0, top + 2), outline);
    QCOMPARE(image.pixelColor(2, bottom), outline);
    QCOMPARE(image.pixelColor(column - 1, top), outline);
    // The content frame: outlined, its left edge opened beside the selected item but for the corners.
    QCOMPARE(image.pixelColor(column + 5, 5), background);
    QCOMPARE(image.pixelColor(column, 2), outline);
    QCOMPARE(image.pixelColor(column, top), outline);
    QCOMPARE(image.pixelColor(column, top + 1), background);
    QCOMPARE(image.pixelColor(column, bottom - 1), background);
    QCOMPARE(image.pixelColor(column, bottom), outline);
    QCOMPARE(image.pixelColor(image.width() - 1, 5), outline);
    QCOMPARE(image.pixelColor(column + 5, image.height() - 1), outline);
    // Items not selected have no fill of their own.
    QCOMPARE(image.pixelColor(1, static_cast<int>(other.top + 1)).alpha(), 0);

    // The selected caption is drawn in the highlight colour, the others in the text colour.
    const auto hasColour = [&](const Box &box, const QColor &colour) {
        // Smoothed glyph edges blend into other shades, so one pixel of the exact colour is enough
        // to show which colour the text was drawn in.
        for (int y = static_cast<int>(box.top); y < box.top + box.height; ++y)
            for (int x = 0; x < column; ++x)
                if (image.pixelColor(x, y) == colour)
                    return true;
        return false;
    };
    QVERIFY(hasColour(selected, QColor(0x008040)));
    QVERIFY(!hasColour(selected, QColor(0x800040)));
    QVERIFY(hasColour(other, QColor(0x800040)));
}

// 6 is one past the last of the six captions and -1 lies before the first, so both sides of the
// range are tried.
void tst_SideBarControl::outOfRangeIndexDrawsNothingSelected_data()
{
    QTest::addColumn<qint64>("index");
    QTest::newRow("past the last caption") << qint64(6);
    QTest::newRow("negative") << qint64(-1);
}

// An index out of range is stored and announced like a valid one, but the panel keeps its page and
// its place, and the bar paints neither a selected row nor a content frame.
void tst_SideBarControl::outOfRangeIndexDrawsNothingSelected()
{
    QFETCH(qint64, index);
    Host host(MainCaptions, 6);
    host.bar->OpenControl();
    // Starts from a valid item so that the panel has been placed and shows page 2, which the
    // checks below must find unchanged.
    host.bar->ItemIndex(2);
    const QRect placed = host.panel->geometry();
    QSignalSpy change(host.bar, &SideBarControl::Change);
    host.bar->ItemIndex(index);
    QCOMPARE(change.count(), 1);
    QCOMPARE(host.bar->ItemIndex(), index);
    QCOMPARE(host.panel->currentIndex(), 2);
    host.bar->resize(300, 200);
    QCOMPARE(host.panel->geometry(), placed);

    const QImage image = RenderOwnPixels(host.bar);
    const ExpectedLayout e = Expected(MainCaptions, ExpectedFont(QStringLiteral("Gill Sans"), 14, true));
    QCOMPARE(image.pixelColor(static_cast<int>(e.column) + 5, 5).alpha(), 0); // no content frame
    QCOMPARE(image.pixelColor(1, static_cast<int>(e.boxes.at(2).top + 1)).alpha(), 0);
}

// With nothing to select, opening sets the index to -1. The panel must keep the rectangle Host
// gave it, and a click on the empty bar must not raise Change.
void tst_SideBarControl::barWithoutCaptions()
{
    Host host({}, 2);
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    QCOMPARE(host.bar->ItemIndex(), -1);
    QCOMPARE(host.panel->geometry(), QRect(300, 300, 10, 10));

    QSignalSpy change(host.bar, &SideBarControl::Change);
    QTest::mouseClick(host.bar, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(change.count(), 0);
    QCOMPARE(host.panel->geometry(), QRect(300, 300, 10, 10));

    const QImage image = RenderOwnPixels(host.bar);
    // Looks at every seventh pixel in both directions, starting at the corner. For a bar of 600 by
    // 380 that is 86 by 55 samples, fast enough and still covering the top and left edges.
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            QCOMPARE(image.pixelColor(x, y).alpha(), 0);
}

void tst_SideBarControl::missingPagePanelShowsMessageAndStops()
{
    // Set up before the bar is opened, so that it receives the message text.
    ScriptedModal modal;
    Host host(MainCaptions, 0, false);
    host.bar->OpenControl();
    QCOMPARE(modal.messages,
             QStringList({QStringLiteral("No Associated PagePanel in SideBarControl:SideBarControl.Open")}));
    QVERIFY(host.log.isEmpty()); // neither PopulateItems nor Open

    // The application is asked to end with code 0 once its event loop runs.
    QEventLoop loop;
    // A fallback with code 1: if the bar has not asked the application to quit, the loop ends
    // after five seconds and the comparison with 0 fails instead of hanging.
    QTimer::singleShot(5000, &loop, [&loop] { loop.exit(1); });
    QCOMPARE(loop.exec(), 0);
}

// Provides a main with a QApplication, which widgets need. The moc file is included after it
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(tst_SideBarControl)
#include "tst_SideBarControl.moc"
