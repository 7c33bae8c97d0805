/*
 * Drives the update window through its stages (Choosing, Downloading, Ready, ErrorShown,
 * Cancelled) against a loopback HTTP server, real zip archives and a temporary installed folder,
 * and checks labels, buttons, stored preferences and what is left on disk. init() builds a fresh
 * home folder, dialog script, server and checker before a test or data row and routes quitting and
 * link opening into lists. A typical test describes a release as JSON, has servedRelease() or
 * servedFolder() pack and serve it, calls open(), clicks the window's buttons and waits for the
 * stage to change. A closed window is deleted by a posted event, so letWindowGo() has to run
 * before a test asks whether the window is gone. cleanup() cancels a pending install before it
 * closes the window, because closing in stage Ready would hand the install over instead.
 */
#include "DialogRecorder.h"
#include "LoopbackHttpServer.h"
#include "UpdaterTestKit.h"

#include "app/App.h"
#include "platform/ScriptedModal.h"
#include "platform/SystemLog.h"
#include "tests/support/SmallDisk.h"
#include "updater/LiftFiles.h"
#include "updater/LiftLocale.h"
#include "updater/LiftUpdateChecker.h"
#include "updater/LiftUpdateInitiater.h"
#include "updater/LiftUpdateWindow.h"
#include "updater/UpdateInformation.h"
#include "updater/ZipShell.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <QtEndian>

#include <nlohmann/json.hpp>

#include <optional>

#include <sys/mount.h>

// The window system's way in for a close the user asks for (the title bar's close button): Qt
// exports it for platform plug-ins; declared here as Qt defines it, since the header is not public.
class QWindowSystemInterface
{
public:
    // Empty tag used as a template argument: it selects delivery before handleCloseEvent()
    // returns, so the tests can look at the result without waiting.
    struct SynchronousDelivery
    {
    };
    // No definition here: the linker finds Qt's own instantiation. For a function template the
    // return type is part of the symbol name as well, so return type, nesting and parameter must
    // match Qt's exactly, or linking fails.
    template <typename Delivery> static bool handleCloseEvent(QWindow *window);
};

using Json = nlohmann::ordered_json;
using Releases = LiftUpdateWindow::Releases;

namespace {

// A record as an update list holds it. An empty minimum requires nothing; a minimum equal to the
// version, such as "1.15" with "1.15", makes the release required for an installed 1.14. Address
// and hash are placeholders, so a test that downloads must replace them, mostly through
// setBinary().
Json releaseJson(const char *version, const char *minimum = "")
{
    // The library reads a braced list as an object when its elements are pairs that start with a
    // string; that is why the nested LinuxBinary list becomes an object and not an array.
    return {{"AppName", "Ostrel"},
            {"Version", version},
            {"ReleaseNotes", "<p>What is new</p>"},
            {"MinimumRequiredVersion", minimum},
            {"LinuxBinary", {{"URL", "http://127.0.0.1:9/Ostrel.zip"}, {"Hash", "00"}, {"ExecutableName", "Ostrel"}}}};
}

std::shared_ptr<Lift::UpdateInformation> release(const Json &json)
{
    return std::make_shared<Lift::UpdateInformation>(json);
}

// The pop-up's rows from top to bottom, so a comparison with this list checks the order as well as
// the contents.
QStringList versions(const LiftUpdateWindow &w)
{
    QStringList out;
    for (int i = 0; i < w.pumUpdates()->count(); ++i)
        out << w.pumUpdates()->itemText(i);
    return out;
}

// Deletes windows that have asked for deleteLater(). Such events normally wait until control is
// back in the event loop, which does not happen in the middle of a test function; the null
// receiver delivers them for all objects. References to a closed window are dead after this call.
void letWindowGo()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Lower-case hex, as toHex() writes it; download() turns it to upper case in one row to show that
// the comparison ignores case.
QByteArray md5(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

// The archive as a tool makes it where files carry no Unix modes: every directory entry says
// "made on MS-DOS" and holds no mode.
QByteArray withoutUnixModes(QByteArray zip)
{
    // The end record of the zip's central directory. It is searched from the back because it
    // closes the archive, and the same four bytes could turn up earlier in packed data.
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0)
        return {};
    // At offset 10 of the end record stands the number of entries, at offset 16 where the central
    // directory begins. Both are little-endian and need not be aligned, hence the byte-wise
    // readers.
    const quint16 count = qFromLittleEndian<quint16>(zip.constData() + end + 10);
    qsizetype at = qFromLittleEndian<quint32>(zip.constData() + end + 16);
    for (int i = 0; i < count; ++i) {
        // The signature "PK\1\2" opens each central directory entry. On a mismatch the walk has
        // lost its place, and an empty result is better than patched bytes at a wrong offset.
        if (qFromLittleEndian<quint32>(zip.constData() + at) != 0x02014b50)
            return {};
        // An entry has 46 fixed bytes, followed by name, extra field and comment, whose lengths
        // stand at offsets 28, 30 and 32.
        const quint16 nameLength = qFromLittleEndian<quint16>(zip.constData() + at + 28);
        const quint16 extraLength = qFromLittleEndian<quint16>(zip.constData() + at + 30);
        const quint16 commentLength = qFromLittleEndian<quint16>(zip.constData() + at + 32);
        // Zip marks a folder by a slash at the end of its name, so the last byte of the name
        // decides.
        const bool folder = zip.at(at + 46 + nameLength - 1) == '/';
        zip[at + 5] = 0; // host: MS-DOS
        // The external attributes: for Unix hosts the mode sits in the upper 16 bits, so writing
        // the whole field wipes it. 0x10 is the MS-DOS directory flag, kept so that folders remain
        // folders.
        qToLittleEndian<quint32>(folder ? 0x10 : 0, zip.data() + at + 38);
        // On to the next entry: "Ostrel/Ostrel" with 13 name bytes and neither extra field nor
        // comment would take 46 + 13 = 59 bytes.
        at += 46 + nameLength + extraLength + commentLength;
    }
    return zip;
}

// Hidden items are listed too, because the updater's staging folder starts with a dot and would
// otherwise go unnoticed. Sorting by name makes the lists comparable.
QStringList itemsOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A file that cannot be opened gives an empty list, so a caller can poll until a program started
// in the background has written it.
QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // Text that ends in a newline splits into one empty piece too many: "new\n1.14\n" gives "new",
    // "1.14" and "", and the last one is dropped.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Returns void because QVERIFY leaves the function with a plain return. A failure here marks the
// test as failed but, by default, ends just this helper; the caller carries on.
void writeProgram(const QString &path, bool executable)
{
    QFile exe(path);
    QVERIFY(exe.open(QIODevice::WriteOnly));
    exe.write("#!/bin/sh\n");
    exe.close();
    // Sets the complete mode, whatever the umask made of the new file: 0755 for an executable
    // program, 0644 otherwise.
    QVERIFY(exe.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                               QFileDevice::ReadOther |
                               (executable ? QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther
                                           : QFileDevice::Permissions())));
}

} // namespace

// QtTest runs the private slots in the order declared, with init() and cleanup() around each test
// and each of its data rows. A slot whose name ends in _data supplies the rows for the slot
// without that ending and is not a test itself, so it may stand anywhere in the list.
class tst_LiftUpdateWindow final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void offersTheNewestFirst();
    void oneReleaseWithoutNameOrNotes();
    void skipVersion_data();
    void skipVersion();
    void paymentNoticeCancelled();
    void dryRun();
    void cancelWithARequiredRelease_data();
    void cancelWithARequiredRelease();
    void download_data();
    void download();
    void downloadWithoutAnswer_data();
    void downloadWithoutAnswer();
    void downloadLargerThanStated_data();
    void downloadLargerThanStated();
    void closedByTheWindowManagerIsCancel_data();
    void closedByTheWindowManagerIsCancel();
    void undecodablePictureIsFetchedAgain();
    void releasePicture_data();
    void releasePicture();
    void installOnASmallFileSystem_data();
    void machineKeepsTheReleaseOutForNow_data();
    void machineKeepsTheReleaseOutForNow();
    void installOnASmallFileSystem();
    void quitAndInstallHandsTheUpdateOver();
    void quittingWhileReadyHandsTheUpdateOver();
    void windowGoneWithoutCloseStillCleansUp();
    void leftoversGoAtStartAndAtQuit();
    void cancelWhileTheDownloadIsHashed();
    void progressScaled_data();
    void progressScaled();
    void linksOpenOnlyInTheBrowser();
    void paintsPictureAndFrame();

private:
    LiftUpdateWindow &open(const Releases &releases);
    // A release whose archive the loopback server holds: Ostrel/{Ostrel, resources/}, "_extra/" and
    // ".hidden" at the top.
    // application: 0 none, 1 the folder, 2 a plain file named like it, 3 the folder with a program
    // that is not executable, 4 the same in an archive without Unix modes, 5 the folder without
    // the program, 6 the folder without "resources" (which the installed one holds).
    Json servedRelease(const QByteArray &archivePath, const QByteArray &hash, int application = 1);
    // The folder "Ostrel" of stage packed as <home>/r.zip and served at /r.zip, given to release;
    // an empty archive when zip failed.
    Json servedFolder(const QString &stage, Json release, QByteArray *archive = nullptr);
    // The release's download: the archive's address, hash and size.
    static void setBinary(Json &release, const QString &url, const QByteArray &archive);
    // GET requests the loopback server has answered.
    qsizetype getRequests() const
    {
        // Counts fetches of content. HEAD requests are left out, since the window can send one
        // ahead of its GET, as download() checks for an archive.
        return std::count_if(m_server->Requests().cbegin(), m_server->Requests().cend(),
                             [](const LoopbackHttpServer::Request &q) { return q.Method == "GET"; });
    }
    // The installed application: <home>/install/lib/ostrel/{Ostrel, resources/}.
    QString installedFolder() const { return m_home->filePath(QStringLiteral("install/lib/ostrel")); }
    // What stands beside and including the installed folder, hidden items too. When the updater
    // has left nothing behind, the list is just "ostrel".
    QStringList installItems() const
    {
        return QDir(m_home->filePath(QStringLiteral("install/lib")))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // The fixtures are optional so that init() can build them anew and cleanup() can destroy them
    // in an order of its choosing, not just in reverse order of declaration.
    std::optional<QTemporaryDir> m_home;
    std::optional<ScriptedModal> m_modal;
    std::optional<LoopbackHttpServer> m_server;
    // Shared with the window, which keeps its own reference. Tests that need a checker of their
    // own drop this one first, since both would work on the same home folder.
    std::shared_ptr<Lift::UpdateChecker> m_checker;
    // Exit codes passed to the quit hook. An empty list means that the window has not asked the
    // application to quit.
    QList<int> m_quits;
    // Addresses the window wanted opened in the browser, recorded instead of opened.
    QList<QUrl> m_opened;
    // The archive of the last servedRelease() call, after its modes were removed where that
    // applies: the very bytes the server sends.
    QByteArray m_archive;
    // The system's temporary folder for the run: download and script folders the updater leaves
    // there (as it does after a failure) go with it.
    std::optional<QTemporaryDir> m_systemTemp;
};

// Runs once, before the first init(), so that no temporary folder is made before TMPDIR points
// into the run's own folder.
void tst_LiftUpdateWindow::initTestCase()
{
    m_systemTemp.emplace();
    QVERIFY(m_systemTemp->isValid());
    // QDir::tempPath() reads this variable on Unix, and child processes inherit it.
    qputenv("TMPDIR", m_systemTemp->path().toLocal8Bit());
}

void tst_LiftUpdateWindow::cleanupTestCase()
{
    // The variable goes before the folder does, so that it never names a deleted folder.
    qunsetenv("TMPDIR");
    m_systemTemp.reset();
}

// Sets up an application installed under <home>/install/lib/ostrel. The temporary folders are new
// each time, so preferences and leftovers of one row cannot reach the next.
void tst_LiftUpdateWindow::init()
{
    m_home.emplace();
    m_modal.emplace();
    m_server.emplace();
    m_quits.clear();
    m_opened.clear();
    // The checker keeps its preferences in the home folder; skipVersion() reads them back from the
    // file Lift_Preferences there.
    m_checker = std::make_shared<Lift::UpdateChecker>(m_home->path());
    QVERIFY(QDir().mkpath(installedFolder() + QStringLiteral("/resources")));
    writeProgram(installedFolder() + QStringLiteral("/Ostrel"), true);
    // The program's path tells the window which folder is the installed one, and so where to
    // unpack: beside it, in install/lib.
    m_checker->ExecutableFile = installedFolder() + QStringLiteral("/Ostrel");
    // Without the hook a click on Cancel or on the install button could end the test process. Both
    // hooks capture this object, which outlives the single test.
    LiftUpdateWindow::SetQuitHook([this](int code) { m_quits << code; });
    LiftUpdateWindow::SetOpenUrlHook([this](const QUrl &url) { m_opened << url; });
}

// Also runs after a failed or skipped test, so the window may be in any stage, or gone.
void tst_LiftUpdateWindow::cleanup()
{
    if (LiftUpdateWindow *w = LiftUpdateWindow::Existing()) {
        // An initiater exists once a release is ready. It is cancelled before close(), because
        // closing in stage Ready passes the update on to be carried out.
        if (w->Initiater())
            w->Initiater()->Cancel(); // a test never replaces anything
        w->close();
    }
    // Deletes the window while the checker, server and folders it may still use exist.
    letWindowGo();
    m_checker.reset();
    m_server.reset();
    m_modal.reset();
    // Last, because the checker's preferences, the served archives and the installed folder lie in
    // it.
    m_home.reset();
}

// Shows the releases in the window's single instance and returns that. The reference dies with the
// window, so a test that goes on after a close keeps a QPointer beside it.
LiftUpdateWindow &tst_LiftUpdateWindow::open(const Releases &releases)
{
    LiftUpdateWindow &w = LiftUpdateWindow::Instance();
    w.ChooseUpdate(m_checker, releases);
    return w;
}

// Builds a stage folder for the case asked for, zips it, serves it behind a redirect and returns a
// 1.15 record that points to it. An empty hash means the archive's own MD5; another value stands
// in the record unchanged, which is how a corrupted download is played.
Json tst_LiftUpdateWindow::servedRelease(const QByteArray &archivePath, const QByteArray &hash, int application)
{
    const QString stage = m_home->filePath(QStringLiteral("stage"));
    QDir().mkpath(stage + QStringLiteral("/_extra"));
    // The temporary QFile creates the file and closes it again at the end of the statement; an
    // empty file is enough.
    QFile(stage + QStringLiteral("/.hidden")).open(QIODevice::WriteOnly);
    QStringList entries{QStringLiteral("_extra"), QStringLiteral(".hidden")};
    // A plain file takes the name the application folder should have, so the name is found but is
    // not a folder.
    if (application == 2) {
        QFile plain(stage + QStringLiteral("/Ostrel"));
        plain.open(QIODevice::WriteOnly);
        entries << QStringLiteral("Ostrel");
    } else if (application != 0) {
        // mkpath() also makes the parent, so the first branch yields Ostrel and resources in one
        // go; case 6 gets Ostrel alone.
        if (application != 6)
            QDir().mkpath(stage + QStringLiteral("/Ostrel/resources"));
        else
            QDir().mkpath(stage + QStringLiteral("/Ostrel"));
        // Cases 1 and 6 get an executable program, 3 and 4 one without the bit, 5 none. Case 3
        // keeps its explicit 0644 in the archive and is refused, while case 4 loses its modes
        // below, so the archive no longer says anything about the bit.
        if (application != 5)
            writeProgram(stage + QStringLiteral("/Ostrel/Ostrel"), application == 1 || application == 6);
        entries << QStringLiteral("Ostrel");
    }
    // Run inside the stage folder, so that entry names start at "Ostrel/" and not with the path of
    // the stage. zip adds to an archive that exists already, so a second call within one test
    // would pack into the same a.zip.
    QProcess zip;
    zip.setWorkingDirectory(stage);
    zip.start(QStringLiteral("/usr/bin/zip"), QStringList{QStringLiteral("-qr"), QStringLiteral("../a.zip")} + entries);
    zip.waitForFinished(10000);
    QFile archive(m_home->filePath(QStringLiteral("a.zip")));
    archive.open(QIODevice::ReadOnly);
    m_archive = archive.readAll();
    // Before the hash and size are taken: the patched archive must pass the download checks for
    // its missing modes to matter.
    if (application == 4)
        m_archive = withoutUnixModes(m_archive);
    // Reached through one redirect; the stored file is named after the release's address, decoded.
    m_server->Set("/dl/Ostrel%201.15.zip",
                  {302, {}, {{"Location", m_server->Url(QString::fromLatin1(archivePath)).toUtf8()}}, 0, -1, {}});
    // Only the final address is a parameter. A test can replace this answer afterwards, as
    // download() does for a 404, while the record keeps the hash of the real archive.
    m_server->Set(archivePath, {200, m_archive, {}, 0, -1, {}});
    Json r = releaseJson("1.15");
    // The record names the first address, not the redirect's target, so the stored file is called
    // "Ostrel 1.15.zip" and not after archivePath.
    setBinary(r, m_server->Url(QStringLiteral("/dl/Ostrel%201.15.zip")), m_archive);
    if (!hash.isEmpty())
        r["LinuxBinary"]["Hash"] = hash.toStdString();
    return r;
}

// Takes the record by value and hands back a changed copy, so other fields, such as a required
// minimum, are kept. The caller lays out the stage folder itself and has to make sure that it
// holds "Ostrel".
Json tst_LiftUpdateWindow::servedFolder(const QString &stage, Json release, QByteArray *archive)
{
    QProcess zip;
    zip.setWorkingDirectory(stage);
    zip.start(QStringLiteral("/usr/bin/zip"),
              {QStringLiteral("-qr"), QStringLiteral("../r.zip"), QStringLiteral("Ostrel")});
    QByteArray bytes;
    QFile packed(m_home->filePath(QStringLiteral("r.zip")));
    // The file is read only when zip ended in time and with code 0. Otherwise bytes stays empty,
    // which callers check before they go on. The minute allows for packing a 200 MiB entry.
    if (zip.waitForFinished(60000) && zip.exitCode() == 0 && packed.open(QIODevice::ReadOnly))
        bytes = packed.readAll();
    m_server->Set("/r.zip", {200, bytes, {}, 0, -1, {}});
    setBinary(release, m_server->Url(QStringLiteral("/r.zip")), bytes);
    if (archive)
        *archive = bytes;
    return release;
}

void tst_LiftUpdateWindow::setBinary(Json &release, const QString &url, const QByteArray &archive)
{
    // Replaces the whole object, so the placeholder address and hash of releaseJson() go and Size
    // is added. The hash is computed from the same bytes that are served.
    release["LinuxBinary"] = {{"URL", url.toStdString()},
                              {"Hash", md5(archive).toStdString()},
                              {"Size", archive.size()},
                              {"ExecutableName", "Ostrel"}};
}

// Offers the releases in the order 1.15, 1.17, 1.16, which is neither rising nor falling, so that
// the window has to sort them itself.
void tst_LiftUpdateWindow::offersTheNewestFirst()
{
    LiftUpdateWindow &w =
        open({release(releaseJson("1.15")), release(releaseJson("1.17")), release(releaseJson("1.16"))});

    QCOMPARE(w.windowTitle(), QStringLiteral("Update Available"));
    QCOMPARE(w.size(), QSize(660, 419));
    QCOMPARE(w.CurrentStage(), LiftUpdateWindow::Choosing);
    QCOMPARE(versions(w), QStringList({"1.17", "1.16", "1.15"}));
    // The newest release is selected without a click, so Install Update acts on 1.17 unless the
    // user chooses another row.
    QCOMPARE(w.pumUpdates()->currentIndex(), 0);
    QVERIFY(w.pumUpdates()->isVisible() && w.lblVersions()->isVisible());
    QCOMPARE(w.lblMain()->text(), QStringLiteral("A new version of Ostrel is available!"));
    QCOMPARE(w.lblSecondary()->text(),
             QStringLiteral("You have version 1.14 and there are multiple updates available. Install one?"));
    QCOMPARE(w.hvNotes()->toPlainText(), QStringLiteral("What is new"));
    QCOMPARE(w.btnOK()->text(), QStringLiteral("Install Update"));
    QCOMPARE(w.btnCancel()->text(), QStringLiteral("Remind Me Later"));
    QVERIFY(w.btnSkipVersion()->isVisible());
    QVERIFY(!w.pbProgress()->isVisible() && !w.lblInstallMessage()->isVisible());
    QCOMPARE(m_checker->UpdateWindowIsOpen(), true);

    // Choosing another row shows that release.
    Json other = releaseJson("1.16");
    // Name and notes differ from the newer release's, so that the labels show which row they were
    // filled from.
    other["AppName"] = "Ostrel Plus";
    other["ReleaseNotes"] = "<p>Other notes</p>";
    // The window is a single instance: without closing and deleting it first, open() would refill
    // the old one. From here on w must not be used.
    LiftUpdateWindow::Existing()->close();
    letWindowGo();
    LiftUpdateWindow &again = open({release(releaseJson("1.17")), release(other)});
    // Row 1 is 1.16, the older of the two.
    again.pumUpdates()->setCurrentIndex(1);
    QCOMPARE(again.lblMain()->text(), QStringLiteral("A new version of Ostrel Plus is available!"));
    QCOMPARE(again.hvNotes()->toPlainText(), QStringLiteral("Other notes"));
}

void tst_LiftUpdateWindow::oneReleaseWithoutNameOrNotes()
{
    Json r = releaseJson("1.15");
    r["AppName"] = "";
    r["ReleaseNotes"] = "";
    LiftUpdateWindow &w = open({release(r)});

    // With a single release there is nothing to choose, so the pop-up and its label are hidden.
    QVERIFY(!w.pumUpdates()->isVisible() && !w.lblVersions()->isVisible());
    QCOMPARE(w.lblMain()->text(), QStringLiteral("A new version of this application is available!"));
    QCOMPARE(w.lblSecondary()->text(),
             QStringLiteral("You have version 1.14. Would you like to install version 1.15?"));
    QCOMPARE(w.hvNotes()->toPlainText(), QStringLiteral("NO UPDATE INFORMATION"));
    // The plain text does not tell how it is drawn, so the bold weight is read from the first
    // fragment of the document.
    const QTextCharFormat format = w.hvNotes()->document()->firstBlock().begin().fragment().charFormat();
    QVERIFY(format.fontWeight() >= QFont::Bold);

    // A name is shown as written, never read as markup.
    r["AppName"] = "<b>Ostrel</b>";
    // No close in between: the open window takes the new list and refreshes its labels.
    w.ChooseUpdate(m_checker, {release(r)});
    QCOMPARE(w.lblMain()->text(), QStringLiteral("A new version of <b>Ostrel</b> is available!"));
    // Needed besides the text check: text() returns the tags unchanged in either case, but
    // QLabel's default format would detect them and draw markup.
    QCOMPARE(w.lblMain()->textFormat(), Qt::PlainText);
}

// The rows cover the three outcomes of a skip: refused with a message, one release fewer, and
// nothing left to offer.
void tst_LiftUpdateWindow::skipVersion_data()
{
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("minimum"); // of every offered release
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("left"); // empty: the window has closed
    QTest::addColumn<QStringList>("skipped");

    // With 1.14 installed, a minimum of 1.15 makes an update required, so the skip brings up a
    // message and changes neither list nor preferences.
    QTest::newRow("required release stays")
        << QStringList{"1.15", "1.16"} << QStringLiteral("1.15")
        << QStringLiteral("You cannot skip versions until you have updated to version 1.15 or beyond.")
        << QStringList{"1.16", "1.15"} << QStringList();
    // The newest row is preselected, so the click skips 1.16 and leaves 1.15.
    QTest::newRow("one of two skipped") << QStringList{"1.15", "1.16"} << QString() << QString() << QStringList{"1.15"}
                                        << QStringList{"1.16"};
    QTest::newRow("the only one skipped: the window closes")
        << QStringList{"1.15"} << QString() << QString() << QStringList() << QStringList{"1.15"};
}

void tst_LiftUpdateWindow::skipVersion()
{
    QFETCH(QStringList, offered);
    QFETCH(QString, minimum);
    QFETCH(QString, message);
    QFETCH(QStringList, left);
    QFETCH(QStringList, skipped);

    Releases releases;
    // The UTF-8 temporaries live until the end of the full statement, by which time releaseJson()
    // has copied the text into the record.
    for (const QString &v : offered)
        releases << release(releaseJson(v.toUtf8().constData(), minimum.toUtf8().constData()));
    LiftUpdateWindow &w = open(releases);
    // Taken before the click: in the last row the window is deleted, and the plain reference could
    // not tell.
    QPointer<LiftUpdateWindow> guard(&w);
    QTest::mouseClick(w.btnSkipVersion(), Qt::LeftButton);
    letWindowGo();

    QCOMPARE(m_modal->messages, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(m_checker->IgnoreVersionsPref(), skipped);
    QCOMPARE(guard.isNull(), left.isEmpty());
    if (guard) {
        QCOMPARE(versions(w), left);
        QCOMPARE(w.CurrentStage(), LiftUpdateWindow::Choosing);
        if (left.size() == 1 && offered.size() > 1) {
            // Down to one row: that release is offered as the only one; the pop-up stays.
            QCOMPARE(w.lblSecondary()->text(),
                     QStringLiteral("You have version 1.14. Would you like to install version 1.15?"));
            // Only ChooseUpdate() with a single release hides the pop-up; shrinking to one row by
            // a skip does not.
            QVERIFY(w.pumUpdates()->isVisible());
        }
    } else {
        // The checker is let go with the window; the skipped version is on disk.
        QVERIFY(!LiftUpdateWindow::IsOpen());
        // Dropped before the file is read, so the check relies on what a later start would find
        // and not on state in memory.
        m_checker.reset();
        QFile prefs(m_home->filePath(QStringLiteral("Lift_Preferences")));
        QVERIFY(prefs.open(QIODevice::ReadOnly));
        QVERIFY(prefs.readAll().contains("\"1.15\""));
    }
}

void tst_LiftUpdateWindow::paymentNoticeCancelled()
{
    DialogRecorder dialogs;
    dialogs.Install(*m_modal);
    // Answers for three notices in turn. The first two, Escape and an empty answer, must leave the
    // window choosing; the third presses Proceed.
    dialogs.answers = {QStringLiteral("<escape>"), QString(), QStringLiteral("Proceed")};
    Json r = releaseJson("1.15");
    r["RequiresPayment"] = true;
    // A dry run, so that proceeding sends no request.
    m_checker.reset();
    auto checker = std::make_shared<Lift::UpdateChecker>(m_home->path());
    // Opens the window by itself, from a JSON array such as a server would send, without a request
    // for the list.
    checker->TestUpdate(QString::fromStdString(Json::array({r}).dump()));
    LiftUpdateWindow &w = *LiftUpdateWindow::Existing();
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(w.btnOK(), Qt::LeftButton);

    const QString notice = QStringLiteral("This update is not free and will require payment. Proceed anyway?|");
    // The same notice came up twice, so a declined one is asked again on the next click.
    QCOMPARE(dialogs.shown, QStringList(2, notice));
    QCOMPARE(dialogs.captions.first().size(), 2);
    QVERIFY(dialogs.captions.first().contains(QStringLiteral("Proceed")));
    QCOMPARE(w.CurrentStage(), LiftUpdateWindow::Choosing);
    // Declining leaves no trace: nothing is selected, no download folder is waiting to be deleted
    // and the button can be pressed again.
    QVERIFY(!w.SelectedUpdate);
    QVERIFY(w.DeleteOnCancel().isEmpty());
    QVERIFY(w.btnOK()->isEnabled());

    QTest::mouseClick(w.btnOK(), Qt::LeftButton);
    QCOMPARE(dialogs.shown.size(), 3);
    QCOMPARE(w.CurrentStage(), LiftUpdateWindow::Downloading);
    QVERIFY(w.SelectedUpdate);
    // The notice is a dialog with buttons of its own, caught by the recorder, so the modal
    // script's list of plain questions stays empty.
    QVERIFY(m_modal->questions.isEmpty());
}

// Follows a dry run from the check to the Stop button: the stage changes as in a real install, but
// no folder is made, no timer runs and nothing quits.
void tst_LiftUpdateWindow::dryRun()
{
    m_checker.reset();
    auto checker = std::make_shared<Lift::UpdateChecker>(m_home->path());
    // 1.0 is older than the installed 1.14, and its minimum is 1.0. A comparison of versions would
    // drop it; the dry run offers it and reports it as required.
    checker->TestUpdate(QString::fromStdString(Json::array({releaseJson("1.0", "1.0")}).dump()));
    QCOMPARE(checker->Result(), qint64(Lift::UpdateChecker::RequiredRelease)); // every release counts as newer
    LiftUpdateWindow *w = LiftUpdateWindow::Existing();
    QVERIFY(w);
    QCOMPARE(w->Checker(), checker);
    // The window goes on with its own reference to the checker.
    checker.reset();

    QTest::mouseClick(w->btnOK(), Qt::LeftButton);
    QCOMPARE(w->CurrentStage(), LiftUpdateWindow::Downloading);
    QCOMPARE(w->lblInstallMessage()->text(), QStringLiteral("(Dry run, not really installing)"));
    QCOMPARE(w->btnCancel()->text(), QStringLiteral("Stop"));
    QVERIFY(!w->btnOK()->isEnabled());
    QVERIFY(w->DeleteOnCancel().isEmpty());
    // No request is sent, so there is no progress to watch and the time-out must stay off, or it
    // would turn the dry run into an error.
    QVERIFY(!w->tmrTimeout()->isActive());

    // A dry run never quits, even with a required release.
    QPointer<LiftUpdateWindow> guard(w);
    QTest::mouseClick(w->btnCancel(), Qt::LeftButton);
    letWindowGo();
    QVERIFY(guard.isNull());
    QVERIFY(m_quits.isEmpty());
}

// QuitOnCancelIfRequired decides what Cancel means for a required release.
void tst_LiftUpdateWindow::cancelWithARequiredRelease_data()
{
    QTest::addColumn<bool>("quitOnCancel");
    QTest::newRow("quits the application") << true;
    QTest::newRow("only closes when told not to quit") << false;
}

// Needs a real check instead of open(), because the checker has to find out for itself that the
// release is required: that result is what Cancel acts on.
void tst_LiftUpdateWindow::cancelWithARequiredRelease()
{
    QFETCH(bool, quitOnCancel);
    // A real check of a signed list that holds a required release.
    TestSigningKey key;
    QVERIFY(QDir().mkpath(m_home->filePath(QStringLiteral("app"))));
    QFile exe(m_home->filePath(QStringLiteral("app/Ostrel")));
    QVERIFY(exe.open(QIODevice::WriteOnly));
    const QByteArray body = QByteArray::fromStdString(Json::array({releaseJson("1.15", "1.15")}).dump());
    // The list is served as a packet made with the test key, and the checker below gets the
    // matching public key, so it accepts the list.
    m_server->Set("/u", {200, key.Packet(body), {}, 0, -1, {}});
    m_checker->ExecutableFile = exe.fileName();
    m_checker->UpdateURL = m_server->Url(QStringLiteral("/u"));
    m_checker->ServerPublicRSAKey = key.PublicKeyHex();
    m_checker->QuitOnCancelIfRequired = quitOnCancel;
    // Returns with the check finished and the window open; the result is read on the next line
    // without waiting.
    m_checker->Execute();
    QCOMPARE(m_checker->Result(), qint64(Lift::UpdateChecker::RequiredRelease));
    QPointer<LiftUpdateWindow> w = LiftUpdateWindow::Existing();
    QVERIFY(w);

    QTest::mouseClick(w->btnCancel(), Qt::LeftButton);
    letWindowGo();
    // Exit code 0 exactly once, or no request to quit at all.
    QCOMPARE(m_quits, quitOnCancel ? QList<int>{0} : QList<int>());
    // Quitting closes every window (the hook here does not); otherwise the update window closes.
    QCOMPARE(w.isNull(), !quitOnCancel);
    // Still there because the hook merely records the request; its stage shows that the cancel
    // itself was done.
    if (w)
        QCOMPARE(w->CurrentStage(), LiftUpdateWindow::Cancelled);
}

// Each row combines an answer of the server with a shape of the archive. A refused release is one
// whose content cannot work, so it is not offered again; a 404 says nothing about the release and
// leaves it on offer.
void tst_LiftUpdateWindow::download_data()
{
    QTest::addColumn<QByteArray>("hash"); // empty: the archive's own MD5
    QTest::addColumn<bool>("upperCase");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("application");
    QTest::addColumn<QString>("error"); // empty: ready to install
    QTest::addColumn<bool>("refused");  // not offered again
    QTest::addColumn<QString>("kept");  // items of the installed folder the Ready window names

    const QString none;
    QTest::newRow("verified and unpacked") << QByteArray() << false << 200 << 1 << none << false << none;
    QTest::newRow("hash in upper case") << QByteArray() << true << 200 << 1 << none << false << none;
    // A well-formed hash that is not the archive's, so the download completes and fails at the
    // comparison.
    QTest::newRow("corrupted download") << QByteArray("0123456789abcdef0123456789abcdef") << false << 200 << 1
                                        << QStringLiteral("The downloaded file appears to be corrupted.") << true
                                        << none;
    QTest::newRow("archive not found") << QByteArray() << false << 404 << 1 << QStringLiteral("An error has occurred.")
                                       << false << none;
    QTest::newRow("archive without Unix modes: the program is made executable")
        << QByteArray() << false << 200 << 4 << none << false << none;
    // Shared by the four rows whose archive arrives intact but lacks a proper application folder
    // or an executable program.
    const QString refused = QStringLiteral("This update cannot be installed.");
    QTest::newRow("only hidden and underscored items") << QByteArray() << false << 200 << 0 << refused << true << none;
    QTest::newRow("a file where the application folder belongs")
        << QByteArray() << false << 200 << 2 << refused << true << none;
    QTest::newRow("program without its execute bit") << QByteArray() << false << 200 << 3 << refused << true << none;
    QTest::newRow("no program file") << QByteArray() << false << 200 << 5 << refused << true << none;
    QTest::newRow("drops an item of the installed folder: it is kept")
        << QByteArray() << false << 200 << 6 << none << false << QStringLiteral("resources");
    // Case 7 exists in this table alone: the archive is that of case 1, and the difference lies in
    // the installed folder, which gets an extra file.
    QTest::newRow("the installed folder holds a file of the user's: it is kept")
        << QByteArray() << false << 200 << 7 << none << false << QStringLiteral("notes.txt");
}

// One path for all rows: click, check what is visible at once, wait for the download stage to end,
// check the result and cancel. A cancel must restore the disk from Ready as well as from
// ErrorShown.
void tst_LiftUpdateWindow::download()
{
    QFETCH(QByteArray, hash);
    QFETCH(bool, upperCase);
    QFETCH(int, status);
    QFETCH(int, application);
    QFETCH(QString, error);
    QFETCH(bool, refused);
    QFETCH(QString, kept);

    QStringList installedItems{QStringLiteral("Ostrel"), QStringLiteral("resources")};
    if (application == 7) {
        QFile notes(installedFolder() + QStringLiteral("/notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        installedItems << QStringLiteral("notes.txt");
        // Upper case sorts first, as in QDir's listing by name: Ostrel, notes.txt, resources.
        // Without this the comparison at the end would fail on order alone.
        installedItems.sort();
    }
    Json r = servedRelease("/files/a.zip", hash, application == 7 ? 1 : application);
    if (upperCase)
        r["LinuxBinary"]["Hash"] =
            QByteArray::fromStdString(r["LinuxBinary"]["Hash"].get<std::string>()).toUpper().toStdString();
    // Set after servedRelease(), so the redirect still works and it is its target that answers
    // with the error.
    if (status != 200)
        m_server->Set("/files/a.zip", {status, "gone", {}, 0, -1, {}});
    LiftUpdateWindow &w = open({release(r)});
    // Begins before the click, so that it sees every line the download logs; the corrupted row
    // counts them.
    SystemLog::Capture log;

    QTest::mouseClick(w.btnOK(), Qt::LeftButton);
    // Read straight after the click, before the event loop has run, so even a quick download
    // cannot have ended yet.
    QCOMPARE(w.lblInstallMessage()->text(), QStringLiteral("Downloading..."));
    QCOMPARE(w.CurrentStage(), LiftUpdateWindow::Downloading);
    QCOMPARE(QFileInfo(w.DownloadFile()).fileName(), QStringLiteral("Ostrel 1.15.zip"));
    // The download folder comes first in the list. value(0) gives an empty string for an empty
    // list, so a missing entry shows up as a failed comparison and not as a crash.
    const QString folder = w.DeleteOnCancel().value(0);
    QCOMPARE(QFileInfo(w.DownloadFile()).path(), folder);

    // Waits for the stage to be left, not for Ready, so that an unexpected error shows at once
    // with its own text instead of as a time-out.
    QTRY_VERIFY_WITH_TIMEOUT(w.CurrentStage() != LiftUpdateWindow::Downloading, 10000);
    const bool isRefusal = error == QStringLiteral("This update cannot be installed.");
    if (error.isEmpty()) {
        QCOMPARE(w.CurrentStage(), LiftUpdateWindow::Ready);
        QCOMPARE(w.lblInstallMessage()->text(), QStringLiteral("Ready to install"));
        // A doubled ampersand is shown as one; a single one, as in "&Cancel" below, marks the
        // shortcut letter.
        QCOMPARE(w.btnOK()->text(), QStringLiteral("Quit && Install"));
        QVERIFY(w.btnOK()->isEnabled());
        QCOMPARE(w.btnCancel()->text(), QStringLiteral("&Cancel"));
        QVERIFY(!w.pbProgress()->isVisible());
        QVERIFY(w.Initiater());
        // Unpacked beside the installed folder, under its exact name ("ostrel", not "Ostrel").
        const QString stage = w.StageFolder();
        QCOMPARE(QFileInfo(stage).path(), m_home->filePath(QStringLiteral("install/lib")));
        QVERIFY(QFileInfo(stage).fileName().startsWith(QStringLiteral(".ostrel-update-")));
        QCOMPARE(w.Initiater()->ReplacementAppFolder, stage + QStringLiteral("/ostrel"));
        QCOMPARE(w.Initiater()->StageFolder, stage);
        QCOMPARE(w.Initiater()->ReplacementExecutableName, QStringLiteral("Ostrel"));
        const QFileInfo program(w.Initiater()->ReplacementAppFolder + QStringLiteral("/Ostrel"));
        QVERIFY(program.isFile() && program.isExecutable());
        QVERIFY(!QFile::exists(w.DownloadFile())); // the archive goes once it is unpacked
        // Items at the top of the installed folder that the release lacks, to be taken along:
        // "resources" in case 6, "notes.txt" in case 7, otherwise none.
        QCOMPARE(w.Initiater()->CarriedItems, kept.isEmpty() ? QStringList() : QStringList{kept});
        if (!kept.isEmpty())
            QCOMPARE(w.lblSecondary()->text(),
                     QStringLiteral("Kept from the installed folder, as the new version does not have them: ") + kept +
                         QLatin1Char('.'));
    } else {
        QCOMPARE(w.CurrentStage(), LiftUpdateWindow::ErrorShown);
        QCOMPARE(w.lblInstallMessage()->text(), error);
        QCOMPARE(w.btnCancel()->text(), QStringLiteral("Try Later"));
        QVERIFY(!w.btnOK()->isEnabled() && !w.btnSkipVersion()->isVisible());
        QVERIFY(!w.Initiater());
        // Only the corrupted row sets a hash, and only a mismatch is logged.
        if (!hash.isEmpty())
            QCOMPARE(log.Lines().size(), 2); // computed hash and path, then the expected one
        // Nothing of the release is left beside the installed folder.
        QCOMPARE(installItems(), QStringList{QStringLiteral("ostrel")});
        if (isRefusal)
            QVERIFY2(w.lblSecondary()->text().startsWith(error + QLatin1Char(' ')),
                     qPrintable(w.lblSecondary()->text()));
    }
    // A release that cannot be installed anywhere is not offered again; one that failed to arrive is.
    QCOMPARE(m_checker->RefusedVersionsPref(), refused ? QStringList{QStringLiteral("1.15")} : QStringList());
    // The download folder stays until the window closes, in Ready and after an error alike, so its
    // removal below is the work of Cancel.
    QVERIFY(QFileInfo::exists(folder));
    QCOMPARE(m_server->Requests().first().Method, QByteArray("HEAD"));

    // Cancel in any of these stages removes everything of the download when the window closes.
    QPointer<LiftUpdateWindow> guard(&w);
    QTest::mouseClick(w.btnCancel(), Qt::LeftButton);
    letWindowGo();
    QVERIFY(guard.isNull());
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(m_quits.isEmpty());
    QCOMPARE(installItems(), QStringList{QStringLiteral("ostrel")});
    // Carried items are not moved before the swap, so after a cancel the installed folder holds
    // what it held at the start, including the user's file.
    QCOMPARE(QDir(installedFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), installedItems);
}

void tst_LiftUpdateWindow::downloadWithoutAnswer_data()
{
    QTest::addColumn<bool>("stall");
    QTest::newRow("stalls after a few bytes: time-out") << true;
    QTest::newRow("nothing listens: socket error with its code") << false;
}

// Plays a server that goes silent and one that is not there. Both must end in an error with the
// connection closed, but with different texts.
void tst_LiftUpdateWindow::downloadWithoutAnswer()
{
    QFETCH(bool, stall);
    Json r = releaseJson("1.15");
    // Port 0 lets the system pick a free port. Closing the server again yields an address where
    // most likely nothing listens, without guessing a number.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    if (stall) {
        // The 10 in the fifth place, where other answers have -1, makes this one stall before its
        // 4000 bytes are through.
        m_server->Set("/a.zip", {200, QByteArray(4000, 'x'), {}, 0, 10, {}});
        r["LinuxBinary"]["URL"] = m_server->Url(QStringLiteral("/a.zip")).toStdString();
    } else {
        // The port is read before close(), since a server that does not listen reports port 0.
        r["LinuxBinary"]["URL"] = QStringLiteral("http://127.0.0.1:%1/a.zip").arg(closed.serverPort()).toStdString();
        closed.close();
    }
    LiftUpdateWindow &w = open({release(r)});
    // A download is abandoned after 30 s without progress; the test waits 1.5 s.
    QCOMPARE(w.tmrTimeout()->interval(), 30000);
    // Set before the click, as the download starts the timer with this interval.
    w.tmrTimeout()->setInterval(1500);
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(w.btnOK(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(w.CurrentStage(), LiftUpdateWindow::ErrorShown, 8000);

    if (stall) {
        // Shows that the window really waited. The margin covers coarse timers, which may fire up
        // to 5 % early: 1425 ms for 1500 ms.
        QVERIFY(timer.elapsed() >= 1400);
        QCOMPARE(w.lblInstallMessage()->text(), QStringLiteral("The operation has timed out."));
    } else {
        const QString text = w.lblInstallMessage()->text();
        // The error code depends on the socket layer, so the pattern accepts any digits, preceded
        // by two spaces.
        QVERIFY2(QRegularExpression(QStringLiteral("^An error has occurred\\.  \\(\\d+\\)$")).match(text).hasMatch(),
                 qPrintable(text));
        QVERIFY(!w.tmrTimeout()->isActive());
    }
    QVERIFY(!w.hsSocket()->IsConnected());
    QCOMPARE(w.btnCancel()->text(), QStringLiteral("Try Later"));
}

void tst_LiftUpdateWindow::downloadLargerThanStated_data()
{
    QTest::addColumn<bool>("trickle");
    QTest::newRow("says so at once") << false;
    QTest::newRow("trickles past the stated size") << true;
}

// The record's Size is a limit the window enforces itself: in one row the answer's length already
// exceeds it, in the other the excess shows only as bytes arrive.
void tst_LiftUpdateWindow::downloadLargerThanStated()
{
    QFETCH(bool, trickle);
    Json r = servedRelease("/files/a.zip", {});
    // The real archive must exceed the 100 bytes stated next, or the download would be within the
    // limit.
    QVERIFY(m_archive.size() > 100);
    r["LinuxBinary"]["Size"] = 100;
    if (trickle) {
        // No length stated, 100 bytes every 50 ms: progress all the time, never an end.
        QTcpServer *trickler = new QTcpServer(this);
        QVERIFY(trickler->listen(QHostAddress::LocalHost, 0));
        connect(trickler, &QTcpServer::newConnection, trickler, [trickler] {
            QTcpSocket *peer = trickler->nextPendingConnection();
            connect(peer, &QTcpSocket::readyRead, peer, [peer] {
                const QByteArray request = peer->readAll();
                // HEAD gets an empty answer on a connection left open; the GET may follow on the
                // same socket, which is why each readyRead looks at the method again.
                if (request.startsWith("HEAD")) {
                    peer->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
                    return;
                }
                // With no Content-Length, the body lasts until the connection closes, so the
                // client cannot learn the size in advance.
                peer->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
                // A child of the socket, so the ticking ends when the socket is deleted.
                auto *tick = new QTimer(peer);
                connect(tick, &QTimer::timeout, peer, [peer] { peer->write(QByteArray(100, 'x')); });
                // With a Size of 100 the first tick just fills the limit and the second, at about
                // 100 ms, passes it. As progress restarts the time-out, the limit alone can end
                // this download.
                tick->start(50);
            });
        });
        r["LinuxBinary"]["URL"] = QStringLiteral("http://127.0.0.1:%1/a.zip").arg(trickler->serverPort()).toStdString();
    }
    LiftUpdateWindow &w = open({release(r)});
    QTest::mouseClick(w.btnOK(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(w.CurrentStage(), LiftUpdateWindow::ErrorShown, 10000);
    QCOMPARE(w.lblInstallMessage()->text(), QStringLiteral("The download is larger than the update states."));
    QVERIFY(!w.hsSocket()->IsConnected());
    QVERIFY(!w.Initiater());
    // Bytes beyond the stated size never reach the disk.
    QVERIFY(QFileInfo(w.DownloadFile()).size() <= 100);
    QCOMPARE(installItems(), QStringList{QStringLiteral("ostrel")});
}

void tst_LiftUpdateWindow::closedByTheWindowManagerIsCancel_data()
{
    QTest::addColumn<bool>("required");
    QTest::newRow("ready") << false;
    QTest::newRow("ready with a required release: the application quits, as on Cancel") << true;
}

// Closing by the title bar in stage Ready must cancel the update. w.close() called by the program
// means the opposite there, see quittingWhileReadyHandsTheUpdateOver(), so the event has to come
// from the window system.
void tst_LiftUpdateWindow::closedByTheWindowManagerIsCancel()
{
    QFETCH(bool, required);
    // The application object to which a ready update would be handed over; the check below is that
    // it received none.
    App app(App::Steps{});
    Json r = servedRelease("/Ostrel.zip", {});
    if (required) {
        // A real check finds the release required and opens the window.
        static TestSigningKey key;
        // Required for an installed 1.14. It goes into the record before the list is packed,
        // because the packet is made from the text as it is at that moment.
        r["MinimumRequiredVersion"] = "1.15";
        m_server->Set("/UpdateInformation.html",
                      {200, key.Packet(QByteArray::fromStdString(Json::array({r}).dump())), {}, 0, -1, {}});
        m_checker->UpdateURL = m_server->Url(QStringLiteral("/UpdateInformation.html"));
        m_checker->ServerPublicRSAKey = key.PublicKeyHex();
        m_checker->Execute();
        QCOMPARE(m_checker->Result(), qint64(Lift::UpdateChecker::RequiredRelease));
        QVERIFY(LiftUpdateWindow::Existing());
    } else {
        open({release(r)});
    }
    LiftUpdateWindow &w = *LiftUpdateWindow::Existing();
    QTest::mouseClick(w.btnOK(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(w.CurrentStage(), LiftUpdateWindow::Ready, 10000);
    // Held beyond the window's life, to show afterwards that the cancel emptied it.
    const std::shared_ptr<Lift::UpdateInitiater> initiater = w.Initiater();
    const QString stage = w.StageFolder();
    QVERIFY(QFileInfo(stage).isDir());

    // The title bar's close button: a close the window system sends.
    QPointer<LiftUpdateWindow> guard(&w);
    // The handle exists once the window has a native window; a close event needs it as its target.
    QVERIFY(w.windowHandle());
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(w.windowHandle());
    letWindowGo();
    QVERIFY(guard.isNull());
    QVERIFY(!app.UpdateInitiater);
    QVERIFY(initiater->ReplacementAppFolder.isEmpty()); // cancelled: nothing runs at the end
    QVERIFY(!QFileInfo::exists(stage));
    QCOMPARE(installItems(), QStringList{QStringLiteral("ostrel")});
    // The request to quit may come through the event loop, hence the waiting form. In the other
    // row the list must be empty at once.
    if (required)
        QTRY_COMPARE(m_quits, QList<int>{0});
    else
        QVERIFY(m_quits.isEmpty());
}

// The hash is that of the garbage itself, so the picture passes the hash check and fails at
// decoding.
void tst_LiftUpdateWindow::undecodablePictureIsFetchedAgain()
{
    const QByteArray garbage("not a picture at all");
    m_server->Set("/pic.png", {200, garbage, {}, 0, -1, {}});
    Json r = releaseJson("1.15");
    r["ImageURL"] = m_server->Url(QStringLiteral("/pic.png")).toStdString();
    r["ImageHash"] = md5(garbage).toStdString();
    const auto information = release(r);
    LiftUpdateWindow &w = open({information});
    QVERIFY(w.BackgroundImage().isNull());
    QTRY_COMPARE(getRequests(), 1);
    // Waits for the answer to be finished, then lets remaining events run, so that the check after
    // it sees the result of decoding and not a picture still under way.
    QTRY_VERIFY(!w.hsSocket()->IsConnected());
    QCoreApplication::processEvents();
    QVERIFY(w.BackgroundImage().isNull());
    // Not kept: shown again, it is fetched again.
    w.pumUpdates()->setCurrentIndex(-1);
    // The pop-up's handler selects row 0 again and thereby shows the release anew; the second GET
    // proves that the useless bytes were not stored with the release.
    QTRY_COMPARE(getRequests(), 2);
}

void tst_LiftUpdateWindow::releasePicture_data()
{
    QTest::addColumn<QByteArray>("hash"); // "" none, "own" the picture's MD5, else that text
    QTest::addColumn<int>("padding");     // bytes appended to the PNG (a reader ignores them)
    QTest::addColumn<bool>("viaTls");     // the address is plain http, moved to https by the server
    QTest::addColumn<bool>("shown");

    QTest::newRow("a record without ImageHash") << QByteArray() << 0 << false << true;
    QTest::newRow("ImageHash that matches") << QByteArray("own") << 0 << false << true;
    QTest::newRow("ImageHash that does not match")
        << QByteArray("0123456789abcdef0123456789abcdef") << 0 << false << false;
    // 2 × 1024 × 1024 bytes of padding plus the PNG itself lie just above 2 MiB, while the picture
    // would still decode.
    QTest::newRow("larger than 2 MiB") << QByteArray() << 2 * 1024 * 1024 << false << false;
    QTest::newRow("moved from http to https") << QByteArray() << 0 << true << true;
}

// Checks two things: that a slow picture does not hold the window up, and that it appears, or not,
// once the answer is there.
void tst_LiftUpdateWindow::releasePicture()
{
    QFETCH(QByteArray, hash);
    QFETCH(int, padding);
    QFETCH(bool, viaTls);
    QFETCH(bool, shown);

    QImage blue(24, 24, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && blue.save(&buffer, "PNG"));
    png.append(QByteArray(padding, '\0'));

    // Static, so one identity serves all rows instead of a new one for each.
    static const TestTlsIdentity identity;
    std::optional<LoopbackHttpServer> secure;
    // The server takes its time: the window must be up and answering meanwhile.
    const LoopbackHttpServer::Answer picture{200, png, {}, 700, -1, {}};
    QString address = m_server->Url(QStringLiteral("/pic.png"));
    if (viaTls) {
        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS back end");
        // Trust is set up before any request, so that the handshake with the loopback server can
        // succeed.
        identity.Trust();
        secure.emplace(identity.Server());
        secure->Set("/pic.png", picture);
        // The plain address answers with a move to the TLS server, so the picture is shown only if
        // the redirect is followed across schemes.
        m_server->Set("/pic.png",
                      {301, {}, {{"Location", secure->Url(QStringLiteral("/pic.png")).toUtf8()}}, 0, -1, {}});
    } else {
        m_server->Set("/pic.png", picture);
    }
    Json r = releaseJson("1.15");
    r["ImageURL"] = address.toStdString();
    // Without fading, the pixel compared below is pure blue.
    r["UseTransparency"] = false;
    // "own" is resolved here, after the padding was added, because the hash covers all bytes sent.
    if (!hash.isEmpty())
        r["ImageHash"] = (hash == "own" ? md5(png) : hash).toStdString();
    LiftUpdateWindow &w = open({release(r)});

    // Open and shown at once, the picture still on its way; a click reaches the window meanwhile.
    QVERIFY(w.BackgroundImage().isNull());
    QCOMPARE(w.lblSecondary()->text(),
             QStringLiteral("You have version 1.14. Would you like to install version 1.15?"));
    QTest::mouseClick(w.btnSkipVersion(), Qt::LeftButton);
    QVERIFY(!LiftUpdateWindow::Existing()); // skipped the only release: the window is closing
    letWindowGo();

    // Offered again, it shows the picture once the server has answered.
    LiftUpdateWindow &again = open({release(r)});
    if (shown) {
        QTRY_VERIFY_WITH_TIMEOUT(!again.BackgroundImage().isNull(), 10000);
        QCOMPARE(again.BackgroundImage().size(), QSize(24, 24));
        QCOMPARE(QColor(again.BackgroundImage().pixel(5, 5)), QColor(Qt::blue));
        // Drawn through the real paint code. The 24-pixel picture is scaled to its square, so a
        // point at (70, 70) lies on it.
        const QImage shot = again.grab().toImage();
        QCOMPARE(QColor(shot.pixel(70, 70)), QColor(Qt::blue));
    } else {
        // Nothing visible tells that a picture was turned down. So the test waits for the request,
        // then longer than the 700 ms the server takes, and then looks.
        QTRY_VERIFY_WITH_TIMEOUT(getRequests() >= 1, 10000);
        QTest::qWait(800); // the answer's delay
        QVERIFY(again.BackgroundImage().isNull());
    }
}

// The disk is about 1 MB: 1536 KiB cannot fit on it, while 200 KiB fits beside the old version.
void tst_LiftUpdateWindow::installOnASmallFileSystem_data()
{
    QTest::addColumn<int>("payload"); // bytes of incompressible data in the release
    QTest::newRow("the release does not fit beside the old version") << 1536 * 1024;
    QTest::newRow("the release fits: swapped after the quit") << 200 * 1024;
}

// Runs a complete update on a tiny mounted disk, including the swap and the start of the new
// version. Mounting is not possible everywhere, so the test may be skipped.
void tst_LiftUpdateWindow::installOnASmallFileSystem()
{
    QFETCH(int, payload);
    const SmallDisk disk(1024);
    if (!disk.Mounted())
        QSKIP(qPrintable(disk.SkipReason()));
    const QString small = disk.Path();

    // Installed on the small file system: programs that write which one started, and how.
    const QString record = m_home->filePath(QStringLiteral("started.txt"));
    // Writes a shell script that records its own mark and its arguments, one per line: printf
    // repeats its format for each. Started as the new version with "--lift-success 1.14" it leaves
    // the lines new, --lift-success, 1.14.
    const auto recorder = [&record](const QString &path, const QByteArray &which) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nprintf '%s\\n' " + which + " \"$@\" > '" + record.toUtf8() + "'\n");
        f.close();
        QVERIFY(
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    };
    const QString installed = small + QStringLiteral("/lib/ostrel");
    QVERIFY(QDir().mkpath(installed + QStringLiteral("/resources")));
    recorder(installed + QStringLiteral("/Ostrel"), "old");
    QFile(installed + QStringLiteral("/resources/old.txt")).open(QIODevice::WriteOnly);
    m_checker->ExecutableFile = installed + QStringLiteral("/Ostrel");
    // As installed: the folder under lib/ and a link to its program under bin/.
    QVERIFY(QDir().mkpath(small + QStringLiteral("/bin")));
    // The target is relative and resolved from bin/, so the link keeps working as long as the
    // replaced folder has the same name and place.
    QVERIFY(QFile::link(QStringLiteral("../lib/ostrel/Ostrel"), small + QStringLiteral("/bin/Ostrel")));

    // The release, packed on the large disk; its folder is named "Ostrel", not "ostrel".
    const QString stage = m_home->filePath(QStringLiteral("release"));
    QVERIFY(QDir().mkpath(stage + QStringLiteral("/Ostrel/resources")));
    recorder(stage + QStringLiteral("/Ostrel/Ostrel"), "new");
    QFile data(stage + QStringLiteral("/Ostrel/resources/data.bin"));
    QVERIFY(data.open(QIODevice::WriteOnly));
    // Left uninitialised because the loop fills every byte. Random data hardly shrinks in the zip,
    // so the release really needs this space once unpacked.
    QByteArray noise(payload, Qt::Uninitialized);
    for (char &c : noise)
        c = char(QRandomGenerator::global()->generate());
    data.write(noise);
    data.close();
    QByteArray bytes;
    const Json r = servedFolder(stage, releaseJson("1.15"), &bytes);
    // Empty when zip failed; without this check that would look like a failed download.
    QVERIFY(!bytes.isEmpty());

    LiftUpdateWindow &w = open({release(r)});
    QTest::mouseClick(w.btnOK(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(w.CurrentStage() != LiftUpdateWindow::Downloading, 15000);
    const QStringList oldItems{QStringLiteral("old.txt")};
    // 1536 KiB takes this branch, 200 KiB the one below.
    if (payload > 1024 * 1024) {
        // The disk filled while unpacking beside the install, before anything was offered.
        QCOMPARE(w.CurrentStage(), LiftUpdateWindow::ErrorShown);
        QVERIFY(!w.Initiater());
        // The half-unpacked staging folder is gone again and the old version is untouched and can
        // still be started.
        QCOMPARE(itemsOf(small + QStringLiteral("/lib")), QStringList{QStringLiteral("ostrel")});
        QCOMPARE(itemsOf(installed + QStringLiteral("/resources")), oldItems);
        QVERIFY(QFileInfo(installed + QStringLiteral("/Ostrel")).isExecutable());
        return;
    }
    QCOMPARE(w.CurrentStage(), LiftUpdateWindow::Ready);
    // The user quits: the application carries the update out at its very end.
    const std::shared_ptr<Lift::UpdateInitiater> initiater = w.Initiater();
    // Called directly here; in a running program the application object does this as it ends.
    initiater->CarryOut();
    // The new program is started in the background, so its record is polled for. The parentheses
    // around the list keep the preprocessor from taking its commas as separators of macro
    // arguments.
    QTRY_COMPARE_WITH_TIMEOUT(
        readLines(record),
        (QStringList{QStringLiteral("new"), QStringLiteral("--lift-success"), QStringLiteral("1.14")}), 15000);
    // The new program can be running before the old folder has been removed, so this needs waiting
    // too.
    QTRY_COMPARE_WITH_TIMEOUT(itemsOf(small + QStringLiteral("/lib")), QStringList{QStringLiteral("ostrel")}, 5000);
    // old.txt is gone although the release lacks it: the release has a "resources" of its own,
    // which replaces the old one as a whole. Only missing items at the top are carried over.
    QCOMPARE(itemsOf(installed + QStringLiteral("/resources")), QStringList{QStringLiteral("data.bin")});
    // The installed layout is kept: the link leads to the new program.
    QFile linked(small + QStringLiteral("/bin/Ostrel"));
    QVERIFY(linked.open(QIODevice::ReadOnly));
    // The script's own text contains its mark between spaces, which tells the new program from the
    // old one.
    QVERIFY(linked.readAll().contains(" new "));
}

void tst_LiftUpdateWindow::machineKeepsTheReleaseOutForNow_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("cause"); // <disk> stands for the small disk
    // 200 MiB are 209,715,200 bytes, shown as 210 MB in decimal units.
    QTest::newRow("a 200 MiB entry on a 100 MB disk")
        << false << QStringLiteral("not enough free disk space on <disk>/lib (needs 210 MB)");
    QTest::newRow("a folder that cannot be written")
        << true << QStringLiteral("the folder <disk>/lib cannot be written");
}

// Causes that lie with the machine and not with the release: the user sees the reason, nothing is
// written, and the release stays on offer for the next start.
void tst_LiftUpdateWindow::machineKeepsTheReleaseOutForNow()
{
    QFETCH(bool, readOnly);
    QFETCH(QString, cause);
    const SmallDisk disk(100 * 1000);
    if (!disk.Mounted())
        QSKIP(qPrintable(disk.SkipReason()));
    const QString installed = disk.Path() + QStringLiteral("/lib/ostrel");
    QVERIFY(QDir().mkpath(installed + QStringLiteral("/resources")));
    writeProgram(installed + QStringLiteral("/Ostrel"), true);
    m_checker->ExecutableFile = installed + QStringLiteral("/Ostrel");

    // The release, packed on the large disk: one entry of 200 MiB that packs small.
    const QString stage = m_home->filePath(QStringLiteral("release"));
    QVERIFY(QDir().mkpath(stage + QStringLiteral("/Ostrel/resources")));
    writeProgram(stage + QStringLiteral("/Ostrel/Ostrel"), true);
    QFile big(stage + QStringLiteral("/Ostrel/resources/big.bin"));
    // resize() extends the file with zeros, which pack to very little, so the download stays small
    // while the unpacked size exceeds the disk. The read-only row uses 1000 bytes, so that space
    // cannot be the cause there.
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(readOnly ? 1000 : 200 * 1024 * 1024));
    big.close();
    QByteArray bytes;
    const Json r = servedFolder(stage, releaseJson("1.15", "1.15"), &bytes); // required, as in the report
    QVERIFY(!bytes.isEmpty());
    // Done last, since the installed folder on this disk had to be written first. A remount
    // changes only the flags, so source and type may be null; it needs privileges, hence the skip.
    if (readOnly &&
        ::mount(nullptr, QFile::encodeName(disk.Path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        QSKIP("the small disk could not be made read-only");

    LiftUpdateWindow &w = open({release(r)});
    QTest::mouseClick(w.btnOK(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(w.CurrentStage() != LiftUpdateWindow::Downloading, 15000);
    QCOMPARE(w.CurrentStage(), LiftUpdateWindow::ErrorShown);
    QCOMPARE(w.lblInstallMessage()->text(), QStringLiteral("This update cannot be installed now."));
    // The disk's path is known only now, so the placeholder in the row is filled in here.
    QCOMPARE(w.lblSecondary()->text(), QStringLiteral("This update cannot be installed now: ") +
                                           QString(cause).replace(QStringLiteral("<disk>"), disk.Path()) +
                                           QLatin1Char('.'));
    QVERIFY(!w.Initiater());
    // Nothing was written beside the installed folder, and the release is not refused.
    QCOMPARE(itemsOf(disk.Path() + QStringLiteral("/lib")), QStringList{QStringLiteral("ostrel")});
    // A refusal would be stored and keep the release away for good; this error must not count as
    // one.
    QVERIFY(m_checker->RefusedVersionsPref().isEmpty());
    w.close();
    letWindowGo();

    // The next start offers it again.
    m_checker.reset();
    // A new checker on the same home folder reads the preferences back, as the next start of the
    // program would.
    auto next = std::make_shared<Lift::UpdateChecker>(m_home->path());
    QVERIFY(next->RefusedVersionsPref().isEmpty());
    next->TestUpdate(QString::fromStdString(Json::array({r}).dump()));
    QVERIFY(LiftUpdateWindow::Existing());
    QCOMPARE(LiftUpdateWindow::Existing()->Offered().size(), 1);
}

// The install button's second meaning: in stage Ready it asks the application to quit and leaves
// the update with it.
void tst_LiftUpdateWindow::quitAndInstallHandsTheUpdateOver()
{
    App app(App::Steps{});
    LiftUpdateWindow &w = open({release(servedRelease("/Ostrel.zip", {}))});
    QTest::mouseClick(w.btnOK(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(w.CurrentStage(), LiftUpdateWindow::Ready, 10000);
    const std::shared_ptr<Lift::UpdateInitiater> initiater = w.Initiater();
    // Noted before the window goes, to compare what must survive the close with what must not.
    const QString unpacked = initiater->ReplacementAppFolder;
    const QString folder = w.DeleteOnCancel().value(0);

    QTest::mouseClick(w.btnOK(), Qt::LeftButton);
    QCOMPARE(m_quits, QList<int>{0});
    // The application knows the update through its base class, so the pointer is converted before
    // the two are compared.
    QCOMPARE(app.UpdateInitiater.get(), static_cast<PendingUpdate *>(initiater.get()));

    // Closing in stage Ready keeps the unpacked application for the script, also when the window
    // system closes it after the install was accepted.
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(w.windowHandle());
    letWindowGo();
    // The unpacked release lies in the staging folder and is still needed; the archive's folder is
    // not.
    QVERIFY(QFileInfo(unpacked).isDir());
    QVERIFY(!QFileInfo::exists(folder)); // the download folder is of no further use

    // Withdrawn here, so that the test replaces nothing.
    app.UpdateInitiater->Cancel();
    app.UpdateInitiater.reset();
    Lift::DeleteRecursive(folder);
}

// Differs from the test before in that the install button is not pressed a second time: a plain
// close in stage Ready counts as consent, and the update is handed over too.
void tst_LiftUpdateWindow::quittingWhileReadyHandsTheUpdateOver()
{
    App app(App::Steps{});
    LiftUpdateWindow &w = open({release(servedRelease("/Ostrel.zip", {}))});
    QTest::mouseClick(w.btnOK(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(w.CurrentStage(), LiftUpdateWindow::Ready, 10000);
    const std::shared_ptr<Lift::UpdateInitiater> initiater = w.Initiater();
    const QString folder = w.DeleteOnCancel().value(0);

    // The application quits from its menu: the window closes in stage Ready, and the update is
    // the application's to carry out at its very end, not the window's as it goes.
    w.close();
    letWindowGo();
    QVERIFY(!LiftUpdateWindow::Existing());
    QCOMPARE(app.UpdateInitiater.get(), static_cast<PendingUpdate *>(initiater.get()));
    // Handed over but not run: the swap must wait until the application has ended.
    QVERIFY(!initiater->WasCarriedOut());
    QVERIFY(QFileInfo(initiater->ReplacementAppFolder).isDir());
    // The application is quitting already, so the window must not ask for it again.
    QVERIFY(m_quits.isEmpty());

    app.UpdateInitiater->Cancel();
    app.UpdateInitiater.reset();
    Lift::DeleteRecursive(folder);
}

void tst_LiftUpdateWindow::windowGoneWithoutCloseStillCleansUp()
{
    const Json r = servedRelease("/files/a.zip", {});
    // The error leaves a download folder behind with the window still open, which is the state the
    // destructor has to tidy.
    m_server->Set("/files/a.zip", {404, "gone", {}, 0, -1, {}});
    LiftUpdateWindow &w = open({release(r)});
    QTest::mouseClick(w.btnOK(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(w.CurrentStage(), LiftUpdateWindow::ErrorShown, 10000);
    const QString archive = w.DownloadFile();
    const QString folder = w.DeleteOnCancel().value(0);
    // The body of the 404 was stored like a download, so there is a file whose removal can be
    // checked.
    QVERIFY(QFile::exists(archive));

    // Destroyed with the main window at the end of the run, never closed itself.
    delete &w;
    // The destructor also clears the single instance, so a later open() would make a new window.
    QVERIFY(!LiftUpdateWindow::Existing());
    QVERIFY(!QFile::exists(archive));
    QVERIFY(!QFileInfo::exists(folder)); // the release is unpacked elsewhere: nothing of it is needed
}

// Checks which folders the sweep takes: those named as the updater names them and not held by a
// living process. First the sweep is called directly, then through a program start and a quit.
void tst_LiftUpdateWindow::leftoversGoAtStartAndAtQuit()
{
    // What earlier runs left: a release unpacked beside the install (a crash while ready) and a
    // download folder, each with something in it, and what no run of this application made.
    const QString lib = m_home->filePath(QStringLiteral("install/lib"));
    // Points into the folder set by initTestCase(), so the sweep does not touch the machine's real
    // temporary folder.
    const QString temp = QDir::tempPath();
    const auto make = [](const QString &folder) {
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/ostrel/resources")));
        QFile file(folder + QStringLiteral("/ostrel/resources/data.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
    };
    // The names follow a pattern: the installed folder's name, "-update-" and six characters, with
    // a leading dot beside the install and without one in the temporary folder.
    const QStringList gone{lib + QStringLiteral("/.ostrel-update-a1B2c3"),
                           temp + QStringLiteral("/ostrel-update-x9Y8z7")};
    // Near misses: another application's name, eight characters instead of six, and a name that
    // merely begins alike.
    const QStringList kept{lib + QStringLiteral("/.other-update-a1B2c3"),
                           lib + QStringLiteral("/.ostrel-update-long1234"), temp + QStringLiteral("/ostrel-updates")};
    for (const QString &folder : gone + kept)
        make(folder);
    // Folders a running copy holds stay: one another process holds, one this process made.
    const QString heldElsewhere = lib + QStringLiteral("/.ostrel-update-Held00");
    make(heldElsewhere);
    QProcess holder;
    // flock holds a lock on the folder while sleep runs, which stands for another running copy of
    // the application.
    holder.start(QStringLiteral("flock"), {heldElsewhere, QStringLiteral("sleep"), QStringLiteral("30")});
    QVERIFY(holder.waitForStarted());
    // A started process has not necessarily taken the lock yet; sweeping too early would delete
    // the folder and fail the test by chance.
    QTRY_VERIFY(Lift::FolderInUse(heldElsewhere));
    // Both calls create a folder and keep it marked as in use by this process.
    const QString ours = Lift::GetStagingFolder(installedFolder());
    const QString ourDownload = Lift::GetTemporaryFolder();
    QVERIFY(!ours.isEmpty() && !ourDownload.isEmpty());

    Lift::RemoveLeftovers(installedFolder());
    for (const QString &folder : gone)
        QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder));
    for (const QString &folder : kept + QStringList{heldElsewhere, ours, ourDownload, installedFolder()})
        QVERIFY2(QFileInfo::exists(folder), qPrintable(folder));
    holder.kill();
    holder.waitForFinished();

    // The real start: the check's entry point sweeps beside the running program's folder, and again
    // as the application quits (here with this process's folders let go).
    const QString running = QFileInfo(QCoreApplication::applicationDirPath()).fileName();
    // This time the running program is the test itself, so the leftover has to lie beside the
    // folder of the test's executable and carry that folder's name.
    const QString besideRunning = QFileInfo(QCoreApplication::applicationDirPath()).path() + QStringLiteral("/.") +
                                  running + QStringLiteral("-update-S7a8R9");
    make(besideRunning);
    // Whatever the check stores goes into the temporary home and not into the user's own data
    // folder.
    qputenv("XDG_DATA_HOME", m_home->filePath(QStringLiteral("data")).toLocal8Bit());
    // The check itself throws in this setting. The sweep has run by then, as the next lines show,
    // and the folder still in use was spared.
    QVERIFY_THROWS_EXCEPTION(std::exception, Lift::LiftCheck(QStringLiteral("Ostrel")));
    QVERIFY(!QFileInfo::exists(besideRunning));
    QVERIFY(QFileInfo::exists(ourDownload));
    // Made after the sweep at start, so only the one at quit can remove it.
    const QString crashedAfterStart = temp + QStringLiteral("/ostrel-update-Q1w2E3");
    make(crashedAfterStart);
    make(besideRunning);
    // Let go, so that the sweep at quit may take this folder too; before, being in use protected
    // it.
    Lift::ReleaseFolder(ourDownload);
    // quit() does nothing before the event loop runs, so it is queued to be the first thing exec()
    // handles.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    for (const QString &folder : {crashedAfterStart, besideRunning, ourDownload})
        QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder));
    qunsetenv("XDG_DATA_HOME");
    // Lies beside the installed folder in the test's home, not beside the running program, so the
    // sweep at quit did not look there.
    Lift::DeleteRecursive(ours);
}

// The click arrives while the window is still inside its completion handler, so the handler must
// notice the changed stage when it resumes and must not touch a deleted window.
void tst_LiftUpdateWindow::cancelWhileTheDownloadIsHashed()
{
    // A dry run reaches stage Downloading without a request; the completion is then given by hand.
    m_checker.reset();
    auto checker = std::make_shared<Lift::UpdateChecker>(m_home->path());
    checker->TestUpdate(QString::fromStdString(Json::array({releaseJson("1.15")}).dump()));
    checker.reset();
    QPointer<LiftUpdateWindow> w(LiftUpdateWindow::Existing());
    QTest::mouseClick(w->btnOK(), Qt::LeftButton);
    QCOMPARE(w->CurrentStage(), LiftUpdateWindow::Downloading);

    // Large enough to be read in several chunks, letting events through between them.
    const QString archive = m_home->filePath(QStringLiteral("big.zip"));
    QFile big(archive);
    QVERIFY(big.open(QIODevice::WriteOnly));
    // 3.5 million bytes, so that hashing takes more than one chunk and the queued click gets its
    // turn.
    big.write(QByteArray(3500000, 'z'));
    big.close();
    // A zero timer fires as soon as events are processed, which first happens between two chunks
    // of the call below. Tied to the button, it lapses if the button is gone.
    QTimer::singleShot(0, w->btnCancel(), [&w] { QTest::mouseClick(w->btnCancel(), Qt::LeftButton); });
    w->hsSocket_DownloadComplete(QString(), 200, {}, archive);

    // Cancelled while hashing: nothing is unpacked, and the window survives its own handler.
    QVERIFY(w);
    QCOMPARE(w->CurrentStage(), LiftUpdateWindow::Cancelled);
    QVERIFY(!w->shZipper()->IsRunning());
    QVERIFY(!QFileInfo::exists(m_home->filePath(QStringLiteral("decompressed"))));
    // A cancelled window no longer counts as the current one, though its object lives until the
    // posted deletion below.
    QVERIFY(!LiftUpdateWindow::Existing());
    letWindowGo();
    QVERIFY(w.isNull());
}

// Totals above 1000 are divided by a whole factor, total / 1000. 1001 gives factor 1 and stays
// 1001; 2000 gives 2, so 1999 becomes 999 of 1000; 2,500,000 gives 2500, so 1,250,000 becomes 500.
// This keeps 64-bit sizes within the bar's int range.
void tst_LiftUpdateWindow::progressScaled_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::newRow("1000 unchanged") << qint64(400) << qint64(1000) << 1000 << 400;
    QTest::newRow("1001: factor 1") << qint64(1000) << qint64(1001) << 1001 << 1000;
    QTest::newRow("2000: factor 2") << qint64(1999) << qint64(2000) << 1000 << 999;
    QTest::newRow("2,500,000") << qint64(1250000) << qint64(2500000) << 1000 << 500;
    // Without a length the range is 0 to 0, which a QProgressBar shows as a busy bar.
    QTest::newRow("no length") << qint64(5000) << qint64(-1) << 0 << 0;
}

void tst_LiftUpdateWindow::progressScaled()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(int, maximum);
    QFETCH(int, value);
    LiftUpdateWindow &w = open({release(releaseJson("1.15"))});
    // Called directly, so sizes can be tried that no server has to send.
    w.hsSocket_ReceiveProgress(received, total);
    QCOMPARE(w.pbProgress()->maximum(), maximum);
    QCOMPARE(w.pbProgress()->value(), value);
    QVERIFY(w.tmrTimeout()->isActive()); // progress restarts the time-out
    // No download is running that would stop it.
    w.tmrTimeout()->stop();
}

// Four links in the notes and two that are not there, so both the link's target attribute and its
// scheme have to be checked before the browser is asked.
void tst_LiftUpdateWindow::linksOpenOnlyInTheBrowser()
{
    Json r = releaseJson("1.15");
    r["ReleaseNotes"] =
        R"(<a href="https://example.org/n">n</a> <a target="_blank" href="https://example.org/w?a=1&amp;b=2">w</a>
<a href='file:///etc/passwd' target=_blank>f</a> <a href="https://example.org/s" target="_self">s</a>)";
    LiftUpdateWindow &w = open({release(r)});
    const QString before = w.hvNotes()->toHtml();
    // Emits what a click would. The notes write &amp; where the address has a plain &, so the
    // window must decode the attribute to recognise the link. The file link asks for a new window
    // as well, but is no web address.
    for (const char *link : {"https://example.org/n", "https://example.org/w?a=1&b=2", "file:///etc/passwd",
                             "https://example.org/s", "notes.html", "javascript:x()"})
        Q_EMIT w.hvNotes()->anchorClicked(QUrl(QString::fromLatin1(link)));

    // An ordinary link goes nowhere; one that asks for a new window opens in the browser, if it is a web address.
    QCOMPARE(m_opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/w?a=1&b=2"))});
    QCOMPARE(w.hvNotes()->toHtml(), before); // the notes never navigate
    // A text browser that had followed a link would have a source now.
    QVERIFY(w.hvNotes()->source().isEmpty());
}

// Compares single pixels of the drawn window, first without and then with a picture.
void tst_LiftUpdateWindow::paintsPictureAndFrame()
{
    LiftUpdateWindow &w = open({release(releaseJson("1.15"))});
    QVERIFY(w.BackgroundImage().isNull());
    QImage shot = w.grab().toImage();
    QCOMPARE(QColor(shot.pixel(148, 200)), QColor(Qt::black)); // left edge of the frame
    QCOMPARE(QColor(shot.pixel(640, 200)), QColor(Qt::black)); // right edge
    // The control: without a picture there is no red here, so the red below comes from the
    // picture.
    QVERIFY(QColor(shot.pixel(70, 70)) != QColor(Qt::red));

    // The checker's default picture, drawn faded into the square.
    QImage red(10, 10, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // Set while the window is open, so it has no effect until the release is shown again.
    m_checker->DefaultImage = red;
    w.pumUpdates()->setCurrentIndex(-1); // the pop-up's change handler selects and shows row 0 again
    QVERIFY(!w.BackgroundImage().isNull());
    shot = w.grab().toImage();
    const QColor centre(shot.pixel(70, 70));
    // Half red over a light background of about 240 gives a red of about 247 and a green of about
    // 120. Opaque red would have a green of 0 and fail.
    QVERIFY(centre.red() > 200 && centre.green() > 60 && centre.green() < 200); // half red over the background
    // This point lies to the right of the square, where the picture must not reach.
    QVERIFY(QColor(shot.pixel(150, 70)) != centre);
}

// Supplies main() with an application object. The moc output is included below because the
// Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(tst_LiftUpdateWindow)
#include "tst_LiftUpdateWindow.moc"
