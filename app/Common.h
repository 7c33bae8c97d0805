#pragma once

#include "app/PellixPrefs.h"
#include "data/CommonTypes.h"

#include <QtGlobal>

#include <memory>

// The application's shared globals and the window-state operations of the main window.
namespace Common {

// The one preferences store: empty until the application's opening creates it, then kept for
// the whole run.
extern std::unique_ptr<PellixPrefs> Prefs;
// The direct debit to select again after its list is rebuilt; -1 none. Starts at 0.
extern qint64 LastDD;

// Restores the main window's full-screen flag or bounds and the three splitter positions.
// Values of 0 or less are not applied.
void GetPrefs();
// Stores the window state and the splitter positions, then writes the preferences file.
void SetPrefs();
// Refreshes the Accounts page, then the Transactions page.
void UpdateAllTabs();

} // namespace Common
