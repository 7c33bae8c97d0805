#pragma once

#include "platform/SQLTypes.h"

// The accounts summary spreadsheet: name, id, type, opening balance, credit limit, current and
// available balance of every account, by name.
namespace ExcelModule {

// The summary as a record set, balances rounded to cents; nullptr when there is no connection or
// the query was rejected.
RecordSetPtr AccountsSummary();

// Asks for the file and writes the summary to it; cancelling writes nothing.
void ExportAccounts();

} // namespace ExcelModule
