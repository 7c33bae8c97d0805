#pragma once

// The six pages of the main window. Each is a container with a public Update that rebuilds its
// lists from the database; each lives in its subsystem's folder.
#include "accounts/ccMainAccounts.h"
#include "directdebits/ccRegPay.h"
#include "import/ccFilters.h"
#include "import/ccImportData.h"
#include "registers/ccTransactions.h"
#include "reports/ccInfo.h"
