// The grid on screen: pixels sampled from rendered grids, text colours by type and sign.
#include "controls/SpecialLB.h"
#include "platform/SystemLog.h"

#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QtTest>

namespace {

constexpr int kRow = 20;
constexpr int kCol = 100;

// Exposes the text colour decision.
class ProbeLB final : public SpecialLB
{
public:
    QColor textColour(int row, int column)
    {
        QImage image(10, 10, QImage::Format_ARGB32);
        QPainter painter(&image);
        const bool drawnByGrid = Event_CellTextPaint(painter, row, column, 0, 0);
        return drawnByGrid ? QColor() : painter.pen().color();
    }
};

// Three rows, as a page fills them after emptying the list.
void fillRows(SpecialLB &grid)
{
    grid.DeleteAllRows();
    for (int r = 0; r < 3; ++r) {
        grid.AddRow();
        grid.CellStringValue(r, 0, QString());
        grid.CellCurrencyValue(r, 1, Currency::FromDouble(r == 1 ? -12.5 : 12.5));
        grid.CellCheckBoxValue(r, 2, r != 1);
        grid.CellStringValue(r, 3, QString());
    }
}

// Four columns of 100 pixels (text, currency, yes/no, pop-up), rows of 20, ten row places.
void setUp(SpecialLB &grid)
{
    grid.setFrameShape(QFrame::NoFrame);
    grid.ColumnCount(4);
    grid.ColumnTypes(QStringLiteral("t,c,b,r"));
    grid.EditableColumns(QStringLiteral("y,y,y,y"));
    grid.CurrencyFormat(QStringLiteral("#,###,##0.00\\ ;(#,###,##0.00);"));
    grid.BackgroundColor(QColor(0xFFFFEA));
    grid.AlternateColor(QColor(0xFFFFB6));
    grid.resize(4 * kCol, 10 * kRow);
    grid.EnsureOpened();
    grid.DefaultRowHeight(kRow);
    grid.ColumnWidths(QStringLiteral("100,100,100,100"));
    fillRows(grid);
}

QImage render(SpecialLB &grid)
{
    return grid.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRgb at(const QImage &image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

bool hasPixel(const QImage &image, const QRect &area, QRgb colour)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (at(image, x, y) == colour)
                return true;
    return false;
}

// Counts the paints of a widget.
class PaintCounter final : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// Lets the grid learn of its rows, lay itself out and paint what it would.
void settleOnScreen()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(10);
    }
}

} // namespace

class tst_SpecialLBPaint final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void stripesRunBelowLastRow();
    void highlightWhateverTheIndex();
    void popUpArrows();
    void yesNoBoxes();
    void textColours_data();
    void textColours();
    void negativeAmountDrawnInNegativeColour();
    void unreadableYesNoTagIsLogged();
    void decimalAlignment();
    void verticalGridLines_data();
    void verticalGridLines();
    void narrowCellsNeverShowPartOfANumber_data();
    void narrowCellsNeverShowPartOfANumber();
    void fittedColumnsShowEveryTextWhole();
    void cellsPartlyInViewAreNeverCutByTheEdge();
    void shortenedTextIsWholeInATooltip();
    void rowsAddedBelowTheViewRepaintNothing_data();
    void rowsAddedBelowTheViewRepaintNothing();
    void resizedViewIsPaintedOnce();
};

void tst_SpecialLBPaint::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

void tst_SpecialLBPaint::stripesRunBelowLastRow()
{
    SpecialLB grid;
    setUp(grid);
    const QImage image = render(grid);
    QCOMPARE(image.height(), 10 * kRow);
    // Column 0 holds no text; sample the middle of each row place, three rows and seven empty ones.
    for (int r = 0; r < 10; ++r) {
        const QRgb expected = r % 2 == 0 ? 0xFFFFB6 : 0xFFFFEA;
        QCOMPARE(at(image, 50, r * kRow + kRow / 2), expected);
        QCOMPARE(at(image, 398, r * kRow + 1), expected);
    }
}

void tst_SpecialLBPaint::highlightWhateverTheIndex()
{
    for (const int selected : {0, 1}) {
        SpecialLB grid;
        setUp(grid);
        grid.ListIndex(selected);
        const QImage image = render(grid);
        QCOMPARE(at(image, 50, selected * kRow + 10), QRgb(0x008000));
        const int other = 1 - selected;
        QCOMPARE(at(image, 50, other * kRow + 10), other % 2 == 0 ? QRgb(0xFFFFB6) : QRgb(0xFFFFEA));
    }
}

void tst_SpecialLBPaint::popUpArrows()
{
    SpecialLB grid;
    setUp(grid);
    // A first fill in which every row offered choices, then the refill: rows 0 and 1 offer
    // choices; row 2 stands for a total row, which offers none.
    for (int r = 0; r < 3; ++r)
        grid.DropDownList(r, 3, QStringList{QStringLiteral("Food"), QStringLiteral("Rent")});
    fillRows(grid);
    grid.DropDownList(0, 3, QStringList{QStringLiteral("Food"), QStringLiteral("Rent")});
    grid.DropDownList(1, 3, QStringList{QStringLiteral("Food"), QStringLiteral("Rent")});
    const QImage image = render(grid);
    const int left = 3 * kCol;
    const int top = (kRow - 9) / 2; // 5
    for (int r = 0; r < 2; ++r) {
        const int y = r * kRow;
        // The right-pointing arrow: its upright side at x 2, its point at x 6.
        QCOMPARE(at(image, left + 2, y + top), QRgb(0x7A7A7A));
        QCOMPARE(at(image, left + 2, y + top + 8), QRgb(0x7A7A7A));
        QCOMPARE(at(image, left + 6, y + top + 4), QRgb(0x7A7A7A));
        QVERIFY(at(image, left + 7, y + top + 4) != 0x7A7A7A);
        QVERIFY(at(image, left + 6, y + top) != 0x7A7A7A);
        // The left-pointing one at cell width minus 9: point at 91, upright side at 95.
        QCOMPARE(at(image, left + 91, y + top + 4), QRgb(0x7A7A7A));
        QCOMPARE(at(image, left + 95, y + top), QRgb(0x7A7A7A));
        QCOMPARE(at(image, left + 95, y + top + 8), QRgb(0x7A7A7A));
        QVERIFY(at(image, left + 90, y + top + 4) != 0x7A7A7A);
    }
    // No arrows on the row without choices, nor in the empty row places.
    QVERIFY(!hasPixel(image, QRect(left, 2 * kRow, kCol, 8 * kRow), 0x7A7A7A));
}

void tst_SpecialLBPaint::yesNoBoxes()
{
    SpecialLB grid;
    setUp(grid);
    const QImage image = render(grid);
    const int left = 2 * kCol;
    for (int r = 0; r < 3; ++r) {
        const int y = r * kRow;
        const QRgb fill = r != 1 ? 0x40C200 : 0xFF8F92;
        // The box from x = h to w - 2 and y 2 to h - 2: framed in black, filled inside.
        QCOMPARE(at(image, left + kRow, y + 3), QRgb(0x000000)); // above the text, which may cross the frame
        QCOMPARE(at(image, left + kCol - 3, y + 10), QRgb(0x000000));
        QCOMPARE(at(image, left + 60, y + 2), QRgb(0x000000));
        QCOMPARE(at(image, left + 60, y + kRow - 3), QRgb(0x000000));
        QCOMPARE(at(image, left + kCol - 4, y + 3), fill);
        QCOMPARE(at(image, left + kRow + 1, y + kRow - 4), fill);
        // Outside the box the row's stripe shows.
        const QRgb stripe = r % 2 == 0 ? 0xFFFFB6 : 0xFFFFEA;
        QCOMPARE(at(image, left + kCol - 1, y + 10), stripe);
        QCOMPARE(at(image, left + 60, y + 1), stripe);
        // The thumb picture in the square at (2, 2), h - 4 wide: green up, red down.
        bool greenish = false;
        bool reddish = false;
        for (int py = y + 2; py < y + kRow - 2; ++py) {
            for (int px = left + 2; px < left + kRow - 2; ++px) {
                const QColor c = QColor::fromRgb(image.pixel(px, py));
                greenish |= c.green() > c.red() + 20 && c.green() > c.blue() + 20;
                reddish |= c.red() > c.green() + 60 && c.red() > c.blue() + 60;
            }
        }
        QCOMPARE(greenish, r != 1);
        QCOMPARE(reddish, r == 1);
    }
    QVERIFY(!hasPixel(image, QRect(left, 3 * kRow, kCol, 7 * kRow), 0x000000));
}

void tst_SpecialLBPaint::textColours_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("text") << "t" << 0.0 << false << QColor(0x0000FF);
    QTest::newRow("negative integer in text colour") << "i" << -5.0 << false << QColor(0x0000FF);
    QTest::newRow("pop-up") << "r" << 0.0 << false << QColor(0x0000FF);
    QTest::newRow("date") << "d" << 0.0 << false << QColor(0x112233);
    QTest::newRow("time") << "m" << 0.0 << false << QColor(0x112233);
    QTest::newRow("currency zero") << "c" << 0.0 << false << QColor(0x008000);
    QTest::newRow("currency -0.01") << "c" << -0.01 << false << QColor(0xFF0000);
    QTest::newRow("double positive") << "n" << 3.0 << false << QColor(0x008000);
    QTest::newRow("double negative") << "n" << -3.0 << false << QColor(0xFF0000);
    QTest::newRow("yes") << "b" << 1.0 << false << QColor(0xBF3DFF);
    QTest::newRow("no") << "b" << 0.0 << false << QColor(0x00706D);
    QTest::newRow("selected negative") << "c" << -12.5 << true << QColor(0xFFFF00);
    QTest::newRow("selected yes") << "b" << 1.0 << true << QColor(0xFFFF00);
}

void tst_SpecialLBPaint::textColours()
{
    QFETCH(QString, type);
    QFETCH(double, value);
    QFETCH(bool, selected);
    QFETCH(QColor, colour);
    ProbeLB grid;
    grid.ColumnCount(1);
    grid.ColumnTypes(type);
    grid.DateColor(QColor(0x112233));
    grid.EnsureOpened();
    grid.AddRow();
    grid.AddRow();
    if (type == QLatin1String("c"))
        grid.CellCurrencyValue(0, 0, Currency::FromDouble(value));
    else if (type == QLatin1String("n"))
        grid.CellDoubleValue(0, 0, value);
    else if (type == QLatin1String("i"))
        grid.CellIntegerValue(0, 0, qint64(value));
    else if (type == QLatin1String("b"))
        grid.CellCheckBoxValue(0, 0, value != 0.0);
    else if (type == QLatin1String("d") || type == QLatin1String("m"))
        grid.CellDateValue(0, 0, DateTime(2019, 3, 5));
    else
        grid.CellStringValue(0, 0, QStringLiteral("x"));
    grid.ListIndex(selected ? 0 : 1);
    QCOMPARE(grid.textColour(0, 0), colour);
}

void tst_SpecialLBPaint::negativeAmountDrawnInNegativeColour()
{
    SpecialLB grid;
    QFont font = grid.font();
    font.setPixelSize(16);
    font.setBold(true);
    grid.setFont(font);
    setUp(grid);
    grid.DefaultRowHeight(kRow);
    const QImage image = render(grid);
    // Row 0 holds 12.50 and row 1 (12.50) in parentheses.
    QVERIFY(hasPixel(image, QRect(kCol, 0, kCol, kRow), 0x008000));
    QVERIFY(!hasPixel(image, QRect(kCol, 0, kCol, kRow), 0xFF0000));
    QVERIFY(hasPixel(image, QRect(kCol, kRow, kCol, kRow), 0xFF0000));
    grid.ListIndex(1);
    const QImage selected = render(grid);
    QVERIFY(!hasPixel(selected, QRect(kCol, kRow, kCol, kRow), 0xFF0000));
    QVERIFY(hasPixel(selected, QRect(kCol, kRow, kCol, kRow), 0xFFFF00));
}

void tst_SpecialLBPaint::unreadableYesNoTagIsLogged()
{
    SpecialLB grid;
    setUp(grid);
    grid.CellTag(0, 2, QVariant::fromValue(DateTime(2019, 1, 1)));
    SystemLog::Capture log;
    const QImage image = render(grid);
    QVERIFY(log.Lines().contains(QStringLiteral("CellBackgroundPaint Error")));
    // The row's fill stays; no box is drawn.
    QCOMPARE(at(image, 2 * kCol + kRow, 10), QRgb(0xFFFFB6));
}

void tst_SpecialLBPaint::decimalAlignment()
{
    // Amounts in a "d2" column stand with their decimal points one above the other.
    SpecialLB grid;
    setUp(grid);
    grid.ColumnOrient(QStringLiteral("l,d2,l,l"));
    grid.CellCurrencyValue(0, 1, Currency::FromDouble(1234.5));
    grid.CellCurrencyValue(1, 1, Currency::FromDouble(-7.25));
    grid.NumberColor(QColor(0x000001));
    grid.NegativeColor(QColor(0x000001));
    QFont font = grid.font();
    font.setPixelSize(16);
    grid.setFont(font);
    grid.ColumnOrient(QStringLiteral("l,d2,l,l"));
    const QImage image = render(grid);
    const QFontMetrics fm(font);
    // Where the decimal point ends: the offset, and the room a wide parenthesis needs beside it.
    const int point = kCol + grid.ColumnAlignmentOffset(1) + kCol - ListBox::DecimalExtraRoom(fm);
    // Row 0 "1,234.50 " ends further right than row 1 "(7.25)"; both have their point at the same place.
    const int start0 = point - fm.horizontalAdvance(QStringLiteral("1,234."));
    const int start1 = point - fm.horizontalAdvance(QStringLiteral("(7."));
    auto firstInk = [&](int y0) {
        for (int x = kCol; x < 2 * kCol; ++x)
            for (int y = y0; y < y0 + kRow; ++y)
                if (QColor::fromRgb(image.pixel(x, y)).lightness() < 128)
                    return x;
        return -1;
    };
    QVERIFY(std::abs(firstInk(0) - start0) <= 2);
    QVERIFY(std::abs(firstInk(kRow) - start1) <= 2);
    // The closing parenthesis of a negative amount stays inside the column.
    auto lastInk = [&](int y0) {
        for (int x = 2 * kCol - 1; x >= kCol; --x)
            for (int y = y0; y < y0 + kRow; ++y)
                if (QColor::fromRgb(image.pixel(x, y)).lightness() < 128)
                    return x;
        return -1;
    };
    const int end1 = start1 + fm.horizontalAdvance(QStringLiteral("(7.25)"));
    QVERIFY2(std::abs(lastInk(kRow) - end1) <= 3, qPrintable(QStringLiteral("%1 %2").arg(lastInk(kRow)).arg(end1)));
    // and stands clear of the column's edge, never touching the border.
    QVERIFY(lastInk(kRow) <= 2 * kCol - 3);
}

void tst_SpecialLBPaint::verticalGridLines_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("default") << int(ListBox::GridLinesDefault) << false;
    QTest::newRow("none") << int(ListBox::GridLinesNone) << false;
    QTest::newRow("thin solid") << int(ListBox::GridLinesThinSolid) << true;
}

void tst_SpecialLBPaint::verticalGridLines()
{
    QFETCH(int, style);
    QFETCH(bool, drawn);
    SpecialLB grid;
    setUp(grid);
    QPalette palette = grid.palette();
    palette.setColor(QPalette::Mid, QColor(0x123456));
    grid.setPalette(palette);
    // The heading strip sets and reads the style by name.
    QVERIFY(grid.setProperty("GridLinesVertical", style));
    QCOMPARE(grid.GridLinesVertical(), style);
    QCOMPARE(grid.property("GridLinesVertical").toInt(), style);
    const QImage image = render(grid);
    // A line at the right edge of the first column, in rows and in the empty places below them;
    // none after the last column.
    for (const int y : {5, 8 * kRow + 5})
        QCOMPARE(at(image, kCol - 1, y) == 0x123456, drawn);
    QVERIFY(!hasPixel(image, QRect(4 * kCol - 1, 0, 1, 10 * kRow), 0x123456));
}

void tst_SpecialLBPaint::narrowCellsNeverShowPartOfANumber_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("orientation");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("shown"); // "whole", "#" (hash marks) or "..." (ends in an ellipsis)
    QTest::newRow("amount, decimal, wide") << 1 << "l,d2,l,l" << 200 << "whole";
    QTest::newRow("amount, decimal, narrow") << 1 << "l,d2,l,l" << 45 << "#";
    QTest::newRow("amount, right, narrow") << 1 << "l,r,l,l" << 45 << "#";
    QTest::newRow("amount, left, narrow") << 1 << "l,l,l,l" << 45 << "#";
    QTest::newRow("text, wide") << 0 << "l,d2,l,l" << 300 << "whole";
    QTest::newRow("text, narrow") << 0 << "l,d2,l,l" << 60 << "...";
    QTest::newRow("text, right, narrow") << 0 << "r,d2,l,l" << 60 << "...";
}

void tst_SpecialLBPaint::narrowCellsNeverShowPartOfANumber()
{
    // A column narrower than what it holds: "1,500.00" must never read "500.00".
    QFETCH(int, column);
    QFETCH(QString, orientation);
    QFETCH(int, width);
    QFETCH(QString, shown);
    SpecialLB grid;
    setUp(grid);
    grid.ColumnOrient(orientation);
    grid.CellCurrencyValue(0, 1, Currency::FromDouble(1234567.5));
    grid.CellStringValue(0, 0, QStringLiteral("Everyday Current Account Plus1"));
    grid.ColumnWidths(column == 0 ? QStringLiteral("%1,100,100,100").arg(width)
                                  : QStringLiteral("100,%1,100,100").arg(width));
    QCOMPARE(grid.ColumnPixelWidth(column), width);
    const QString text = grid.Cell(0, column);
    const QString onScreen = grid.ShownCellText(0, column);
    if (shown == QLatin1String("whole")) {
        QCOMPARE(onScreen, text);
    } else if (shown == QLatin1String("#")) {
        QVERIFY(!onScreen.isEmpty());
        QCOMPARE(onScreen, QString(onScreen.size(), QLatin1Char('#')));
    } else {
        QVERIFY2(onScreen.endsWith(QChar(0x2026)), qPrintable(onScreen));
        QVERIFY(text.startsWith(onScreen.chopped(1)));
    }
    // What is drawn lies inside the cell.
    const QFontMetrics fm(grid.viewport()->font());
    const ListBox::CellTextPlacement place = grid.PlaceCellText(fm, 0, column, text, width);
    QCOMPARE(place.text, onScreen);
    QVERIFY(place.x >= 2);
    QVERIFY(place.x + fm.horizontalAdvance(place.text) <= width - 2);
}

void tst_SpecialLBPaint::fittedColumnsShowEveryTextWhole()
{
    // After a fitting in a list wide enough, every amount, text and yes/no text is shown whole and
    // clear of the arrows and pictures; in a list too narrow the list scrolls instead of cutting.
    for (const int listWidth : {900, 300}) {
        SpecialLB grid;
        setUp(grid);
        grid.resize(listWidth, 10 * kRow);
        grid.ColumnOrient(QStringLiteral("l,d2,l,l"));
        grid.CellCurrencyValue(0, 1, Currency::FromDouble(1500));
        grid.CellCurrencyValue(1, 1, Currency::FromDouble(-9999999.99));
        grid.CellStringValue(0, 0, QStringLiteral("Everyday Current Account Plus1"));
        grid.CellStringValue(0, 3, QStringLiteral("Groceries and Household Supply"));
        grid.ColumnResize();
        const QFontMetrics fm(grid.viewport()->font());
        int total = 0;
        for (int c = 0; c < 4; ++c) {
            total += grid.ColumnPixelWidth(c);
            const QMargins insets = c == 2 ? QMargins(kRow - 2, 0, 2, 0) : c == 3 ? QMargins(6, 0, 8, 0) : QMargins();
            for (int r = 0; r < grid.ListCount(); ++r) {
                const QString text = grid.Cell(r, c);
                if (text.isEmpty())
                    continue;
                const ListBox::CellTextPlacement place = grid.PlaceCellText(fm, r, c, text, grid.ColumnPixelWidth(c));
                QCOMPARE(place.text, text);
                QVERIFY2(place.x >= insets.left() + 2, qPrintable(text));
                QVERIFY2(place.x + fm.horizontalAdvance(text) <= grid.ColumnPixelWidth(c) - insets.right() - 2,
                         qPrintable(text));
            }
        }
        if (listWidth == 300)
            QVERIFY(total > grid.viewport()->width());
        else
            QCOMPARE(total, grid.viewport()->width());
    }
}

void tst_SpecialLBPaint::cellsPartlyInViewAreNeverCutByTheEdge()
{
    // A list scrolled sideways: a cell cut by the edge of the view shows its number whole inside
    // the part in view or not at all (never "#" marks, never "567.50"), and its text ending in an
    // ellipsis.
    SpecialLB grid;
    setUp(grid);
    grid.resize(300, 10 * kRow);
    grid.ColumnOrient(QStringLiteral("l,d2,l,l"));
    grid.CellStringValue(0, 0, QStringLiteral("Everyday Current Account Plus1"));
    grid.CellCurrencyValue(0, 1, Currency::FromDouble(-1234567.5));
    grid.ColumnMinimumWidths({220, 220, 220, 220});
    QCoreApplication::processEvents();
    QScrollBar &bar = *grid.horizontalScrollBar();
    QVERIFY(bar.maximum() > 0);
    const QString amount = grid.Cell(0, 1);
    const QString name = grid.Cell(0, 0);

    bar.setValue(220); // the amount's column wholly in view
    QCOMPARE(grid.ShownCellText(0, 1), amount);
    bar.setValue(220 + 180); // 40 pixels of it in view
    QCOMPARE(grid.ShownCellText(0, 1), QString());
    bar.setValue(0); // its left 80 pixels in view
    const QString shown = grid.ShownCellText(0, 1);
    QVERIFY2(shown == amount || shown.isEmpty(), qPrintable(shown));
    bar.setValue(150); // the name's column: 70 pixels in view
    const QString shownName = grid.ShownCellText(0, 0);
    QVERIFY2(shownName.endsWith(QChar(0x2026)) && name.startsWith(shownName.chopped(1)), qPrintable(shownName));
    // What is drawn matches: the amount's cell painted with 40 pixels in view has no digit in it.
    bar.setValue(220 + 180);
    const QImage image = render(grid);
    const QFontMetrics fm(grid.viewport()->font());
    const ListBox::CellTextPlacement place = grid.PlaceCellTextInView(fm, 0, 1, amount, 220, 180, 220);
    QVERIFY(place.x >= 180);
    QVERIFY(place.text.isEmpty());
    QCOMPARE(image.width(), grid.viewport()->width());
    const QRgb number = grid.NumberColor().rgb() & 0xFFFFFF;
    const QRgb negative = grid.NegativeColor().rgb() & 0xFFFFFF;
    const QRect inView(grid.viewport()->width() - 40, 0, 40, kRow);
    QVERIFY(!hasPixel(image, inView, number) && !hasPixel(image, inView, negative));
}

void tst_SpecialLBPaint::shortenedTextIsWholeInATooltip()
{
    // A column that may shorten its texts, too narrow for a name: the name ends in "…" and the
    // pointer resting on it shows it whole; a name that fits shows no tooltip.
    SpecialLB grid;
    setUp(grid);
    grid.ElidedColumns(QStringLiteral("y,n,n,n"));
    const QString name = QStringLiteral("Everyday Current Account Plus1 with a long name");
    grid.CellStringValue(0, 0, name);
    grid.CellStringValue(1, 0, QStringLiteral("Card"));
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QVERIFY(grid.ShownCellText(0, 0).endsWith(QChar(0x2026)));
    const QPoint at = grid.CellRect(0, 0).center();
    QHelpEvent help(QEvent::ToolTip, at, grid.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(grid.viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), name);
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    const QPoint card = grid.CellRect(1, 0).center();
    QHelpEvent none(QEvent::ToolTip, card, grid.viewport()->mapToGlobal(card));
    QCoreApplication::sendEvent(grid.viewport(), &none);
    QTest::qWait(50);
    QVERIFY(!QToolTip::isVisible());
}

void tst_SpecialLBPaint::rowsAddedBelowTheViewRepaintNothing_data()
{
    QTest::addColumn<int>("rowsBefore");
    QTest::addColumn<int>("added");
    QTest::addColumn<bool>("repainted");
    QTest::newRow("below a full screen") << 20 << 30 << false;
    QTest::newRow("into empty row places") << 3 << 4 << true;
    QTest::newRow("filling the last places and on") << 8 << 30 << true;
}

// A long list filled a part at a time between the user's keys: parts that land below the rows in
// view only move the scroll bar; rows that land in view are shown.
void tst_SpecialLBPaint::rowsAddedBelowTheViewRepaintNothing()
{
    QFETCH(int, rowsBefore);
    QFETCH(int, added);
    QFETCH(bool, repainted);
    SpecialLB grid;
    setUp(grid);
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const auto addRows = [&grid](int count) {
        for (int i = 0; i < count; ++i) {
            grid.AddRow();
            grid.CellStringValue(grid.LastIndex(), 0, QStringLiteral("row %1").arg(grid.LastIndex()));
        }
    };
    addRows(rowsBefore - grid.ListCount());
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    settleOnScreen();
    PaintCounter counter;
    grid.viewport()->installEventFilter(&counter);
    const int maximumBefore = grid.verticalScrollBar()->maximum();

    addRows(added);
    settleOnScreen();
    QCOMPARE(counter.paints > 0, repainted);
    QVERIFY(grid.verticalScrollBar()->maximum() > maximumBefore || rowsBefore + added <= 10);

    // The rows added are there when the list is scrolled to them.
    grid.scrollToBottom();
    settleOnScreen();
    const QRect last = grid.visualRect(grid.model()->index(rowsBefore + added - 1, 0));
    QVERIFY(grid.viewport()->rect().contains(last));
    QVERIFY(counter.paints > 0);
}

// A narrower view (a scroll bar has come) fits its columns again and is painted once, whole.
void tst_SpecialLBPaint::resizedViewIsPaintedOnce()
{
    SpecialLB grid;
    setUp(grid);
    grid.ColumnWidths(QStringLiteral("100,100,100,*"));
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    settleOnScreen();
    PaintCounter counter;
    grid.viewport()->installEventFilter(&counter);
    const int lastColumnBefore = grid.columnWidth(3);

    grid.resize(grid.width() - 40, grid.height());
    settleOnScreen();
    QCOMPARE(counter.paints, 1);
    QCOMPARE(grid.columnWidth(3), lastColumnBefore - 40);
    const QImage image = render(grid);
    QCOMPARE(at(image, grid.viewport()->width() - 2, kRow / 2), QRgb(0xFFFFB6));
}

QTEST_MAIN(tst_SpecialLBPaint)
#include "tst_SpecialLBPaint.moc"
