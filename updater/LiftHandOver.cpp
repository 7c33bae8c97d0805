#include "updater/LiftHandOver.h"

#include "app/App.h"
#include "updater/LiftUpdateInitiater.h"

namespace Lift {

void StartUpdate(const std::shared_ptr<UpdateInitiater> &initiater)
{
    if (App *app = App::Instance())
        app->UpdateInitiater = initiater;
}

void CancelUpdate()
{
    App *app = App::Instance();
    if (app == nullptr || !app->UpdateInitiater)
        return;
    app->UpdateInitiater->Cancel();
    app->UpdateInitiater.reset();
}

} // namespace Lift
