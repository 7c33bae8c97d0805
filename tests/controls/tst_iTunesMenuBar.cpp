/*
 * Tests a strip of text tabs through its public calls, synthetic mouse events and grabbed pixels.
 * A shared fixture places the strip above a stacked panel, links the two when the strip raises
 * Open, and logs both signals as text, so one comparison covers their order, their arguments and
 * the page showing at that moment. Cases that need no panel build a bare strip and call
 * OpenControl by hand where a pressed item matters. Click positions are taken from ItemLayout,
 * because the tab boxes depend on the fonts installed; the layout case checks those numbers
 * against a calculation of its own.
 */
#include "controls/iTunesMenuBar.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

namespace {

// The strip's font: "Gill Sans" (or the system's fallback) at the default size.
QFontMetricsF StripMetrics()
{
    QFont font;
    // If the family is missing, Qt's font matching picks a substitute. The expected widths then
    // come from that same substitute, so the comparisons hold on machines without the font.
    font.setFamily(QStringLiteral("Gill Sans"));
    return QFontMetricsF(font);
}

// The strip and the panel are children of window, which deletes them. The signal handlers capture
// this, so a Host has to stay where it was constructed.
struct Host
{
    QWidget window;
    iTunesMenuBar *strip = nullptr;
    QStackedWidget *panel = nullptr;
    QStringList log;

    // The page count is independent of the number of captions, which lets a case create tabs that
    // have no page behind them.
    Host(const QString &items, int pages, int width = 592)
    {
        window.resize(width + 40, 300);
        strip = new iTunesMenuBar(&window);
        strip->setGeometry(20, 42, width, 30);
        strip->DisplayItems(items);
        strip->OutlineView(false);
        strip->BottomBar(false);
        strip->BackgroundColor(QColor(0xFFFFEA));
        panel = new QStackedWidget(&window);
        panel->setGeometry(20, 80, width, 200);
        for (int i = 0; i < pages; ++i)
            panel->addWidget(new QLabel(QString::number(i)));
        // ItemPressed is read before PagePanelLink, so the log holds the state at the moment of
        // Open. Linking here is still early enough for the opening to switch the page: after
        // DefaultItem(2) the log says -1, and then page 2 shows.
        QObject::connect(strip, &iTunesMenuBar::Open, strip, [this] {
            log << QStringLiteral("Open pressed %1").arg(strip->ItemPressed());
            strip->PagePanelLink(panel);
        });
        // Reading currentIndex inside the handler also checks the order of events: "page 3" logged
        // for item 3 means the panel had switched before the signal went out.
        QObject::connect(strip, &iTunesMenuBar::ItemSelected, strip, [this](qint64 index, const QString &text) {
            log << QStringLiteral("ItemSelected %1 %2 page %3").arg(index).arg(text).arg(panel->currentIndex());
        });
    }
};

// Five captions, indices 0 to 4. Several expectations spell out an index with its caption, such as
// 3 with Search Payee, so reordering this list breaks them.
const QString Transactions = QStringLiteral("Accounts,Categories,Transfers,Search Payee,Unposted Transactions");

} // namespace

// Qt Test pairs slots by name: a slot ending in _data fills a table, and its partner then runs
// once per row, reading the columns with QFETCH.
class tst_iTunesMenuBar final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layoutFollowsFontMetrics_data();
    void layoutFollowsFontMetrics();
    void openingLinksAndPressesDefault();
    void defaultItemOutOfRange_data();
    void defaultItemOutOfRange();
    void releaseRules_data();
    void releaseRules();
    void pressOnOneReleaseOnAnother();
    void strayIndexIsNotSwitched();
    void withoutLinkStillRaises();
    void selectItemFromCode();
    void displayItemsRoundTrip_data();
    void displayItemsRoundTrip();
    void longCaptionIsCutTo30Bytes();
    void drawing_data();
    void drawing();
};

void tst_iTunesMenuBar::layoutFollowsFontMetrics_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    QTest::newRow("two tabs, room to spare") << QStringLiteral("Direct Debits,Forecasting") << 768 << 30;
    QTest::newRow("five tabs") << Transactions << 592 << 30;
    // Margins, padding and gaps alone take 6 + 5 * 12 + 4 * 20 + 6 = 152 pixels, so this row and
    // the next overflow with any font. As their widths differ by one, one of the two leaves an odd
    // overflow to halve, whatever the captions measure.
    QTest::newRow("row wider than strip") << Transactions << 150 << 30;
    QTest::newRow("row wider by an odd count") << Transactions << 151 << 30;
    QTest::newRow("taller strip") << QStringLiteral("Account Movements,Profit & Loss,Balance Sheet") << 260 << 41;
}

// Rebuilds the layout from font metrics in two passes, first a row starting at x 6, then one shift
// that centres it. With caption widths of 80 and 70 in a strip of 768, the boxes start at 6 and
// 118, the row ends at 206, the shift is 281, and the final positions are 287 and 399.
void tst_iTunesMenuBar::layoutFollowsFontMetrics()
{
    QFETCH(QString, items);
    QFETCH(int, width);
    QFETCH(int, height);

    iTunesMenuBar strip;
    strip.resize(width, height);
    strip.DisplayItems(items);
    const QList<iTunesMenuBar::structItems> layout = strip.ItemLayout();
    const QStringList captions = items.split(QLatin1Char(','));
    QCOMPARE(layout.size(), captions.size());

    const QFontMetricsF fm = StripMetrics();
    qint64 x = 6;
    QList<qint64> lefts;
    for (const QString &caption : captions) {
        lefts.append(x);
        // The caption width is truncated before it is added, so a width of 80.9 counts as 80.
        // Summing the fractions first could move later boxes by a pixel.
        x += static_cast<qint64>(fm.horizontalAdvance(caption)) + 12 + 20;
    }
    // The last box is followed by the 6 pixel margin and not by the 20 pixel gap, hence the
    // separate sum instead of the final x.
    const qint64 rowEnd = lefts.constLast() + static_cast<qint64>(fm.horizontalAdvance(captions.constLast())) + 12 + 6;
    const qint64 shift = (width - rowEnd) / 2; // toward zero, also when negative
    // The halving is done in floating point and truncated once at the end: ascent 12.5 and font
    // height 16 in a strip of 30 give 12.5 + 7 = 19.5, so 19.
    const qint64 baseline = static_cast<qint64>(fm.ascent() + (height - fm.height()) / 2);
    for (qsizetype i = 0; i < layout.size(); ++i) {
        const auto &item = layout.at(i);
        QCOMPARE(item.Desc, captions.at(i));
        QCOMPARE(item.DescWidth, static_cast<qint64>(fm.horizontalAdvance(captions.at(i))));
        QCOMPARE(item.ItemWidth, item.DescWidth + 12);
        QCOMPARE(item.DescInset, qint64(6));
        QCOMPARE(item.DescBaseline, baseline);
        QCOMPARE(item.ItemLeft, lefts.at(i) + shift);
        if (i > 0) // 20 pixels between boxes
            QCOMPARE(item.ItemLeft, layout.at(i - 1).ItemLeft + layout.at(i - 1).ItemWidth + 20);
    }
    // Centred: equal room (or overflow) on both sides, up to the truncated half pixel.
    const qint64 left = layout.constFirst().ItemLeft - 6;
    const qint64 right = width - (layout.constLast().ItemLeft + layout.constLast().ItemWidth + 6);
    // An odd remainder leaves the extra pixel on the right. A row of 206 in a strip of 769 has 281
    // on the left and 282 on the right; in a strip of 151 it has -27 and -28, so the difference
    // becomes -1.
    QVERIFY(right - left == 0 || right - left == (right + left > 0 ? 1 : -1));
}

void tst_iTunesMenuBar::openingLinksAndPressesDefault()
{
    Host host(Transactions, 5);
    // Set before the window is shown, because showing it is what triggers the opening here.
    host.strip->DefaultItem(2);
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    // Open comes first (nothing pressed yet); no ItemSelected at opening.
    QCOMPARE(host.log, QStringList({QStringLiteral("Open pressed -1")}));
    QCOMPARE(host.strip->ItemPressed(), 2);
    QCOMPARE(host.panel->currentIndex(), 2);
}

void tst_iTunesMenuBar::defaultItemOutOfRange_data()
{
    QTest::addColumn<qint64>("defaultItem");
    QTest::addColumn<int>("pages");
    QTest::newRow("beyond items and pages") << qint64(7) << 5;
    // Item 3 exists but page 3 does not, so the tab is drawn pressed while the panel stays.
    QTest::newRow("beyond pages only") << qint64(3) << 2;
    QTest::newRow("none") << qint64(-1) << 5;
}

void tst_iTunesMenuBar::defaultItemOutOfRange()
{
    QFETCH(qint64, defaultItem);
    QFETCH(int, pages);
    Host host(Transactions, pages);
    // A stacked widget starts on page 0, so moving to page 1 first makes a reset to 0 visible as
    // well. Page 1 exists even in the row with two pages.
    host.panel->setCurrentIndex(1);
    host.strip->DefaultItem(defaultItem);
    host.strip->OpenControl();
    // The number is kept as given, not clamped or replaced.
    QCOMPARE(host.strip->ItemPressed(), defaultItem);
    QCOMPARE(host.panel->currentIndex(), 1); // untouched

    // Nothing but an existing item is drawn pressed.
    const QImage image = host.strip->grab().toImage();
    const auto layout = host.strip->ItemLayout();
    for (qsizetype i = 0; i < layout.size(); ++i) {
        const bool pressed = i == defaultItem;
        // Three pixels into the box lies within the 6 pixel inset, so caption text cannot cover
        // the sampled point. Comparing two booleans checks pressed and unpressed tabs alike; with
        // -1 or 7 no index matches.
        QCOMPARE(image.pixelColor(static_cast<int>(layout.at(i).ItemLeft + 3), 15) == QColor(0x666666), pressed);
    }
}

void tst_iTunesMenuBar::releaseRules_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<qint64>("pressed");
    QTest::addColumn<QStringList>("log");

    // The first placeholder appears twice and one arg call fills both, so the page expected in the
    // log is the same as the item index.
    const auto selected = [](int i, const QString &text) {
        return QStringList({QStringLiteral("ItemSelected %1 %2 page %1").arg(i).arg(text)});
    };
    // Both box edges count as hits. A box at 100 with width 50 takes x 100 to 150, the next starts
    // at 170, and 151 to 169 belongs to neither.
    QTest::newRow("left edge of a box") << QStringLiteral("left1") << qint64(1)
                                        << selected(1, QStringLiteral("Categories"));
    QTest::newRow("right edge of a box") << QStringLiteral("right1") << qint64(1)
                                         << selected(1, QStringLiteral("Categories"));
    // A miss leaves item 0 pressed, the state from opening without a DefaultItem call, and logs
    // nothing.
    QTest::newRow("gap after a box") << QStringLiteral("gap1") << qint64(0) << QStringList();
    QTest::newRow("gap before a box") << QStringLiteral("beforeLeft2") << qint64(0) << QStringList();
    QTest::newRow("beside the row") << QStringLiteral("besideRow") << qint64(0) << QStringList();
    QTest::newRow("item already pressed")
        << QStringLiteral("middle0") << qint64(0) << selected(0, QStringLiteral("Accounts"));
    QTest::newRow("last tab, y ignored") << QStringLiteral("lastLowY") << qint64(4)
                                         << selected(4, QStringLiteral("Unposted Transactions"));
}

void tst_iTunesMenuBar::releaseRules()
{
    QFETCH(QString, where);
    QFETCH(qint64, pressed);
    QFETCH(QStringList, log);

    Host host(Transactions, 5);
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    // Drops the Open entry, so the log compared below holds just what the click caused.
    host.log.clear();
    const auto layout = host.strip->ItemLayout();
    const auto left = [&](int i) { return static_cast<int>(layout.at(i).ItemLeft); };
    const auto right = [&](int i) { return static_cast<int>(layout.at(i).ItemLeft + layout.at(i).ItemWidth); };
    QPoint at(0, 15);
    if (where == QLatin1String("left1"))
        at.setX(left(1));
    else if (where == QLatin1String("right1"))
        at.setX(right(1));
    else if (where == QLatin1String("gap1"))
        at.setX(right(1) + 1);
    else if (where == QLatin1String("beforeLeft2"))
        at.setX(left(2) - 1);
    else if (where == QLatin1String("besideRow"))
        at.setX(left(0) - 2);
    else if (where == QLatin1String("middle0"))
        at.setX(left(0) + 10);
    else if (where == QLatin1String("lastLowY"))
        at = QPoint(right(4) - 1, 29);

    QTest::mouseClick(host.strip, Qt::LeftButton, {}, at);
    QCOMPARE(host.log, log);
    QCOMPARE(host.strip->ItemPressed(), pressed);
    QCOMPARE(host.panel->currentIndex(), static_cast<int>(pressed));
}

// The release position alone picks the item, and the press raises nothing.
void tst_iTunesMenuBar::pressOnOneReleaseOnAnother()
{
    Host host(Transactions, 5);
    host.strip->OpenControl();
    const auto layout = host.strip->ItemLayout();
    host.log.clear();
    QTest::mousePress(host.strip, Qt::LeftButton, {}, QPoint(static_cast<int>(layout.at(0).ItemLeft + 4), 10));
    QVERIFY(host.log.isEmpty());
    QTest::mouseRelease(host.strip, Qt::LeftButton, {}, QPoint(static_cast<int>(layout.at(3).ItemLeft + 4), 10));
    QCOMPARE(host.log, QStringList({QStringLiteral("ItemSelected 3 Search Payee page 3")}));
}

void tst_iTunesMenuBar::strayIndexIsNotSwitched()
{
    // A tab without a page: the event still comes, the panel stays.
    Host host(Transactions, 2);
    // Opening presses item 0 and shows page 0, which is the page the log must still name after the
    // click on tab 4.
    host.strip->OpenControl();
    host.log.clear();
    const auto layout = host.strip->ItemLayout();
    QTest::mouseClick(host.strip, Qt::LeftButton, {}, QPoint(static_cast<int>(layout.at(4).ItemLeft + 4), 10));
    QCOMPARE(host.log, QStringList({QStringLiteral("ItemSelected 4 Unposted Transactions page 0")}));
    QCOMPARE(host.strip->ItemPressed(), 4);
}

// No panel is linked here, so selection and its signal must work without one.
void tst_iTunesMenuBar::withoutLinkStillRaises()
{
    iTunesMenuBar strip;
    strip.resize(300, 30);
    strip.DisplayItems(QStringLiteral("Balance at end of Year,Movement during Year"));
    strip.OpenControl();
    QCOMPARE(strip.ItemPressed(), 0);
    QSignalSpy selected(&strip, &iTunesMenuBar::ItemSelected);
    const auto layout = strip.ItemLayout();
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(static_cast<int>(layout.at(1).ItemLeft + 2), 3));
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toLongLong(), 1);
    QCOMPARE(selected.at(0).at(1).toString(), QStringLiteral("Movement during Year"));
}

// The second argument decides whether ItemSelected is raised; the page switches either way. An
// index without an item is stored, but it neither moves the panel nor raises the signal, so the
// log stays at one entry.
void tst_iTunesMenuBar::selectItemFromCode()
{
    Host host(Transactions, 5);
    host.strip->OpenControl();
    host.log.clear();
    host.strip->SelectItem(3, false);
    QCOMPARE(host.panel->currentIndex(), 3);
    QVERIFY(host.log.isEmpty());
    host.strip->SelectItem(1, true);
    QCOMPARE(host.log, QStringList({QStringLiteral("ItemSelected 1 Categories page 1")}));
    host.strip->SelectItem(9, true);
    QCOMPARE(host.strip->ItemPressed(), 9);
    QCOMPARE(host.panel->currentIndex(), 1);
    QCOMPARE(host.log.size(), 1);
    host.strip->grab(); // paints without a pressed box
}

void tst_iTunesMenuBar::displayItemsRoundTrip_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<int>("count");
    QTest::newRow("two") << QStringLiteral("Direct Debits,Forecasting") << 2;
    // The ampersand has to come back literally, not be taken as a shortcut marker.
    QTest::newRow("ampersand") << QStringLiteral("Account Movements,Profit & Loss,Balance Sheet") << 3;
    QTest::newRow("empty piece") << QStringLiteral("A,,B") << 3;
    // Splitting an empty string yields one empty piece, yet the strip must report no items.
    QTest::newRow("empty text") << QString() << 0;
}

void tst_iTunesMenuBar::displayItemsRoundTrip()
{
    QFETCH(QString, items);
    QFETCH(int, count);
    iTunesMenuBar strip;
    strip.resize(400, 30);
    strip.DisplayItems(items);
    QCOMPARE(strip.DisplayItems(), items);
    QCOMPARE(strip.ItemLayout().size(), count);

    // The text passed with ItemSelected equals the caption exactly.
    QSignalSpy selected(&strip, &iTunesMenuBar::ItemSelected);
    // OpenControl is not called here, so clicks must be reported before any opening. An empty
    // caption still has a box of 12 pixels, wide enough for the click one pixel inside it.
    const auto layout = strip.ItemLayout();
    for (qsizetype i = 0; i < layout.size(); ++i)
        QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(static_cast<int>(layout.at(i).ItemLeft + 1), 10));
    QCOMPARE(selected.count(), count);
    for (int i = 0; i < count; ++i)
        QCOMPARE(selected.at(i).at(1).toString(), items.split(QLatin1Char(',')).at(i));
}

void tst_iTunesMenuBar::longCaptionIsCutTo30Bytes()
{
    // 29 ASCII bytes, then a two-byte letter that would straddle byte 30.
    const QString caption = QStringLiteral("Unposted Transactions of the ") + QChar(0x00E9) + QStringLiteral("t\u00E9");
    iTunesMenuBar strip;
    strip.resize(600, 30);
    strip.DisplayItems(caption + QStringLiteral(",Short"));
    const auto layout = strip.ItemLayout();
    // The letter that would cross the limit is dropped whole, which leaves 29 bytes and not half a
    // character.
    QCOMPARE(layout.at(0).Desc, QStringLiteral("Unposted Transactions of the "));
    // The width is still that of the full caption, so the box is wider than the text it holds.
    QCOMPARE(layout.at(0).DescWidth, static_cast<qint64>(StripMetrics().horizontalAdvance(caption)));
    QSignalSpy selected(&strip, &iTunesMenuBar::ItemSelected);
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(static_cast<int>(layout.at(0).ItemLeft + 2), 10));
    QCOMPARE(selected.at(0).at(1).toString(), QStringLiteral("Unposted Transactions of the "));
}

void tst_iTunesMenuBar::drawing_data()
{
    QTest::addColumn<bool>("outlineView");
    QTest::addColumn<bool>("bottomBar");
    QTest::addColumn<QColor>("inside");
    QTest::addColumn<QColor>("corner");
    QTest::addColumn<QColor>("bottom");

    const QColor background(0xFFFFEA);
    const QColor panel(0xE6E6E6);
    // Both options are on, and the bottom pixel has the frame colour, so the outline wins over the
    // bar on the last row.
    QTest::newRow("outline view covers the background")
        << true << true << panel << QColor(0xB3B3B3) << QColor(0xB3B3B3);
    QTest::newRow("bottom bar only") << false << true << background << background << panel;
    QTest::newRow("plain") << false << false << background << background << background;
}

void tst_iTunesMenuBar::drawing()
{
    QFETCH(bool, outlineView);
    QFETCH(bool, bottomBar);
    QFETCH(QColor, inside);
    QFETCH(QColor, corner);
    QFETCH(QColor, bottom);

    iTunesMenuBar strip;
    strip.resize(400, 30);
    strip.BackgroundColor(QColor(0xFFFFEA));
    strip.OutlineView(outlineView);
    strip.BottomBar(bottomBar);
    strip.DisplayItems(QStringLiteral("Direct Debits,Forecasting"));
    // Presses item 0, which the checks of the dark box below rely on.
    strip.OpenControl();
    const QImage image = strip.grab().toImage();
    QCOMPARE(image.pixelColor(2, 2), inside);
    QCOMPARE(image.pixelColor(0, 0), corner);
    QCOMPARE(image.pixelColor(200, 29), bottom);

    // The pressed tab: a dark box from y 5 to 24, its outline darker, its caption white.
    const auto item = strip.ItemLayout().at(0);
    const int left = static_cast<int>(item.ItemLeft);
    QCOMPARE(image.pixelColor(left + 3, 15), QColor(0x666666));
    QCOMPARE(image.pixelColor(left + 3, 4), inside);
    QCOMPARE(image.pixelColor(left + 3, 25), inside);
    QCOMPARE(image.pixelColor(left + static_cast<int>(item.ItemWidth) / 2, 5), QColor(0x4C4C4C));
    bool white = false;
    // Smoothed glyph edges are blends and glyph positions vary with the font, so the scan looks
    // for a single pure white pixel. It stays within the text inset and clear of the box outline.
    for (int x = left + 6; x < left + item.ItemWidth - 6 && !white; ++x)
        for (int y = 6; y < 24 && !white; ++y)
            white = image.pixelColor(x, y) == QColor(0xFFFFFF);
    QVERIFY(white);
    // The other tab is plain black text.
    const auto other = strip.ItemLayout().at(1);
    QCOMPARE(image.pixelColor(static_cast<int>(other.ItemLeft + 3), 15), inside);
    bool black = false;
    // Rows 0 and 29 are skipped to keep clear of the frame and the bottom bar.
    for (int x = static_cast<int>(other.ItemLeft + 6); x < other.ItemLeft + other.ItemWidth - 6 && !black; ++x)
        for (int y = 1; y < 29 && !black; ++y)
            black = image.pixelColor(x, y) == QColor(Qt::black);
    QVERIFY(black);
}

// Supplies main with the application object that widgets need. The moc output is included because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_iTunesMenuBar)
#include "tst_iTunesMenuBar.moc"
