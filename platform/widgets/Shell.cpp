/*
 * Passes each call on to a hook in one table shared by the whole process, testing it first because
 * calling an empty std::function throws.
 */
#include "platform/widgets/Shell.h"

#include "platform/PendingUpdate.h"

#include <utility>

namespace Shell {

namespace {

Hooks &hooks()
{
    static Hooks s_hooks;
    return s_hooks;
}

} // namespace

void Install(Hooks newHooks)
{
    // Replaces the whole table: hooks left empty in newHooks are not kept from before.
    hooks() = std::move(newHooks);
}

QWidget *MainWindow()
{
    return hooks().MainWindow ? hooks().MainWindow() : nullptr;
}

void Quit(int exitCode)
{
    if (hooks().Quit)
        hooks().Quit(exitCode);
}

void HoldUpdate(std::shared_ptr<PendingUpdate> update)
{
    if (hooks().HoldUpdate)
        hooks().HoldUpdate(std::move(update));
}

std::shared_ptr<PendingUpdate> HeldUpdate()
{
    return hooks().HeldUpdate ? hooks().HeldUpdate() : nullptr;
}

} // namespace Shell
