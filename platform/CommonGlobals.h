#pragma once

#include "platform/PellixPrefs.h"

#include <QtGlobal>

#include <memory>

// The globals the pages share with the shell. They live below the pages, so that no page needs
// the shell to reach them; the shell creates the preferences store at start-up.
namespace Common {

// The one preferences store: empty until the application's opening creates it, then kept for
// the whole run.
extern std::unique_ptr<PellixPrefs> Prefs;
// The direct debit to select again after its list is rebuilt; -1 none. Starts at 0.
extern qint64 LastDD;

} // namespace Common
