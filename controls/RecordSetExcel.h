#pragma once

#include <QString>

class RecordSet;

// Export of a query result to a new .xlsx workbook, laid out as the grid export: field names
// as headings, then one row per record with cells typed by the column's type code.
namespace qxDatabaseExtends {

// Asks for the file and writes every record; the record set is moved to its first record
// and left at its end. Cancelling the dialog does nothing.
void ExcelOutput(RecordSet &records, const QString &name);

// Writes the record set to file. False, with the reason in error, when it could not be written.
bool WriteRecordSet(RecordSet &records, const QString &file, QString *error);

} // namespace qxDatabaseExtends
