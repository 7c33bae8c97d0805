/*
 * Runs App from start to stop and checks the order of its steps: database, preferences, window,
 * event loop, then the stored window state, the closed database and last a held update. Most tests
 * swap the steps for lambdas which, like the fake connection and update, append to the shared
 * g_events; init empties it before each test. Other tests make a step fail or quit at an awkward
 * moment. The last one keeps the real opening of the database and runs it on a sound and on a
 * damaged file.
 */
#include "app/App.h"
#include "app/Common.h"
#include "app/Main.h"
#include "app/MainMenuBar.h"
#include "app/Pages.h"
#include "data/DBModule.h"
#include "data/imDB.h"
#include "data/imDB_SQLITE.h"
#include "platform/ScriptedModal.h"
#include "platform/SystemLog.h"
#include "platform/xFolders.h"
#include "tests/support/DbTestEngines.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>
#include <stdexcept>

#include <sqlite3.h>

namespace {

// What happened, in order, with what each step could see of the earlier ones.
QStringList g_events;

// Whether the preferences file already holds the window state of this run's close.
bool prefsWritten()
{
    if (!Common::Prefs)
        return false;
    // Reads the file and not the store in memory, so values that were set but not yet saved do not
    // count. The file made by init holds MainLeft and MainTop alone, so MainWidth can come just
    // from this run.
    QFile f(Common::Prefs->FilePath());
    return f.open(QIODevice::ReadOnly) && f.readAll().contains("\"MainWidth\"");
}

// A connection that only records its closing and whether the preferences were written by then.
class RecordingConnection final : public imDBInterface
{
public:
    void Close() override
    {
        g_events << (prefsWritten() ? QStringLiteral("close-db after prefs written")
                                    : QStringLiteral("close-db, prefs not written"));
    }
    // The remaining answers describe a healthy connection without errors, so nothing but the steps
    // under test can end a run.
    bool Connect() override { return true; }
    bool Error() override { return false; }
    qint64 ErrorCode() override { return 0; }
    QString ErrorMessage() override { return {}; }
    qint64 LastInsertID(const QString &) override { return 0; }
    void SQLExecute(const SQLStatement &) override {}
    // A query gives a null record set; the window and its pages have to open and refresh over
    // that.
    RecordSetPtr SQLSelect(const SQLStatement &) override { return nullptr; }
    QString GetLastErrorMsg() override { return {}; }
    bool IsConnected() override { return true; }
    QString GetTypeName() override { return QStringLiteral("S"); }
    qint64 AffectedRows() override { return 0; }
    bool BeginTransaction() override { return true; }
    bool CommitTransaction() override { return true; }
    bool RollbackTransaction() override { return true; }
};

class RecordingUpdate final : public PendingUpdate
{
public:
    // No expected list contains this entry, so a cancelled update fails the tests that compare the
    // whole order.
    void Cancel() override { g_events << QStringLiteral("update cancelled"); }
    void CarryOut() override
    {
        // The text depends on imDB::db, which must already be empty when the update is carried
        // out.
        g_events << (imDB::db ? QStringLiteral("update with the database open")
                              : QStringLiteral("update after the database closed"));
    }
};

// The ways a run can end: the window is closed, the quit menu item is triggered, or the loop
// returns while the window is still open.
enum class LoopEnd
{
    CloseWindow,
    QuitItem,
    ExitWithoutClose
};

} // namespace

class tst_AppStartStop final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void versionData();
    void startAndStopOrder_data();
    void startAndStopOrder();
    void noDatabaseEndsTheRun_data();
    void noDatabaseEndsTheRun();
    void failingStepsDoNotStopTheOthers();
    void quitPassesItsExitCode();
    void quitWhileOpeningEndsTheRunOnceTheWindowIsUp();
    void firstStartAfterAnUncleanExit_data();
    void firstStartAfterAnUncleanExit();

private:
    App::Steps recordingSteps(LoopEnd end, bool holdUpdate);

    // Optional so that init can make a new directory for each test and cleanup can delete it by a
    // reset.
    std::optional<QTemporaryDir> m_home;
};

void tst_AppStartStop::init()
{
    g_events.clear();
    m_home.emplace();
    // Stored bounds show that the store existed when the window opened.
    QDir().mkpath(m_home->filePath(QStringLiteral("Ostrel")));
    QFile f(m_home->filePath(QStringLiteral("Ostrel/Ostrel.prefs")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The window has to appear at 123,45, which it can know just from this file; the event "window
    // at 123,45" then proves that the store was there first.
    f.write(R"({"Ostrel": {"Windows": {"MainLeft": 123, "MainTop": 45}}})");
}

void tst_AppStartStop::cleanup()
{
    // Taken down in the reverse of the start order: window, preferences, database, directory.
    // After a normal run the window is gone already, and deleting null does nothing.
    delete Main::Existing();
    Common::Prefs.reset();
    imDB::db.reset();
    m_home.reset();
}

// Builds the steps most tests share. A step that runs at the wrong time adds that to its own
// entry, so it shows up in the comparison of g_events.
App::Steps tst_AppStartStop::recordingSteps(LoopEnd end, bool holdUpdate)
{
    App::Steps steps;
    steps.OpenDatabase = [] {
        g_events << QStringLiteral("open-db") +
                        (Common::Prefs || Main::Existing() ? QStringLiteral(" too late") : QString());
        imDB::db = std::make_shared<RecordingConnection>();
        return true;
    };
    steps.CreatePrefs = [this] {
        // At this point the database must be open and the window not yet made.
        g_events << QStringLiteral("prefs") +
                        (imDB::db && !Main::Existing() ? QString() : QStringLiteral(" out of order"));
        return std::make_unique<PellixPrefs>(QStringLiteral("Ostrel"), m_home->path());
    };
    steps.MakeDefaultView = [] {
        // The first call of Instance creates the window.
        Main &w = Main::Instance();
        g_events << QStringLiteral("window at %1,%2").arg(w.geometry().left()).arg(w.geometry().top());
    };
    // The values are captured by copy, because the step runs long after this function has
    // returned.
    steps.RunEventLoop = [end, holdUpdate] {
        g_events << QStringLiteral("loop");
        // Handed over once the loop step runs, since there is no App yet when the steps are put
        // together.
        if (holdUpdate)
            App::Instance()->UpdateInitiater = std::make_shared<RecordingUpdate>();
        switch (end) {
        case LoopEnd::CloseWindow:
            // A timer of 0 ms fires once exec is running, so the window is closed from inside the
            // loop, as by a user.
            QTimer::singleShot(0, [] { Main::Existing()->close(); });
            return QApplication::exec();
        case LoopEnd::QuitItem:
            QTimer::singleShot(0, [] { Main::Existing()->Menus()->FileQuit->trigger(); });
            return QApplication::exec();
        // Returns at once with the window still open, which leaves the closing to Run.
        case LoopEnd::ExitWithoutClose:
            break;
        }
        return 0;
    };
    return steps;
}

// Pins the version numbers, so raising the version means changing this test as well.
void tst_AppStartStop::versionData()
{
    QCOMPARE(App::MajorVersion, 1);
    QCOMPARE(App::MinorVersion, 14);
    QCOMPARE(App::BugVersion, 0);
    QCOMPARE(App::NonReleaseVersion, 0);
    QCOMPARE(App::StageCode, 3);
}

void tst_AppStartStop::startAndStopOrder_data()
{
    QTest::addColumn<int>("end");
    QTest::addColumn<bool>("holdUpdate");
    QTest::addColumn<QStringList>("expected");
    const QStringList start = {QStringLiteral("open-db"), QStringLiteral("prefs"), QStringLiteral("window at 123,45"),
                               QStringLiteral("loop")};
    const QString closed = QStringLiteral("close-db after prefs written");
    const QString update = QStringLiteral("update after the database closed");
    QTest::newRow("window closed") << int(LoopEnd::CloseWindow) << false << start + QStringList{closed};
    QTest::newRow("quit item") << int(LoopEnd::QuitItem) << false << start + QStringList{closed};
    QTest::newRow("quit with a held update") << int(LoopEnd::QuitItem) << true << start + QStringList{closed, update};
    // The same end as after the quit item: Run itself must store the window state, close the
    // database and then carry out the update.
    QTest::newRow("loop ended without a close")
        << int(LoopEnd::ExitWithoutClose) << true << start + QStringList{closed, update};
}

void tst_AppStartStop::startAndStopOrder()
{
    QFETCH(int, end);
    QFETCH(bool, holdUpdate);
    QFETCH(QStringList, expected);
    {
        // The table holds the enum as an int, so it is turned back here. The block ends the life
        // of App, and the checks after it see what is left behind.
        App app(recordingSteps(LoopEnd(end), holdUpdate));
        QCOMPARE(App::Instance(), &app);
        QCOMPARE(app.Run(), 0);
        QVERIFY(QGuiApplication::quitOnLastWindowClosed());
        QVERIFY(!app.UpdateInitiater); // carried out once, then let go
    }
    QCOMPARE(App::Instance(), nullptr);
    QCOMPARE(g_events, expected);
    QVERIFY(!imDB::db);
    QCOMPARE(Main::Existing(), nullptr);
    // The closing stored the window state.
    QCOMPARE(Common::Prefs->IntegerValue(QStringLiteral("Windows"), QStringLiteral("MainLeft"), 0), qint64(123));
    // The width was not in the file at the start, so a value above 0 was stored by this run.
    QVERIFY(Common::Prefs->IntegerValue(QStringLiteral("Windows"), QStringLiteral("MainWidth"), 0) > 0);
}

void tst_AppStartStop::noDatabaseEndsTheRun_data()
{
    QTest::addColumn<bool>("raise");
    QTest::addColumn<bool>("connected"); // a connection was made, then the database failed
    QTest::newRow("no usable connection") << false << false;
    QTest::newRow("error while opening") << true << false;
    QTest::newRow("connected, database not ready") << false << true;
}

// Run must return 1 without making preferences or a window, whether the step returns false or
// throws.
void tst_AppStartStop::noDatabaseEndsTheRun()
{
    QFETCH(bool, raise);
    QFETCH(bool, connected);
    App::Steps steps = recordingSteps(LoopEnd::CloseWindow, false);
    steps.OpenDatabase = [raise, connected]() -> bool {
        g_events << QStringLiteral("open-db");
        if (connected)
            imDB::db = std::make_shared<RecordingConnection>();
        if (raise)
            throw std::runtime_error("settings unreadable");
        return false;
    };
    SystemLog::Capture log;
    App app(steps);
    QCOMPARE(app.Run(), 1);
    QStringList expected{QStringLiteral("open-db")};
    // A connection that was made before the failure must still be closed. There is no preferences
    // store at that time, so the entry says "not written".
    if (connected)
        expected << QStringLiteral("close-db, prefs not written");
    QCOMPARE(g_events, expected);
    QVERIFY(!imDB::db);
    QVERIFY(!Common::Prefs);
    QCOMPARE(Main::Existing(), nullptr);
    // An exception is caught and logged as one line; a plain false leaves the log empty.
    QCOMPARE(log.Lines().size(), raise ? 1 : 0);
    if (raise)
        QCOMPARE(log.Lines().first(), QStringLiteral("imDB.OpenJSONDb Error: settings unreadable"));
}

void tst_AppStartStop::failingStepsDoNotStopTheOthers()
{
    // No preferences store: the window still opens and refreshes its pages, and the closing
    // still closes the database.
    App::Steps steps = recordingSteps(LoopEnd::CloseWindow, true);
    steps.CreatePrefs = []() -> std::unique_ptr<PellixPrefs> {
        g_events << QStringLiteral("prefs");
        throw std::runtime_error("no store");
    };
    int accountsRefreshed = 0;
    // Replaces the recording step, so no window entry is expected below. A count of 1 means the
    // accounts page was refreshed once although there was no store.
    steps.MakeDefaultView = [&] { accountsRefreshed = Main::Instance().Accounts()->UpdateCount(); };
    SystemLog::Capture log;
    App app(steps);
    QCOMPARE(app.Run(), 0);
    QCOMPARE(accountsRefreshed, 1);
    QCOMPARE(g_events, QStringList({QStringLiteral("open-db"), QStringLiteral("prefs"), QStringLiteral("loop"),
                                    QStringLiteral("close-db, prefs not written"),
                                    QStringLiteral("update after the database closed")}));
    QVERIFY(log.Lines().contains(QStringLiteral("PellixPrefs Error: no store")));
    QVERIFY(!imDB::db);
}

void tst_AppStartStop::quitPassesItsExitCode()
{
    App::Steps steps = recordingSteps(LoopEnd::CloseWindow, false);
    steps.RunEventLoop = [] {
        // Delayed by a timer so that the quit reaches a running loop; its code 3 must come back
        // from Run.
        QTimer::singleShot(0, [] { App::Quit(3); });
        return QApplication::exec();
    };
    App app(steps);
    QCOMPARE(app.Run(), 3);
    // Quitting by code goes through the same closing as a closed window, with the preferences
    // saved before the database is closed.
    QCOMPARE(g_events.last(), QStringLiteral("close-db after prefs written"));
}

void tst_AppStartStop::quitWhileOpeningEndsTheRunOnceTheWindowIsUp()
{
    // A quit handled while the window is still opening (the update check lets events through)
    // must not be lost: the run ends without entering the event loop, closing as usual.
    App::Steps steps = recordingSteps(LoopEnd::CloseWindow, false);
    steps.MakeDefaultView = [] {
        Main::Instance();
        // No event loop is running yet, and Qt ignores an exit request at that time. App has to
        // remember the code itself and return it from Run.
        App::Quit(4);
        g_events << QStringLiteral("window opened");
    };
    App app(steps);
    QCOMPARE(app.Run(), 4);
    // There is no "loop" entry: the loop step is skipped, while the closing still stores the
    // preferences and closes the database.
    QCOMPARE(g_events, QStringList({QStringLiteral("open-db"), QStringLiteral("prefs"), QStringLiteral("window opened"),
                                    QStringLiteral("close-db after prefs written")}));
    QVERIFY(!Main::Existing());
}

void tst_AppStartStop::firstStartAfterAnUncleanExit_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::newRow("sound books") << false;
    QTest::newRow("damaged books") << true;
}

// After an unclean exit the whole file is read for damage beside the window: the window comes up
// first; damaged books are then refused as before (the message, the end of the run) and never
// written to, sound ones are used and marked as checked at the close.
void tst_AppStartStop::firstStartAfterAnUncleanExit()
{
    QFETCH(bool, damaged);
    TestDataHome home;
    QVERIFY(home.WithoutUpdateCheck());
    // The folder and file names come from the name of the executable, which for this test is
    // another one. The guard below puts it back on every way out, a failed check included.
    xFolders::SetExecutableNameOverride(QStringLiteral("Ostrel"));
    const auto restoreName = qScopeGuard([] { xFolders::SetExecutableNameOverride(QString()); });
    ScriptedModal modal;
    const QString file = QDir(home.Path()).filePath(QStringLiteral("Ostrel/Data/Ostrel.db"));
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    if (damaged) {
        QVERIFY(QFile::copy(QStringLiteral(OSTREL_TEST_SAMPLES "/damaged/corrupt_page.db"), file));
        // A copy takes over the permissions of the sample. With write access granted, the
        // unchanged bytes at the end cannot be put down to a read-only file.
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } else {
        QVERIFY(imDB::OpenJSONDb());
        DBModule::CloseDatabase();
        // A session that wrote and then ended without closing.
        sqlite3 *other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &other), SQLITE_OK);
        // Goes through a connection of its own, past imDB, and sets the column to itself, so the
        // stored values stay the same.
        QCOMPARE(sqlite3_exec(other, "UPDATE DBInfo SET GNumber = GNumber", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
    }
    QFile original(file);
    QVERIFY(original.open(QIODevice::ReadOnly));
    // Kept to compare byte for byte after the run.
    const QByteArray before = original.readAll();
    original.close();

    QStringList seen;
    // The real step opens the database; preferences, window and loop are replaced below.
    App::Steps steps = App::DefaultSteps();
    steps.CreatePrefs = [this] { return std::make_unique<PellixPrefs>(QStringLiteral("Ostrel"), m_home->path()); };
    steps.MakeDefaultView = [&] {
        Main::Instance();
        // Counts the messages at the moment the window is up; 0 shows that the check has not held
        // up the window or reported anything yet.
        seen << QStringLiteral("window up after %1 message(s)").arg(modal.messages.size());
    };
    steps.RunEventLoop = [damaged] {
        QTimer poll;
        int waited = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Looked up again on each tick, because the connection may be gone by then; the cast
            // then gives null and the test for a finished check is skipped.
            const auto sqlite = std::dynamic_pointer_cast<imDB_SQLITE>(imDB::db);
            // Sound books: the user closes the window once the check has ended. Damaged ones end
            // the run by themselves; the wait has a bound so that a fault cannot hang the suite.
            if ((!damaged && sqlite && !sqlite->CheckPending()) || ++waited > 1000)
                Main::Existing()->close();
        });
        // With a tick every 10 ms, the limit of 1000 ticks closes the window after about 10
        // seconds at the latest.
        poll.start(10);
        return QApplication::exec();
    };
    // Starts as -1, which neither case expects, so a run that set nothing could not pass.
    int exitCode = -1;
    {
        App app(steps);
        exitCode = app.Run();
    }
    QCOMPARE(seen, QStringList{QStringLiteral("window up after 0 message(s)")});
    QVERIFY(!imDB::db);
    if (damaged) {
        QCOMPARE(exitCode, 1);
        QCOMPARE(modal.messages.size(), 1);
        // Compares just the start of the message, up to the damaged page, as more details of the
        // damage may follow.
        QVERIFY2(modal.messages.first().startsWith(QStringLiteral("The database ") + file +
                                                   QStringLiteral(" could not be opened.\nThe database is damaged: "
                                                                  "On tree page 26")),
                 qPrintable(modal.messages.first()));
        QFile after(file);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QVERIFY2(after.readAll() == before, "nothing was written to the damaged file");
    } else {
        QCOMPARE(exitCode, 0);
        QVERIFY2(modal.messages.isEmpty(), qPrintable(modal.messages.join(QLatin1Char('|'))));
        // Checked and closed cleanly: the next start has nothing to check.
        QVERIFY(imDB::OpenJSONDb(imDB::Check::Beside));
        const auto sqlite = std::dynamic_pointer_cast<imDB_SQLITE>(imDB::db);
        QVERIFY(sqlite);
        QVERIFY(!sqlite->CheckPending());
        DBModule::CloseDatabase();
    }
}

QTEST_MAIN(tst_AppStartStop)
#include "tst_AppStartStop.moc"
