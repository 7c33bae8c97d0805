/*
 * Checks a drop button from both ends: the menu it builds and the choice it reports when clicked,
 * and the pixels it paints. The menu tests click a subclass that answers in place of a real popup,
 * so a choice made on release comes back within the same call and can be checked at once. The
 * painting tests grab a plain button and compare single pixels, or the columns its caption covers,
 * with values worked out in the test. Where paint events are counted or a full press and release
 * is traced, the window is first shown and exposed.
 */
#include "controls/dropButton.h"

#include <QAction>
#include <QFontMetricsF>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <optional>

namespace {

// A drop button whose menu is answered by the test: it records the entries and picks one.
class ScriptedDropButton final : public dropButton
{
public:
    using dropButton::dropButton;

    std::optional<int> choose; // index among the menu's actions; none: dismissed
    QStringList entries;       // "text", "text [x]" when checked, "---" for a separator
    int menus = 0;
    int paints = 0;

protected:
    // Nothing is shown and no event loop runs: the entries are read from the finished menu and the
    // scripted action is returned straight away. The entries are cleared on each call, so they
    // describe the latest menu, while the menu count keeps growing.
    QAction *PopUpMenu(QMenu &menu) override
    {
        ++menus;
        entries.clear();
        for (QAction *action : menu.actions()) {
            if (action->isSeparator())
                entries << QStringLiteral("---");
            else
                entries << action->text() + (action->isChecked() ? QStringLiteral(" [x]") : QString());
        }
        // An index past the end counts as dismissed. A test can therefore ask for entry 0 of an
        // empty menu and get null instead of reading outside the list.
        if (!choose || *choose >= menu.actions().size())
            return nullptr;
        return menu.actions().at(*choose);
    }

    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        dropButton::paintEvent(event);
    }
};

// A 200 x 22 button in a 300 x 100 window that is not shown until a test does so. The window is
// the button's parent and deletes it, so the raw pointer is valid as long as the host.
struct Host
{
    QWidget window;
    ScriptedDropButton *button = nullptr;

    Host()
    {
        window.resize(300, 100);
        button = new ScriptedDropButton(&window);
        button->setGeometry(10, 10, 200, 22);
        button->RoundedCorners(true);
        button->ChangeCaptionToSelected(true);
    }
};

// Columns holding ink that is neither face nor outline, within the caption area's rows.
std::optional<std::pair<int, int>> InkColumns(const QImage &image, int from, int to)
{
    // Gives the first and last inked column, or nothing for a blank strip. The end column is
    // exclusive. Every colour other than the exact face counts as ink, outline and arrow included,
    // so the caller must choose bounds that leave those out; the two rows at the top and bottom
    // are skipped here.
    std::optional<std::pair<int, int>> range;
    for (int x = from; x < to; ++x) {
        for (int y = 2; y < image.height() - 2; ++y) {
            if (image.pixelColor(x, y) != QColor(0xE6E6E6)) {
                if (!range)
                    range = std::make_pair(x, x);
                range->second = x;
                // One inked pixel settles a column. Blank columns between letters do not end the
                // range, because the last column simply moves on to the next ink.
                break;
            }
        }
    }
    return range;
}

} // namespace

class tst_dropButton final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void menuAndChoice_data();
    void menuAndChoice();
    void emptyListOffersNothing();
    void captionRepaintsDropListDoesNot();
    void addItemJoinsWithTab();
    void faceOutlineAndArrow_data();
    void faceOutlineAndArrow();
    void captionPlacement_data();
    void captionPlacement();
};

// The index to choose counts all the menu's actions, separators included: in "Food, -, Rent" the 2
// picks Rent and the 1 hits the separator.
void tst_dropButton::menuAndChoice_data()
{
    QTest::addColumn<QString>("dropList");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("change");
    QTest::addColumn<int>("choose"); // -1: dismissed
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("captionAfter");
    QTest::addColumn<QStringList>("events");

    const QString three = QStringLiteral("Current\tSavings\tVisa");
    QTest::newRow("third chosen, second checked")
        << three << QStringLiteral("Savings") << true << 2
        << QStringList({QStringLiteral("Current"), QStringLiteral("Savings [x]"), QStringLiteral("Visa")})
        << QStringLiteral("Visa") << QStringList({QStringLiteral("Visa")});
    QTest::newRow("caption differs in letter case")
        << three << QStringLiteral("SAVINGS") << true << 0
        << QStringList({QStringLiteral("Current"), QStringLiteral("Savings [x]"), QStringLiteral("Visa")})
        << QStringLiteral("Current") << QStringList({QStringLiteral("Current")});
    // Choosing the entry that is already the caption still raises the event, though the caption
    // stays the same.
    QTest::newRow("the caption chosen again")
        << three << QStringLiteral("Visa") << true << 2
        << QStringList({QStringLiteral("Current"), QStringLiteral("Savings"), QStringLiteral("Visa [x]")})
        << QStringLiteral("Visa") << QStringList({QStringLiteral("Visa")});
    // With the switch off, no entry is checked and the caption is kept, but the event still
    // carries the chosen text.
    QTest::newRow("caption not changed without ChangeCaptionToSelected")
        << three << QStringLiteral("Savings") << false << 2
        << QStringList({QStringLiteral("Current"), QStringLiteral("Savings"), QStringLiteral("Visa")})
        << QStringLiteral("Savings") << QStringList({QStringLiteral("Visa")});
    QTest::newRow("dismissed") << three << QStringLiteral("Savings") << true << -1
                               << QStringList({QStringLiteral("Current"), QStringLiteral("Savings [x]"),
                                               QStringLiteral("Visa")})
                               << QStringLiteral("Savings") << QStringList();
    QTest::newRow("separator line") << QStringLiteral("Food\t-\tRent") << QStringLiteral("Rent") << true << 2
                                    << QStringList(
                                           {QStringLiteral("Food"), QStringLiteral("---"), QStringLiteral("Rent [x]")})
                                    << QStringLiteral("Rent") << QStringList({QStringLiteral("Rent")});
    QTest::newRow("a separator is never a choice")
        << QStringLiteral("Food\t-\tRent") << QStringLiteral("Food") << true << 1
        << QStringList({QStringLiteral("Food [x]"), QStringLiteral("---"), QStringLiteral("Rent")})
        << QStringLiteral("Food") << QStringList();
    // A single ampersand in an action's text marks a shortcut letter, so the menu entry needs it
    // doubled. The caption and the event must carry the text as it stood in the list.
    QTest::newRow("ampersand stands as it is")
        << QStringLiteral("Profit & Loss\tBalance") << QString() << true << 0
        << QStringList({QStringLiteral("Profit && Loss"), QStringLiteral("Balance")}) << QStringLiteral("Profit & Loss")
        << QStringList({QStringLiteral("Profit & Loss")});
}

void tst_dropButton::menuAndChoice()
{
    QFETCH(QString, dropList);
    QFETCH(QString, caption);
    QFETCH(bool, change);
    QFETCH(int, choose);
    QFETCH(QStringList, entries);
    QFETCH(QString, captionAfter);
    QFETCH(QStringList, events);

    Host host;
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    host.button->ChangeCaptionToSelected(change);
    host.button->DropList(dropList);
    host.button->Caption(caption);
    if (choose >= 0)
        host.button->choose = choose;

    QStringList seen;
    QObject::connect(host.button, &dropButton::ItemSelected, host.button, [&](const QString &text) {
        seen << text;
        QCOMPARE(host.button->Caption(), captionAfter); // set before the event
    });
    // Press and release are sent apart so that the menu count can be read between them.
    QTest::mousePress(host.button, Qt::LeftButton, {}, QPoint(50, 10));
    QCOMPARE(host.button->menus, 0); // the menu comes on the release
    QTest::mouseRelease(host.button, Qt::LeftButton, {}, QPoint(50, 10));
    QCOMPARE(host.button->menus, 1);
    QCOMPARE(host.button->entries, entries);
    QCOMPARE(seen, events);
    QCOMPARE(host.button->Caption(), captionAfter);
}

void tst_dropButton::emptyListOffersNothing()
{
    Host host;
    // The click still asks for a menu, one without actions, and the scripted choice of 0 then
    // falls outside it.
    host.button->choose = 0;
    QSignalSpy selected(host.button, &dropButton::ItemSelected);
    QTest::mouseClick(host.button, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(host.button->menus, 1);
    QVERIFY(host.button->entries.isEmpty());
    QCOMPARE(selected.count(), 0);
}

void tst_dropButton::captionRepaintsDropListDoesNot()
{
    Host host;
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    // Paints left over from showing the window are handled first; otherwise they would be counted
    // against the drop list.
    QCoreApplication::processEvents();
    const int before = host.button->paints;
    host.button->DropList(QStringLiteral("A\tB"));
    QCoreApplication::processEvents();
    QCOMPARE(host.button->paints, before);
    host.button->Caption(QStringLiteral("A"));
    QVERIFY(host.button->paints > before); // at once, not at the next event loop pass
}

void tst_dropButton::addItemJoinsWithTab()
{
    // The first item gets no tab before it, so the list does not start with an empty entry.
    dropButton button;
    button.AddItem(QStringLiteral("One"));
    QCOMPARE(button.DropList(), QStringLiteral("One"));
    button.AddItem(QStringLiteral("Two"));
    QCOMPARE(button.DropList(), QStringLiteral("One\tTwo"));
}

void tst_dropButton::faceOutlineAndArrow_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("rounded");

    QTest::newRow("register 200 x 22 rounded") << 200 << 22 << true;
    QTest::newRow("forecast 270 x 22 rounded") << 270 << 22 << true;
    QTest::newRow("square corners") << 120 << 30 << false;
}

void tst_dropButton::faceOutlineAndArrow()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, rounded);

    dropButton button;
    button.resize(width, height);
    button.RoundedCorners(rounded);
    // Grabbing paints the button without showing it. No caption is set, so the sample a third of
    // the way across meets bare face.
    const QImage image = button.grab().toImage();
    const QColor face(0xE6E6E6);
    const QColor outline(0xCCCCCC);
    QCOMPARE(image.pixelColor(width / 3, height / 2), face);
    QCOMPARE(image.pixelColor(width / 2, 0), outline);
    QCOMPARE(image.pixelColor(width / 2, height - 1), outline);
    QCOMPARE(image.pixelColor(0, height / 2), outline);
    QCOMPARE(image.pixelColor(width - 1, height / 2), outline);
    // A square button has outline in its very corner; a rounded one must have some other colour
    // there.
    QCOMPARE(image.pixelColor(0, 0) == outline, !rounded);

    // The 9 x 9 arrow: right end less 4, centred vertically; its middle is solid dark grey.
    const QImage arrow = dropButton::DownPicture();
    QCOMPARE(arrow.size(), QSize(9, 9));
    QCOMPARE(arrow.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(arrow.pixelColor(4, 3), QColor(0x171717));
    const int ax = width - 4 - 9;
    // Whole-number division drops the half: at height 22 the arrow starts at (22 - 9) / 2 = 6, at
    // height 30 at 10.
    const int ay = (height - 9) / 2;
    if (width == 200)
        QCOMPARE(QPoint(ax, ay), QPoint(187, 6));
    QCOMPARE(image.pixelColor(ax + 4, ay + 3), QColor(0x171717));
    // The middle of the arrow's top row is see-through, so the face shows there. Together with the
    // dark pixel three rows lower this pins the arrow's height on the button.
    QCOMPARE(image.pixelColor(ax + 4, ay + 0), face);
}

void tst_dropButton::captionPlacement_data()
{
    QTest::addColumn<qint64>("position");
    QTest::addColumn<QString>("caption");

    QTest::newRow("left") << qint64(0) << QStringLiteral("Current Account");
    QTest::newRow("centre") << qint64(1) << QStringLiteral("Current Account");
    QTest::newRow("right") << qint64(2) << QStringLiteral("Current Account");
    QTest::newRow("other: no inset") << qint64(7) << QStringLiteral("Current Account");
    QTest::newRow("centre, too wide: at the inset, cut")
        << qint64(1) << QStringLiteral("A caption far too wide for a button of two hundred pixels");
}

void tst_dropButton::captionPlacement()
{
    QFETCH(qint64, position);
    QFETCH(QString, caption);

    dropButton button;
    button.resize(200, 22);
    button.CaptionPosition(position);
    button.Caption(caption);
    button.TextColor(QColor(Qt::black));
    const QImage image = button.grab().toImage();

    // The caption area: (1, 1), 185 x 20; inset 4.
    const QFont font = button.CaptionFont();
    const QFontMetricsF fm(font);
    const qreal tw = fm.horizontalAdvance(caption);
    // Offsets are relative to the caption area, and fractions are dropped. A caption 85 wide
    // starts at 4 on the left, (185 - 85) / 2 = 50 in the centre and 185 - 4 - 85 = 96 on the
    // right. The full width is used, not the shortened one, so a caption too wide gives a negative
    // start that is raised to 4. Other positions keep 0.
    qint64 x = 0;
    if (position == 0)
        x = 4;
    else if (position == 1)
        x = std::max<qint64>(4, static_cast<qint64>((185 - tw) / 2));
    else if (position == 2)
        x = std::max<qint64>(4, static_cast<qint64>(185 - 4 - tw));
    // The baseline that centres the line in 20 rows: with an ascent of 12 and a height of 16 it is
    // 12 + 2 = 14.
    const qint64 y = static_cast<qint64>(fm.ascent() + (20 - fm.height()) / 2);
    const QString shown = fm.elidedText(caption, Qt::ElideRight, 185 - 8);
    // Makes sure this row really is too wide in the font at hand; a caption that fitted would
    // leave the cut untested.
    if (QTest::currentDataTag() == QLatin1String("centre, too wide: at the inset, cut")) {
        QCOMPARE(x, qint64(4));
        QVERIFY(shown != caption);
    }

    QImage reference(200, 22, QImage::Format_ARGB32);
    reference.fill(QColor(0xE6E6E6));
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter g(&reference);
        g.setClipRect(QRect(1, 1, 185, 20));
        g.translate(1, 1);
        g.setFont(font);
        g.setPen(Qt::black);
        g.drawText(QPointF(static_cast<qreal>(x), static_cast<qreal>(y)), shown);
    }
    // Columns 1 to 185 are the caption area, clear of the outline at 0 and the arrow from 187 on.
    // Only the left and right ends of the ink are compared, not its height.
    QCOMPARE(InkColumns(image, 1, 186), InkColumns(reference, 1, 186));
    // Two blank images would also compare equal, so some ink must have been found.
    QVERIFY(InkColumns(image, 1, 186));
}

QTEST_MAIN(tst_dropButton)
#include "tst_dropButton.moc"
