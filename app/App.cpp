#include "app/App.h"

#include "app/Common.h"
#include "app/GuardedStep.h"
#include "app/Main.h"
#include "app/StartUpWarming.h"
#include "data/DBModule.h"
#include "data/imDB.h"
#include "platform/PellixPrefs.h"
#include "platform/SystemLog.h"
#include "platform/widgets/Shell.h"

#include <QApplication>
#include <QWindow>

namespace {

App *s_app = nullptr;
// A quit asked for while the application is still coming up (a signal handled while the update
// check lets events through) is kept until the main window is up, then ends the run at once:
// QCoreApplication::exit before the event loop runs would be lost.
bool s_loopRunning = false;
bool s_quitPending = false;
int s_quitCode = 0;

} // namespace

App::Steps App::DefaultSteps()
{
    Steps steps;
    // A file not closed cleanly is read for damage beside the window, not before it.
    steps.OpenDatabase = [] { return imDB::OpenJSONDb(imDB::Check::Beside); };
    steps.CreatePrefs = [] { return std::make_unique<PellixPrefs>(); };
    steps.MakeDefaultView = [] { Main::Instance(); };
    steps.RunEventLoop = [] { return QApplication::exec(); };
    return steps;
}

App::App(Steps steps) : m_steps(std::move(steps))
{
    if (s_app == nullptr) {
        s_app = this;
        // The pages reach the shell only through these.
        Shell::Hooks hooks;
        hooks.MainWindow = []() -> QWidget * { return Main::Existing(); };
        hooks.Quit = [](int exitCode) { App::Quit(exitCode); };
        hooks.HoldUpdate = [](std::shared_ptr<PendingUpdate> update) {
            if (s_app != nullptr)
                s_app->UpdateInitiater = std::move(update);
        };
        hooks.HeldUpdate = []() -> std::shared_ptr<PendingUpdate> {
            return s_app != nullptr ? s_app->UpdateInitiater : nullptr;
        };
        Shell::Install(std::move(hooks));
    }
}

App::~App()
{
    StartUpWarming::Finish();
    if (s_app == this) {
        s_app = nullptr;
        Shell::Install({});
    }
}

App *App::Instance()
{
    return s_app;
}

QString App::ExecutableFile()
{
    return QCoreApplication::applicationFilePath();
}

bool App::Event_Open()
{
    QGuiApplication::setQuitOnLastWindowClosed(true);
    StartUpWarming::Begin();

    bool opened = false;
    GuardedStep(QStringLiteral("imDB.OpenJSONDb"), [&] { opened = m_steps.OpenDatabase(); });
    if (!opened)
        return false;

    GuardedStep(QStringLiteral("PellixPrefs"), [&] { Common::Prefs = m_steps.CreatePrefs(); });
    return true;
}

int App::Run()
{
    if (!Event_Open()) {
        // A back end that connected but could not be made ready is still closed.
        if (imDB::db)
            GuardedStep(QStringLiteral("DBModule.CloseDatabase"), [] { DBModule::CloseDatabase(); });
        return 1;
    }

    // Damage found beside the window refuses the file as it would have before it: the message,
    // then the end of the run (nothing was written meanwhile).
    imDB::WhenCheckFails([] { App::Quit(1); });
    GuardedStep(QStringLiteral("Main"), [&] { m_steps.MakeDefaultView(); });
    int exitCode = 0;
    if (Main::Existing() == nullptr) {
        // Without a window nothing could ever end the event loop.
        SystemLog::Write(QStringLiteral("App: the main window could not be made; the application ends"));
        exitCode = 1;
    } else if (s_quitPending) {
        exitCode = s_quitCode;
    } else {
        s_loopRunning = true;
        GuardedStep(QStringLiteral("App.EventLoop"), [&] { exitCode = m_steps.RunEventLoop(); });
        s_loopRunning = false;
    }
    s_quitPending = false;
    imDB::WhenCheckFails({});

    // The loop can also end without the window's close (an exit from elsewhere): the window
    // state and the database are still closed before anything else happens.
    if (Main *w = Main::Existing()) {
        if (!w->IsClosed())
            GuardedStep(QStringLiteral("Main.Event_Close"), [w] { w->Event_Close(); });
        delete w;
    }

    // Last of all, with preferences written and the database closed.
    if (std::shared_ptr<PendingUpdate> update = std::exchange(UpdateInitiater, nullptr))
        GuardedStep(QStringLiteral("App.UpdateInitiater"), [&] { update->CarryOut(); });
    return exitCode;
}

void App::Quit(int exitCode)
{
    if (s_app != nullptr && !s_loopRunning) {
        s_quitPending = true;
        s_quitCode = exitCode;
        return;
    }
    QApplication::closeAllWindows();
    for (const QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->type() != Qt::Desktop)
            return; // a window refused to close: the application goes on
    }
    QCoreApplication::exit(exitCode);
}
