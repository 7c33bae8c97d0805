/*
 * Holds the storage for the two globals that the pages share.
 */
#include "platform/CommonGlobals.h"

namespace Common {

std::unique_ptr<PellixPrefs> Prefs;
qint64 LastDD = 0;

} // namespace Common
