/*
 * Replaces the installed application folder by a new one through a bash script that does the swap
 * once this side lets it. Prepare checks the new folder, gives it the installed folder's name and
 * lists what only the old folder holds. CarryOut, called directly or by the destructor, leads to
 * RunScript, which fills in the script, saves it in a temporary folder and starts it detached. A
 * PID file ties the two sides together: the script waits while it exists, and RunScript removes it
 * last. ReplacementAppFolder is the switch for all this, as an empty one means there is nothing to
 * install.
 */
#include "updater/LiftUpdateInitiater.h"

#include "platform/Modal.h"
#include "platform/SystemLog.h"
#include "updater/LiftFiles.h"
#include "updater/LiftVersion.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QThread>

#include <stdexcept>

#include <sys/stat.h>

namespace {

const char kScriptName[] = "lift_updater.sh";

// The script run after the application has ended. Every value arrives as one single-quoted word
// to the right of its assignment and is only ever used between double quotes.
const char kLinuxTemplate[] = R"SH(#!/bin/bash

# FUNCTIONS
log_cmd() {
    /usr/bin/logger -t "Lift Update Script" -- "$@"
}
# END FUNCTIONS

# These will be filled in by the calling app
APP_NAME=@@APP_NAME@@
APP_PARENT=@@APP_PARENT@@
APP_VERSION=@@APP_VERSION@@
EXECUTABLE_NAME=@@EXECUTABLE_NAME@@
NEW_APP_NAME=@@NEW_APP_NAME@@
NEW_APP_PARENT=@@NEW_APP_PARENT@@
NEW_EXECUTABLE_NAME=@@NEW_EXECUTABLE_NAME@@
STAGE_FOLDER_PATH=@@STAGE_FOLDER@@
TEMP_FOLDER_PATH=@@TEMP_FOLDER@@
PID_FILE=@@PID_FILE_PATH@@
# ---------------------------------------------

readonly true=1
readonly false=0

APP_PATH="$APP_PARENT/$APP_NAME"
NEW_APP_PATH="$NEW_APP_PARENT/$NEW_APP_NAME"
RENAMED_APP_NAME="$(printf '%s' "$APP_NAME" | /usr/bin/sed -E 's/\.[aA][pP][pP]//')-$(date +%Y%m%d%H%M%S)"
RENAMED_APP_PATH="$APP_PARENT/$RENAMED_APP_NAME"

# Whatever failed, the version that is left is started: the old one where it is, or where it
# was moved to when it could not be put back
start_remaining() {
    if [ -f "$APP_PATH/$EXECUTABLE_NAME" ]; then
        log_cmd "Starting $APP_PATH"
        nohup "$APP_PATH/$EXECUTABLE_NAME" --lift-fail </dev/null >/dev/null 2>&1 &
    elif [ -f "$RENAMED_APP_PATH/$EXECUTABLE_NAME" ]; then
        log_cmd "Starting $RENAMED_APP_PATH"
        nohup "$RENAMED_APP_PATH/$EXECUTABLE_NAME" --lift-fail </dev/null >/dev/null 2>&1 &
    else
        log_cmd "ERROR: no version is left to start"
    fi
}

# The prepared folders are this script's now: a copy of the application that starts meanwhile
# leaves them alone. The application lets go of them as it ends
if command -v flock >/dev/null 2>&1; then
    if [ -n "$STAGE_FOLDER_PATH" ] && exec 8<"$STAGE_FOLDER_PATH"; then
        flock -w 30 8 || log_cmd "Could not hold $STAGE_FOLDER_PATH"
    fi
    if exec 9<"$TEMP_FOLDER_PATH"; then
        flock -w 30 9 || log_cmd "Could not hold $TEMP_FOLDER_PATH"
    fi
fi

log_cmd "STARTING UPDATE OF $APP_NAME"

# Wait for the application to end: it removes the PID file as it goes
counter=10
while [ -f "$PID_FILE" ]; do
    log_cmd "Checking to see if $PID_FILE exists, $counter"
    sleep 1
    counter=$((counter - 1))
    if [ "$counter" -eq 0 ]; then
        log_cmd "ERROR: Could not update app, it never quit"
        exit 1
    fi
done

PROCEED=$true

# The swap is two renames on one file system, never a copy that could stop half-way
if [ "$(stat -c %d -- "$APP_PARENT" 2>/dev/null)" != "$(stat -c %d -- "$NEW_APP_PARENT" 2>/dev/null)" ]; then
    log_cmd "The new application $NEW_APP_PATH is not on the file system of $APP_PARENT"
    PROCEED=$false
fi

# What only the old folder holds goes into the new one: nothing a person put there is lost. Where
# the new version has an item of the same name, the new version's stays
CARRIED=()
if [ "$PROCEED" -eq "$true" ]; then
    for item in "$APP_PATH"/* "$APP_PATH"/.[!.]* "$APP_PATH"/..?*; do
        if [ ! -e "$item" ] && [ ! -L "$item" ]; then
            continue
        fi
        name="${item##*/}"
        if [ -e "$NEW_APP_PATH/$name" ] || [ -L "$NEW_APP_PATH/$name" ]; then
            continue
        fi
        if mv -T -- "$item" "$NEW_APP_PATH/$name"; then
            CARRIED+=("$name")
            log_cmd "Keeping $name"
        else
            log_cmd "Could not keep $name"
            PROCEED=$false
            break
        fi
    done
fi

# After a failed swap the kept items go back to the old folder; while one cannot, the folder
# holding it is not removed
KEPT_SAFE=$true
put_back_kept() {
    local name
    for name in "${CARRIED[@]}"; do
        if ! mv -T -- "$NEW_APP_PATH/$name" "$APP_PATH/$name"; then
            log_cmd "Could not put $name back; it stays in $NEW_APP_PATH"
            KEPT_SAFE=$false
        fi
    done
}

# Move the old application out of the way
if [ "$PROCEED" -eq "$true" ]; then
    log_cmd "Renaming old application $APP_NAME to $RENAMED_APP_NAME"
    if mv -T -- "$APP_PATH" "$RENAMED_APP_PATH"; then
        log_cmd "...confirmed"
    else
        log_cmd "Could not rename old application to $RENAMED_APP_PATH"
        PROCEED=$false
    fi
fi

# Move the new application in
if [ "$PROCEED" -eq "$true" ]; then
    log_cmd "Moving new application $NEW_APP_PATH to folder $APP_PARENT"
    if mv -T -- "$NEW_APP_PATH" "$APP_PATH"; then
        log_cmd "...confirmed"
    else
        log_cmd "Could not move in new application"
        log_cmd "Attempting to restore old application and launch it"
        if [ -e "$APP_PATH" ] || [ -L "$APP_PATH" ]; then
            rm -fr -- "$APP_PATH"
        fi
        if mv -T -- "$RENAMED_APP_PATH" "$APP_PATH"; then
            log_cmd "...restored"
        else
            log_cmd "Could not restore old application; it stays at $RENAMED_APP_PATH"
        fi
        PROCEED=$false
    fi
fi

if [ "$PROCEED" -ne "$true" ]; then
    put_back_kept
fi

# Start the new application
if [ "$PROCEED" -eq "$true" ]; then
    log_cmd "Removing old application $RENAMED_APP_NAME"
    rm -fr -- "$RENAMED_APP_PATH"
    log_cmd "Starting new application at $APP_PATH"
    nohup "$APP_PATH/$NEW_EXECUTABLE_NAME" --lift-success "$APP_VERSION" </dev/null >/dev/null 2>&1 &
else
    start_remaining
fi

# Clean up: the prepared folder is of no further use either way, unless it holds a kept item
if [ -n "$STAGE_FOLDER_PATH" ] && [ "$KEPT_SAFE" -eq "$true" ]; then
    rm -fr -- "$STAGE_FOLDER_PATH"
fi
if [ "$PROCEED" -eq "$true" ]; then
    log_cmd "Removing temp folder"
    rm -fr -- "$TEMP_FOLDER_PATH"
fi
)SH";

// A name the script may join to a folder: one plain path segment.
bool isPlainFileName(const QString &name)
{
    // "lift" passes; "bin/lift", ".." and an empty name do not, because joined to a folder they
    // would name something other than an entry directly in it. A null character is refused as it
    // would cut the path short in system calls.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace

namespace Lift {

// Destroying the object starts the update, unless CarryOut has run before or Cancel has emptied
// the folder. Its lifetime therefore decides when the script is launched.
UpdateInitiater::~UpdateInitiater()
{
    // Nothing may escape a destructor: a failure here has already been shown by RunScript.
    try {
        CarryOut();
    } catch (...) {
        SystemLog::Write(QStringLiteral("Lift.UpdateInitiater: the update could not be started"));
    }
}

// Works through RunScript, which returns at once for an empty folder. It must come before CarryOut
// or the destructor; a script already started is not stopped, and a rename done by Prepare stays.
void UpdateInitiater::Cancel()
{
    ReplacementAppFolder.clear();
}

void UpdateInitiater::CarryOut()
{
    if (m_carriedOut)
        return;
    // Set before the run, not after it, so that a failed attempt is not repeated by the
    // destructor, nor a second one begun from an event handled while RunScriptLinux waits.
    m_carriedOut = true;
    RunScript();
}

// Gives one bash word in which nothing is expanded. A single quote cannot stand inside single
// quotes, so each one closes the word, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'. Empty text gives '', which still is a valid assignment.
QString UpdateInitiater::ShellQuote(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// For folders the script joins with a slash of its own: /opt/apps/ becomes '/opt/apps', so that
// the joined path has no doubled slash.
QString UpdateInitiater::ShellPathQuote(const QString &path)
{
    QString p = path;
    while (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return ShellQuote(p);
}

// Goes over the template once and never looks at inserted values again, so a folder whose name
// happens to contain @@APP_NAME@@ is not filled in a second time. A placeholder without a value
// stays in the text as it is.
QString UpdateInitiater::FillTemplate(const QString &scriptTemplate, const QHash<QString, QString> &values)
{
    // Needs two at signs on both sides, so the "$@" in the script's log function is left alone.
    static const QRegularExpression placeholder(QStringLiteral("@@([A-Z_]+)@@"));
    QString out;
    out.reserve(scriptTemplate.size() + 1024);
    // Marks the end of the last placeholder copied. In "A=@@X@@;" the match covers positions 2 to
    // 6: "A=" is copied, then the value, from becomes 7, and the ";" is added after the loop.
    qsizetype from = 0;
    for (auto it = placeholder.globalMatch(scriptTemplate); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(scriptTemplate).mid(from, m.capturedStart() - from);
        const auto value = values.constFind(m.captured(1));
        out += value != values.constEnd() ? *value : m.captured(0);
        from = m.capturedEnd();
    }
    out += QStringView(scriptTemplate).mid(from);
    // Pairs go first: were single carriage returns replaced before them, each pair would end as
    // two newlines. Bash would otherwise take a carriage return at a line's end as part of its
    // last word.
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

QString UpdateInitiater::LinuxTemplate()
{
    return QString::fromUtf8(kLinuxTemplate);
}

// Returns the script's full path, or an empty string after showing the error itself, so the caller
// has nothing more to report. A script of the same name in the folder is overwritten.
QString UpdateInitiater::SaveScript(const QString &script, const QString &folder)
{
    QFile file(QDir(folder).filePath(QLatin1String(kScriptName)));
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (ok) {
        const QByteArray bytes = script.toUtf8();
        // A short write counts as a failure, since a script cut off in the middle must not run.
        ok = file.write(bytes) == bytes.size();
        file.close();
        // Asked after close, because buffered bytes may reach the disk only then, and a full disk
        // would show up no earlier.
        ok = ok && file.error() == QFileDevice::NoError;
    }
    if (!ok) {
        Modal::Get().MsgBox(QStringLiteral("Error writing script file: ") + QString::number(int(file.error())));
        return {};
    }
    return file.fileName();
}

// Turns every standard exception from the steps below into a message, so the caller learns of a
// failure only through what the user sees.
void UpdateInitiater::RunScript()
{
    // Covers a cancelled update as well as a new folder that has disappeared since it was
    // unpacked.
    if (ReplacementAppFolder.isEmpty() || !QFileInfo::exists(ReplacementAppFolder)) {
        ReplacementAppFolder.clear();
        return;
    }

    QString pidFile;
    try {
        // The script removes this folder itself after a completed swap, and leaves it when the
        // swap failed.
        const QString scriptFolder = GetTemporaryFolder();
        if (scriptFolder.isEmpty())
            throw std::runtime_error("no temporary folder could be made for the update script");
        // The script goes on only once this file is gone, that is once the application has ended.
        QTemporaryFile pid(QDir(QDir::tempPath()).filePath(QStringLiteral("lift_pid_XXXXXX")));
        // The file must outlast this object, whose scope ends with the try block; its removal is
        // left to the end of the method.
        pid.setAutoRemove(false);
        if (!pid.open())
            throw std::runtime_error("the PID file could not be made");
        // Can be asked for only after open, which replaces the XXXXXX by the characters of the
        // real name.
        pidFile = pid.fileName();
        pid.close();
        RunScriptLinux(scriptFolder, pidFile);
    } catch (const std::exception &e) {
        Modal::Get().MsgBox(QStringLiteral("Could not complete update - ") + QString::fromUtf8(e.what()));
    }
    // Runs after success and failure alike. After a successful start this is the signal that ends
    // the script's wait; if the file stayed, the script would look ten times, a second apart, and
    // then give up without touching either folder.
    if (!pidFile.isEmpty())
        QFile::remove(pidFile);
}

namespace {

// Compares the device numbers of both paths. A path that cannot be examined makes the answer
// false, so doubt refuses the swap. The script repeats this comparison before it moves anything.
bool sameFileSystem(const QString &a, const QString &b)
{
    struct stat sa
    {
    };
    struct stat sb
    {
    };
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev;
}

QStringList itemsOf(const QString &folder)
{
    // Hidden entries and, through the System flag, links that lead nowhere are included, because
    // the script's own loop carries those over too.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

QString UpdateInitiater::InstalledApplication(const QString &runningExecutable)
{
    const QString executable =
        runningExecutable.isEmpty() ? QCoreApplication::applicationFilePath() : runningExecutable;
    // Cleaning drops a trailing slash; with one, QFileInfo would give an empty file name, and
    // callers take the application's name from there.
    const QString app = QDir::cleanPath(TrueExecutableFile(executable));
    if (app.isEmpty() || !QFileInfo(app).isDir())
        return {};
    return app;
}

// Returns an empty string when the new folder is ready, otherwise the reason it is not. The checks
// run from the cheap ones to those that change the disk, and a refusal after the rename leaves the
// folder under its new name, which ReplacementAppFolder then holds. The set names archive entries
// that came without Unix modes, spelled from the archive's top folder on, as programEntry is.
QString UpdateInitiater::Prepare(const QSet<QString> &unpackedWithoutModes, bool *ofRelease)
{
    // Each answer says whose fault it is: the release's (it never installs anywhere) or this
    // machine's (it may install once the machine allows).
    const auto refuse = [ofRelease](bool byRelease, const QString &reason) {
        if (ofRelease)
            *ofRelease = byRelease;
        return reason;
    };
    // Preset, so that success too leaves a defined value behind.
    if (ofRelease)
        *ofRelease = false;
    const QString executable =
        RunningExecutable.isEmpty() ? QCoreApplication::applicationFilePath() : RunningExecutable;
    const QString app = InstalledApplication(executable);
    if (app.isEmpty())
        return refuse(false, QStringLiteral("the installed application folder cannot be found"));
    // The program's place inside the folder: /opt/App/bin/lift in /opt/App gives bin/lift.
    const QString executableInApp = QDir(app).relativeFilePath(executable);

    // The release names its executable; it must stay inside the new folder.
    const QString newExecutableName =
        ReplacementExecutableName.isEmpty() ? QFileInfo(executable).fileName() : ReplacementExecutableName;
    if (!isPlainFileName(newExecutableName))
        return refuse(true, QStringLiteral("the release's executable name is not a plain file name"));
    // The new program is expected in the same subfolder as the running one: bin/lift and the name
    // lift2 give bin/lift2. For a program directly in the folder the path is ".", and cleaning
    // turns "./lift2" into "lift2".
    const QString newExecutableInApp =
        QDir::cleanPath(QFileInfo(executableInApp).path() + QLatin1Char('/') + newExecutableName);

    QFileInfo replacement(QDir::cleanPath(ReplacementAppFolder));
    // isDir follows links, hence the second test: renaming a link would move the link and not the
    // folder it points to.
    if (!replacement.isDir() || replacement.isSymLink())
        return refuse(true, QStringLiteral("the new application is not a folder"));
    // Two renames swap the folders only on one file system.
    if (!sameFileSystem(replacement.path(), QFileInfo(app).path()))
        return refuse(false, QStringLiteral("the new application is not on the installed application's file system"));

    // The program as the archive holds it, before the folder takes the installed name.
    const QString programEntry = QDir::cleanPath(replacement.fileName() + QLatin1Char('/') + newExecutableInApp);
    // The new folder takes the installed folder's name, letter for letter: the installed layout
    // (the folder and the link to its program) is what the swap keeps.
    const QString appName = QFileInfo(app).fileName();
    if (replacement.fileName() != appName) {
        const QString renamed = QDir(replacement.path()).filePath(appName);
        // exists follows links and answers false for one that leads nowhere, so such a link in the
        // way is found only by isSymLink.
        if (QFileInfo::exists(renamed) || QFileInfo(renamed).isSymLink() ||
            !QDir().rename(replacement.filePath(), renamed))
            return refuse(false, QStringLiteral("the new application could not be renamed in ") + replacement.path());
        // Stored at once, since the old path no longer exists and RunScriptLinux reads the folder
        // from here.
        ReplacementAppFolder = renamed;
        replacement = QFileInfo(renamed);
    }

    // The program is a regular file of the new folder, and it can run.
    const QString program = QDir(replacement.filePath()).filePath(newExecutableInApp);
    const QFileInfo programInfo(program);
    const QString root = QFileInfo(replacement.filePath()).canonicalFilePath();
    // isSymLink sees only the last part of the path; the canonical path also uncovers a linked
    // folder on the way. If bin links to /usr/bin, bin/lift resolves to /usr/bin/lift, which does
    // not begin with the new folder, and is refused. The added slash keeps /s/App2 from passing
    // for /s/App, and an empty root has to be ruled out because "/" would match every absolute
    // path.
    if (!programInfo.exists() || programInfo.isSymLink() || !programInfo.isFile() || root.isEmpty() ||
        !programInfo.canonicalFilePath().startsWith(root + QLatin1Char('/')))
        return refuse(true, QStringLiteral("the new application holds no program file named ") + newExecutableName);
    if (!programInfo.isExecutable()) {
        // An archive made without Unix modes cannot tell which file is a program: the release's
        // record names it. One whose modes say "not a program" is taken at its word.
        if (!unpackedWithoutModes.contains(programEntry))
            return refuse(true, QStringLiteral("the program file ") + newExecutableName +
                                    QStringLiteral(" is not executable"));
        // Asks again through a new QFileInfo, as programInfo may still hold the permissions it
        // read before the change.
        if (!QFile::setPermissions(program, programInfo.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser |
                                                QFileDevice::ExeGroup | QFileDevice::ExeOther) ||
            !QFileInfo(program).isExecutable())
            return refuse(false, QStringLiteral("the program file ") + newExecutableName +
                                     QStringLiteral(" cannot be made executable"));
    }

    // The swap replaces the whole folder. What only the installed folder holds (a person's notes,
    // an item a release dropped or renamed) goes into the new folder with it; where the release
    // has an item of that name, the release's stays.
    const QStringList newItems = itemsOf(replacement.filePath());
    // Emptied first, so that a second call does not list the items twice.
    CarriedItems.clear();
    // Only names at the top level are compared: if both folders have a docs folder, the new one
    // stays and nothing inside the old one is listed. The list is not handed to the script, which
    // finds the items again when it runs.
    for (const QString &item : itemsOf(app)) {
        if (!newItems.contains(item))
            CarriedItems.append(item);
    }
    CarriedItems.sort();
    // Reached only when every check has passed; RunScriptLinux then does not prepare again.
    m_prepared = true;
    return {};
}

// Reports failures by throwing, and RunScript shows them. The paths are worked out anew instead of
// being kept from Prepare, as the disk may have changed in between.
void UpdateInitiater::RunScriptLinux(const QString &scriptFolder, const QString &pidFile)
{
    const QString executable =
        RunningExecutable.isEmpty() ? QCoreApplication::applicationFilePath() : RunningExecutable;
    if (!m_prepared) {
        // With an empty set no program file is made executable here: one lacking the permission is
        // refused.
        const QString reason = Prepare({});
        if (!reason.isEmpty())
            throw std::runtime_error(reason.toStdString());
    }
    const QString app = InstalledApplication(executable);
    if (app.isEmpty())
        throw std::runtime_error("the installed application folder cannot be found");
    const QString executableInApp = QDir(app).relativeFilePath(executable);
    const QString newExecutableName =
        ReplacementExecutableName.isEmpty() ? QFileInfo(executable).fileName() : ReplacementExecutableName;
    const QString newExecutableInApp =
        QDir::cleanPath(QFileInfo(executableInApp).path() + QLatin1Char('/') + newExecutableName);
    const QFileInfo replacement(QDir::cleanPath(ReplacementAppFolder));
    const QString appName = QFileInfo(app).fileName();
    // The names must be equal by now, because Prepare has renamed the folder; a difference means
    // it was replaced or set again since.
    if (!replacement.isDir() || replacement.isSymLink() || replacement.fileName() != appName)
        throw std::runtime_error("the new application is not a folder");

    // The keys are the template's placeholder names and have to change together with them. Without
    // a stage folder the script gets an empty word, which its tests take as nothing to hold or
    // remove. APP_VERSION is the version of this running copy, which the script passes to the new
    // program after --lift-success.
    const QHash<QString, QString> values = {
        {QStringLiteral("APP_NAME"), ShellQuote(appName)},
        {QStringLiteral("APP_PARENT"), ShellPathQuote(QFileInfo(app).path())},
        {QStringLiteral("APP_VERSION"), ShellQuote(AppVersionString())},
        {QStringLiteral("EXECUTABLE_NAME"), ShellQuote(executableInApp)},
        {QStringLiteral("NEW_APP_NAME"), ShellQuote(replacement.fileName())},
        {QStringLiteral("NEW_APP_PARENT"), ShellPathQuote(replacement.path())},
        {QStringLiteral("NEW_EXECUTABLE_NAME"), ShellQuote(newExecutableInApp)},
        {QStringLiteral("STAGE_FOLDER"), StageFolder.isEmpty() ? ShellQuote({}) : ShellPathQuote(StageFolder)},
        {QStringLiteral("TEMP_FOLDER"), ShellPathQuote(scriptFolder)},
        {QStringLiteral("PID_FILE_PATH"), ShellPathQuote(pidFile)},
    };
    const QString script = SaveScript(FillTemplate(LinuxTemplate(), values), scriptFolder);
    // SaveScript has already shown the error; throwing here would bring up a second message.
    if (script.isEmpty())
        return;
    // nohup runs the file directly and leaves the choice of bash to its first line, which works
    // only for an executable file.
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner | QFileDevice::ExeUser |
                                      QFileDevice::ExeGroup | QFileDevice::ExeOther);

    // From here the script holds the folders: this copy is ending.
    ReleaseFolder(scriptFolder);
    if (!StageFolder.isEmpty())
        ReleaseFolder(StageFolder);

    // Started without a shell in between: the path is one argument, whatever it holds.
    QProcess starter;
    // Makes the script ignore the hangup signal, so it survives the closing of the terminal this
    // application was started from.
    starter.setProgram(QStringLiteral("/usr/bin/nohup"));
    starter.setArguments({script});
    starter.setWorkingDirectory(scriptFolder);
    // Without these three the script would keep the application's own streams, and nohup would
    // write a nohup.out file when its output is a terminal. The script reports through the system
    // logger instead.
    starter.setStandardInputFile(QProcess::nullDevice());
    starter.setStandardOutputFile(QProcess::nullDevice());
    starter.setStandardErrorFile(QProcess::nullDevice());
    // True says only that nohup was launched; what goes wrong inside the script later is found in
    // the system log.
    if (!starter.startDetached())
        throw std::runtime_error("the update script could not be started");

    // One second for the script to come up before the application goes on ending.
    QElapsedTimer waited;
    waited.start();
    // Each round handles events for at most about 10 ms and then sleeps 10 ms, which keeps the
    // windows responsive without a busy loop. The PID file still exists during this time, so the
    // script does not get past its wait before RunScript goes on.
    while (waited.elapsed() < 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
}

} // namespace Lift
