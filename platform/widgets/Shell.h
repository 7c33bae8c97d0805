#pragma once

#include <functional>
#include <memory>

class PendingUpdate;
class QWidget;

// What the pages need of the application shell, handed down by the shell when it starts, so that
// no page has to name the shell: the window dialogs attach to, quitting, and a held update.
// Before the shell has installed its hooks (and in tests that make a page alone) every call
// answers "nothing": no main window, quitting does nothing, no update held.
namespace Shell {

struct Hooks
{
    // The main window once it exists, else nullptr.
    std::function<QWidget *()> MainWindow;
    // Quits as the Quit item does: the windows close first, then the event loop ends.
    std::function<void(int exitCode)> Quit;
    // Holds a prepared update, carried out after everything else has closed; nullptr withdraws it.
    std::function<void(std::shared_ptr<PendingUpdate>)> HoldUpdate;
    // The update held now, or nullptr.
    std::function<std::shared_ptr<PendingUpdate>()> HeldUpdate;
};

// Replaces the hooks; an empty Hooks removes them.
void Install(Hooks hooks);

QWidget *MainWindow();
void Quit(int exitCode = 0);
void HoldUpdate(std::shared_ptr<PendingUpdate> update);
std::shared_ptr<PendingUpdate> HeldUpdate();

} // namespace Shell
