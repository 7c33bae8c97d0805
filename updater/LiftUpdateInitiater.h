#pragma once

#include "platform/PendingUpdate.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace Lift {

// Carries an unpacked, verified release to the end of the run, then writes lift_updater.sh into a
// fresh private folder and starts it detached. The release is unpacked beside the installed
// application folder (the folder holding the executable and its resources), on its file system,
// and checked by Prepare before it is offered. The script waits for the application to end, swaps
// the two folders with two renames and starts the new executable with --lift-success and the old
// version; when any step fails it puts the old folder back and starts the version that is left
// with --lift-fail.
class UpdateInitiater final : public PendingUpdate
{
public:
    UpdateInitiater() = default;
    // An initiater let go without Cancel (and not yet carried out) runs the replacement.
    ~UpdateInitiater() override;
    UpdateInitiater(const UpdateInitiater &) = delete;
    UpdateInitiater &operator=(const UpdateInitiater &) = delete;

    // The unpacked new application folder; empty once cancelled.
    QString ReplacementAppFolder;
    // The new executable's file name inside ReplacementAppFolder (from the release's record).
    QString ReplacementExecutableName;
    // The executable that is replaced and started again; empty means the running one.
    QString RunningExecutable;
    // The folder the release was unpacked into (it holds ReplacementAppFolder); removed by the
    // script when it ends. Empty: nothing is removed.
    QString StageFolder;

    // Checks the unpacked release before it is offered and makes it ready for the swap: it must be
    // a folder on the installed application's file system holding the named program as a regular,
    // executable file (made executable when the archive carried no modes: unpackedWithoutModes
    // names such entries, relative to the folder that holds ReplacementAppFolder). The folder takes
    // the installed folder's exact name, and CarriedItems names what only the installed folder
    // holds (the swap moves those into the new folder). Answers "" when the release can be
    // installed, else why not; ofRelease tells whether that is the release's fault (it never
    // installs) rather than this machine's.
    QString Prepare(const QSet<QString> &unpackedWithoutModes, bool *ofRelease = nullptr);
    // Top-level items of the installed folder the new one lacks, sorted; set by Prepare.
    QStringList CarriedItems;
    // The installed application folder of an executable (empty: the running one); "" when none.
    static QString InstalledApplication(const QString &runningExecutable = {});

    void Cancel() override;
    // Writes and starts the script, once; nothing when cancelled or when the new folder is gone.
    void CarryOut() override;
    bool WasCarriedOut() const { return m_carriedOut; }

    // 'text' with every ' written '\'' so that bash reads back exactly the text.
    static QString ShellQuote(const QString &text);
    // The path without trailing "/" characters, through ShellQuote ("/" gives '').
    static QString ShellPathQuote(const QString &path);
    // The template with each @@NAME@@ replaced by values[NAME] in one pass (a value is never
    // scanned for placeholders again), every line end made LF.
    static QString FillTemplate(const QString &scriptTemplate, const QHash<QString, QString> &values);
    // The script's template: placeholders APP_NAME, APP_PARENT, APP_VERSION, EXECUTABLE_NAME,
    // NEW_APP_NAME, NEW_APP_PARENT, NEW_EXECUTABLE_NAME, STAGE_FOLDER, TEMP_FOLDER, PID_FILE_PATH.
    static QString LinuxTemplate();
    // Writes "lift_updater.sh" into folder; the file's path, or empty after a message.
    static QString SaveScript(const QString &script, const QString &folder);

private:
    void RunScript();
    void RunScriptLinux(const QString &scriptFolder, const QString &pidFile);

    bool m_carriedOut = false;
    bool m_prepared = false;
};

} // namespace Lift
