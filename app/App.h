#pragma once

#include "platform/AppVersion.h"
#include "platform/PendingUpdate.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class PellixPrefs;

// The application object: the order in which Ostrel comes up (database, preferences, then the
// main window) and goes down (window state and preferences written, database closed, event
// loop ended, then a held update carried out). One instance for the run, reached through
// App::Instance().
class App final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(App)

public:
    static constexpr qint64 MajorVersion = AppVersion::Major;
    static constexpr qint64 MinorVersion = AppVersion::Minor;
    static constexpr qint64 BugVersion = AppVersion::Bug;
    static constexpr qint64 NonReleaseVersion = AppVersion::NonRelease;
    static constexpr qint64 StageCode = AppVersion::StageCode;

    // The start-up steps that reach outside the shell; tests replace them.
    struct Steps
    {
        // Opens the database; false when there is no usable connection (after its message).
        std::function<bool()> OpenDatabase;
        std::function<std::unique_ptr<PellixPrefs>()> CreatePrefs;
        // Creates, opens and shows the main window.
        std::function<void()> MakeDefaultView;
        // Runs the event loop until the application quits; answers the exit code.
        std::function<int()> RunEventLoop;
    };
    static Steps DefaultSteps();

    explicit App(Steps steps = DefaultSteps());
    ~App() override;

    // The running application object, or nullptr.
    static App *Instance();
    // The path of the running executable.
    static QString ExecutableFile();

    // The application's opening: quit when the last window closes, open the database, create
    // the preferences store. False when there is no usable database: the application ends.
    bool Event_Open();
    // The whole run: Event_Open, the main window, the event loop, the closing, then the held
    // update. Answers the exit code.
    int Run();
    // Quits as the Quit item does: the windows close first (the main window saves its state and
    // closes the database), then the event loop ends and Run answers exitCode.
    static void Quit(int exitCode = 0);

    // The replacement the updater prepared; carried out by Run after everything else has closed.
    std::shared_ptr<PendingUpdate> UpdateInitiater;

private:
    Steps m_steps;
};
