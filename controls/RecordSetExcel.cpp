/*
 * Copies a record set into a one-sheet workbook through libxlsxwriter. Each column's type code is
 * reduced to a cell kind once, before the rows are walked; the value in each field can then change
 * that kind, and the result picks the writing call and the number format. ExcelOutput obtains the
 * file name and reports a failure, while WriteRecordSet does the work and moves the record set's
 * own cursor.
 */
#include "controls/RecordSetExcel.h"

#include "controls/qxExtendsExcel.h"
#include "platform/SQLTypes.h"

#include <xlsxwriter.h>

#include <variant>
#include <vector>

namespace qxDatabaseExtends {

namespace {

constexpr qint64 kRecordSetDecimals = 2;

enum class CellKind
{
    None,
    Text,
    Integer,
    Double,
    Currency,
    Date
};

// A code not listed gives None: the column still gets its heading, but its cells stay empty.
CellKind kindOf(int typeCode)
{
    switch (typeCode) {
    case 0:
    case 4:
    case 5:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 255:
        return CellKind::Text;
    case 2:
    case 3:
    case 19:
        return CellKind::Integer;
    case 6:
    case 7:
        return CellKind::Double;
    case 11:
        return CellKind::Currency;
    case 8:
    case 9:
    case 10:
        return CellKind::Date;
    default:
        return CellKind::None;
    }
}

// A column's type code may come from its first value alone (an undeclared or computed SQLite
// column): the kind of each cell follows its own value. Numbers keep the column's money or
// number format; a fraction is never written as an integer, text is never read as a number.
CellKind cellKind(CellKind columnKind, const SQLValue &value)
{
    // These two kinds ignore the type of the value: None writes nothing, and dates are checked
    // with IsDate when the cell is written.
    if (columnKind == CellKind::None || columnKind == CellKind::Date)
        return columnKind;
    // A whole 5 stays money in a Currency column but becomes an Integer in a Text column.
    if (std::holds_alternative<qint64>(value))
        return columnKind == CellKind::Currency || columnKind == CellKind::Double ? columnKind : CellKind::Integer;
    // 2.5 in an Integer column is written as a Double, so its fraction survives.
    if (std::holds_alternative<double>(value))
        return columnKind == CellKind::Currency ? CellKind::Currency : CellKind::Double;
    return CellKind::Text;
}

} // namespace

bool WriteRecordSet(RecordSet &records, const QString &file, QString *error)
{
    // The early exit below must free the workbook itself; the normal path hands it to
    // CloseWorkbook.
    lxw_workbook *workbook = qxExtendsExcel::newExcelWriter(file);
    if (!workbook) {
        if (error)
            *error = qxExtendsExcel::FailureText(file, QStringLiteral("Out of memory."));
        return false;
    }
    const qxExtendsExcel::Formats formats = qxExtendsExcel::newFormats(workbook, kRecordSetDecimals);
    lxw_worksheet *sheet = qxExtendsExcel::newSheet(workbook);
    if (!sheet) {
        lxw_workbook_free(workbook); // nothing written
        if (error)
            *error = qxExtendsExcel::FailureText(file, QStringLiteral("No worksheet could be added."));
        return false;
    }

    const int fields = records.FieldCount();
    // A negative count would turn into a huge size_t, so it is raised to 0; the loops over the
    // fields then do not run.
    std::vector<CellKind> kinds(size_t(std::max(fields, 0)));
    for (int f = 0; f < fields; ++f) {
        kinds[size_t(f)] = kindOf(records.ColumnType(f));
        // A column beyond the list of names gets an empty heading instead of an index out of
        // range.
        const QString name = f < records.Columns().size() ? records.Columns().at(f) : QString();
        qxExtendsExcel::WriteHeading(sheet, quint32(f), name, formats);
    }

    // Rows count from 0 and the headings take the first. The row advances with every record, so a
    // record of NULL fields leaves a blank line.
    quint32 row = 1;
    for (records.MoveFirst(); !records.AfterLastRow(); records.MoveNext(), ++row) {
        for (int c = 0; c < fields; ++c) {
            // Fields count from 1, kinds and sheet columns from 0: c = 0 reads field 1 and writes
            // column 0.
            const DatabaseField field = records.IdxField(c + 1);
            // A NULL field is a value never set: its cell stays empty.
            if (field.IsNull())
                continue;
            switch (cellKind(kinds[size_t(c)], field.Value())) {
            case CellKind::Text:
                qxExtendsExcel::WriteText(sheet, row, quint32(c), field.StringValue());
                break;
            case CellKind::Integer:
                // Cells hold doubles, which are exact for whole numbers up to 2^53.
                qxExtendsExcel::WriteNumber(sheet, row, quint32(c), double(field.IntegerValue()), formats.integer);
                break;
            case CellKind::Double:
                qxExtendsExcel::WriteNumber(sheet, row, quint32(c), field.DoubleValue(), formats.number);
                break;
            case CellKind::Currency:
                qxExtendsExcel::WriteNumber(sheet, row, quint32(c), field.CurrencyValue().ToDouble(), formats.currency);
                break;
            case CellKind::Date:
                if (field.IsDate())
                    qxExtendsExcel::WriteDate(sheet, row, quint32(c), field.DateValue(), formats);
                break;
            case CellKind::None:
                break;
            }
        }
    }
    return qxExtendsExcel::CloseWorkbook(workbook, file, error);
}

void ExcelOutput(RecordSet &records, const QString &name)
{
    const QString file = qxExtendsExcel::GetExcelFolderItem(name);
    if (file.isEmpty())
        return;
    QString error;
    if (!WriteRecordSet(records, file, &error))
        qxExtendsExcel::ReportFailure(error);
}

} // namespace qxDatabaseExtends
