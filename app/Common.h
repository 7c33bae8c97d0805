#pragma once

#include "data/CommonTypes.h"
#include "platform/CommonGlobals.h"

#include <QtGlobal>

#include <memory>

// The window-state operations of the main window; the shared globals (Common::Prefs,
// Common::LastDD) are declared below the pages, in platform/CommonGlobals.h.
namespace Common {

// Restores the main window's full-screen flag or bounds and the three splitter positions.
// Values of 0 or less are not applied.
void GetPrefs();
// Stores the window state and the splitter positions, then writes the preferences file.
void SetPrefs();
// Refreshes the Accounts page, then the Transactions page.
void UpdateAllTabs();

} // namespace Common
