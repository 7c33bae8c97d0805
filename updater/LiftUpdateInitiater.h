#pragma once

#include "app/PendingUpdate.h"

#include <QHash>
#include <QString>

namespace Lift {

// Carries an unpacked, verified release to the end of the run, then writes lift_updater.sh into a
// fresh private folder and starts it detached. The script waits for the application to end, swaps
// the installed application folder (the folder holding the executable and its resources) for the
// new one and starts the new executable with --lift-success and the old version; when the new
// folder cannot be moved in it puts the old one back and starts that with --lift-fail.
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
    // NEW_APP_NAME, NEW_APP_PARENT, NEW_EXECUTABLE_NAME, TEMP_FOLDER, PID_FILE_PATH.
    static QString LinuxTemplate();
    // Writes "lift_updater.sh" into folder; the file's path, or empty after a message.
    static QString SaveScript(const QString &script, const QString &folder);

private:
    void RunScript();
    void RunScriptLinux(const QString &scriptFolder, const QString &pidFile);

    bool m_carriedOut = false;
};

} // namespace Lift
