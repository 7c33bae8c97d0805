/*
 * Keeps the reason of the latest check, starting from a fresh text each time.
 */
#include "updater/Information.h"

namespace Lift {

bool Information::IsValid()
{
    QString reason;
    const bool invalid = IsInvalid(reason);
    m_invalidReason = reason;
    return !invalid;
}

} // namespace Lift
