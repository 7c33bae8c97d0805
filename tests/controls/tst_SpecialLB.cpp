// The grid's data model: configuration parsing, typed cells, date text, column layout.
#include "controls/SpecialLB.h"
#include "platform/SystemLog.h"
#include "platform/widgets/ListBoxModel.h"

#include <QAbstractItemModelTester>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLocale>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A grid of the given columns, configured and opened as a page would.
struct Grid
{
    // The column count, types and edit flags go in before EnsureOpened, because the opening is
    // what turns the texts into codes for each column. The fixed size gives tests of percentage
    // widths a known list width.
    explicit Grid(int columns, const QString &types = QString(), const QString &edit = QString())
    {
        grid.ColumnCount(columns);
        grid.ColumnTypes(types);
        grid.EditableColumns(edit);
        grid.resize(400, 200);
        grid.EnsureOpened();
    }
    SpecialLB grid;
};

// Lets tables list plain integers for a QList<qint64>. The parentheses of the call also keep the
// commas within one macro argument when it is used inside QCOMPARE.
QList<qint64> codes(std::initializer_list<qint64> list)
{
    return QList<qint64>(list);
}

} // namespace

// Slots ending in _data fill the table for the test of the same name, which runs once for each
// row. initTestCase runs once, before the others.
class tst_SpecialLB final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void defaults();
    void columnTypes_data();
    void columnTypes();
    void unknownLetterKeepsEarlierCode();
    void editTypes_data();
    void editTypes();
    void trueFalseText_data();
    void trueFalseText();
    void typedCells_data();
    void typedCells();
    void dateCellKeepsItsOwnCopy();
    void dateSetterWithoutDateLeavesCell();
    void unsetAndMissingCellsReadEmpty_data();
    void unsetAndMissingCellsReadEmpty();
    void editedTagsConvert();
    void dropDownStoreGrows();
    void opColor_data();
    void opColor();
    void rowHeightFromFont();
    void formattedDate_data();
    void formattedDate();
    void ordinalSuffixes();
    void columnOrient_data();
    void columnOrient();
    void columnResize();
    void columnResizeHiddenAndEmpty();
    void columnResizeMatchesExactMeasure();
    void columnResizeOfARegisterMatchesExactMeasure_data();
    void columnResizeOfARegisterMatchesExactMeasure();
    void tagsKeepTheirTypeAndValue();
    void moneyTextsStayAsShown();
    void rowsShareOneChoiceList();
    void columnWidthsLayout();
    void centerSelectedRow_data();
    void centerSelectedRow();
    void rowsAndSelection();
    void longListsKeepEveryCell();
    void modelPassesTester();
    void plainListDoubleClick();
};

// Expected texts hold English month and day names, commas between thousands and a point before
// decimals. Fixing the default locale keeps results that go through QLocale the same on every
// machine.
void tst_SpecialLB::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

// Reads a grid that has been neither configured nor opened, so colType is still empty: the codes
// only appear with the opening.
void tst_SpecialLB::defaults()
{
    SpecialLB grid;
    QCOMPARE(grid.BackgroundColor(), QColor(0xFFFFFF));
    QCOMPARE(grid.HighlightColor(), QColor(0x008000));
    QCOMPARE(grid.TextColor(), QColor(0x0000FF));
    QCOMPARE(grid.DateColor(), QColor(0x0000FF));
    QCOMPARE(grid.NumberColor(), QColor(0x008000));
    QCOMPARE(grid.NegativeColor(), QColor(0xFF0000));
    QCOMPARE(grid.CheckBoxTrueColor(), QColor(0x40C200));
    QCOMPARE(grid.CheckBoxFalseColor(), QColor(0xFF8F92));
    QCOMPARE(grid.AlternateColor(), QColor(0xE6E6E6));
    QCOMPARE(grid.CheckBoxTrueFalseText(), QStringLiteral("True,False"));
    QCOMPARE(grid.TimeFormat(), QStringLiteral("hh:tt:ss"));
    QVERIFY(grid.ColumnTypes().isEmpty());
    QVERIFY(grid.DateFormat().isEmpty());
    QVERIFY(grid.colType.isEmpty());

    // Created before the first AddRow, because Open is raised once in a grid's life. The later
    // show must leave the count at 1.
    QSignalSpy opened(&grid, &SpecialLB::Open);
    grid.AddRow(); // the first row operation opens a grid that was not shown yet
    QCOMPARE(opened.count(), 1);
    grid.show();
    QCOMPARE(opened.count(), 1);
    QCOMPARE(grid.selectionMode(), QAbstractItemView::SingleSelection);
}

// The texts are split at commas, trimmed and read without regard to case. In the first row D gives
// 1, x is unknown and leaves 0, the empty entry gives 0, c gives 4, and the fifth column has no
// entry and stays 0.
void tst_SpecialLB::columnTypes_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("types");
    QTest::addColumn<QList<qint64>>("expected");

    QTest::newRow("five columns, four entries") << 5 << QStringLiteral(" D, x ,,c") << codes({1, 0, 0, 4, 0});
    QTest::newRow("two columns, surplus dropped") << 2 << QStringLiteral(" D, x ,,c") << codes({1, 0});
    // Pins the number of every type letter, from t as 0 to m as 7. Other rows and tests compare
    // these numbers directly, so a changed order shows up here first.
    QTest::newRow("every letter") << 8 << QStringLiteral("t,d,i,n,c,r,b,m") << codes({0, 1, 2, 3, 4, 5, 6, 7});
    QTest::newRow("capitals and blanks") << 3 << QStringLiteral(" R , B,M ") << codes({5, 6, 7});
    QTest::newRow("empty text") << 3 << QString() << codes({0, 0, 0});
    // Only single letters are types: dd is not read as d, so the column stays text.
    QTest::newRow("longer word ignored") << 2 << QStringLiteral("dd,c") << codes({0, 4});
    QTest::newRow("register layout") << 9 << QStringLiteral("d,t,t,t,c,c,c,c,r") << codes({1, 0, 0, 0, 4, 4, 4, 4, 5});
}

void tst_SpecialLB::columnTypes()
{
    QFETCH(int, columns);
    QFETCH(QString, types);
    QFETCH(QList<qint64>, expected);
    Grid g(columns, types);
    QCOMPARE(g.grid.colType, expected);
}

// An unknown letter is not the same as an empty entry: it leaves the column's code alone. With
// codes 1 and 4, the text x,t gives 1 and 0, since x keeps the date code and t sets text.
void tst_SpecialLB::unknownLetterKeepsEarlierCode()
{
    Grid g(2, QStringLiteral("d,c"));
    g.grid.ColumnTypes(QStringLiteral("x,t"));
    // Reads the text again over the codes already there, which is the case where an earlier code
    // can survive.
    g.grid.setColumnTypes();
    QCOMPARE(g.grid.colType, codes({1, 0}));

    // More columns later: the new ones start as text, the old ones keep their codes.
    g.grid.ColumnCount(4);
    g.grid.ColumnTypes(QStringLiteral("q,c,,b"));
    g.grid.setColumnTypes();
    // q keeps the 1 of the first column, c sets 4, the empty third entry gives 0 and b gives 6.
    QCOMPARE(g.grid.colType, codes({1, 4, 0, 6}));
}

// Entries are trimmed and put in lower case. A missing or blank entry becomes n, while another
// word is kept whole, so code that tests for editability should compare with n and not with y.
void tst_SpecialLB::editTypes_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("one y on three") << 3 << QStringLiteral("y") << QStringList{"y", "n", "n"};
    QTest::newRow("Y and blank n") << 3 << QStringLiteral("Y, n") << QStringList{"y", "n", "n"};
    QTest::newRow("empty") << 2 << QString() << QStringList{"n", "n"};
    QTest::newRow("surplus") << 2 << QStringLiteral("y,y,y") << QStringList{"y", "y"};
    QTest::newRow("other word is editable") << 2 << QStringLiteral("yes, ") << QStringList{"yes", "n"};
}

// A column index outside the grid also answers n, on both sides of the range, so callers need not
// check the index first.
void tst_SpecialLB::editTypes()
{
    QFETCH(int, columns);
    QFETCH(QString, edit);
    QFETCH(QStringList, expected);
    Grid g(columns, QString(), edit);
    QStringList flags;
    for (int c = 0; c < columns; ++c)
        flags << g.grid.ColumnEditFlag(c);
    QCOMPARE(flags, expected);
    QCOMPARE(g.grid.ColumnEditFlag(columns), QStringLiteral("n")); // beyond the columns: read-only
    QCOMPARE(g.grid.ColumnEditFlag(-1), QStringLiteral("n"));
}

// The cell text is the chosen entry behind two blanks. Entries are not trimmed here, unlike those
// of the type lists: the blank in the second entry of On, Off stays and makes three. A missing
// entry leaves just the two blanks.
void tst_SpecialLB::trueFalseText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trueCell");
    QTest::addColumn<QString>("falseCell");

    QTest::newRow("default") << QStringLiteral("True,False") << QStringLiteral("  True") << QStringLiteral("  False");
    QTest::newRow("yes no") << QStringLiteral("Yes,No") << QStringLiteral("  Yes") << QStringLiteral("  No");
    QTest::newRow("one entry") << QStringLiteral("Yes") << QStringLiteral("  Yes") << QStringLiteral("  ");
    QTest::newRow("empty") << QString() << QStringLiteral("  ") << QStringLiteral("  ");
    QTest::newRow("blank kept") << QStringLiteral("On, Off") << QStringLiteral("  On") << QStringLiteral("   Off");
    QTest::newRow("third ignored") << QStringLiteral("A,B,C") << QStringLiteral("  A") << QStringLiteral("  B");
}

// No column type is set, so the check box setter works on a plain text column too.
void tst_SpecialLB::trueFalseText()
{
    QFETCH(QString, text);
    QFETCH(QString, trueCell);
    QFETCH(QString, falseCell);
    SpecialLB grid;
    grid.ColumnCount(1);
    // Set before the cells are filled, because the text is written into a cell together with its
    // value.
    grid.CheckBoxTrueFalseText(text);
    grid.AddRow();
    grid.AddRow();
    grid.CellCheckBoxValue(0, 0, true);
    grid.CellCheckBoxValue(1, 0, false);
    QCOMPARE(grid.Cell(0, 0), trueCell);
    QCOMPARE(grid.Cell(1, 0), falseCell);
    // The value is kept apart from the text. In the row with an empty text both cells show two
    // blanks, and yet they still read back as true and false.
    QCOMPARE(grid.CellCheckBoxValue(0, 0), true);
    QCOMPARE(grid.CellCheckBoxValue(1, 0), false);
}

// The masks have up to three sections, for positive, negative and zero values. An empty third
// section makes zero an empty cell.
void tst_SpecialLB::typedCells_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    // The escaped blank after the positive digits takes the place of the closing bracket of
    // negative amounts, so the digits line up in a right-aligned column.
    const QString money = QStringLiteral("#,###,##0.00\\ ;(#,###,##0.00);");
    QTest::newRow("currency positive") << "c" << money << 1234.5 << QStringLiteral("1,234.50 ");
    QTest::newRow("currency negative") << "c" << money << -2500.0 << QStringLiteral("(2,500.00)");
    QTest::newRow("currency zero empty") << "c" << money << 0.0 << QString();
    QTest::newRow("currency rounds") << "c" << money << 0.005 << QStringLiteral("0.01 ");
    QTest::newRow("balance sheet") << "c" << QStringLiteral("#,###,##0\\ ;(#,###,##0);") << -1234567.0
                                   << QStringLiteral("(1,234,567)");
    QTest::newRow("double") << "n" << QStringLiteral("#,###,##0.00000;(#,###,##0.00000);") << 3.25
                            << QStringLiteral("3.25000");
    QTest::newRow("double negative") << "n" << QStringLiteral("#,###,##0.00000;(#,###,##0.00000);") << -0.5
                                     << QStringLiteral("(0.50000)");
    // Whole numbers ignore the masks, so these rows leave the mask empty and expect no separators.
    QTest::newRow("integer") << "i" << QString() << 2019.0 << QStringLiteral("2019");
    QTest::newRow("integer negative") << "i" << QString() << -42.0 << QStringLiteral("-42");
    QTest::newRow("integer large, no grouping") << "i" << QString() << 1234567.0 << QStringLiteral("1234567");
}

// The kind is used both as the column's type letter and to choose which setter and getter to call.
// Both formats receive the same mask, so a row needs only one mask column.
void tst_SpecialLB::typedCells()
{
    QFETCH(QString, kind);
    QFETCH(QString, mask);
    QFETCH(double, value);
    QFETCH(QString, text);
    Grid g(1, kind);
    g.grid.CurrencyFormat(mask);
    g.grid.DoubleFormat(mask);
    g.grid.AddRow();
    if (kind == QLatin1String("c")) {
        QVERIFY(g.grid.CellCurrencyValue(0, 0, Currency::FromDouble(value)));
        // The value has to come back unrounded: 0.005 is shown as 0.01 but still reads as 0.005.
        QCOMPARE(g.grid.CellCurrencyValue(0, 0), Currency::FromDouble(value));
    } else if (kind == QLatin1String("n")) {
        QVERIFY(g.grid.CellDoubleValue(0, 0, value));
        QCOMPARE(g.grid.CellDoubleValue(0, 0), value);
    } else {
        QVERIFY(g.grid.CellIntegerValue(0, 0, qint64(value)));
        QCOMPARE(g.grid.CellIntegerValue(0, 0), qint64(value));
    }
    QCOMPARE(g.grid.Cell(0, 0), text);
}

// A date cell keeps both a value and the text made from it at the time it was set. Changing the
// caller's date or the grid's format afterwards alters neither.
void tst_SpecialLB::dateCellKeepsItsOwnCopy()
{
    Grid g(2, QStringLiteral("d,m"));
    g.grid.DateFormat(QStringLiteral("dd-mmm-yyyy"));
    g.grid.AddRow();
    DateTime date(2019, 3, 5, 14, 7, 9);
    QVERIFY(g.grid.CellDateValue(0, 0, date));
    QVERIFY(g.grid.CellTimeValue(0, 1, date));
    // Alters the caller's object after both cells were filled. A cell that shared it would now
    // read as July.
    date.SetMonth(7);
    QCOMPARE(g.grid.Cell(0, 0), QStringLiteral("05-Mar-2019"));
    QCOMPARE(g.grid.Cell(0, 1), QStringLiteral("14:07:09"));
    QCOMPARE(g.grid.CellDateValue(0, 0), DateTime(2019, 3, 5, 14, 7, 9));
    QCOMPARE(g.grid.CellTimeValue(0, 1), DateTime(2019, 3, 5, 14, 7, 9));
    // The same date again, in a format changed since, and after another date: each its own text.
    g.grid.AddRows(3);
    g.grid.DateFormat(QStringLiteral("yyyy/mm/dd"));
    // The same date as row 0 under the new format. If a finished text were reused by date alone,
    // this row would show 05-Mar-2019.
    QVERIFY(g.grid.CellDateValue(1, 0, DateTime(2019, 3, 5, 14, 7, 9)));
    QVERIFY(g.grid.CellDateValue(2, 0, DateTime(2019, 3, 6)));
    QVERIFY(g.grid.CellDateValue(3, 0, DateTime(2019, 3, 5, 14, 7, 9)));
    QCOMPARE(g.grid.Cell(0, 0), QStringLiteral("05-Mar-2019"));
    QCOMPARE(g.grid.Cell(1, 0), QStringLiteral("2019/03/05"));
    QCOMPARE(g.grid.Cell(2, 0), QStringLiteral("2019/03/06"));
    QCOMPARE(g.grid.Cell(3, 0), QStringLiteral("2019/03/05"));
}

// Setters report through their result whether anything was written. An empty optional returns
// false and leaves both the shown text and the tag as they were.
void tst_SpecialLB::dateSetterWithoutDateLeavesCell()
{
    Grid g(1, QStringLiteral("d"));
    g.grid.DateFormat(QStringLiteral("dd-mmm-yyyy"));
    g.grid.AddRow();
    g.grid.CellStringValue(0, 0, QStringLiteral("was"));
    QVERIFY(!g.grid.CellDateValue(0, 0, std::nullopt));
    QCOMPARE(g.grid.Cell(0, 0), QStringLiteral("was"));
    QCOMPARE(g.grid.CellStringValue(0, 0), QStringLiteral("was"));
    // Setters on cells that do not exist write nothing.
    QVERIFY(!g.grid.CellStringValue(1, 0, QStringLiteral("x")));
    QVERIFY(!g.grid.CellCurrencyValue(0, 1, Currency::FromInt(1)));
    QVERIFY(!g.grid.CellCheckBoxValue(-1, 0, true));
    // A setter that misses does not add the row it was aimed at: writing to row 1 above still
    // leaves one row.
    QCOMPARE(g.grid.ListCount(), 1);
}

// The names in logged stand in the order in which the test calls the getters, since the whole list
// is compared. CellCheckBoxValue is missing from both lists because it answers false without
// logging.
void tst_SpecialLB::unsetAndMissingCellsReadEmpty_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("logged");

    // An unset cell reads as empty values; only the date getters complain of the missing date.
    QTest::newRow("unset cell") << 0 << 0 << QStringList{"CellDateValue Error", "CellTimeValue Error"};
    const QStringList all{"CellStringValue Error",   "CellIntegerValue Error", "CellDoubleValue Error",
                          "CellCurrencyValue Error", "CellDateValue Error",    "CellTimeValue Error"};
    QTest::newRow("row beyond") << 3 << 0 << all;
    QTest::newRow("column beyond") << 0 << 2 << all;
    QTest::newRow("negative row") << -1 << 0 << all;
}

// Getters never fail outright: a cell that is unset or does not exist gives an empty text, zero, a
// date of zero seconds or false. What tells the two cases apart is the log.
void tst_SpecialLB::unsetAndMissingCellsReadEmpty()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QStringList, logged);
    Grid g(2);
    g.grid.AddRow();
    // Must exist before the first getter is called, as it collects the lines written from here on.
    SystemLog::Capture log;
    QCOMPARE(g.grid.CellStringValue(row, column), QString());
    QCOMPARE(g.grid.CellIntegerValue(row, column), 0);
    QCOMPARE(g.grid.CellDoubleValue(row, column), 0.0);
    QCOMPARE(g.grid.CellCurrencyValue(row, column), Currency());
    QCOMPARE(g.grid.CellDateValue(row, column).TotalSeconds(), 0);
    QCOMPARE(g.grid.CellTimeValue(row, column).TotalSeconds(), 0);
    QCOMPARE(g.grid.CellCheckBoxValue(row, column), false);
    QCOMPARE(log.Lines(), logged);
}

// Covers reading a tag through a getter of another kind. Currency counts in ten-thousandths, so
// 7.6 becomes the raw value 76000, while as a whole number it is rounded to 8.
void tst_SpecialLB::editedTagsConvert()
{
    // After an edit, number cells hold other number kinds; the getters convert them.
    Grid g(1);
    g.grid.AddRow();
    g.grid.CellTag(0, 0, 7.6);
    QCOMPARE(g.grid.CellIntegerValue(0, 0), 8);
    QCOMPARE(g.grid.CellCurrencyValue(0, 0), Currency::FromRaw(76000));
    g.grid.CellTag(0, 0, QVariant::fromValue(Currency::FromRaw(-12345)));
    QCOMPARE(g.grid.CellDoubleValue(0, 0), -1.2345);
    QCOMPARE(g.grid.CellIntegerValue(0, 0), -1);
    // The text getter gives a Currency tag with its four decimals and no mask, whatever the cell
    // shows.
    QCOMPARE(g.grid.CellStringValue(0, 0), QStringLiteral("-1.2345"));
    g.grid.CellTag(0, 0, QVariant::fromValue(qint64(12)));
    QCOMPARE(g.grid.CellCurrencyValue(0, 0), Currency::FromInt(12));
    // A text tag reads as its leading number.
    g.grid.CellStringValue(0, 0, QStringLiteral("12abc"));
    QCOMPARE(g.grid.CellDoubleValue(0, 0), 12.0);
    // A date read as a number is an error: logged, 0.
    SystemLog::Capture log;
    // The capture starts just above, so the conversions before it cannot add lines to the
    // comparison.
    g.grid.CellTag(0, 0, QVariant::fromValue(DateTime(2019, 1, 1)));
    QCOMPARE(g.grid.CellCurrencyValue(0, 0), Currency());
    QCOMPARE(log.Lines(), QStringList{QStringLiteral("CellCurrencyValue Error")});
}

// Choice lists are kept by row number in a store of their own. No row is added in this test, and
// the lists are still accepted and read back.
void tst_SpecialLB::dropDownStoreGrows()
{
    Grid g(3, QStringLiteral("t,r,t"));
    for (int r = 0; r < 3; ++r)
        g.grid.DropDownList(r, 1, QStringList{QStringLiteral("A%1").arg(r), QStringLiteral("B")});
    QCOMPARE(g.grid.DropListRows(), 3);
    // Skipping rows 3 and 4 grows the store to the highest row plus one, which is 6. The skipped
    // rows read as an empty text, and the lists set earlier must survive the growth.
    g.grid.DropDownList(5, 1, QStringLiteral("x, y"));
    QCOMPARE(g.grid.DropListRows(), 6);
    QCOMPARE(g.grid.DropDownChoices(0, 1), QStringLiteral("A0,B"));
    QCOMPARE(g.grid.DropDownChoices(2, 1), QStringLiteral("A2,B"));
    QCOMPARE(g.grid.DropDownChoices(5, 1), QStringLiteral("x, y"));
    QCOMPARE(g.grid.DropDownChoices(4, 1), QString());
    // Emptying the list leaves the store; opening again empties it.
    g.grid.DeleteAllRows();
    // The store does not follow the count of rows, so after DeleteAllRows it still reports 6.
    QCOMPARE(g.grid.DropListRows(), 6);
}

// Each colour part is taken from 255: 0x40C200 gives BF, 3D and FF. Alpha is not inverted but set
// to 255, so a translucent colour comes back opaque.
void tst_SpecialLB::opColor_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QColor>("inverse");
    QTest::newRow("blue") << QColor(0x0000FF) << QColor(0xFFFF00);
    QTest::newRow("check true") << QColor(0x40C200) << QColor(0xBF3DFF);
    QTest::newRow("translucent becomes opaque") << QColor(0x10, 0x20, 0x30, 0x40) << QColor(0xEF, 0xDF, 0xCF);
}

void tst_SpecialLB::opColor()
{
    QFETCH(QColor, colour);
    QFETCH(QColor, inverse);
    QCOMPARE(SpecialLB::OpColor(colour), inverse);
    QCOMPARE(SpecialLB::OpColor(colour).alpha(), 255);
}

// The height is 1.6 times that of the bold font, cut to a whole number: a font height of 16 gives
// 25.6 and so 25. The grid's own font is not bold, so measuring with it could give another result.
void tst_SpecialLB::rowHeightFromFont()
{
    for (const int pointSize : {9, 12, 20}) {
        SpecialLB grid;
        QFont font = grid.font();
        font.setPointSize(pointSize);
        // Set before the opening, which is when the row height is worked out from the font.
        grid.setFont(font);
        grid.EnsureOpened();
        font.setBold(true);
        const int expected = int(QFontMetricsF(font).height() * 1.6);
        QCOMPARE(grid.DefaultRowHeight(), expected);
        QCOMPARE(grid.RowHeight(), expected);
        QCOMPARE(grid.verticalHeader()->defaultSectionSize(), expected);
    }
}

// In these formats n is the weekday, d the day, m the month, y the year, h the hour and tt the
// minutes. The number of letters chooses between a plain number, a padded one, a short name and a
// full name, and ddd gives the day with its suffix.
void tst_SpecialLB::formattedDate_data()
{
    QTest::addColumn<DateTime>("date");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");

    // A date whose fields all differ, with an hour after noon and a one-digit day, month and
    // minute, so mixed-up fields, missing padding and a wrong 12-hour clock all show.
    const DateTime tue(2019, 3, 5, 14, 7, 9);
    QTest::newRow("dd-mmm-yyyy") << tue << "dd-mmm-yyyy"
                                 << "05-Mar-2019";
    QTest::newRow("capitals") << tue << "DD-MMM-YYYY"
                              << "05-Mar-2019";
    QTest::newRow("weekday short") << tue << "n, d mmm yyyy"
                                   << "Tue, 5 Mar 2019";
    QTest::newRow("long names") << tue << "nn d mmmm yyyy"
                                << "Tuesday 5 March 2019";
    QTest::newRow("time") << tue << "hh:tt:ss"
                          << "14:07:09";
    QTest::newRow("12-hour") << tue << "h:tt ap"
                             << "2:07 pm";
    QTest::newRow("12-hour padded") << tue << "hh:tt ap"
                                    << "02:07 pm";
    QTest::newRow("ordinal") << tue << "ddd mmmm"
                             << "5th March";
    QTest::newRow("yy/mm/dd") << tue << "yy/mm/dd"
                              << "19/03/05";
    QTest::newRow("m/d/yy") << tue << "m/d/yy"
                            << "3/5/19";
    // Hour 0 has to become 12 with am, and the next case keeps 12 with pm. Taking the hour modulo
    // 12 without this exception would print 0 in both.
    QTest::newRow("half past midnight ap") << DateTime(2019, 3, 5, 0, 30) << "h:tt ap"
                                           << "12:30 am";
    QTest::newRow("five past noon ap") << DateTime(2019, 3, 5, 12, 5) << "h:tt ap"
                                       << "12:05 pm";
    QTest::newRow("half past midnight 24h") << DateTime(2019, 3, 5, 0, 30) << "hh:tt"
                                            << "00:30";
    // Letters that belong to no field are put in capitals, while inserted names keep their own
    // case.
    QTest::newRow("other letters upper") << tue << "Week of d mmm"
                                         << "WEEK OF 5 Mar";
    // Only ap switches to the 12-hour clock. In am the a is an ordinary letter and becomes A, and
    // the m is read as the month, 3.
    QTest::newRow("am is no marker") << tue << "h am"
                                     << "14 A3";
    // Inserted text must not be searched again for fields. The y of May would otherwise be taken
    // for a year.
    QTest::newRow("month name not re-read") << DateTime(2019, 5, 5) << "mmm yyyy"
                                            << "May 2019";
    QTest::newRow("name letters not re-read") << DateTime(2019, 12, 1) << "mmmm, dd"
                                              << "December, 01";
    // Only the first run of a field's letter is replaced. The second d counts as an ordinary
    // letter and comes out as a capital D.
    QTest::newRow("second field once") << tue << "d/d"
                                       << "5/D";
    QTest::newRow("empty") << tue << ""
                           << "";
    QTest::newRow("time cell default") << DateTime(2020, 1, 1, 9, 5, 3) << "hh:tt:ss"
                                       << "09:05:03";
    // Saturday and Sunday lie at the two ends of the week, where a wrong first day or an index off
    // by one would show.
    QTest::newRow("saturday") << DateTime(2024, 2, 3) << "nn"
                              << "Saturday";
    QTest::newRow("sunday") << DateTime(2024, 2, 4) << "n"
                            << "Sun";
}

void tst_SpecialLB::formattedDate()
{
    QFETCH(DateTime, date);
    QFETCH(QString, format);
    QFETCH(QString, text);
    QCOMPARE(SpecialLB::FormattedDate(date, format), text);
}

// The suffix follows the last digit, except that 11, 12 and 13 take th. The days 21, 22 and 23 are
// here to show that the exception does not spread to them.
void tst_SpecialLB::ordinalSuffixes()
{
    const QList<QPair<int, QString>> days{{1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},   {10, "10th"},
                                          {11, "11th"}, {12, "12th"}, {13, "13th"}, {14, "14th"}, {21, "21st"},
                                          {22, "22nd"}, {23, "23rd"}, {30, "30th"}, {31, "31st"}};
    for (const auto &[day, text] : days)
        QCOMPARE(SpecialLB::FormattedDate(DateTime(2019, 1, day), QStringLiteral("ddd")), text);
}

// Alignment codes are 0 for default, 1 left, 2 centre, 3 right and 4 decimal. An entry that is
// empty gives 0, but one that is missing or unknown keeps the 1 set by the opening.
void tst_SpecialLB::columnOrient_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("types");
    QTest::addColumn<QString>("codes");
    QTest::addColumn<QList<int>>("alignments");
    QTest::addColumn<QList<int>>("digits"); // offsets as -(digits * width of "8") - 7; -1 for unchanged 0

    QTest::newRow("l,c on four") << 4 << ""
                                 << "l,c" << QList<int>{1, 2, 1, 1} << QList<int>{-1, -1, -1, -1};
    QTest::newRow("empty entry is default") << 3 << ""
                                            << "l,,r" << QList<int>{1, 0, 3} << QList<int>{-1, -1, -1};
    QTest::newRow("unknown keeps opening's left") << 1 << ""
                                                  << "x" << QList<int>{1} << QList<int>{-1};
    // The digit after d is how many decimals to leave room for. Without a digit, or with a letter
    // in its place, it counts as 0, and what follows a number is ignored, so D2.9 means 2.
    QTest::newRow("decimal") << 4 << ""
                             << "d2,d,dx,D2.9" << QList<int>{4, 4, 4, 4} << QList<int>{2, 0, 0, 2};
    // A column of type r is centred even though its entry asks for right.
    QTest::newRow("pop-up always centred") << 2 << "r,c"
                                           << "r,d2" << QList<int>{2, 4} << QList<int>{-1, 2};
    QTest::newRow("register") << 9 << "d,t,t,t,c,c,c,c,r"
                              << "c,c,l,c,d2,d2,d2,d2,l" << QList<int>{2, 2, 1, 2, 4, 4, 4, 4, 2}
                              << QList<int>{-1, -1, -1, -1, 2, 2, 2, 2, -1};
    QTest::newRow("no codes: left") << 2 << ""
                                    << "" << QList<int>{1, 1} << QList<int>{-1, -1};
}

// A decimal column is shifted left by the width of its decimals plus 7. With an 8 that is 7 pixels
// wide, d2 gives -21 and d gives -7, while columns that are not decimal stay at 0.
void tst_SpecialLB::columnOrient()
{
    QFETCH(int, columns);
    QFETCH(QString, types);
    QFETCH(QString, codes);
    QFETCH(QList<int>, alignments);
    QFETCH(QList<int>, digits);
    Grid g(columns, types);
    g.grid.ColumnOrient(codes);
    // The digit width is cut to whole pixels before it is multiplied: 7.6 counts as 7, so two
    // decimals take 14 pixels and not 15.
    const int eight = int(QFontMetricsF(g.grid.font()).horizontalAdvance(QLatin1Char('8')));
    for (int c = 0; c < columns; ++c) {
        QCOMPARE(g.grid.ColumnAlignment(c), alignments.at(c));
        QCOMPARE(g.grid.ColumnAlignmentOffset(c), digits.at(c) < 0 ? 0 : -(digits.at(c) * eight) - 7);
    }
}

// Each column needs the wider of its bold title and its widest cell, with padding. These needs
// become percentages of their sum, and the last column gets a star so that it takes the pixels
// lost to rounding.
void tst_SpecialLB::columnResize()
{
    Grid g(3, QStringLiteral("t,r,c"));
    // Four titles for three columns: the surplus one must not add to the widths.
    g.grid.InitialValue(QStringLiteral("Payee\tCategory\tAmount\tSurplus title"));
    g.grid.CurrencyFormat(QStringLiteral("#,###,##0.00\\ ;(#,###,##0.00);"));
    const QStringList payees{"A", "A much longer payee name", "B"};
    for (int r = 0; r < payees.size(); ++r) {
        g.grid.AddRow();
        g.grid.CellStringValue(r, 0, payees.at(r));
        // Put in a column of type r, where the cell needs 30 pixels beside the text instead of 8.
        g.grid.CellStringValue(r, 1, QStringLiteral("Food"));
        // The amounts are 0, -1,234.50 and -2,469.00. The first is shown as an empty text, and the
        // last gives the text used for the expected width below.
        g.grid.CellCurrencyValue(r, 2, Currency::FromDouble(-1234.5 * r));
    }
    g.grid.ListIndex(1);
    // Created after the row is selected, so the count shows only what ColumnResize raises. Fitting
    // the columns has to keep the selection without announcing a change.
    QSignalSpy changed(&g.grid, &ListBox::Change);
    g.grid.ColumnResize();

    QFont bold = g.grid.font();
    bold.setBold(true);
    const QFontMetricsF titles(bold);
    const QFontMetricsF cells(g.grid.font());
    const int w0 = std::max(int(titles.horizontalAdvance("Payee") + 8),
                            int(cells.horizontalAdvance("A much longer payee name") + 8));
    const int w1 = std::max(int(titles.horizontalAdvance("Category") + 8), int(cells.horizontalAdvance("Food") + 30));
    const int w2 =
        std::max(int(titles.horizontalAdvance("Amount") + 8), int(cells.horizontalAdvance("(2,469.00)") + 8));
    // A double, so that the shares are not cut by whole-number division. Needs of 200, 100 and 100
    // would give 50%,25%,*.
    const double total = w0 + w1 + w2;
    QCOMPARE(g.grid.ColumnWidths(),
             QString::number(w0 / total * 100.0) + "%," + QString::number(w1 / total * 100.0) + "%,*");
    QCOMPARE(g.grid.ListIndex(), 1);
    QCOMPARE(changed.count(), 0);
    const int listWidth = g.grid.viewport()->width();
    QCOMPARE(g.grid.ColumnPixelWidth(0), int(w0 / total * 100.0 * listWidth / 100.0));
    QCOMPARE(g.grid.ColumnPixelWidth(0) + g.grid.ColumnPixelWidth(1) + g.grid.ColumnPixelWidth(2), listWidth);
    // A pop-up cell needs 22 pixels more than a text cell with the same text.
    QVERIFY(w1 >= int(cells.horizontalAdvance("Food") + 30));

    // No selection stays no selection.
    g.grid.ListIndex(-1);
    g.grid.ColumnResize();
    QCOMPARE(g.grid.ListIndex(), -1);
}

// Covers the two ways a column gets no share: nothing to measure, and a column hidden with width
// 0.
void tst_SpecialLB::columnResizeHiddenAndEmpty()
{
    Grid g(3);
    g.grid.ColumnResize();
    // Without titles and rows the needs add up to zero, so no percentages can be formed and the
    // first columns get a plain 0.
    QCOMPARE(g.grid.ColumnWidths(), QStringLiteral("0,0,*"));
    QCOMPARE(g.grid.ColumnPixelWidth(2), g.grid.viewport()->width());
    QCOMPARE(g.grid.ColumnPixelWidth(0), 0);

    g.grid.InitialValue(QStringLiteral("One\tTwo\tThree"));
    g.grid.ColumnWidths(QStringLiteral("0, 50%,0"));
    // The long text stands in a hidden column. If it were measured, the middle column would get
    // less than 100%.
    g.grid.AddRow(QStringList{"a long text here", "b", "c"});
    g.grid.ColumnResize();
    const QStringList entries = g.grid.ColumnWidths().split(',');
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries.at(0), QStringLiteral("0"));
    QCOMPARE(entries.at(1), QStringLiteral("100%")); // the only visible measured column
    QCOMPARE(entries.at(2), QStringLiteral("*"));    // a hidden last column is shown again
}

void tst_SpecialLB::columnResizeMatchesExactMeasure()
{
    // Whatever shortcut the fitting takes, the widest text must come out as measured exactly,
    // kerning pairs and accented letters included.
    const QStringList words{"AVAVAV",     "ToTo Wa",       "LTLTLT",     "Café Crème", "WAVE",      "1,234.50 ",
                            "(1,111.11)", "yyyy",          "Ärger Öl",   "fi fl ff",   "iiiiiiiii", "MMMM",
                            "-7",         "Zürich Straße", "\u2013dash", "a\tb"};
    // Each turn makes another word the widest of the second column, while the first column holds
    // the whole list. A wrong measure of a single word would change the ratio between the two.
    for (const QString &widest : words) {
        Grid g(2);
        QFont font = g.grid.font();
        // With kerning, pairs such as AV move closer together, so adding up the widths of single
        // letters would give too large a result.
        font.setKerning(true);
        g.grid.setFont(font);
        for (const QString &word : words) {
            g.grid.AddRow();
            g.grid.CellStringValue(g.grid.LastIndex(), 0, word);
            g.grid.CellStringValue(g.grid.LastIndex(), 1, word == widest ? word : QStringLiteral("x"));
        }
        g.grid.ColumnResize();
        const QFontMetricsF metrics(g.grid.font());
        int w0 = 0;
        for (const QString &word : words)
            w0 = std::max(w0, int(metrics.horizontalAdvance(word) + 8));
        const int w1 = std::max(int(metrics.horizontalAdvance(widest) + 8), int(metrics.horizontalAdvance("x") + 8));
        QCOMPARE(g.grid.ColumnWidths(), QString::number(double(w0) / (w0 + w1) * 100.0) + "%,*");
    }
}

void tst_SpecialLB::columnWidthsLayout()
{
    Grid g(4);
    const int width = g.grid.viewport()->width();
    g.grid.ColumnWidths(QStringLiteral("100, 25% ,0,*"));
    QCOMPARE(g.grid.ColumnPixelWidth(0), 100);
    QCOMPARE(g.grid.ColumnPixelWidth(1), int(25.0 * width / 100.0));
    QCOMPARE(g.grid.ColumnPixelWidth(2), 0);
    QVERIFY(g.grid.isColumnHidden(2));
    QCOMPARE(g.grid.ColumnPixelWidth(3), width - 100 - int(25.0 * width / 100.0));
    // The hidden column has no width, so the last one starts right after the second.
    QCOMPARE(g.grid.ColumnLeft(3), 100 + int(25.0 * width / 100.0));
    // Missing entries share what is left.
    g.grid.ColumnWidths(QStringLiteral("50%"));
    QCOMPARE(g.grid.ColumnPixelWidth(0), width / 2);
    QCOMPARE(g.grid.ColumnPixelWidth(1) + g.grid.ColumnPixelWidth(2) + g.grid.ColumnPixelWidth(3), width - width / 2);
}

void tst_SpecialLB::centerSelectedRow_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("scroll");
    // Each list starts scrolled to row 50 (as far as it can go).
    QTest::newRow("row 40 of 100") << 100 << 40 << 34;
    // Centring row 3 would need a negative scroll position, which is held at 0.
    QTest::newRow("row 3 scrolls to top") << 100 << 3 << 0;
    QTest::newRow("six rows: nothing") << 6 << 3 << 0;
    QTest::newRow("none selected: nothing") << 100 << -1 << 50;
}

void tst_SpecialLB::centerSelectedRow()
{
    QFETCH(int, rows);
    QFETCH(int, selected);
    QFETCH(int, scroll);
    SpecialLB grid;
    grid.ColumnCount(1);
    grid.EnsureOpened();
    // Set after the opening, which works out a height from the font. Whole rows of 20 pixels make
    // the number of visible rows independent of the fonts installed.
    grid.DefaultRowHeight(20);
    grid.HasHeader(true);
    grid.horizontalHeader()->setFixedHeight(20);
    grid.resize(200, 300); // 14 visible rows below a 20-pixel heading
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.AddRows(rows);
    grid.ListIndex(selected);
    // Set after the selection and just before the call under test, so scrolling done while
    // selecting does not change the starting point.
    grid.ScrollPosition(50);
    grid.CenterSelectedRow();
    QCOMPARE(grid.ScrollPosition(), scroll);
}

// Lists long enough to be held in several blocks: rows removed at the ends and across the
// edges of blocks take their cells and tags with them, rows added after removals start empty,
// and a change in the count of columns keeps every cell where it was.
void tst_SpecialLB::longListsKeepEveryCell()
{
    Grid g(3);
    ListBox &grid = g.grid;
    constexpr int kRows = 2500;
    // Each text names its row and column, so a cell that moved shows where it came from.
    const auto text = [](int row, int column) { return QStringLiteral("r%1c%2").arg(row).arg(column); };
    grid.AddRows(kRows);
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < 3; ++c)
            grid.Cell(r, c, text(r, c));
        grid.RowTag(r, qint64(r));
    }
    // What each row was first; rows removed at the start, on block edges, within, at the end.
    QList<int> origin;
    for (int r = 0; r < kRows; ++r)
        origin << r;
    // These are positions at the time of each removal, after earlier ones have moved the rows up.
    // Once 0 is gone, position 340 holds the first numbering's row 341. Seven removals leave 2493
    // rows, so 2492 is then the last.
    for (const int row : {0, 340, 341, 682, 1023, 1365, 2047, 2492}) {
        grid.RemoveRow(row);
        origin.removeAt(row);
    }
    QCOMPARE(grid.ListCount(), int(origin.size()));
    // Compares texts and tags together, so cells that moved without their row's tag are noticed.
    const auto check = [&](int columns) {
        for (int r = 0; r < grid.ListCount(); ++r) {
            for (int c = 0; c < columns; ++c)
                QCOMPARE(grid.Cell(r, c), text(origin.at(r), c));
            QCOMPARE(grid.RowTag(r).toLongLong(), qint64(origin.at(r)));
        }
    };
    check(3);
    // New rows may take up space that removed rows have used, and must show neither old texts nor
    // old tags.
    grid.AddRows(3);
    for (int r = grid.ListCount() - 3; r < grid.ListCount(); ++r) {
        for (int c = 0; c < 3; ++c)
            QCOMPARE(grid.Cell(r, c), QString());
        QVERIFY(!grid.RowTag(r).isValid());
    }
    // -1 marks rows that were never filled. The checks below expect empty cells for them.
    for (int i = 0; i < 3; ++i)
        origin << -1;
    // Takes away one of the rows just added, leaving two empty rows at the end for the changes of
    // column count.
    grid.RemoveRow(grid.ListCount() - 1);
    origin.removeLast();
    grid.ColumnCount(5);
    for (int r = 0; r < grid.ListCount(); ++r) {
        for (int c = 0; c < 5; ++c)
            QCOMPARE(grid.Cell(r, c), origin.at(r) >= 0 && c < 3 ? text(origin.at(r), c) : QString());
    }
    // Narrower than at first: the cells of the two remaining columns have to stay, although the
    // third, once filled, is dropped.
    grid.ColumnCount(2);
    for (int r = 0; r < grid.ListCount(); ++r) {
        for (int c = 0; c < 2; ++c)
            QCOMPARE(grid.Cell(r, c), origin.at(r) >= 0 ? text(origin.at(r), c) : QString());
    }
    grid.DeleteAllRows();
    // Fills the list again after it was emptied. The rows looked at below had texts and tags
    // before, and must now have none.
    grid.AddRows(1500);
    QCOMPARE(grid.Cell(1499, 1), QString());
    QVERIFY(!grid.RowTag(1024).isValid());
}

// Change counts run through the whole test: selecting row 1 makes 1, clearing makes 2, Selected
// makes 3, removing the selected row 4, selecting again 5 and deleting all rows 6.
void tst_SpecialLB::rowsAndSelection()
{
    Grid g(2);
    QSignalSpy changed(&g.grid, &ListBox::Change);
    QCOMPARE(g.grid.LastIndex(), -1);
    // A third text for two columns is dropped and does not widen the grid.
    g.grid.AddRow(QStringList{"a", "b", "ignored"});
    g.grid.AddRow();
    QCOMPARE(g.grid.LastIndex(), 1);
    QCOMPARE(g.grid.ListCount(), 2);
    QCOMPARE(g.grid.Cell(0, 1), QStringLiteral("b"));
    g.grid.RowTag(1, qint64(42));
    QCOMPARE(g.grid.RowTag(1).toLongLong(), 42);
    QVERIFY(!g.grid.RowTag(7).isValid());
    QCOMPARE(g.grid.ListIndex(), -1);
    g.grid.ListIndex(1);
    QCOMPARE(g.grid.ListIndex(), 1);
    QVERIFY(g.grid.Selected(1));
    QCOMPARE(changed.count(), 1);
    g.grid.ListIndex(5); // beyond the rows: clears
    QCOMPARE(g.grid.ListIndex(), -1);
    QCOMPARE(changed.count(), 2);
    g.grid.Selected(0, true);
    // Set on row 1 before row 0 is removed, so both settings and the tag 42 must be found on row 0
    // afterwards.
    g.grid.CellAlignment(1, 0, ListBox::AlignRight);
    g.grid.CellType(1, 0, ListBox::TypeEditable);
    g.grid.RemoveRow(0);
    // Per-cell settings move with their row.
    QCOMPARE(g.grid.CellAlignment(0, 0), int(ListBox::AlignRight));
    QCOMPARE(g.grid.CellType(0, 0), int(ListBox::TypeEditable));
    QCOMPARE(g.grid.CellAlignment(0, 1), int(ListBox::AlignDefault));
    QCOMPARE(g.grid.ListIndex(), -1);
    QCOMPARE(changed.count(), 4);
    QCOMPARE(g.grid.RowTag(0).toLongLong(), 42);
    g.grid.ListIndex(0);
    g.grid.DeleteAllRows();
    QCOMPARE(g.grid.ListCount(), 0);
    QCOMPARE(g.grid.ListIndex(), -1);
    QCOMPARE(g.grid.LastIndex(), -1);
    QCOMPARE(changed.count(), 6);
    QCOMPARE(g.grid.Heading(3), QString());
}

// The tester listens to the model's signals and fails the test when rows or columns change without
// being announced properly. It has to stay alive through all the steps below.
void tst_SpecialLB::modelPassesTester()
{
    Grid g(3, QStringLiteral("t,c,d"));
    // Two titles for three columns: the third heading must read as empty.
    g.grid.InitialValue(QStringLiteral("One\tTwo"));
    QAbstractItemModelTester tester(g.grid.Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (int r = 0; r < 50; ++r) {
        g.grid.AddRow();
        g.grid.CellStringValue(r, 0, QString::number(r));
        g.grid.CellCurrencyValue(r, 1, Currency::FromInt(r));
    }
    QCOMPARE(g.grid.Model()->rowCount(), 0); // new rows reach views in one insertion
    g.grid.ListIndex(3);                     // which any view access makes happen
    QCOMPARE(g.grid.Model()->rowCount(), 50);
    g.grid.CellStringValue(2, 0, QStringLiteral("changed"));
    QCOMPARE(g.grid.Model()->data(g.grid.Model()->index(2, 0)).toString(), QStringLiteral("changed"));
    // Views get the value itself under TagRole, while the default role gives the text shown.
    QCOMPARE(g.grid.Model()->data(g.grid.Model()->index(2, 1), ListBoxModel::TagRole).value<Currency>(),
             Currency::FromInt(2));
    QCOMPARE(g.grid.Model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Two"));
    QCOMPARE(g.grid.Model()->headerData(2, Qt::Horizontal).toString(), QString());
    g.grid.AddRows(5);
    // Waits while events are processed, as nothing here touches the view after AddRows.
    QTRY_COMPARE(g.grid.Model()->rowCount(), 55); // or at the next turn of the event loop
    g.grid.RemoveRow(10);
    g.grid.ColumnCount(4);
    // Cells hold their first row number, so after row 10 is removed its place must hold 11, also
    // once the number of columns has changed.
    QCOMPARE(g.grid.Cell(10, 0), QStringLiteral("11"));
    g.grid.ColumnCount(2);
    QCOMPARE(g.grid.Model()->columnCount(), 2);
    g.grid.DeleteAllRows();
    QCOMPARE(g.grid.Model()->rowCount(), 0);
}

void tst_SpecialLB::plainListDoubleClick()
{
    // The plain list box, as the pickers use it: a double click selects the row and says so.
    ListBox list;
    list.resize(200, 200);
    list.show();
    list.AddRow(QStringList{QStringLiteral("Current")});
    list.AddRow(QStringList{QStringLiteral("Savings")});
    QSignalSpy doubleClicks(&list, &ListBox::DoubleClick);
    QSignalSpy changed(&list, &ListBox::Change);
    // Sent to the viewport because CellRect is relative to it. A double click contains ordinary
    // presses as well, and still only one Change may come out of them.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.CellRect(1, 0).center());
    QCOMPARE(doubleClicks.count(), 1);
    QCOMPARE(list.ListIndex(), 1);
    QCOMPARE(changed.count(), 1);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 150)); // beside the rows
    QCOMPARE(doubleClicks.count(), 2);
}

// The masks give texts of different shapes: two fixed decimals with brackets, decimals that may be
// left out, and no decimals. The expected widths are taken from the cells' own texts, so the table
// needs no results.
void tst_SpecialLB::columnResizeOfARegisterMatchesExactMeasure_data()
{
    QTest::addColumn<QString>("mask");
    QTest::newRow("registers") << QStringLiteral("#,###,##0.00\\ ;(#,###,##0.00);");
    QTest::newRow("optional decimals") << QStringLiteral("#,##0.##;-#,##0.##;nil");
    QTest::newRow("whole") << QStringLiteral("-#");
}

// Compares ColumnResize with a plain measurement of every cell. Whatever is shared or skipped for
// speed in a long list must not change the outcome.
void tst_SpecialLB::columnResizeOfARegisterMatchesExactMeasure()
{
    QFETCH(QString, mask);
    // A register's columns: shared date texts, amounts of every length and sign (many of the
    // same shape), repeated names, and a widest text that comes last.
    Grid g(4, QStringLiteral("d,c,t,c"));
    g.grid.InitialValue(QStringLiteral("Date\tAmount\tPayee\tBalance"));
    g.grid.DateFormat(QStringLiteral("n, d mmm yyyy"));
    g.grid.CurrencyFormat(mask);
    const QStringList names{QStringLiteral("TESCO STORES"), QStringLiteral("AVAVA"), QStringLiteral("Café"),
                            QStringLiteral("ii"), QStringLiteral("WWW W")};
    // A fixed seed gives the same amounts on every run. The unsigned arithmetic below wraps round,
    // which C++ defines, so a failure can be repeated.
    quint64 seed = 3;
    qint64 balance = 0;
    for (int r = 0; r < 3000; ++r) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // Raw amounts stay below 100000000, which is 10,000 in money. Every third row is negative,
        // and every fifth is divided by 1000, which keeps it below 10 and gives much shorter
        // texts.
        const qint64 raw = qint64((seed >> 24) % 100000000ULL) * (r % 3 == 0 ? -1 : 1) / (r % 5 == 0 ? 1000 : 1);
        balance += raw;
        g.grid.AddRow();
        const int row = g.grid.LastIndex();
        // Days stop at 28 so that the date exists in every month. The dates repeat after 12 times
        // 28 rows, so each of the 336 texts occurs several times.
        g.grid.CellDateValue(row, 0, DateTime(2020, 1 + r % 12, 1 + (r / 12) % 28));
        g.grid.CellCurrencyValue(row, 1, Currency::FromRaw(raw));
        g.grid.CellStringValue(row, 2, names.at(r % names.size()));
        g.grid.CellCurrencyValue(row, 3, Currency::FromRaw(balance));
    }
    g.grid.AddRow();
    // About minus ten million, longer than the earlier amounts, which stay below 10,000. Being in
    // the last row, it is missed by a search that stops early or looks only at a sample.
    g.grid.CellCurrencyValue(g.grid.LastIndex(), 1, Currency::FromRaw(-99999999999));
    g.grid.CellStringValue(g.grid.LastIndex(), 2, QStringLiteral("A much longer payee than the rest"));
    g.grid.ColumnResize();

    QFont bold = g.grid.font();
    bold.setBold(true);
    const QFontMetricsF boldMetrics(bold);
    const QFontMetricsF metrics(g.grid.font());
    const QStringList titles = g.grid.InitialValue().split(QLatin1Char('\t'));
    // Starts from the bold title and then takes in each cell, cutting every measure to whole
    // pixels before comparing, the same order as in the expected widths of columnResize.
    std::vector<int> widths(4, 0);
    for (int c = 0; c < 4; ++c) {
        widths[size_t(c)] = int(boldMetrics.horizontalAdvance(titles.at(c)) + 8);
        for (int r = 0; r < g.grid.ListCount(); ++r)
            widths[size_t(c)] = std::max(widths[size_t(c)], int(metrics.horizontalAdvance(g.grid.Cell(r, c)) + 8));
    }
    const int total = widths[0] + widths[1] + widths[2] + widths[3];
    QString expected;
    for (int c = 0; c < 3; ++c)
        expected += QString::number(double(widths[size_t(c)]) / double(total) * 100.0) + QStringLiteral("%,");
    QCOMPARE(g.grid.ColumnWidths(), expected + QStringLiteral("*"));
}

// A tag must come back with the type it was given and not only with an equal value. Cell tags and
// row tags are both tried with each kind.
void tst_SpecialLB::tagsKeepTheirTypeAndValue()
{
    Grid g(2);
    g.grid.AddRow();
    // The large negative number lies just beyond the whole numbers a double can hold exactly, so
    // storing it as a double would change it. The list also has an invalid variant, an empty date
    // and a null text.
    const QList<QVariant> tags{QVariant(),
                               QVariant::fromValue(qint64(-9007199254740993LL)),
                               QVariant(int(7)),
                               QVariant(2.5),
                               QVariant(true),
                               QVariant::fromValue(Currency::FromRaw(-123456789)),
                               QVariant::fromValue(DateTime(2024, 12, 31, 23, 59, 58)),
                               QVariant::fromValue(DateTime()),
                               QVariant(QStringLiteral("other text")),
                               QVariant(QString()),
                               QVariant(QStringList{QStringLiteral("a")})};
    for (const QVariant &tag : tags) {
        QVERIFY(g.grid.CellTag(0, 0, tag));
        const QVariant back = g.grid.CellTag(0, 0);
        // QVariant compares numbers of different types by value, so an int 7 that came back as a
        // 64-bit 7 would pass the next comparison. The type is therefore checked separately.
        QCOMPARE(back.metaType(), tag.metaType());
        QCOMPARE(back, tag);
        g.grid.RowTag(0, tag);
        QCOMPARE(g.grid.RowTag(0).metaType(), tag.metaType());
        QCOMPARE(g.grid.RowTag(0), tag);
    }
    // A text cell's tag is its text; the shown text may change later without changing the tag.
    g.grid.CellStringValue(0, 1, QStringLiteral("Tesco"));
    QCOMPARE(g.grid.CellTag(0, 1), QVariant(QStringLiteral("Tesco")));
    g.grid.Cell(0, 1, QStringLiteral("Shown"));
    QCOMPARE(g.grid.Cell(0, 1), QStringLiteral("Shown"));
    QCOMPARE(g.grid.CellTag(0, 1), QVariant(QStringLiteral("Tesco")));
    QCOMPARE(g.grid.CellStringValue(0, 1), QStringLiteral("Tesco"));
    // An empty text and a null text are different tags.
    g.grid.CellStringValue(0, 1, QStringLiteral(""));
    QVERIFY(!g.grid.CellTag(0, 1).toString().isNull());
    g.grid.Cell(0, 1, QString());
    QVERIFY(!g.grid.CellTag(0, 1).toString().isNull());
}

// Rows where r % 3 is 2 get the short list in column 1 and the others get the categories, so
// neighbouring rows switch between shared lists. In column 2 only even rows get a list.
void tst_SpecialLB::rowsShareOneChoiceList()
{
    Grid g(3, QStringLiteral("t,r,r"));
    // The first choice has a comma in its text, and each choice has a key besides it. Both must
    // survive storage.
    const DropChoices categories{DropChoice{QStringLiteral("Food, Drink"), qint64(4)},
                                 DropChoice{QStringLiteral("Rent"), qint64(9)}};
    const DropChoices types{DropChoice{QStringLiteral("A"), QStringLiteral("A")}};
    for (int r = 0; r < 1000; ++r) {
        g.grid.AddRow();
        g.grid.DropDownList(r, 1, r % 3 == 2 ? types : categories);
        if (r % 2 == 0)
            g.grid.DropDownList(r, 2, categories);
    }
    for (int r = 0; r < 1000; ++r) {
        const DropChoices list = g.grid.DropDownChoiceList(r, 1);
        const DropChoices &expected = r % 3 == 2 ? types : categories;
        QCOMPARE(list.size(), expected.size());
        for (qsizetype i = 0; i < list.size(); ++i) {
            QCOMPARE(list.at(i).text, expected.at(i).text);
            QCOMPARE(list.at(i).key, expected.at(i).key);
        }
        QCOMPARE(g.grid.DropDownChoiceList(r, 2).size(), r % 2 == 0 ? 2 : 0);
        // True for odd rows as well, where no list was given and the size is 0. It must not be
        // read as saying that there is something to choose.
        QVERIFY(g.grid.HasDropDownChoices(r, 2));
    }
    // The texts are joined with commas, so this result cannot be split back into two choices. Code
    // that needs single choices has to use DropDownChoiceList.
    QCOMPARE(g.grid.DropDownChoices(0, 1), QStringLiteral("Food, Drink,Rent"));
    // A list changed by the page after it was given keeps the rows' copy as it was.
    DropChoices changed = categories;
    // Rows 1000 and 1001 lie past the last row of the grid, whose numbers end at 999. Choice lists
    // may be given before their rows exist.
    g.grid.DropDownList(1000, 1, changed);
    changed[0].text = QStringLiteral("Changed");
    g.grid.DropDownList(1001, 1, changed);
    QCOMPARE(g.grid.DropDownChoiceList(1000, 1).at(0).text, QStringLiteral("Food, Drink"));
    QCOMPARE(g.grid.DropDownChoiceList(1001, 1).at(0).text, QStringLiteral("Changed"));
}

// Shown text and stored amount are two separate things in a money cell. A raw value of -12345678
// is -1,234.5678, shown with two decimals as (1,234.57).
void tst_SpecialLB::moneyTextsStayAsShown()
{
    Grid g(2, QStringLiteral("c,c"));
    g.grid.CurrencyFormat(QStringLiteral("#,###,##0.00\\ ;(#,###,##0.00);"));
    g.grid.AddRow();
    g.grid.CellCurrencyValue(0, 0, Currency::FromRaw(-12345678));
    g.grid.CellCurrencyValue(0, 1, Currency());
    QCOMPARE(g.grid.Cell(0, 0), QStringLiteral("(1,234.57)"));
    QCOMPARE(g.grid.Cell(0, 1), QString());
    // Reads the text the way a view does, through the model index, which must agree with Cell.
    QCOMPARE(g.grid.CellIndex(0, 0).data().toString(), QStringLiteral("(1,234.57)"));
    // A later format is for later cells; what is shown stays.
    g.grid.CurrencyFormat(QStringLiteral("0.0000"));
    QCOMPARE(g.grid.Cell(0, 0), QStringLiteral("(1,234.57)"));
    g.grid.AddRow();
    g.grid.CellCurrencyValue(1, 0, Currency::FromRaw(-12345678));
    // A mask with one section serves negative values too, with a minus sign in front, and its four
    // decimals show the whole raw value.
    QCOMPARE(g.grid.Cell(1, 0), QStringLiteral("-1234.5678"));
    // A new value without a new text keeps the text shown; a new text keeps the value.
    g.grid.CellTag(1, 0, QVariant::fromValue(Currency::FromRaw(10000)));
    QCOMPARE(g.grid.Cell(1, 0), QStringLiteral("-1234.5678"));
    QCOMPARE(g.grid.CellCurrencyValue(1, 0), Currency::FromRaw(10000));
    g.grid.Cell(0, 0, QStringLiteral("typed"));
    QCOMPARE(g.grid.Cell(0, 0), QStringLiteral("typed"));
    QCOMPARE(g.grid.CellCurrencyValue(0, 0), Currency::FromRaw(-12345678));
}

QTEST_MAIN(tst_SpecialLB)
#include "tst_SpecialLB.moc"
