/*
 * Exports grids and record sets to xlsx files and reads the files back to check what a spreadsheet
 * program would find in them. Most tests fill a source, export it through the dialog path
 * (ExcelOutput) or straight to a file (WriteGrid, WriteRecordSet), and pass the file to
 * readWorkbook, which turns the XML parts into a Workbook that can be asked by cell reference.
 * ScriptedModal has to exist before an ExcelOutput call, since it supplies the file name and
 * records the requests and messages. Files go into a temporary folder that is renewed for each
 * test run.
 */
#include "controls/RecordSetExcel.h"
#include "controls/SpecialLB.h"
#include "controls/qxExtendsExcel.h"
#include "platform/SQLTypes.h"
#include "platform/SQLiteDatabase.h"
#include "platform/ScriptedModal.h"
#include "platform/SystemLog.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include "platform/AtomicFile.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/WorkbookParts.h"

#include <QXmlStreamReader>
#include <QtTest>
#include <cerrno>
#include <functional>

namespace {

// What a sheet cell holds, read back from the file.
struct SheetCell
{
    // With "s" the file holds only an index into the shared strings, while "inlineStr" keeps the
    // text in the cell itself; readWorkbook resolves both, so tests compare value without caring
    // which was used.
    QString type; // the t attribute: "s" or "inlineStr" for text, "" for a number
    bool isText() const { return type == u"s" || type == u"inlineStr"; }
    int style = 0; // index into cellXfs
    QString value; // the v text (for "s": the string itself)
};

struct CellStyle
{
    // Stays empty when the style's format id has no numFmt entry in the file, as with the formats
    // built into the file format.
    QString numFmt;
    bool bold = false;
    QString fill; // rgb of the pattern fill, empty for none
    // Both alignments stay empty when the style has no alignment element.
    QString horizontal;
    QString vertical;
};

// A workbook read back: sheet cells by reference ("A1"), styles, column widths and zoom.
struct Workbook
{
    // Only cells present in the sheet XML get an entry, so contains() tells an empty cell from one
    // holding 0 or an empty text. Keys sort as text, which would put "A10" before "A2".
    QMap<QString, SheetCell> cells;
    QList<CellStyle> styles;
    QMap<int, QString> columnWidths; // 1-based column number to width text
    QString zoom;
    // To be checked before styleOf is used, because it also tells that there is at least one
    // style.
    bool ok = false;

    // A reference without a cell yields a default SheetCell and so style 0. A matching style
    // therefore does not prove that the cell exists; the value or contains() has to be checked as
    // well. The result refers into styles and lives no longer than the workbook.
    const CellStyle &styleOf(const QString &ref) const { return styles.at(cells.value(ref).style); }
};

// Reads three parts in the order they depend on each other: shared strings, styles, then the
// sheet, whose cells point into the first two by index. A reader that meets broken XML simply
// stops, as atEnd() is also true after an error, so what was read up to then is kept and only ok
// or the compared values show that something is lacking.
Workbook readWorkbook(const QString &file)
{
    Workbook book;
    QStringList shared;
    {
        // Each t element adds one entry, so the position in the list equals the string's index as
        // long as each shared string consists of a single t.
        QXmlStreamReader xml(WorkbookParts::Part(file, QStringLiteral("xl/sharedStrings.xml")));
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"t")
                shared << xml.readElementText();
        }
    }
    {
        QMap<int, QString> numFmts;
        QList<bool> fontBold;
        QList<QString> fills;
        QXmlStreamReader xml(WorkbookParts::Part(file, QStringLiteral("xl/styles.xml")));
        // The last container entered. It is needed because xf occurs under both cellStyleXfs and
        // cellXfs, and cells index only the latter; counting both would shift every style number.
        QString section;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token != QXmlStreamReader::StartElement)
                continue;
            const auto name = xml.name();
            const auto attr = xml.attributes();
            // Formats, fonts and fills come before cellXfs in a styles part, so a single pass has
            // the tables filled by the time an xf refers to them.
            if (name == u"numFmt") {
                numFmts[attr.value(QLatin1String("numFmtId")).toInt()] =
                    attr.value(QLatin1String("formatCode")).toString();
            } else if (name == u"fonts" || name == u"fills" || name == u"cellXfs" || name == u"cellStyleXfs") {
                // A copy is taken because name is only a view into the reader's data and does not
                // outlast the next readNext().
                section = name.toString();
            } else if (name == u"font" && section == u"fonts") {
                // Every font gets an entry, bold or not, so that the position in the list stays
                // equal to the fontId; a b element inside it then switches the last entry on.
                fontBold << false;
            } else if (name == u"b" && section == u"fonts") {
                fontBold.last() = true;
            } else if (name == u"fill" && section == u"fills") {
                // Likewise one entry per fill, even for those without a colour, to keep positions
                // equal to fillId.
                fills << QString();
            } else if (name == u"fgColor" && section == u"fills") {
                fills.last() = attr.value(QLatin1String("rgb")).toString();
            } else if (name == u"xf" && section == u"cellXfs") {
                CellStyle style;
                // value() gives an empty string, false or an empty colour for an id that is not in
                // the table, so an unknown id shows up as a failed comparison and not as a crash.
                style.numFmt = numFmts.value(attr.value(QLatin1String("numFmtId")).toInt());
                style.bold = fontBold.value(attr.value(QLatin1String("fontId")).toInt());
                style.fill = fills.value(attr.value(QLatin1String("fillId")).toInt());
                book.styles << style;
            } else if (name == u"alignment" && section == u"cellXfs") {
                // An alignment is a child of its xf, so it belongs to the style appended last.
                book.styles.last().horizontal = attr.value(QLatin1String("horizontal")).toString();
                book.styles.last().vertical = attr.value(QLatin1String("vertical")).toString();
            }
        }
    }
    // Kept in a variable because the check for ok at the end needs to know whether the part had
    // any content.
    const QByteArray sheet = WorkbookParts::Part(file, QStringLiteral("xl/worksheets/sheet1.xml"));
    QXmlStreamReader xml(sheet);
    // Outlives the loop pass because the value comes as a separate element after its c element;
    // ref says which cell it belongs to.
    QString ref;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto attr = xml.attributes();
        if (xml.name() == u"sheetView") {
            book.zoom = attr.value(QLatin1String("zoomScale")).toString();
        } else if (xml.name() == u"col") {
            // One col element may cover a range of columns: min 1 and max 9 give nine entries with
            // the same width.
            for (int c = attr.value(QLatin1String("min")).toInt(); c <= attr.value(QLatin1String("max")).toInt(); ++c)
                book.columnWidths[c] = attr.value(QLatin1String("width")).toString();
        } else if (xml.name() == u"c") {
            ref = attr.value(QLatin1String("r")).toString();
            SheetCell cell;
            cell.type = attr.value(QLatin1String("t")).toString();
            cell.style = attr.value(QLatin1String("s")).toInt();
            // Entered even before a value is seen, so a cell that has only a style counts as
            // present, and the tests for empty cells would notice it.
            book.cells[ref] = cell;
        } else if (xml.name() == u"t" && book.cells.contains(ref)) {
            book.cells[ref].value = xml.readElementText(); // an inline string
        } else if (xml.name() == u"v") {
            SheetCell &cell = book.cells[ref];
            cell.value = xml.readElementText();
            // The v text of such a cell is an index, for example "3" for the fourth shared string;
            // an index out of range gives an empty text.
            if (cell.type == u"s")
                cell.value = shared.value(cell.value.toInt());
        }
    }
    // Without the style check, styleOf would index into an empty list.
    book.ok = !sheet.isEmpty() && !book.styles.isEmpty();
    return book;
}

// The sections stand for positive, negative and zero numbers. The third is a single space, so a
// zero looks blank in the sheet although the cell still holds 0; negatives appear red and in
// parentheses.
const QString kCurrencyFormat = QStringLiteral("#,###,###,##0.00 ;[Red] (#,###,###,##0.00); ");
const QString kNumber5Format = QStringLiteral("#,###,###,##0.00000 ;[Red] (#,###,###,##0.00000); ");
const QString kIntegerFormat = QStringLiteral("#;(#); ");
const QString kDateFormat = QStringLiteral("dd-mmm-yyyy");
const QString kDateTimeFormat = QStringLiteral("dd-mmm-yyyy hh:mm:ss");

} // namespace

class tst_ExcelExport final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before every test function and again before every data row, so each run
    // starts with an empty folder; replacing the pointer deletes the previous folder with its
    // files.
    void init();
    void numberFormatText_data();
    void numberFormatText();
    void gridCellsAreTypedAndFormatted();
    void gridWithoutRowsHasTheHeadingsAlone();
    void gridColumnsBeyondTheTitlesAreLeftOut();
    void cancelledDialogWritesNothing();
    void unwritableFileIsReported();
    void failedWriteKeepsTheEarlierFile();
    void recordSetCellsFollowTheTypeCodes();
    void recordSetWithoutRecords();
    void recordSetCellsTakeTheirKindFromTheirValue();
    void textsAreWhatAWorkbookCanHold_data();
    void textsAreWhatAWorkbookCanHold();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_ExcelExport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_ExcelExport::numberFormatText_data()
{
    QTest::addColumn<qint64>("decimals");
    QTest::addColumn<QString>("expected");
    // The casts are needed because a plain 2 is an int, and a data row must match the column's
    // qint64 exactly.
    QTest::newRow("two equals the currency format") << qint64(2) << kCurrencyFormat;
    QTest::newRow("five") << qint64(5) << kNumber5Format;
    QTest::newRow("none has no point") << qint64(0) << QStringLiteral("#,###,###,##0 ;[Red] (#,###,###,##0); ");
}

void tst_ExcelExport::numberFormatText()
{
    QFETCH(qint64, decimals);
    QFETCH(QString, expected);
    QCOMPARE(qxExtendsExcel::NumberFormatText(decimals), expected);
}

// Row 0 has a value in every column, row 1 holds the edge values and row 2 is nearly empty. The
// heading takes sheet row 1, so grid row r is found in sheet row r + 2 and grid column 0 in column
// A.
void tst_ExcelExport::gridCellsAreTypedAndFormatted()
{
    SpecialLB grid;
    grid.ColumnCount(9);
    grid.InitialValue(QStringLiteral("Date\tPayee\tNumber\tRate\tAmount\tCategory\tCleared\tTime\tMemo"));
    grid.ColumnTypes(QStringLiteral("d,t,i,n,c,r,b,m,t"));
    // These texts must not turn up in the sheet: the yes/no column is expected to stay empty even
    // with a cell set to true.
    grid.CheckBoxTrueFalseText(QStringLiteral("Yes,No"));
    grid.EnsureOpened();
    grid.setColumnTypes();

    grid.AddRows(3);
    grid.CellDateValue(0, 0, DateTime(2019, 3, 3));
    grid.CellStringValue(0, 1, QStringLiteral("Grocer & Sons <ltd>"));
    grid.CellIntegerValue(0, 2, -42);
    grid.CellDoubleValue(0, 3, 1.23456);
    grid.CellCurrencyValue(0, 4, Currency::FromDouble(-1234.5));
    grid.CellStringValue(0, 5, QStringLiteral("Food"));
    grid.CellCheckBoxValue(0, 6, true);
    grid.CellTimeValue(0, 7, DateTime(2019, 3, 3, 10, 30));
    grid.CellStringValue(0, 8, QStringLiteral("ünïcode"));

    // One second past midnight is the smallest time that a DateTime with whole seconds can carry,
    // so it tests where the date format gives way to the date-and-time format.
    grid.CellDateValue(1, 0, DateTime(2019, 3, 3, 0, 0, 1));
    grid.CellCurrencyValue(1, 4, Currency());
    // Row 2: a computed row with a label only; its other cells were never set.
    grid.CellStringValue(2, 1, QStringLiteral("Opening Balance"));
    grid.CellDateValue(2, 0, DateTime()); // the zero date: no date

    const QString file = m_dir->filePath(QStringLiteral("grid.xlsx"));
    ScriptedModal modal;
    modal.fileAnswers.push_back({file});
    // Started only after the cells are filled, so any line caught here comes from the export.
    SystemLog::Capture log;
    qxExtendsExcel::ExcelOutput(grid, QStringLiteral("Account Transactions"));

    QCOMPARE(modal.fileRequests.size(), 1);
    // The suggested name is the title passed to ExcelOutput with the extension added.
    QCOMPARE(modal.fileRequests.first().suggestedName, QStringLiteral("Account Transactions.xlsx"));
    QCOMPARE(modal.fileRequests.first().title, QStringLiteral("Save Excel File"));
    QCOMPARE(modal.fileRequests.first().prompt, QStringLiteral("Specify Excel file name"));
    QVERIFY(modal.messages.isEmpty());
    // Unset cells are skipped, not read through the logging getters.
    QVERIFY2(log.Lines().isEmpty(), qPrintable(log.Lines().join(QLatin1Char('\n'))));

    const Workbook book = readWorkbook(file);
    QVERIFY(book.ok);
    QCOMPARE(book.zoom, QStringLiteral("125"));
    QCOMPARE(book.columnWidths.size(), 9);
    // Compared by its beginning only, because the stored width has a fraction after the 20 that
    // the test does not pin down.
    for (int c = 1; c <= 9; ++c)
        QVERIFY2(book.columnWidths.value(c).startsWith(QStringLiteral("20.")), qPrintable(book.columnWidths.value(c)));

    // Headings: text, bold, centred, shaded.
    const QStringList titles = {QStringLiteral("Date"),    QStringLiteral("Payee"),  QStringLiteral("Number"),
                                QStringLiteral("Rate"),    QStringLiteral("Amount"), QStringLiteral("Category"),
                                QStringLiteral("Cleared"), QStringLiteral("Time"),   QStringLiteral("Memo")};
    for (int c = 0; c < 9; ++c) {
        const QString ref = QChar(u'A' + c) + QStringLiteral("1");
        QVERIFY(book.cells.value(ref).isText());
        QCOMPARE(book.cells.value(ref).value, titles.at(c));
        QVERIFY(book.styleOf(ref).bold);
        // The colour is written as alpha, red, green, blue: an opaque FF followed by FFFFD2.
        QCOMPARE(book.styleOf(ref).fill, QStringLiteral("FFFFFFD2"));
        QCOMPARE(book.styleOf(ref).horizontal, QStringLiteral("center"));
    }

    // Row 2 of the sheet: the first grid row.
    QCOMPARE(book.cells.value(QStringLiteral("A2")).type, QString()); // a number
    // Dates are stored as day numbers. 1 Jan 2019 is 43466; 31 days of January, 28 of February and
    // 2 more make 3 Mar 43527. A whole number means midnight.
    QCOMPARE(book.cells.value(QStringLiteral("A2")).value, QStringLiteral("43527"));
    QCOMPARE(book.styleOf(QStringLiteral("A2")).numFmt, kDateFormat);
    QCOMPARE(book.styleOf(QStringLiteral("A2")).horizontal, QStringLiteral("center"));
    QCOMPARE(book.styleOf(QStringLiteral("A2")).vertical, QStringLiteral("center"));
    QVERIFY(book.cells.value(QStringLiteral("B2")).isText());
    // The ampersand and the angle brackets have to be escaped in the XML; reading back the plain
    // text shows that they were, and only once.
    QCOMPARE(book.cells.value(QStringLiteral("B2")).value, QStringLiteral("Grocer & Sons <ltd>"));
    QCOMPARE(book.cells.value(QStringLiteral("C2")).value, QStringLiteral("-42"));
    QCOMPARE(book.styleOf(QStringLiteral("C2")).numFmt, kIntegerFormat);
    // Compared as a number, so the way the digits are written does not matter.
    QCOMPARE(book.cells.value(QStringLiteral("D2")).value.toDouble(), 1.23456);
    QCOMPARE(book.styleOf(QStringLiteral("D2")).numFmt, kNumber5Format);
    QCOMPARE(book.cells.value(QStringLiteral("E2")).value, QStringLiteral("-1234.5"));
    QCOMPARE(book.styleOf(QStringLiteral("E2")).numFmt, kCurrencyFormat);
    QVERIFY(book.cells.value(QStringLiteral("F2")).isText());
    QCOMPARE(book.cells.value(QStringLiteral("F2")).value, QStringLiteral("Food"));
    QVERIFY(!book.cells.contains(QStringLiteral("G2"))); // yes/no: empty
    QVERIFY(!book.cells.contains(QStringLiteral("H2"))); // time: empty
    QCOMPARE(book.cells.value(QStringLiteral("I2")).value, QStringLiteral("ünïcode"));
    // Text values carry the default style, unlike the headings. A missing cell would also report
    // 0, but the value of I2 has just been checked.
    QVERIFY(book.cells.value(QStringLiteral("I2")).style == 0);

    // One second after midnight takes the date-and-time format; a currency 0 is written as 0.
    QCOMPARE(book.styleOf(QStringLiteral("A3")).numFmt, kDateTimeFormat);
    // One second is 1/86400 of a day, about 0.0000115741. Only the leading digits are compared,
    // since the last ones depend on how the double is printed.
    QVERIFY(book.cells.value(QStringLiteral("A3")).value.startsWith(QStringLiteral("43527.0000115")));
    QCOMPARE(book.cells.value(QStringLiteral("E3")).value, QStringLiteral("0"));
    QVERIFY(!book.cells.contains(QStringLiteral("B3")));

    // The computed row: its label only; the zero date and the unset cells are empty.
    QCOMPARE(book.cells.value(QStringLiteral("B4")).value, QStringLiteral("Opening Balance"));
    for (const QString &ref : QStringList{"A4", "C4", "D4", "E4", "F4", "I4"})
        QVERIFY2(!book.cells.contains(ref), qPrintable(ref));
}

// Goes straight to WriteGrid, so no dialog has to be scripted. A grid with no rows still gives a
// complete workbook with headings and column widths.
void tst_ExcelExport::gridWithoutRowsHasTheHeadingsAlone()
{
    SpecialLB grid;
    grid.ColumnCount(2);
    grid.InitialValue(QStringLiteral("Name\tBalance"));
    grid.ColumnTypes(QStringLiteral("t,c"));
    grid.EnsureOpened();
    const QString file = m_dir->filePath(QStringLiteral("empty.xlsx"));
    QString error;
    QVERIFY(qxExtendsExcel::WriteGrid(grid, file, &error));
    const Workbook book = readWorkbook(file);
    QVERIFY(book.ok);
    QCOMPARE(book.cells.keys(), QStringList({QStringLiteral("A1"), QStringLiteral("B1")}));
    QCOMPARE(book.columnWidths.size(), 2);
}

// The number of titles decides how many columns are written, while the number of grid columns
// limits which cells are read. The test tries both mismatches: one title for three columns, then
// five titles for three columns.
void tst_ExcelExport::gridColumnsBeyondTheTitlesAreLeftOut()
{
    SpecialLB grid;
    grid.ColumnCount(3);
    grid.InitialValue(QStringLiteral("One"));
    grid.ColumnTypes(QStringLiteral("t,t,t"));
    grid.EnsureOpened();
    grid.AddRows(1);
    for (int c = 0; c < 3; ++c)
        grid.CellStringValue(0, c, QStringLiteral("x%1").arg(c));
    const QString file = m_dir->filePath(QStringLiteral("narrow.xlsx"));
    // The error text is optional: a caller that does not need it passes nullptr.
    QVERIFY(qxExtendsExcel::WriteGrid(grid, file, nullptr));
    const Workbook book = readWorkbook(file);
    QCOMPARE(book.cells.keys(), QStringList({QStringLiteral("A1"), QStringLiteral("A2")}));
    QCOMPARE(book.columnWidths.keys(), QList<int>({1}));

    // More titles than columns: the extra titles get a heading, never a cell read.
    grid.InitialValue(QStringLiteral("One\tTwo\tThree\tFour\tFive"));
    // Writes over the file from the first half, so the second reading also shows that an existing
    // file is replaced.
    QVERIFY(qxExtendsExcel::WriteGrid(grid, file, nullptr));
    const Workbook wide = readWorkbook(file);
    QCOMPARE(wide.columnWidths.size(), 5);
    QVERIFY(wide.cells.contains(QStringLiteral("E1")));
    QVERIFY(wide.cells.contains(QStringLiteral("C2")));
    QVERIFY(!wide.cells.contains(QStringLiteral("D2")));
}

// Both exports must ask for a file exactly once and then stop without a message, because
// cancelling is the user's choice and not an error.
void tst_ExcelExport::cancelledDialogWritesNothing()
{
    SpecialLB grid;
    grid.ColumnCount(1);
    grid.InitialValue(QStringLiteral("One"));
    ScriptedModal modal; // no answer: the dialog is cancelled
    qxExtendsExcel::ExcelOutput(grid, QStringLiteral("Accounts"));
    RecordSet records(QStringList{QStringLiteral("a")}, {SQLColumnType::Text}, {});
    qxDatabaseExtends::ExcelOutput(records, QStringLiteral("Accounts"));
    QCOMPARE(modal.fileRequests.size(), 2);
    QVERIFY(modal.messages.isEmpty());
    QVERIFY(QDir(m_dir->path()).isEmpty());
}

void tst_ExcelExport::unwritableFileIsReported()
{
    SpecialLB grid;
    grid.ColumnCount(1);
    grid.InitialValue(QStringLiteral("One"));
    // The parent folder does not exist, so the file cannot be created there.
    const QString file = m_dir->filePath(QStringLiteral("missing folder/out.xlsx"));
    ScriptedModal modal;
    // One answer for each of the two exports below; with a single one the second dialog would
    // count as cancelled and give no message.
    modal.fileAnswers.push_back({file});
    modal.fileAnswers.push_back({file});
    qxExtendsExcel::ExcelOutput(grid, QStringLiteral("Accounts"));
    RecordSet records(QStringList{QStringLiteral("a")}, {SQLColumnType::Text}, {{QStringLiteral("x")}});
    qxDatabaseExtends::ExcelOutput(records, QStringLiteral("Accounts"));
    QCOMPARE(modal.messages.size(), 2);
    for (const QString &message : modal.messages) {
        QVERIFY2(message.contains(QStringLiteral("could not be written")), qPrintable(message));
        QVERIFY(message.contains(file));
    }
    // The export must not create the missing folder in order to succeed.
    QVERIFY(!QFile::exists(file));
}

// A file of that name written before stays whole when the new one cannot be finished: on a full
// disk for real (when the test may mount one), and when the flush to the disk fails.
void tst_ExcelExport::failedWriteKeepsTheEarlierFile()
{
    SpecialLB grid;
    grid.ColumnCount(1);
    grid.InitialValue(QStringLiteral("One"));
    grid.ColumnTypes(QStringLiteral("t"));
    grid.EnsureOpened();
    grid.AddRows(300);
    for (int r = 0; r < 300; ++r)
        grid.CellStringValue(r, 0, QStringLiteral("row %1 with some text to fill the sheet").arg(r));

    // Writes a good file, breaks the disk, writes again and expects failure with the old bytes
    // intact. The QVERIFY and QCOMPARE macros only return from the lambda when they fail: the test
    // is then marked as failed, but the code after the call still runs.
    const auto check = [&](const QString &folder, const std::function<void()> &breakDisk, bool failFlush) {
        const QString file = QDir(folder).filePath(QStringLiteral("books.xlsx"));
        QVERIFY(qxExtendsExcel::WriteGrid(grid, file, nullptr));
        // Reads the bytes in a lambda called on the spot, so the file is closed again before the
        // next write. A failed open gives an empty array, which the check below catches.
        const QByteArray before = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY(!before.isEmpty());
        grid.CellStringValue(0, 0, QStringLiteral("changed"));
        breakDisk();
        // Listed after breakDisk, so anything that step puts into the folder is not blamed on the
        // export. Hidden files are included to notice a leftover temporary file.
        const QStringList filesBefore = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        QString error;
        {
            // Held by pointer because it is wanted in one of the two cases only. The inner block
            // ends its life before the files are read again.
            std::unique_ptr<AtomicFile::ScopedLayer> failing;
            if (failFlush)
                failing = std::make_unique<AtomicFile::ScopedLayer>(
                    AtomicFile::Layer{{}, [](int) { return errno = ENOSPC, -1; }});
            QVERIFY(!qxExtendsExcel::WriteGrid(grid, file, &error));
        }
        QVERIFY2(error.startsWith(QStringLiteral("The spreadsheet could not be written to \"") + file),
                 qPrintable(error));
        QFile after(file);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), filesBefore);
    };
    // The simulated flush failure needs no special rights, so it runs first and is covered even
    // where the small disk cannot be mounted and the test is skipped from there on.
    check(
        m_dir->path(), [] {}, true);

    SmallDisk disk(256);
    if (!disk.Mounted())
        QSKIP(qPrintable(disk.SkipReason()));
    check(
        disk.Path(), [&disk] { disk.Fill(); }, false);
}

void tst_ExcelExport::recordSetCellsFollowTheTypeCodes()
{
    // One column per type code group, and the unlisted codes 1, 12 and 13.
    const QStringList names = {QStringLiteral("Account Name"), QStringLiteral("Count"),  QStringLiteral("Rate"),
                               QStringLiteral("Balance"),      QStringLiteral("Opened"), QStringLiteral("Flag"),
                               QStringLiteral("Bool"),         QStringLiteral("Dec"),    QStringLiteral("Big")};
    const std::vector<int> types = {SQLColumnType::Text,     SQLColumnType::Integer,   SQLColumnType::Double,
                                    SQLColumnType::Currency, SQLColumnType::TimeStamp, 1,
                                    SQLColumnType::Boolean,  SQLColumnType::Decimal,   SQLColumnType::Int64};
    // SQL values as a query delivers them: dates are texts, currency amounts are doubles, and
    // std::monostate stands for NULL. Record r, counted from 0, ends up in sheet row r + 2.
    std::vector<std::vector<SQLValue>> rows;
    rows.push_back({QStringLiteral("Current"), qint64(7), 2.5, 1234.5, QStringLiteral("2019-03-03"), qint64(1),
                    qint64(1), 3.25, qint64(5000000000)});
    rows.push_back({QStringLiteral("Savings"), qint64(-3), -0.125, -1234.5, QStringLiteral("2019-03-03 10:15:00"),
                    qint64(0), qint64(0), 1.0, qint64(-1)});
    rows.push_back({std::monostate(), std::monostate(), std::monostate(), std::monostate(), std::monostate(),
                    std::monostate(), std::monostate(), std::monostate(), std::monostate()});
    RecordSet records(names, types, rows);

    const QString file = m_dir->filePath(QStringLiteral("records.xlsx"));
    ScriptedModal modal;
    modal.fileAnswers.push_back({file});
    qxDatabaseExtends::ExcelOutput(records, QStringLiteral("Accounts"));
    QCOMPARE(modal.fileRequests.first().suggestedName, QStringLiteral("Accounts.xlsx"));
    // The export walks the record set itself and leaves it behind the last record, so a caller who
    // wants to read it again has to reposition it.
    QVERIFY(records.AfterLastRow());

    const Workbook book = readWorkbook(file);
    QVERIFY(book.ok);
    QCOMPARE(book.zoom, QStringLiteral("125"));
    QCOMPARE(book.columnWidths.size(), names.size());
    for (int c = 0; c < names.size(); ++c) {
        const QString ref = QChar(u'A' + c) + QStringLiteral("1");
        QCOMPARE(book.cells.value(ref).value, names.at(c));
        QVERIFY(book.styleOf(ref).bold);
    }

    QVERIFY(book.cells.value(QStringLiteral("A2")).isText());
    QCOMPARE(book.cells.value(QStringLiteral("A2")).value, QStringLiteral("Current"));
    QCOMPARE(book.cells.value(QStringLiteral("B2")).value, QStringLiteral("7"));
    QCOMPARE(book.styleOf(QStringLiteral("B2")).numFmt, kIntegerFormat);
    QCOMPARE(book.cells.value(QStringLiteral("C2")).value, QStringLiteral("2.5"));
    // A record set's Double column gets two decimals, whereas the grid's n column gets five.
    QCOMPARE(book.styleOf(QStringLiteral("C2")).numFmt, kCurrencyFormat); // two decimals
    QCOMPARE(book.cells.value(QStringLiteral("D2")).value, QStringLiteral("1234.5"));
    QCOMPARE(book.styleOf(QStringLiteral("D2")).numFmt, kCurrencyFormat);
    // The date text must arrive as a day number and not as text; without a time part it takes the
    // plain date format, and the second record, with 10:15:00, the longer one.
    QCOMPARE(book.cells.value(QStringLiteral("E2")).value, QStringLiteral("43527"));
    QCOMPARE(book.styleOf(QStringLiteral("E2")).numFmt, kDateFormat);
    // Larger than 32 bits can hold (at most 4294967295), so a conversion through a 32-bit integer
    // on the way would be noticed.
    QCOMPARE(book.cells.value(QStringLiteral("I2")).value, QStringLiteral("5000000000"));

    QCOMPARE(book.cells.value(QStringLiteral("B3")).value, QStringLiteral("-3"));
    QCOMPARE(book.cells.value(QStringLiteral("D3")).value, QStringLiteral("-1234.5"));
    QCOMPARE(book.styleOf(QStringLiteral("E3")).numFmt, kDateTimeFormat);

    // Unlisted type codes: heading only.
    for (const QString &ref : QStringList{"F2", "G2", "H2", "F3", "G3", "H3"})
        QVERIFY2(!book.cells.contains(ref), qPrintable(ref));
    // NULL fields: empty cells, never 0 or the zero date.
    for (int c = 0; c < names.size(); ++c)
        QVERIFY(!book.cells.contains(QChar(u'A' + c) + QStringLiteral("4")));
}

// The headings come from the column names, so they are written even when there is no record to
// read.
void tst_ExcelExport::recordSetWithoutRecords()
{
    RecordSet records(QStringList{QStringLiteral("Account Name"), QStringLiteral("Balance")},
                      {SQLColumnType::Text, SQLColumnType::Currency}, {});
    const QString file = m_dir->filePath(QStringLiteral("none.xlsx"));
    QVERIFY(qxDatabaseExtends::WriteRecordSet(records, file, nullptr));
    const Workbook book = readWorkbook(file);
    QVERIFY(book.ok);
    QCOMPARE(book.cells.keys(), QStringList({QStringLiteral("A1"), QStringLiteral("B1")}));
    QCOMPARE(book.columnWidths.size(), 2);
}

// A column without a declared type takes its type code from its first value: the later rows'
// fractions and texts must reach the sheet as they are.
void tst_ExcelExport::recordSetCellsTakeTheirKindFromTheirValue()
{
    SQLiteDatabase db;
    db.DatabaseFile = m_dir->filePath(QStringLiteral("values.db"));
    QVERIFY(db.CreateDatabaseFile());
    // Amount has no declared type, so SQLite keeps each value in the kind it was inserted with:
    // integer, real or text side by side in one column.
    db.SQLExecute(SQLStatement(QStringLiteral("CREATE TABLE T (mKey INTEGER PRIMARY KEY, Name TEXT, Amount)")));
    db.SQLExecute(SQLStatement(QStringLiteral("INSERT INTO T (Name, Amount) VALUES ('whole', 1234), "
                                              "('fraction', 1234.75), ('negative', -0.5), ('text', 'n/a')")));
    QVERIFY2(!db.Error(), qPrintable(db.ErrorMessage()));
    // The order matters: the whole number has to come first for the column to be taken as Int64,
    // which the check below confirms before the export is tried.
    const RecordSetPtr records = db.SQLSelect(SQLStatement(QStringLiteral("SELECT Name, Amount FROM T ORDER BY mKey")));
    QVERIFY(records);
    QCOMPARE(records->ColumnType(1), SQLColumnType::Int64);

    const QString file = m_dir->filePath(QStringLiteral("values.xlsx"));
    QVERIFY(qxDatabaseExtends::WriteRecordSet(*records, file, nullptr));
    const Workbook book = readWorkbook(file);
    QVERIFY(book.ok);
    QCOMPARE(book.cells.value(QStringLiteral("B2")).value, QStringLiteral("1234"));
    QCOMPARE(book.styleOf(QStringLiteral("B2")).numFmt, kIntegerFormat);
    // Going by the column's type code alone would cut this to 1234.
    QCOMPARE(book.cells.value(QStringLiteral("B3")).value, QStringLiteral("1234.75"));
    QVERIFY(!book.cells.value(QStringLiteral("B3")).isText());
    QCOMPARE(book.cells.value(QStringLiteral("B4")).value, QStringLiteral("-0.5"));
    // A text in a column taken for numbers must arrive as text, neither dropped nor turned into 0.
    QVERIFY(book.cells.value(QStringLiteral("B5")).isText());
    QCOMPARE(book.cells.value(QStringLiteral("B5")).value, QStringLiteral("n/a"));
}

// Each case is run for the grid and for the query export, twelve rows in all, because both must
// clean and shorten texts in the same way. The kind at the start of the row name keeps the names
// distinct.
void tst_ExcelExport::textsAreWhatAWorkbookCanHold_data()
{
    QTest::addColumn<bool>("grid");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString longText = QString(40000, QLatin1Char('x'));
    // A pair cut in half at the limit would leave half a character: the cut goes before it.
    const QString pairAtLimit = QString(32766, QLatin1Char('y')) + QStringLiteral("\U0001F600z");
    for (const bool grid : {true, false}) {
        const char *kind = grid ? "grid" : "query";
        // XML 1.0 allows neither of these two characters, even escaped, so a part containing them
        // could not be parsed.
        QTest::addRow("%s: U+FFFE and U+FFFF dropped", kind)
            << grid << QStringLiteral("Caf\u00E9\uFFFE \uFFFFbar") << QStringLiteral("Caf\u00E9 bar");
        QTest::addRow("%s: control characters dropped, line feed kept", kind)
            << grid << QStringLiteral("a\u0001b\u001Fc\nd") << QStringLiteral("abc\nd");
        QTest::addRow("%s: a lone surrogate dropped, a pair kept", kind)
            << grid << QStringLiteral("p") + QChar(0xD800) + QStringLiteral("q\U0001F600")
            << QStringLiteral("pq\U0001F600");
        QTest::addRow("%s: longer than a cell holds", kind) << grid << longText << longText.left(32767);
        QTest::addRow("%s: a pair at the limit", kind) << grid << pairAtLimit << pairAtLimit.left(32766);
        // The boundary from the other side: a text of exactly 32767 units stays whole and must not
        // cause a message.
        QTest::addRow("%s: at the limit", kind) << grid << longText.left(32767) << longText.left(32767);
    }
}

// The same text as heading and as value, written as the user does it (save dialog, export), read
// back: every part is well-formed, both cells hold what a cell can, and a cut is told once.
void tst_ExcelExport::textsAreWhatAWorkbookCanHold()
{
    QFETCH(bool, grid);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString file = m_dir->filePath(QStringLiteral("texts.xlsx"));
    ScriptedModal modal;
    modal.fileAnswers.push_back({file});
    SpecialLB list;
    // Built in both cases, but only the source chosen by the data row is exported.
    RecordSet records(QStringList{text, QStringLiteral("Payee")}, {SQLColumnType::Text, SQLColumnType::Text},
                      {{SQLValue(text), SQLValue(QStringLiteral("Market"))}});
    if (grid) {
        list.ColumnCount(2);
        // Titles are separated by tabs, so a test text must not contain one, or it would become
        // two headings.
        list.InitialValue(text + QStringLiteral("\tPayee"));
        list.ColumnTypes(QStringLiteral("t,t"));
        list.EnsureOpened();
        list.AddRows(1);
        list.CellStringValue(0, 0, text);
        list.CellStringValue(0, 1, QStringLiteral("Market"));
        qxExtendsExcel::ExcelOutput(list, QStringLiteral("Texts"));
    } else {
        qxDatabaseExtends::ExcelOutput(records, QStringLiteral("Texts"));
    }

    QVERIFY(QFile::exists(file));
    // Checked before reading back, since readWorkbook stops silently at broken XML and would leave
    // only puzzling differences in the values.
    const QStringList bad = WorkbookParts::Malformed(file);
    QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QLatin1Char('|'))));
    const Workbook book = readWorkbook(file);
    QVERIFY(book.ok);
    QCOMPARE(book.cells.value(QStringLiteral("A1")).value, expected);
    QCOMPARE(book.cells.value(QStringLiteral("A2")).value, expected);
    QCOMPARE(book.cells.value(QStringLiteral("B2")).value, QStringLiteral("Market"));
    // Dropped characters also make the text shorter but are not reported, so the length tells the
    // cases apart. "pq" with its pair is far below the limit, while a cut text keeps 32767 units,
    // or 32766 when a pair stood at the limit.
    if (expected.size() < text.size() && expected.size() >= 32766) {
        // Two texts cut, one message.
        QCOMPARE(modal.messages.size(), 1);
        QVERIFY(modal.messages.first().contains(file));
        // The heading and the value are each cut and both are counted, yet the user sees one
        // message for the whole file.
        QVERIFY(modal.messages.first().contains(QLatin1String("2 texts were longer than the 32,767 characters")));
    } else {
        QVERIFY2(modal.messages.isEmpty(), qPrintable(modal.messages.join(QLatin1Char('|'))));
    }
}

QTEST_MAIN(tst_ExcelExport)
#include "tst_ExcelExport.moc"
