/*
 * Sets up the application object and the modal handler, runs App to its exit code, then takes the
 * handler down again.
 */
#include "app/Main.h"
#include "app/App.h"
#include "app/QuitOnSignal.h"
#include "app/StartUpWarming.h"
#include "platform/Modal.h"
#include "platform/widgets/QtModal.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    StartUpWarming::EarlyFonts fonts; // read while the application object starts
    QApplication application(argc, argv);
    QuitOnSignal quitOnSignal;
    QtModal modal;
    Modal::Set(&modal);

    int exitCode = 0;
    {
        App::Steps steps = App::DefaultSteps();
        steps.MakeDefaultView = [&modal] { modal.SetParent(&Main::Instance()); };
        App app(std::move(steps));
        exitCode = app.Run();
    }
    // The inner block has destroyed App by now; the local modal is detached before it goes.
    modal.SetParent(nullptr);
    Modal::Set(nullptr);
    return exitCode;
}
