#pragma once

#include "platform/DateTime.h"

#include <QString>
#include <QtGlobal>

class SpecialLB;
struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// Export of a grid to a new .xlsx workbook: one sheet, zoom 125 %, a bold shaded heading
// row, then one typed cell per grid cell by the column's type. Cells whose value was never
// set stay empty. A workbook that cannot be written is reported through the modal interface.
// Every text cell (heading or value) of every workbook goes through WriteHeading or WriteText:
// characters XML cannot hold are dropped, and a text longer than a cell holds is cut to it;
// CloseWorkbook then tells the user once how many texts of the file were cut.
namespace qxExtendsExcel {

// Asks for the file and writes the grid to it; cancelling the dialog does nothing.
// name only forms the suggested file name.
void ExcelOutput(const SpecialLB &grid, const QString &name);

// The save dialog for an .xlsx file; empty when the user cancelled.
QString GetExcelFolderItem(const QString &name);

// Writes the grid to file. False, with the reason in error, when the workbook could not be written.
bool WriteGrid(const SpecialLB &grid, const QString &file, QString *error);

// A new workbook written to file when it is closed, its rows kept on disk meanwhile (cells
// must be written in row order); nullptr when none could be made.
lxw_workbook *newExcelWriter(const QString &file);

lxw_format *newHeaderFormat(lxw_workbook *workbook);
lxw_format *newIntegerFormat(lxw_workbook *workbook);
lxw_format *newCurrencyFormat(lxw_workbook *workbook);
lxw_format *newNumberFormat(lxw_workbook *workbook, qint64 decimals);
lxw_format *newDateFormat(lxw_workbook *workbook, bool dateOnly);

// The number format of n decimals: positive with grouping and a trailing blank, negative in
// red between parentheses, zero as a blank.
QString NumberFormatText(qint64 decimals);

// The six formats of a workbook, made in this order.
struct Formats
{
    lxw_format *header = nullptr;
    lxw_format *integer = nullptr;
    lxw_format *currency = nullptr;
    lxw_format *number = nullptr;
    lxw_format *date = nullptr;
    lxw_format *dateTime = nullptr;
};
Formats newFormats(lxw_workbook *workbook, qint64 numberDecimals);

// The sheet (zoom 125) of a new workbook; nullptr when it could not be added.
lxw_worksheet *newSheet(lxw_workbook *workbook);
// A heading cell in row 0 with column width 20.
void WriteHeading(lxw_worksheet *sheet, quint32 column, const QString &title, const Formats &formats);
// A date cell: date only at midnight, else date and time. The zero date is left empty.
void WriteDate(lxw_worksheet *sheet, quint32 row, quint32 column, const DateTime &date, const Formats &formats);
void WriteText(lxw_worksheet *sheet, quint32 row, quint32 column, const QString &text);
void WriteNumber(lxw_worksheet *sheet, quint32 row, quint32 column, double value, lxw_format *format);
// Closes (and so writes) the workbook; false, with the reason in error, when it failed. After a
// workbook was written with texts cut to a cell's limit, says so once.
bool CloseWorkbook(lxw_workbook *workbook, const QString &file, QString *error);
// The text that tells the user why file could not be written.
QString FailureText(const QString &file, const QString &reason);
// Tells the user that a file could not be written.
void ReportFailure(const QString &error);

} // namespace qxExtendsExcel
