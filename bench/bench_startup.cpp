// Start-up on a generated book of realistic shape (20 accounts, 60 categories, ten years of
// transactions up to today), 100,000 and 1,000,000 transactions: from process start to the main
// window exposed with its Accounts list filled, against the start of an empty Qt window of the
// same size in the same run. Goals: at most 2 times the empty window at 100k, 4 times at 1M.
//
// The empty window is a small program of its own (startup_empty_window) linked with the same
// shared libraries; the application side is this program started again in its child mode, which
// runs the application's start-up as main() does. Each iteration starts both, in alternating
// order, and times each until it reports its window exposed; the shell's time is the iteration
// time and the ratio of the medians is reported as a counter, with the machine's load average
// (1 minute) over the iterations. Where a display is set (DISPLAY), the windows go to it; else
// to the offscreen platform.
//
// Two states of the book file:
// - clean: one start before the timed ones opens the book the way a user's daily file is opened;
//   after it the file is as a checked session left it, so later openings skip the whole-file check;
// - unclean: the last session wrote and never closed (a crash): before each iteration, outside
//   the timing, a copy of such a file is put in place, so every start meets it. The file is read
//   whole for damage beside the window; check_before reads it before the window instead (as the
//   program did before), for comparison.
#include "accounts/ccAccounts.h"
#include "accounts/ccMainAccounts.h"
#include "app/App.h"
#include "app/Common.h"
#include "app/Main.h"
#include "app/StartUpWarming.h"
#include "bench/BenchSupport.h"
#include "bench/BookGenerator.h"
#include "controls/SpecialLB.h"
#include "data/imDB.h"
#include "data/imDB_SQLITE.h"
#include "platform/xFolders.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

const char kShellChild[] = "--child-shell";
// After its window is shown, the child waits for a damage check that runs beside it before it
// quits, so that its close marks the file as checked (a user's session lasts that long).
const char kSettle[] = "--settle";
// The whole-file check of an unclean book before the window, as the program did before it ran
// beside it: the comparison for the unclean case.
const char kCheckBefore[] = "--check-before";

void waitUntilExposed(QWidget &w)
{
    while (w.windowHandle() == nullptr || !w.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

// The children's data folder per book size and state, each with the application's database in it.
std::map<std::pair<qint64, bool>, std::unique_ptr<QTemporaryDir>> &homes()
{
    static std::map<std::pair<qint64, bool>, std::unique_ptr<QTemporaryDir>> all;
    return all;
}

QString databaseIn(const QString &home)
{
    return QDir(home).filePath(QStringLiteral("Ostrel/Data/Ostrel.db"));
}

QString uncleanCopyIn(const QString &home)
{
    return QDir(home).filePath(QStringLiteral("unclean.db"));
}

double startChild(const QString &program, const QStringList &arguments, const QString &home, bool shell);

QString homeFor(qint64 transactions, bool unclean)
{
    auto &home = homes()[{transactions, unclean}];
    if (home)
        return home->path();
    home = std::make_unique<QTemporaryDir>();
    const QDir root(home->path());
    root.mkpath(QStringLiteral("Ostrel/Data"));
    // No update check at start-up: a blank address in the user's override ends it without a request.
    QFile update(root.filePath(QStringLiteral("Ostrel/Update.json")));
    if (update.open(QIODevice::WriteOnly))
        update.write(R"({"UpdateURL": ""})");
    update.close();
    QString error;
    if (!BookGenerator::Write(databaseIn(home->path()), BookGenerator::Transactions(transactions), nullptr, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return {};
    }
    if (unclean) {
        // A session that opened the book, wrote to it and ended without closing: its file has moved
        // on from the mark of the checked close before it.
        startChild(QCoreApplication::applicationFilePath(), {QLatin1String(kShellChild), QLatin1String(kSettle)},
                   home->path(), true);
        sqlite3 *db = nullptr;
        const QByteArray path = QFile::encodeName(databaseIn(home->path()));
        const bool written = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                             sqlite3_exec(db, "UPDATE Accounts SET Notes = 'after the last clean close' WHERE mKey = 1",
                                          nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        if (!written || !QFile::copy(databaseIn(home->path()), uncleanCopyIn(home->path())))
            return {};
    }
    return home->path();
}

// The 1-minute load average of the machine.
double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readLine().split(' ').value(0).toDouble();
}

// Starts a program and times it until it reports its window exposed; -1 when it does not.
// The shell child reports the rows of its Accounts list: at least the book's 20.
double startChild(const QString &program, const QStringList &arguments, const QString &home, bool shell)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home);
    child.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    child.start(program, arguments);
    while (child.state() != QProcess::NotRunning && !child.canReadLine())
        child.waitForReadyRead(5000);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const QByteArray line = child.readLine().trimmed();
    child.waitForFinished(20000);
    const bool shown = shell ? line.startsWith("shown ") && line.mid(6).toInt() >= 20 // and the row for a new one
                             : line == "shown";
    return shown ? seconds : -1;
}

void BM_StartUpProcess(benchmark::State &state)
{
    const bool unclean = state.range(1) != 0;
    QStringList shellArguments{QLatin1String(kShellChild)};
    if (state.range(2) != 0)
        shellArguments << QLatin1String(kCheckBefore);
    const QString home = homeFor(state.range(0), unclean);
    if (home.isEmpty()) {
        state.SkipWithError("the book could not be written");
        return;
    }
    const QString shellProgram = QCoreApplication::applicationFilePath();
    const QString emptyProgram =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("startup_empty_window"));
    const auto putUncleanBook = [&] {
        if (!unclean)
            return true;
        QFile::remove(databaseIn(home));
        return QFile::copy(uncleanCopyIn(home), databaseIn(home));
    };
    // The book's file into the system's cache, as for a user's (and, clean, marked as checked).
    putUncleanBook();
    startChild(shellProgram, {QLatin1String(kShellChild), QLatin1String(kSettle)}, home, true);
    std::vector<double> shell;
    std::vector<double> empty;
    std::vector<double> load;
    bool shellFirst = true;
    for (auto _ : state) {
        state.PauseTiming();
        const bool put = putUncleanBook();
        load.push_back(loadAverage());
        state.ResumeTiming();
        double shellSeconds = 0;
        double emptySeconds = 0;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == shellFirst)
                shellSeconds = startChild(shellProgram, shellArguments, home, true);
            else
                emptySeconds = startChild(emptyProgram, {}, home, false);
        }
        shellFirst = !shellFirst;
        if (!put || shellSeconds < 0 || emptySeconds < 0) {
            state.SkipWithError("a child did not show its window (or the Accounts list was not filled)");
            break;
        }
        shell.push_back(shellSeconds);
        empty.push_back(emptySeconds);
        state.SetIterationTime(shellSeconds);
    }
    state.counters["empty_ms"] = BenchSupport::Median(empty) * 1e3;
    state.counters["shell_ms"] = BenchSupport::Median(shell) * 1e3;
    state.counters["ratio"] =
        BenchSupport::Median(empty) > 0 ? BenchSupport::Median(shell) / BenchSupport::Median(empty) : 0;
    state.counters["load_1m"] = BenchSupport::Median(load);
    state.counters["load_max"] = load.empty() ? 0 : *std::max_element(load.begin(), load.end());
    state.counters["cpus"] = double(std::thread::hardware_concurrency());
    state.counters["x_display"] = qEnvironmentVariableIsEmpty("DISPLAY") ? 0 : 1;
}

int runChild(int argc, char **argv, bool settle, bool checkBefore)
{
    // As the application's main() does: the fonts are read while the application object starts.
    StartUpWarming::EarlyFonts fonts;
    QApplication application(argc, argv);
    xFolders::SetExecutableNameOverride(QStringLiteral("Ostrel"));
    xFolders::SetResourcesOverride(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../resources")));
    App::Steps steps = App::DefaultSteps();
    // OSTREL_BENCH_TRACE=1 writes the time of each start-up step to stderr.
    static QElapsedTimer clock;
    clock.start();
    const bool trace = qEnvironmentVariableIsSet("OSTREL_BENCH_TRACE");
    const auto timed = [trace](const char *what, auto step) {
        return [trace, what, step]() mutable {
            const qint64 start = clock.nsecsElapsed();
            auto result = step();
            if (trace)
                std::fprintf(stderr, "%-16s %7.2f ms\n", what, (clock.nsecsElapsed() - start) / 1e6);
            return result;
        };
    };
    if (checkBefore)
        steps.OpenDatabase = [] { return imDB::OpenJSONDb(imDB::Check::Before); };
    steps.OpenDatabase = timed("database", steps.OpenDatabase);
    steps.CreatePrefs = timed("preferences", steps.CreatePrefs);
    steps.MakeDefaultView = timed("main window", [] {
        Main::Instance();
        return 0;
    });
    steps.RunEventLoop = timed("shown", [settle] {
        waitUntilExposed(Main::Instance());
        std::printf("shown %d\n", Main::Instance().Accounts()->Accts()->lbAccounts()->ListCount());
        std::fflush(stdout);
        if (const auto sqlite = std::dynamic_pointer_cast<imDB_SQLITE>(imDB::db); settle && sqlite)
            sqlite->WaitForCheck();
        return 0;
    });
    App app(steps);
    return app.Run();
}

} // namespace

BENCHMARK(BM_StartUpProcess)
    ->ArgNames({"transactions", "unclean", "check_before"})
    ->Args({100000, 0, 0})
    ->Args({1000000, 0, 0})
    ->Args({100000, 1, 0})
    ->Args({1000000, 1, 0})
    ->Args({100000, 1, 1})
    ->Args({1000000, 1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

int main(int argc, char **argv)
{
    // A real display when there is one; the offscreen platform otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 2 && qstrcmp(argv[1], kShellChild) == 0) {
        const bool settle = argc == 3 && qstrcmp(argv[2], kSettle) == 0;
        const bool checkBefore = argc == 3 && qstrcmp(argv[2], kCheckBefore) == 0;
        return runChild(argc, argv, settle, checkBefore);
    }
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
