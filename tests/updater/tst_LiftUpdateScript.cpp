/*
 * Checks an updater from its small text helpers up to a real folder swap done by a bash script.
 * Fake executables stand in for the old and new application: when one is started, it writes its
 * identity and arguments to a record file, and the tests read that file to learn which version
 * ran, or that none did. makeInstall() lays out both folder trees, a test damages or alters them,
 * then runs the updater or the script and compares folder listings. The paths it sets are shared
 * through members, and init() must have made the temporary folder first.
 */
#include "app/App.h"
#include "platform/ScriptedModal.h"
#include "tests/support/SmallDisk.h"
#include "updater/LiftHandOver.h"
#include "updater/LiftUpdateInitiater.h"
#include "updater/LiftVersion.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using Lift::UpdateInitiater;

namespace {

// A stand-in executable: writes which one it is and its arguments, one a line, to the record file.
bool writeFakeExecutable(const QString &path, const QString &which, const QString &record)
{
    // printf reuses its format for each argument, so a start with --lift-success and 1.14 as
    // arguments records three lines: the word in which, then the two arguments. The > replaces the
    // file's content, so the record shows the latest start only.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("#!/bin/sh\nprintf '%s\\n' " + UpdateInitiater::ShellQuote(which).toUtf8() + " \"$@\" > " +
            UpdateInitiater::ShellQuote(record).toUtf8() + "\n");
    // Closing flushes the text to disk before the file can be started.
    f.close();
    return f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

// A missing file gives an empty list, just as an empty one does, so callers can poll while the
// record is still to come. "new\n" splits into "new" and an empty last item, which is dropped.
QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Items of a folder, sorted, hidden ones included.
QStringList itemsOf(const QString &folder)
{
    // A folder that does not exist also lists as empty, so an expected empty list does not show
    // that the folder is there.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class tst_LiftUpdateScript final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void shellQuote_data();
    void shellQuote();
    void shellPathQuote_data();
    void shellPathQuote();
    void templateFilledInOnePass();
    void replacementSwapsAndRelaunches_data();
    void replacementSwapsAndRelaunches();
    void scriptOutcomes_data();
    void scriptOutcomes();
    void nothingRunsWithoutAReplacement();
    void unsafeReplacementsAreRefused();
    void handOverToTheApplication();
    void swapNeverCopiesAcrossFileSystems();

private:
    // <tmp>/install/<appName>/{<exe>, resources/old.txt} and <tmp>/dl/decompressed/<newName>/{...}.
    void makeInstall(const QString &appName, const QString &newName, const QString &exe = QStringLiteral("Ostrel"));

    // Optional, so that init() and cleanup() can give every data row a new folder and delete it
    // afterwards.
    std::optional<QTemporaryDir> m_tmp;
    // Its messages list shows whether the updater reported a failure, and with which text.
    std::optional<ScriptedModal> m_modal;
    // Paths of the installed and the unpacked folder, set by makeInstall(). They are not updated
    // when the updater renames or moves a folder.
    QString m_app;
    QString m_new;
    // Lies outside both the install and the download folder, so a swap does not move it.
    QString m_record;
    // The system's temporary folder for the run: download and script folders the updater leaves
    // there (as it does after a failure) go with it.
    std::optional<QTemporaryDir> m_systemTemp;
};

void tst_LiftUpdateScript::initTestCase()
{
    m_systemTemp.emplace();
    QVERIFY(m_systemTemp->isValid());
    // Qt takes its temporary path from TMPDIR on Unix, so the folder init() makes is created below
    // this one too, and child processes inherit the setting. It is set after the folder exists,
    // because that folder is itself made in the previous temporary path.
    qputenv("TMPDIR", m_systemTemp->path().toLocal8Bit());
}

void tst_LiftUpdateScript::cleanupTestCase()
{
    // Unset first, so that TMPDIR does not name a folder that has been deleted.
    qunsetenv("TMPDIR");
    m_systemTemp.reset();
}

void tst_LiftUpdateScript::init()
{
    // Qt Test calls init() before each data row as well as before each plain test, so a record
    // left by one row cannot be taken for the next row's start.
    m_tmp.emplace();
    m_modal.emplace();
    m_record = m_tmp->filePath(QStringLiteral("started.txt"));
}

void tst_LiftUpdateScript::cleanup()
{
    m_modal.reset();
    m_tmp.reset();
}

// Both trees get an executable of the same name, because the swap replaces one folder with the
// other. They differ in the word the executable records and in the marker file, old.txt or
// new.txt.
void tst_LiftUpdateScript::makeInstall(const QString &appName, const QString &newName, const QString &exe)
{
    m_app = m_tmp->filePath(QStringLiteral("install/") + appName);
    m_new = m_tmp->filePath(QStringLiteral("dl/decompressed/") + newName);
    for (const auto &[folder, which] :
         {std::pair{m_app, QStringLiteral("old")}, std::pair{m_new, QStringLiteral("new")}}) {
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/resources")));
        QVERIFY(writeFakeExecutable(folder + QLatin1Char('/') + exe, which, m_record));
        // The marker tells which tree lies in a place, independently of which executable was
        // started.
        QFile marker(folder + QStringLiteral("/resources/") + which + QStringLiteral(".txt"));
        QVERIFY(marker.open(QIODevice::WriteOnly));
    }
}

void tst_LiftUpdateScript::shellQuote_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << QStringLiteral("Ostrel") << QStringLiteral("'Ostrel'");
    // Empty text must still give a word of its own, '' here, or an argument would vanish from the
    // command line. A null QString compares equal to an empty one, so reading it back holds as
    // well.
    QTest::newRow("empty") << QString() << QStringLiteral("''");
    // Nothing can be escaped inside single quotes, so the quoting is closed, an escaped quote is
    // added, and the quoting is opened again: 'Bob' then \' then 's Ostrel'.
    QTest::newRow("single quote") << QStringLiteral("Bob's Ostrel") << QStringLiteral("'Bob'\\''s Ostrel'");
    QTest::newRow("shell syntax") << QStringLiteral("$(rm -rf ~) `x` \"y\" ;&|")
                                  << QStringLiteral("'$(rm -rf ~) `x` \"y\" ;&|'");
}

void tst_LiftUpdateScript::shellQuote()
{
    QFETCH(QString, text);
    QFETCH(QString, quoted);
    QCOMPARE(UpdateInitiater::ShellQuote(text), quoted);

    // bash reads it back as exactly the text.
    QProcess bash;
    // The separate '%s' format keeps a percent sign or backslash in the text from being
    // interpreted, and it adds no line end, so the output can be compared whole.
    bash.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), QStringLiteral("printf '%s' ") + quoted});
    QVERIFY(bash.waitForFinished(5000));
    QCOMPARE(QString::fromUtf8(bash.readAllStandardOutput()), text);
}

void tst_LiftUpdateScript::shellPathQuote_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("trailing slashes") << QStringLiteral("/opt/ostrel//") << QStringLiteral("'/opt/ostrel'");
    // With its slash stripped, root becomes an empty word. Joined with "/name" it still gives
    // "/name".
    QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("''");
    QTest::newRow("blank and quote") << QStringLiteral("/tmp/Bob's apps") << QStringLiteral("'/tmp/Bob'\\''s apps'");
}

void tst_LiftUpdateScript::shellPathQuote()
{
    QFETCH(QString, path);
    QFETCH(QString, quoted);
    QCOMPARE(UpdateInitiater::ShellPathQuote(path), quoted);
}

void tst_LiftUpdateScript::templateFilledInOnePass()
{
    // The value for APP_NAME contains the text of another placeholder and a CRLF. The first must
    // survive as it is and the second become LF. The template itself has a CRLF and a lone CR, and
    // a name without a value stays in place.
    const QString filled =
        UpdateInitiater::FillTemplate(QStringLiteral("A=@@APP_NAME@@\r\nB=@@PID_FILE_PATH@@\rC=@@UNKNOWN@@\n"),
                                      {{QStringLiteral("APP_NAME"), QStringLiteral("'x@@PID_FILE_PATH@@\r\ny'")},
                                       {QStringLiteral("PID_FILE_PATH"), QStringLiteral("'/tmp/p'")}});
    // A value is never searched for placeholders again; every line end is LF.
    QCOMPARE(filled, QStringLiteral("A='x@@PID_FILE_PATH@@\ny'\nB='/tmp/p'\nC=@@UNKNOWN@@\n"));

    const QString script = UpdateInitiater::LinuxTemplate();
    // The line end counts here: with a CR before it, the system would take the CR as part of the
    // interpreter's name.
    QVERIFY(script.startsWith(QStringLiteral("#!/bin/bash\n")));
    QVERIFY(!script.contains(QLatin1Char('\r')));
    // Each placeholder stands alone right of its assignment, so it arrives as one quoted word.
    static const QRegularExpression placeholder(QStringLiteral("@@[A-Z_]+@@"));
    for (auto it = placeholder.globalMatch(script); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // On the first line lastIndexOf() finds nothing and returns -1, so adding 1 gives the
        // start of the script.
        const qsizetype lineStart = script.lastIndexOf(QLatin1Char('\n'), m.capturedStart()) + 1;
        const QString line = script.mid(lineStart, script.indexOf(QLatin1Char('\n'), lineStart) - lineStart);
        // Values arrive already quoted. In a line such as NAME="@@NAME@@" their single quotes
        // would become part of the value, so the pattern allows nothing around the placeholder.
        QVERIFY2(QRegularExpression(QStringLiteral("^[A-Z_]+=@@[A-Z_]+@@$")).match(line).hasMatch(), qPrintable(line));
    }
}

void tst_LiftUpdateScript::replacementSwapsAndRelaunches_data()
{
    QTest::addColumn<QString>("appName");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("exe");
    // Every value reaches the script as one word that bash never expands.
    QTest::newRow("quote, other unpacked name")
        << QStringLiteral("Bob's Ostrel") << QStringLiteral("Ostrel 1.15") << QStringLiteral("Ostrel");
    // If bash expanded this name, $(touch pwned) would print nothing and the script would look for
    // a folder called xy.
    QTest::newRow("command substitution")
        << QStringLiteral("x$(touch pwned)y") << QStringLiteral("ostrel") << QStringLiteral("Os $(id) `id` trel");
    // The quote in the executable's name would end a plain single-quoted word and turn the rest
    // into commands.
    QTest::newRow("backticks and double quotes")
        << QStringLiteral("`touch pwned` \"q\" $HOME") << QStringLiteral("`x`") << QStringLiteral("O'; rm -rf x; '");
    // The leading dashes could be read as options. The installed name has a bare LF, as filling
    // the template would turn a CR into LF; the unpacked name can hold a CR because that folder is
    // renamed before the script is written.
    QTest::newRow("line break and leading dash")
        << QStringLiteral("-rf\nostrel") << QStringLiteral("new\r\nname") << QStringLiteral("--help");
}

void tst_LiftUpdateScript::replacementSwapsAndRelaunches()
{
    QFETCH(QString, appName);
    QFETCH(QString, newName);
    QFETCH(QString, exe);
    makeInstall(appName, newName, exe);
    {
        // The block ends the initiater's life before the record is awaited, so its destruction is
        // part of what is tested.
        UpdateInitiater initiater;
        // The installed folder's name is not given separately: the updater has to take it from
        // this path, which is how the unpacked folder gets appName below.
        initiater.RunningExecutable = m_app + QLatin1Char('/') + exe;
        initiater.ReplacementAppFolder = m_new;
        initiater.ReplacementExecutableName = exe;
        initiater.CarryOut();
        QVERIFY(initiater.WasCarriedOut());
        // Renamed where it lies before the script was written.
        QCOMPARE(QFileInfo(initiater.ReplacementAppFolder).fileName(), appName);
    }
    QVERIFY2(m_modal->messages.isEmpty(), qPrintable(m_modal->messages.join(QLatin1Char('|'))));

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_record), 15000);
    // The shell creates the record when it opens the redirection, before printf writes to it, so
    // the file can exist while still empty. Waiting for three lines avoids comparing a
    // half-written record.
    QTRY_COMPARE_WITH_TIMEOUT(readLines(m_record).size(), 3, 5000);
    QCOMPARE(readLines(m_record),
             QStringList({QStringLiteral("new"), QStringLiteral("--lift-success"), Lift::AppVersionString()}));
    // The new folder under the old name; no time-stamped copy left, nothing left where it was unpacked.
    QCOMPARE(itemsOf(m_tmp->filePath(QStringLiteral("install"))), QStringList{appName});
    // These listings are read once, without polling, so the swap and its clean-up must be finished
    // by the time the new executable has written its record.
    QCOMPARE(itemsOf(m_app + QStringLiteral("/resources")), QStringList{QStringLiteral("new.txt")});
    QCOMPARE(itemsOf(m_tmp->filePath(QStringLiteral("dl/decompressed"))), QStringList());
    QCOMPARE(itemsOf(m_tmp->path()),
             (QStringList{QStringLiteral("dl"), QStringLiteral("install"), QStringLiteral("started.txt")}));
}

void tst_LiftUpdateScript::scriptOutcomes_data()
{
    QTest::addColumn<bool>("newFolderThere");
    QTest::addColumn<bool>("oldFolderThere");
    // Lines expected in the record; an empty list means that nothing may be started.
    QTest::addColumn<QStringList>("started");
    QTest::addColumn<QStringList>("installed"); // resources of the installed folder
    // Only the successful swap removes the script's folder; the three failing rows expect it to
    // stay.
    QTest::addColumn<bool>("scriptFolderLeft");
    QTest::addColumn<bool>("renameTaken"); // the old folder's new name is already a full folder
    QTest::newRow("swap") << true << true << QStringList{"new", "--lift-success", "1.14"} << QStringList{"new.txt"}
                          << false << false;
    // The failure start passes only --lift-fail, without a version, and the old folder must be
    // back under its own name.
    QTest::newRow("new folder cannot be moved in: old one restored")
        << false << true << QStringList{"old", "--lift-fail"} << QStringList{"old.txt"} << true << false;
    // The new folder is present here, yet it must not be put in place when there is no old one to
    // replace.
    QTest::newRow("old folder missing: nothing moves, nothing to start")
        << true << false << QStringList() << QStringList() << true << false;
    QTest::newRow("old folder cannot be renamed: the old one starts")
        << true << true << QStringList{"old", "--lift-fail"} << QStringList{"old.txt"} << true << true;
}

void tst_LiftUpdateScript::scriptOutcomes()
{
    QFETCH(bool, newFolderThere);
    QFETCH(bool, oldFolderThere);
    QFETCH(QStringList, started);
    QFETCH(QStringList, installed);
    QFETCH(bool, scriptFolderLeft);
    QFETCH(bool, renameTaken);

    makeInstall(QStringLiteral("ostrel"), QStringLiteral("ostrel"));
    QStringList taken;
    if (renameTaken) {
        // The names the script gives the old folder for the next seconds, each a folder with something in it.
        const QDateTime now = QDateTime::currentDateTime();
        // The script takes its time stamp when it runs, a little after this point, so twenty names
        // are blocked: from 12:00:00 they run from 120000 to 120019. The inner folder matters
        // because a rename can replace an empty folder but not a filled one.
        for (int i = 0; i < 20; ++i) {
            const QString name = QStringLiteral("ostrel-") + now.addSecs(i).toString(QStringLiteral("yyyyMMddHHmmss"));
            const QString folder = m_tmp->filePath(QStringLiteral("install/") + name);
            QVERIFY(QDir().mkpath(folder + QStringLiteral("/full")));
            taken << name;
        }
    }
    // Items a person put in the installed folder, and one the new version has under the same name.
    for (const QString &own : {QStringLiteral("/notes.txt"), QStringLiteral("/.settings")}) {
        QFile item(m_app + own);
        QVERIFY(item.open(QIODevice::WriteOnly));
        item.write("mine");
    }
    // Both versions have a plugins folder with different contents, so the listing later shows
    // which one was kept and that the two were not merged.
    QVERIFY(QDir().mkpath(m_app + QStringLiteral("/plugins/own")));
    QVERIFY(QDir().mkpath(m_new + QStringLiteral("/plugins/shipped")));
    // Removal has to follow the set-up above, since mkpath() would create the folder again.
    if (!newFolderThere)
        QVERIFY(QDir(m_new).removeRecursively());
    if (!oldFolderThere)
        QVERIFY(QDir(m_app).removeRecursively());
    const QString scriptFolder = m_tmp->filePath(QStringLiteral("script"));
    QVERIFY(QDir().mkpath(scriptFolder));

    // The keys are the names between the @@ marks. Each value is quoted here because the template
    // has its placeholders bare. The version is a fixed 1.14, matching the swap row, and the
    // no-pid file is never created, so the script has to manage without it.
    const QHash<QString, QString> values = {
        {QStringLiteral("APP_NAME"), UpdateInitiater::ShellQuote(QStringLiteral("ostrel"))},
        {QStringLiteral("APP_PARENT"), UpdateInitiater::ShellPathQuote(m_tmp->filePath(QStringLiteral("install")))},
        {QStringLiteral("APP_VERSION"), UpdateInitiater::ShellQuote(QStringLiteral("1.14"))},
        {QStringLiteral("EXECUTABLE_NAME"), UpdateInitiater::ShellQuote(QStringLiteral("Ostrel"))},
        {QStringLiteral("NEW_APP_NAME"), UpdateInitiater::ShellQuote(QStringLiteral("ostrel"))},
        {QStringLiteral("NEW_APP_PARENT"),
         UpdateInitiater::ShellPathQuote(m_tmp->filePath(QStringLiteral("dl/decompressed")))},
        {QStringLiteral("NEW_EXECUTABLE_NAME"), UpdateInitiater::ShellQuote(QStringLiteral("Ostrel"))},
        {QStringLiteral("STAGE_FOLDER"), UpdateInitiater::ShellQuote(QString())},
        {QStringLiteral("TEMP_FOLDER"), UpdateInitiater::ShellPathQuote(scriptFolder)},
        {QStringLiteral("PID_FILE_PATH"), UpdateInitiater::ShellPathQuote(m_tmp->filePath(QStringLiteral("no-pid")))},
    };
    const QString script = UpdateInitiater::SaveScript(
        UpdateInitiater::FillTemplate(UpdateInitiater::LinuxTemplate(), values), scriptFolder);
    QCOMPARE(script, QDir(scriptFolder).filePath(QStringLiteral("lift_updater.sh")));

    QProcess bash;
    bash.start(QStringLiteral("/bin/bash"), {script});
    QVERIFY(bash.waitForFinished(15000));
    // The exit code is 0 in the failing rows too, so success shows in the record and the folders,
    // not here.
    QCOMPARE(bash.exitCode(), 0);

    // A start that must not happen cannot be polled for, so a short wait gives a stray one time to
    // write its record.
    if (started.isEmpty()) {
        QTest::qWait(300);
        QVERIFY(!QFile::exists(m_record));
    } else {
        // Still polled after bash has ended, as the started executable may write its record later
        // than that.
        QTRY_COMPARE_WITH_TIMEOUT(readLines(m_record), started, 5000);
    }
    // In the row without an old folder this path does not exist, and its empty listing matches the
    // empty expectation.
    QCOMPARE(itemsOf(m_app + QStringLiteral("/resources")), installed);
    // The expected order is case-sensitive: Ostrel comes before notes.txt because capitals sort
    // first.
    if (oldFolderThere) {
        // Whatever happened, the person's items are in the installed folder; where both had an
        // item of one name, it is the installed version's.
        QCOMPARE(itemsOf(m_app),
                 (QStringList{QStringLiteral(".settings"), QStringLiteral("Ostrel"), QStringLiteral("notes.txt"),
                              QStringLiteral("plugins"), QStringLiteral("resources")}));
        QCOMPARE(itemsOf(m_app + QStringLiteral("/plugins")),
                 QStringList{installed == QStringList{QStringLiteral("new.txt")} ? QStringLiteral("shipped")
                                                                                 : QStringLiteral("own")});
        QFile notes(m_app + QStringLiteral("/notes.txt"));
        QVERIFY(notes.open(QIODevice::ReadOnly));
        QCOMPARE(notes.readAll(), QByteArray("mine"));
    }
    // The blocked names must all still be there, and no further time-stamped folder may have been
    // added.
    QStringList expectedInstall = taken;
    if (oldFolderThere)
        expectedInstall << QStringLiteral("ostrel");
    // "ostrel" was appended last but sorts before "ostrel-...", so the list needs sorting to match
    // the listing.
    expectedInstall.sort();
    QCOMPARE(itemsOf(m_tmp->filePath(QStringLiteral("install"))), expectedInstall);
    QCOMPARE(QFileInfo::exists(scriptFolder), scriptFolderLeft);
}

// Covers the two quiet ways out: a cancelled update and an unpacked folder that is gone. Both
// clear ReplacementAppFolder and show no message, unlike the refusals in
// unsafeReplacementsAreRefused().
void tst_LiftUpdateScript::nothingRunsWithoutAReplacement()
{
    makeInstall(QStringLiteral("ostrel"), QStringLiteral("ostrel"));
    {
        UpdateInitiater cancelled;
        cancelled.RunningExecutable = m_app + QStringLiteral("/Ostrel");
        cancelled.ReplacementAppFolder = m_new;
        cancelled.Cancel();
        QVERIFY(cancelled.ReplacementAppFolder.isEmpty());
    } // let go without a script
    {
        UpdateInitiater vanished;
        vanished.RunningExecutable = m_app + QStringLiteral("/Ostrel");
        vanished.ReplacementAppFolder = m_tmp->filePath(QStringLiteral("dl/decompressed/gone"));
        vanished.CarryOut();
        QVERIFY(vanished.ReplacementAppFolder.isEmpty());
    }
    // Longer than the other waits for nothing, as no script is run in the foreground here whose
    // end could be awaited first.
    QTest::qWait(1500);
    QVERIFY(!QFile::exists(m_record));
    QVERIFY(m_modal->messages.isEmpty());
    QCOMPARE(itemsOf(m_app + QStringLiteral("/resources")), QStringList{QStringLiteral("old.txt")});
}

void tst_LiftUpdateScript::unsafeReplacementsAreRefused()
{
    makeInstall(QStringLiteral("ostrel"), QStringLiteral("ostrel"));
    // A name with path separators, a name that is a folder, and a plain name that is not in the
    // new folder. Each must be refused without harming m_new, which the next round uses again.
    for (const QString &name : {QStringLiteral("../../bin/sh"), QStringLiteral(".."), QStringLiteral("Missing")}) {
        UpdateInitiater initiater;
        initiater.RunningExecutable = m_app + QStringLiteral("/Ostrel");
        initiater.ReplacementAppFolder = m_new;
        initiater.ReplacementExecutableName = name;
        initiater.CarryOut();
    }
    // A replacement that is only a link to a folder is not moved into place.
    {
        const QString link = m_tmp->filePath(QStringLiteral("dl/decompressed/linked"));
        // The link leads to a complete, valid folder, so only its being a link can be the reason
        // for the refusal.
        QVERIFY(QFile::link(m_new, link));
        UpdateInitiater initiater;
        initiater.RunningExecutable = m_app + QStringLiteral("/Ostrel");
        initiater.ReplacementAppFolder = link;
        initiater.CarryOut();
    }
    // One message for each attempt: three names and one link make four. The link was tried last,
    // so the last message carries its reason.
    QCOMPARE(m_modal->messages.size(), 4);
    QCOMPARE(m_modal->messages.last(),
             QStringLiteral("Could not complete update - the new application is not a folder"));
    for (const QString &message : std::as_const(m_modal->messages))
        QVERIFY2(message.startsWith(QStringLiteral("Could not complete update - ")), qPrintable(message));
    QTest::qWait(300);
    QVERIFY(!QFile::exists(m_record));
}

void tst_LiftUpdateScript::handOverToTheApplication()
{
    // Without an application object the hand-over does nothing and does not fail.
    Lift::StartUpdate(std::make_shared<UpdateInitiater>());
    // Both calls have to come before the App below is constructed, because from then on they act
    // on it.
    Lift::CancelUpdate();

    App app(App::Steps{});
    Lift::CancelUpdate(); // nothing held: nothing happens
    QVERIFY(!app.UpdateInitiater);

    auto first = std::make_shared<UpdateInitiater>();
    auto second = std::make_shared<UpdateInitiater>();
    // The path serves as a mark: Cancel() empties it, so a path that is still set shows that the
    // object was not cancelled.
    first->ReplacementAppFolder = second->ReplacementAppFolder = m_tmp->path();
    Lift::StartUpdate(first);
    QCOMPARE(app.UpdateInitiater.get(), first.get());
    Lift::StartUpdate(second); // the earlier one is let go, not cancelled
    QCOMPARE(app.UpdateInitiater.get(), second.get());
    // The local pointer keeps the first one alive after the application has dropped it, so its
    // state can still be read.
    QCOMPARE(first->ReplacementAppFolder, m_tmp->path());

    // Withdrawn: cancelled before the application lets it go.
    Lift::CancelUpdate();
    QVERIFY(!app.UpdateInitiater);
    QVERIFY(second->ReplacementAppFolder.isEmpty());
    // Leaves the first one without a replacement folder before it is destroyed, as the second
    // already is.
    first->Cancel();
}

void tst_LiftUpdateScript::swapNeverCopiesAcrossFileSystems()
{
    // The installed folder on a small file system of its own, the new one elsewhere: moving it in
    // would be a copy that can stop half-way when the small one fills.
    const SmallDisk disk(256);
    // Without the mounted disk there is no second file system to test against, so the test is
    // skipped rather than failed.
    if (!disk.Mounted())
        QSKIP(qPrintable(disk.SkipReason()));
    const QString small = disk.Path();

    makeInstall(QStringLiteral("ostrel"), QStringLiteral("ostrel"));
    const QString app = small + QStringLiteral("/ostrel");
    // A rename cannot cross file systems, so mv is the fallback: it copies the folder and deletes
    // the source. From here on the installed version is at app, and m_app no longer exists.
    QVERIFY(QDir().rename(m_app, app) || QProcess::execute(QStringLiteral("/bin/mv"), {m_app, app}) == 0);
    // Larger than the small file system: a copy could never complete.
    QFile big(m_new + QStringLiteral("/resources/big.bin"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(512 * 1024, 'b'));
    big.close();

    // Refused before anything is written, the old version untouched.
    {
        UpdateInitiater initiater;
        initiater.RunningExecutable = app + QStringLiteral("/Ostrel");
        initiater.ReplacementAppFolder = m_new;
        // Prepare() returns the reason as text, while CarryOut() reports it. Calling both must
        // still give a single message, as checked below.
        QCOMPARE(initiater.Prepare({}),
                 QStringLiteral("the new application is not on the installed application's file system"));
        initiater.CarryOut();
    }
    QCOMPARE(m_modal->messages.size(), 1);
    QTest::qWait(300);
    QVERIFY(!QFile::exists(m_record));

    // The script itself refuses too, and starts the version that is left.
    const QString scriptFolder = m_tmp->filePath(QStringLiteral("script"));
    QVERIFY(QDir().mkpath(scriptFolder));
    // Filling the template directly goes round the check in Prepare(), so the script's own refusal
    // is reached. APP_PARENT is on the small disk and NEW_APP_PARENT is not.
    const QHash<QString, QString> values = {
        {QStringLiteral("APP_NAME"), UpdateInitiater::ShellQuote(QStringLiteral("ostrel"))},
        {QStringLiteral("APP_PARENT"), UpdateInitiater::ShellPathQuote(small)},
        {QStringLiteral("APP_VERSION"), UpdateInitiater::ShellQuote(QStringLiteral("1.14"))},
        {QStringLiteral("EXECUTABLE_NAME"), UpdateInitiater::ShellQuote(QStringLiteral("Ostrel"))},
        {QStringLiteral("NEW_APP_NAME"), UpdateInitiater::ShellQuote(QStringLiteral("ostrel"))},
        {QStringLiteral("NEW_APP_PARENT"), UpdateInitiater::ShellPathQuote(QFileInfo(m_new).path())},
        {QStringLiteral("NEW_EXECUTABLE_NAME"), UpdateInitiater::ShellQuote(QStringLiteral("Ostrel"))},
        {QStringLiteral("STAGE_FOLDER"), UpdateInitiater::ShellQuote(QString())},
        {QStringLiteral("TEMP_FOLDER"), UpdateInitiater::ShellPathQuote(scriptFolder)},
        {QStringLiteral("PID_FILE_PATH"), UpdateInitiater::ShellPathQuote(m_tmp->filePath(QStringLiteral("no-pid")))},
    };
    const QString script = UpdateInitiater::SaveScript(
        UpdateInitiater::FillTemplate(UpdateInitiater::LinuxTemplate(), values), scriptFolder);
    QProcess bash;
    bash.start(QStringLiteral("/bin/bash"), {script});
    QVERIFY(bash.waitForFinished(15000));
    QTRY_COMPARE_WITH_TIMEOUT(readLines(m_record), (QStringList{QStringLiteral("old"), QStringLiteral("--lift-fail")}),
                              5000);
    // A single item means that neither a partial copy nor a time-stamped old folder was left on
    // the small disk.
    QCOMPARE(itemsOf(small), QStringList{QStringLiteral("ostrel")});
    QCOMPARE(itemsOf(app + QStringLiteral("/resources")), QStringList{QStringLiteral("old.txt")});
    // The new version must still be complete where it was unpacked, as nothing was moved.
    QVERIFY(QFileInfo(m_new + QStringLiteral("/resources/big.bin")).isFile());
}

// The Q_OBJECT class is defined in a .cpp file, so the code moc generates for it has to be
// included at the end, after the class.
QTEST_MAIN(tst_LiftUpdateScript)
#include "tst_LiftUpdateScript.moc"
