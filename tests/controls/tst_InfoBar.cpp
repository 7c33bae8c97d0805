/*
 * Checks where an InfoBar places itself, how it spreads texts over its panels and what it paints.
 * Host builds a bar set up like the main window's, the test opens it by showing the window or
 * through OpenControl, and Render turns it into an image. Frame and dividers are checked pixel by
 * pixel. Texts are checked by computing their expected places, drawing them alone with Reference
 * and comparing the columns that hold ink, so the outcome does not depend on which font the system
 * supplies.
 */
#include "controls/InfoBar.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <optional>

namespace {

// QColor ignores the alpha part of such a number, so these colours are opaque and can be compared
// directly with pixels of a painted bar.
const QColor Background(0xFFFFFF);
const QColor Outline(0xE6E6E6);
const QColor Text(0x666666);

// The font of an opened bar: "Gill Sans" (or the system's fallback), 13 pixels.
QFont OpenedFont()
{
    QFont font;
    font.setFamily(QStringLiteral("Gill Sans"));
    font.setPixelSize(13);
    return font;
}

qint64 Baseline(const QFont &font, int height)
{
    // The font height cancels out, leaving half the ascent plus half the bar height less 2, cut to
    // a whole number. With ascent 12, font height 16 and bar height 18: 14 + 1 - 2 = 13.
    const QFontMetricsF fm(font);
    return static_cast<qint64>((fm.ascent() + fm.height()) / 2 + (height - fm.height()) / 2 - 2);
}

// Columns [first, last] holding ink of the text colour, rows 1 .. h-2, within [from, to).
std::optional<std::pair<int, int>> InkColumns(const QImage &image, int from, int to)
{
    std::optional<std::pair<int, int>> range;
    for (int x = std::max(0, from); x < std::min(to, image.width()); ++x) {
        for (int y = 1; y < image.height() - 1; ++y) {
            const QColor c = image.pixelColor(x, y);
            // Smoothed glyph edges have shades between text and background, so anything that is
            // neither background nor outline counts as ink. One such pixel is enough for the
            // column, hence the break.
            if (c != Background && c != Outline) {
                if (!range)
                    range = std::make_pair(x, x);
                range->second = x;
                break;
            }
        }
    }
    return range;
}

struct Placed
{
    QString text;
    qint64 x;
};

// The texts alone as the bar should draw them, on a blank strip.
QImage Reference(const QSize &size, const QList<Placed> &texts, qint64 wrap)
{
    // The same pixel format as in Render, so that the two images can be compared by colour.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Background);
    QPainter g(&image);
    const QFont font = OpenedFont();
    g.setFont(font);
    g.setPen(Text);
    const QFontMetricsF fm(font);
    for (const Placed &placed : texts)
        g.drawText(QPointF(static_cast<qreal>(placed.x), static_cast<qreal>(Baseline(font, size.height()))),
                   fm.elidedText(placed.text, Qt::ElideRight, static_cast<qreal>(wrap)));
    return image;
}

QImage Render(InfoBar &bar)
{
    // grab() paints the widget at once, even when its window was never shown. The tests that only
    // call OpenControl rely on this.
    return bar.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

struct Host
{
    QWidget window;
    InfoBar *bar = nullptr;

    explicit Host(int width = 1034, int height = 760)
    {
        // A width of 1034 leaves the opened bar 1020 pixels, which three panels divide evenly into
        // 340 each.
        window.resize(width, height);
        bar = new InfoBar(&window);
        // Deliberately not the final place: opening has to replace this position and height.
        bar->setGeometry(0, 729, 100, 15);
        // The main window's layout order: Orientation, Text, NumberPanels.
        bar->Orientation(QStringLiteral("l,c,r"));
        bar->Text(QStringLiteral("Ostrel,Notice text,Version 0.0.0"));
        bar->NumberPanels(3);
        bar->OutlineColor(Outline);
        bar->BackgroundColor(Background);
        bar->TextColor(Text);
    }
};

} // namespace

class tst_InfoBar final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void openingPlacesBarAtBottom();
    void openingInsideLayoutOnlyFixesHeight();
    void panelsAndDividers();
    void textPositions_data();
    void textPositions();
    void panelTextDistribution_data();
    void panelTextDistribution();
    void paintEventComesBeforeTexts();
};

void tst_InfoBar::openingPlacesBarAtBottom()
{
    Host host;
    // Created before show(), because the bar emits Open while the window is being shown.
    QSignalSpy open(host.bar, &InfoBar::Open);
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    QCOMPARE(open.count(), 1);
    // The bar leaves 14 pixels free on the right and sits on the bottom edge: 1034 - 14 = 1020
    // wide, 760 - 18 = 742 down.
    QCOMPARE(host.bar->geometry(), QRect(0, 742, 1020, 18));
    QCOMPARE(host.bar->PanelText(),
             QStringList({QStringLiteral("Ostrel"), QStringLiteral("Notice text"), QStringLiteral("Version 0.0.0")}));

    // Held to the left, right and bottom edges.
    host.window.resize(800, 600);
    // The same distances hold after a resize: 800 - 14 = 786 and 600 - 18 = 582.
    QTRY_COMPARE(host.bar->geometry(), QRect(0, 582, 786, 18));
}

void tst_InfoBar::openingInsideLayoutOnlyFixesHeight()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // The bar goes into a nested layout, so it is not an item of the window's own layout. It must
    // still leave position and width to the layouts and fix nothing but its height.
    auto *inner = new QVBoxLayout;
    layout->addLayout(inner);
    auto *bar = new InfoBar;
    inner->addWidget(bar);
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(bar->height(), 18);
    // The full width between the margins, without the 14 pixels that a freely placed bar leaves
    // free.
    QCOMPARE(bar->width(), 400 - layout->contentsMargins().left() - layout->contentsMargins().right());
}

void tst_InfoBar::panelsAndDividers()
{
    Host host;
    host.bar->OpenControl();
    QCOMPARE(host.bar->width(), 1020);
    const QImage image = Render(*host.bar);
    // Frame, dividers at 340 and 680 from top to bottom, background between.
    for (const int y : {0, 9, 17}) {
        QCOMPARE(image.pixelColor(340, y), Outline);
        QCOMPARE(image.pixelColor(680, y), Outline);
    }
    QCOMPARE(image.pixelColor(0, 9), Outline);
    QCOMPARE(image.pixelColor(1019, 9), Outline);
    QCOMPARE(image.pixelColor(500, 0), Outline);
    QCOMPARE(image.pixelColor(500, 17), Outline);
    // The neighbours of column 340 are background, so a divider is one pixel wide. Row 1 is the
    // first one below the frame.
    QCOMPARE(image.pixelColor(339, 1), Background);
    QCOMPARE(image.pixelColor(341, 1), Background);

    // No panels: background and frame only.
    host.bar->NumberPanels(0);
    const QImage empty = Render(*host.bar);
    QVERIFY(!InkColumns(empty, 1, 1019));
    QCOMPARE(empty.pixelColor(340, 9), Background);
}

void tst_InfoBar::textPositions_data()
{
    QTest::addColumn<int>("panels");
    QTest::addColumn<QString>("orientation");
    QTest::addColumn<int>("setPanel"); // 0: none
    QTest::addColumn<QString>("setText");
    // 0 is left, 1 right, 2 centred. The rows show that this code decides with a single panel,
    // while with three panels the orientation list wins.
    QTest::addColumn<int>("setCode");
    QTest::addColumn<QString>("expected"); // letter per panel: L, C, R, or - for not drawn

    QTest::newRow("l,c,r") << 3 << QStringLiteral("l,c,r") << 0 << QString() << 0 << QStringLiteral("LCR");
    QTest::newRow("version set left but shown right")
        << 3 << QStringLiteral("l,c,r") << 3 << QStringLiteral("Version 1.14.0") << 0 << QStringLiteral("LCR");
    // Panels 2 and 3 have no item of their own in the list and are expected at the left.
    QTest::newRow("one letter for three panels")
        << 3 << QStringLiteral("l") << 0 << QString() << 0 << QStringLiteral("LLL");
    QTest::newRow("unknown first letter hides panel 1")
        << 3 << QStringLiteral("x,c,r") << 0 << QString() << 0 << QStringLiteral("-CR");
    QTest::newRow("empty orientation is left everywhere")
        << 3 << QString() << 0 << QString() << 0 << QStringLiteral("LLL");
    // The list is split at commas without trimming, so the second item is a blank followed by c.
    // It matches no letter and is treated like the x above.
    QTest::newRow("blank inside an item hides the panel")
        << 3 << QStringLiteral("l, c,r") << 0 << QString() << 0 << QStringLiteral("L-R");
    QTest::newRow("one panel keeps a centred SetPanelText")
        << 1 << QStringLiteral("l") << 1 << QStringLiteral("Only") << 2 << QStringLiteral("C");
    QTest::newRow("one panel right") << 1 << QStringLiteral("l") << 1 << QStringLiteral("Only") << 1
                                     << QStringLiteral("R");
    QTest::newRow("right-aligned text wider than its panel")
        << 3 << QStringLiteral("l,c,r") << 3
        << QStringLiteral("A very long version text that cannot fit in one third of the bar at all, not even close, "
                          "and keeps going on and on")
        << 1 << QStringLiteral("LCR");
}

void tst_InfoBar::textPositions()
{
    QFETCH(int, panels);
    QFETCH(QString, orientation);
    QFETCH(int, setPanel);
    QFETCH(QString, setText);
    QFETCH(int, setCode);
    QFETCH(QString, expected);

    Host host;
    host.bar->Orientation(orientation);
    host.bar->NumberPanels(panels);
    host.bar->OpenControl();
    if (setPanel > 0)
        host.bar->SetPanelText(setPanel, setText, setCode);
    const QImage image = Render(*host.bar);

    const QFontMetricsF fm(OpenedFont());
    const qint64 W = host.bar->width();
    // Whole-number division: 1020 / 3 gives a step of 340 and 336 pixels for the text, 2 being
    // left free on either side. Fewer than two panels use the whole bar, 1016 pixels for the text.
    const qint64 step = panels >= 2 ? W / panels : 0;
    const qint64 maxWidth = panels >= 2 ? step - 4 : W - 4;
    QList<Placed> placed;
    for (int i = 0; i < panels; ++i) {
        const QString text = host.bar->PanelText().at(i);
        const qreal tw = fm.horizontalAdvance(text);
        qint64 x = i * step + 2;
        const QChar letter = expected.at(i);
        if (letter == QLatin1Char('-'))
            continue;
        // Placed by the full text width, before any cut. In panel 3, x is 682: a text 80.5 wide
        // starts at 682 + 336 - 80.5 = 937.5, cut to 937. One 600 wide starts at 418, far into
        // panel 2.
        if (letter == QLatin1Char('R'))
            x = static_cast<qint64>(static_cast<qreal>(x + maxWidth) - tw);
        else if (letter == QLatin1Char('C'))
            x = static_cast<qint64>(static_cast<qreal>(x) + static_cast<qreal>(maxWidth) / 2 - tw / 2);
        placed.append({text, x});
    }
    const QImage reference = Reference(image.size(), placed, maxWidth);

    // The ink of each panel matches the texts drawn alone at the expected places.
    bool anyInk = false;
    for (int i = 0; i < panels; ++i) {
        // The range leaves out the dividers: panel 2 is searched from 341 up to but not including
        // 680.
        const int from = panels >= 2 ? static_cast<int>(i * step + 1) : 1;
        const int to = panels >= 2 ? static_cast<int>((i + 1) * step) : static_cast<int>(W - 1);
        const auto ink = InkColumns(image, from, to);
        QCOMPARE(ink, InkColumns(reference, from, to));
        if (expected.at(i) == QLatin1Char('-'))
            QVERIFY2(!ink, qPrintable(QStringLiteral("panel %1 should not be drawn").arg(i + 1)));
        anyInk = anyInk || ink.has_value();
    }
    // Without this, a font that draws nothing would leave both images blank and every comparison
    // would succeed.
    QVERIFY(anyInk);
    if (QTest::currentDataTag() == QLatin1String("right-aligned text wider than its panel")) {
        QVERIFY(placed.constLast().x < 2 * step + 2); // starts left of its panel
        // Makes sure the text really is shortened; otherwise this row would not exercise the cut.
        QVERIFY(fm.elidedText(placed.constLast().text, Qt::ElideRight, static_cast<qreal>(maxWidth)) !=
                placed.constLast().text);
    }
}

void tst_InfoBar::panelTextDistribution_data()
{
    // A small script: steps are separated by a bar sign and begin with set, panels or text. "set 2
    // left,right" gives panel 2 the text "left,right".
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("expected");

    // Steps run on the main window's three-panel bar ("Ostrel,Notice text,Version 0.0.0").
    QTest::newRow("three to two keeps 1 and 2")
        << QStringLiteral("set 1 A|panels 2") << QStringList({QStringLiteral("A"), QStringLiteral("Notice text")});
    QTest::newRow("back to three refills panel 3 from Text")
        << QStringLiteral("set 3 Z|panels 2|panels 3")
        << QStringList({QStringLiteral("Ostrel"), QStringLiteral("Notice text"), QStringLiteral("Version 0.0.0")});
    // The later Text does not bring in its own items; it spreads the existing ones again. Joined
    // they read "Ostrel,left,right,Version 0.0.0", and the first three pieces fill the panels.
    QTest::newRow("a comma in a panel spreads on a later Text")
        << QStringLiteral("set 2 left,right|text a,b,c")
        << QStringList({QStringLiteral("Ostrel"), QStringLiteral("left"), QStringLiteral("right")});
    QTest::newRow("set texts win over Text")
        << QStringLiteral("set 3 V|text x,y,z")
        << QStringList({QStringLiteral("Ostrel"), QStringLiteral("Notice text"), QStringLiteral("V")});
    QTest::newRow("panel 0 and panel 4 change nothing")
        << QStringLiteral("set 0 X|set 4 Y")
        << QStringList({QStringLiteral("Ostrel"), QStringLiteral("Notice text"), QStringLiteral("Version 0.0.0")});
    // Nothing is expected, so below the loop over the texts does not run and panels 0 and 1 both
    // have to answer an empty string.
    QTest::newRow("negative count is none") << QStringLiteral("panels -2") << QStringList();
}

void tst_InfoBar::panelTextDistribution()
{
    QFETCH(QString, steps);
    QFETCH(QStringList, expected);

    Host host;
    host.bar->OpenControl();
    for (const QString &step : steps.split(QLatin1Char('|'))) {
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QString rest = step.section(QLatin1Char(' '), 1);
        if (verb == QLatin1String("set"))
            host.bar->SetPanelText(rest.section(QLatin1Char(' '), 0, 0).toLongLong(), rest.section(QLatin1Char(' '), 1),
                                   0);
        else if (verb == QLatin1String("panels"))
            host.bar->NumberPanels(rest.toLongLong());
        else if (verb == QLatin1String("text"))
            host.bar->Text(rest);
    }
    QCOMPARE(host.bar->PanelText(), expected);
    // GetPanelText counts from 1 and PanelText from 0. Numbers on either side of the range give an
    // empty string rather than an error.
    for (qsizetype i = 0; i < expected.size(); ++i)
        QCOMPARE(host.bar->GetPanelText(i + 1), expected.at(i));
    QCOMPARE(host.bar->GetPanelText(0), QString());
    QCOMPARE(host.bar->GetPanelText(expected.size() + 1), QString());
    Render(*host.bar); // paints without trouble
}

void tst_InfoBar::paintEventComesBeforeTexts()
{
    Host host;
    host.bar->OpenControl();
    int paints = 0;
    QObject::connect(host.bar, &InfoBar::Paint, host.bar, [&paints](QPainter &g) {
        ++paints;
        // Larger than the bar, so every pixel painted before the signal is covered.
        g.fillRect(QRect(0, 0, 4000, 100), Qt::black);
    });
    const QImage image = Render(*host.bar);
    QCOMPARE(paints, 1);
    // The owner's black covers background and frame, while dividers and texts come on top.
    QCOMPARE(image.pixelColor(0, 0), QColor(Qt::black));
    QCOMPARE(image.pixelColor(340, 9), Outline);
    bool text = false;
    // The first panel is searched for a pixel of the exact text colour. InkColumns would not do
    // here, since it would take the black fill for ink.
    for (int x = 2; x < 300 && !text; ++x)
        for (int y = 1; y < 17 && !text; ++y)
            text = image.pixelColor(x, y) == Text;
    QVERIFY(text);
}

QTEST_MAIN(tst_InfoBar)
#include "tst_InfoBar.moc"
