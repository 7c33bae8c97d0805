#include "controls/qxExtendsExcel.h"

#include "controls/SpecialLB.h"
#include "platform/AtomicFile.h"
#include "platform/Modal.h"
#include "platform/QXUtils.h"
#include "platform/TextUtil.h"
#include "platform/widgets/ListBoxModel.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include <xlsxwriter.h>

namespace qxExtendsExcel {

namespace {

constexpr lxw_color_t kHeadingFill = 0xFFFFD2;
constexpr double kColumnWidth = 20;
constexpr uint16_t kZoom = 125;
constexpr qint64 kGridDecimals = 5;
// The most characters a spreadsheet program keeps in one cell.
constexpr qsizetype kMaxCellText = 32767;

// The sheets of the workbooks being written, with their workbook, and how many texts of each
// workbook were cut: the user hears of it once per file, when it is closed.
QHash<const lxw_worksheet *, const lxw_workbook *> &sheetsOf()
{
    static QHash<const lxw_worksheet *, const lxw_workbook *> sheets;
    return sheets;
}

QHash<const lxw_workbook *, qint64> &cutTexts()
{
    static QHash<const lxw_workbook *, qint64> cut;
    return cut;
}

// The text a cell can hold: characters XML cannot hold dropped (DropUnwritable), then cut to the
// cell's limit (never between the two halves of a surrogate pair). cut tells whether it was cut.
QByteArray cellText(const QString &text, bool *cut)
{
    QString kept = text;
    DropUnwritable(kept);
    *cut = kept.size() > kMaxCellText;
    if (*cut) {
        qsizetype end = kMaxCellText;
        if (kept.at(end - 1).isHighSurrogate())
            --end;
        kept.truncate(end);
    }
    return kept.toUtf8();
}

void writeString(lxw_worksheet *sheet, quint32 row, quint32 column, const QString &text, lxw_format *format)
{
    bool cut = false;
    const QByteArray utf8 = cellText(text, &cut);
    worksheet_write_string(sheet, row, lxw_col_t(column), utf8.constData(), format);
    if (cut) {
        if (const lxw_workbook *workbook = sheetsOf().value(sheet))
            ++cutTexts()[workbook];
    }
}

// Forgets the workbook's sheets; how many of its texts were cut.
qint64 forget(const lxw_workbook *workbook)
{
    for (auto it = sheetsOf().begin(); it != sheetsOf().end();)
        it = it.value() == workbook ? sheetsOf().erase(it) : std::next(it);
    return cutTexts().take(workbook);
}

// The user hears once per file how many of its texts were cut to a cell's limit.
QString cutTextsNotice(const QString &file, qint64 count)
{
    const QString what =
        count == 1 ? QStringLiteral("one text was longer than the 32,767 characters a cell can hold "
                                    "and was cut")
                   : QString::number(count) + QStringLiteral(" texts were longer than the 32,767 characters a cell can "
                                                             "hold and were cut");
    return QStringLiteral("The spreadsheet \"%1\" was saved, but %2 to that length.").arg(file, what);
}

} // namespace

QString FailureText(const QString &file, const QString &reason)
{
    return QStringLiteral("The spreadsheet could not be written to \"%1\".\n%2").arg(file, reason);
}

QString NumberFormatText(qint64 decimals)
{
    QString part = QStringLiteral("#,###,###,##0");
    if (decimals > 0)
        part += QLatin1Char('.') + QString(qsizetype(decimals), QLatin1Char('0'));
    return part + QStringLiteral(" ;[Red] (") + part + QStringLiteral("); ");
}

lxw_workbook *newExcelWriter(const QString &file)
{
    // Rows go to a temporary file as they are written, so memory stays flat however long the
    // list; text cells are then written in the cell itself rather than in a shared table.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    // Written beside the file and renamed over it by CloseWorkbook, so a failure half-way (a
    // full disk) leaves an earlier file of that name as it was.
    const QString part = AtomicFile::TemporaryPathFor(file);
    QFile::remove(part);
    return workbook_new_opt(QFile::encodeName(part).constData(), &options);
}

lxw_format *newHeaderFormat(lxw_workbook *workbook)
{
    lxw_format *format = workbook_add_format(workbook);
    format_set_bold(format);
    format_set_align(format, LXW_ALIGN_CENTER);
    format_set_bg_color(format, kHeadingFill);
    return format;
}

lxw_format *newIntegerFormat(lxw_workbook *workbook)
{
    lxw_format *format = workbook_add_format(workbook);
    format_set_num_format(format, "#;(#); ");
    format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
    return format;
}

lxw_format *newCurrencyFormat(lxw_workbook *workbook)
{
    lxw_format *format = workbook_add_format(workbook);
    format_set_num_format(format, "#,###,###,##0.00 ;[Red] (#,###,###,##0.00); ");
    format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
    return format;
}

lxw_format *newNumberFormat(lxw_workbook *workbook, qint64 decimals)
{
    lxw_format *format = workbook_add_format(workbook);
    format_set_num_format(format, NumberFormatText(decimals).toUtf8().constData());
    format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
    return format;
}

lxw_format *newDateFormat(lxw_workbook *workbook, bool dateOnly)
{
    lxw_format *format = workbook_add_format(workbook);
    format_set_num_format(format, dateOnly ? "dd-mmm-yyyy" : "dd-mmm-yyyy hh:mm:ss");
    format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
    format_set_align(format, LXW_ALIGN_CENTER);
    return format;
}

Formats newFormats(lxw_workbook *workbook, qint64 numberDecimals)
{
    Formats formats;
    formats.header = newHeaderFormat(workbook);
    formats.integer = newIntegerFormat(workbook);
    formats.currency = newCurrencyFormat(workbook);
    formats.number = newNumberFormat(workbook, numberDecimals);
    formats.date = newDateFormat(workbook, true);
    formats.dateTime = newDateFormat(workbook, false);
    return formats;
}

lxw_worksheet *newSheet(lxw_workbook *workbook)
{
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
    if (sheet) {
        worksheet_set_zoom(sheet, kZoom);
        sheetsOf().insert(sheet, workbook);
    }
    return sheet;
}

void WriteHeading(lxw_worksheet *sheet, quint32 column, const QString &title, const Formats &formats)
{
    writeString(sheet, 0, column, title, formats.header);
    worksheet_set_column(sheet, lxw_col_t(column), lxw_col_t(column), kColumnWidth, nullptr);
}

void WriteDate(lxw_worksheet *sheet, quint32 row, quint32 column, const DateTime &date, const Formats &formats)
{
    // The zero date stands for "no date" throughout the program.
    if (date.IsZero())
        return;
    lxw_datetime value{date.Year(), date.Month(), date.Day(), date.Hour(), date.Minute(), double(date.Second())};
    const bool midnight = date.Hour() == 0 && date.Minute() == 0 && date.Second() == 0;
    worksheet_write_datetime(sheet, row, lxw_col_t(column), &value, midnight ? formats.date : formats.dateTime);
}

void WriteText(lxw_worksheet *sheet, quint32 row, quint32 column, const QString &text)
{
    if (text.isEmpty())
        return;
    writeString(sheet, row, column, text, nullptr);
}

void WriteNumber(lxw_worksheet *sheet, quint32 row, quint32 column, double value, lxw_format *format)
{
    worksheet_write_number(sheet, row, lxw_col_t(column), value, format);
}

bool CloseWorkbook(lxw_workbook *workbook, const QString &file, QString *error)
{
    const QString part = AtomicFile::TemporaryPathFor(file);
    const qint64 cut = forget(workbook);
    const lxw_error result = workbook_close(workbook);
    if (result != LXW_NO_ERROR) {
        QFile::remove(part);
        if (error)
            *error = FailureText(file, QString::fromUtf8(lxw_strerror(result)));
        return false;
    }
    QString why;
    if (AtomicFile::Replace(part, file, &why)) {
        if (cut > 0)
            Modal::Get().MsgBox(cutTextsNotice(file, cut));
        return true;
    }
    if (error)
        *error = FailureText(file, why.mid(file.size() + 2));
    return false;
}

void ReportFailure(const QString &error)
{
    Modal::Get().MsgBox(error);
}

QString GetExcelFolderItem(const QString &name)
{
    return QXUtils::GetSaveTextDialog(QStringLiteral("xlsx"), QStringLiteral("Save Excel File"),
                                      QStringLiteral("Specify Excel file name"), name + QStringLiteral(".xlsx"),
                                      QString());
}

bool WriteGrid(const SpecialLB &grid, const QString &file, QString *error)
{
    lxw_workbook *workbook = newExcelWriter(file);
    if (!workbook) {
        if (error)
            *error = FailureText(file, QStringLiteral("Out of memory."));
        return false;
    }
    const Formats formats = newFormats(workbook, kGridDecimals);
    lxw_worksheet *sheet = newSheet(workbook);
    if (!sheet) {
        lxw_workbook_free(workbook); // nothing written
        if (error)
            *error = FailureText(file, QStringLiteral("No worksheet could be added."));
        return false;
    }

    const QStringList titles = grid.InitialValue().split(QLatin1Char('\t'));
    for (qsizetype i = 0; i < titles.size(); ++i)
        WriteHeading(sheet, quint32(i), titles.at(i), formats);

    // Titles beyond the grid's columns get their heading but no cells.
    const int columns = int(std::min<qsizetype>(titles.size(), grid.ColumnCount()));
    std::vector<qint64> types(size_t(std::max(columns, 0)));
    for (int c = 0; c < columns; ++c)
        types[size_t(c)] = grid.ColumnTypeCode(c);

    const ListBoxModel *model = grid.Model();
    const int rows = grid.ListCount();
    for (int r = 0; r < rows; ++r) {
        const auto row = quint32(r + 1);
        for (int c = 0; c < columns; ++c) {
            // A cell whose value was never set stays empty.
            const ListBoxModel::CellData *cell = model->At(r, c);
            if (!cell || !cell->hasTag())
                continue;
            switch (types[size_t(c)]) {
            case SpecialLB::ctText:
            case SpecialLB::ctDropdown:
                WriteText(sheet, row, quint32(c), grid.CellStringValue(r, c));
                break;
            case SpecialLB::ctInteger:
                WriteNumber(sheet, row, quint32(c), double(grid.CellIntegerValue(r, c)), formats.integer);
                break;
            case SpecialLB::ctDouble:
                WriteNumber(sheet, row, quint32(c), grid.CellDoubleValue(r, c), formats.number);
                break;
            case SpecialLB::ctCurrency:
                WriteNumber(sheet, row, quint32(c), grid.CellCurrencyValue(r, c).ToDouble(), formats.currency);
                break;
            case SpecialLB::ctDate:
                WriteDate(sheet, row, quint32(c), grid.CellDateValue(r, c), formats);
                break;
            default: // yes/no, time: headings only
                break;
            }
        }
    }
    return CloseWorkbook(workbook, file, error);
}

void ExcelOutput(const SpecialLB &grid, const QString &name)
{
    const QString file = GetExcelFolderItem(name);
    if (file.isEmpty())
        return;
    QString error;
    if (!WriteGrid(grid, file, &error))
        ReportFailure(error);
}

} // namespace qxExtendsExcel
