/*
 * Passes a prepared update to Shell, which holds it, and lets a later cancel reach it there before
 * it is dropped.
 */
#include "updater/LiftHandOver.h"

#include "platform/widgets/Shell.h"
#include "updater/LiftUpdateInitiater.h"

namespace Lift {

void StartUpdate(const std::shared_ptr<UpdateInitiater> &initiater)
{
    Shell::HoldUpdate(initiater);
}

void CancelUpdate()
{
    const std::shared_ptr<PendingUpdate> held = Shell::HeldUpdate();
    if (!held)
        return;
    held->Cancel();
    Shell::HoldUpdate(nullptr);
}

} // namespace Lift
