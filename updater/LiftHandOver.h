#pragma once

#include <memory>

namespace Lift {

class UpdateInitiater;

// Hands a prepared replacement to the application object, which carries it out at the very end of
// the run; an initiater held before is let go without being cancelled.
void StartUpdate(const std::shared_ptr<UpdateInitiater> &initiater);
// Cancels the replacement the application object holds, if any, and lets it go.
void CancelUpdate();

} // namespace Lift
