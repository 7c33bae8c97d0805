// Start-up on a generated book of realistic shape (20 accounts, 60 categories, ten years of
// transactions up to today), 100,000 and 1,000,000 transactions: from process start to the main
// window exposed with its Accounts list filled, against the start of an empty Qt window of the
// same size in the same run. Goals: at most 2 times the empty window at 100k, 4 times at 1M.
//
// This program starts itself again in one of two child modes and times each child until it
// reports its window exposed. Each iteration starts both children, in alternating order; the
// shell's time is the iteration time and the ratio of the medians is reported as a counter.
// One start before the timed ones opens the book the way a user's daily file is opened: after it
// the file is as a checked session left it, so later openings skip the whole-file damage check.
#include "accounts/ccAccounts.h"
#include "accounts/ccMainAccounts.h"
#include "app/App.h"
#include "app/Common.h"
#include "app/Main.h"
#include "app/StartUpWarming.h"
#include "bench/BenchSupport.h"
#include "bench/BookGenerator.h"
#include "controls/SpecialLB.h"
#include "platform/xFolders.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

const char kEmptyWindowChild[] = "--child-empty-window";
const char kShellChild[] = "--child-shell";

void waitUntilExposed(QWidget &w)
{
    while (w.windowHandle() == nullptr || !w.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

// The children's data folder per book size, each with the application's database in it.
std::map<qint64, std::unique_ptr<QTemporaryDir>> &homes()
{
    static std::map<qint64, std::unique_ptr<QTemporaryDir>> all;
    return all;
}

QString homeFor(qint64 transactions)
{
    auto &home = homes()[transactions];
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
    if (!BookGenerator::Write(root.filePath(QStringLiteral("Ostrel/Data/Ostrel.db")),
                              BookGenerator::Transactions(transactions), nullptr, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return {};
    }
    return home->path();
}

// Starts this program in a child mode; the time until it reports its window exposed, or -1.
// The shell child reports the rows of its Accounts list: at least the book's 20.
double timeChildStart(const char *mode, const QString &home)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home);
    child.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(mode)});
    while (child.state() != QProcess::NotRunning && !child.canReadLine())
        child.waitForReadyRead(5000);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const QByteArray line = child.readLine().trimmed();
    child.waitForFinished(20000);
    const bool shown = qstrcmp(mode, kShellChild) == 0
                           ? line.startsWith("shown ") && line.mid(6).toInt() >= 20 // and the row for a new one
                           : line == "shown";
    return shown ? seconds : -1;
}

void BM_StartUpProcess(benchmark::State &state)
{
    const QString home = homeFor(state.range(0));
    if (home.isEmpty()) {
        state.SkipWithError("the book could not be written");
        return;
    }
    timeChildStart(kShellChild, home); // the book's file into the system's cache, as for a user's
    std::vector<double> shell;
    std::vector<double> empty;
    bool shellFirst = true;
    for (auto _ : state) {
        double shellSeconds = 0;
        double emptySeconds = 0;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == shellFirst)
                shellSeconds = timeChildStart(kShellChild, home);
            else
                emptySeconds = timeChildStart(kEmptyWindowChild, home);
        }
        shellFirst = !shellFirst;
        if (shellSeconds < 0 || emptySeconds < 0) {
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
}

int runChild(int argc, char **argv, const QByteArray &mode)
{
    // As the application's main() does: the fonts are read while the application object starts.
    std::optional<StartUpWarming::EarlyFonts> fonts;
    if (mode == kShellChild)
        fonts.emplace();
    QApplication application(argc, argv);
    if (mode == kEmptyWindowChild) {
        QMainWindow window;
        window.resize(1034, 744);
        window.show();
        waitUntilExposed(window);
        std::printf("shown\n");
        std::fflush(stdout);
        return 0;
    }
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
    steps.OpenDatabase = timed("database", steps.OpenDatabase);
    steps.CreatePrefs = timed("preferences", steps.CreatePrefs);
    steps.MakeDefaultView = timed("main window", [] {
        Main::Instance();
        return 0;
    });
    steps.RunEventLoop = timed("shown", [] {
        waitUntilExposed(Main::Instance());
        std::printf("shown %d\n", Main::Instance().Accounts()->Accts()->lbAccounts()->ListCount());
        std::fflush(stdout);
        return 0;
    });
    App app(steps);
    return app.Run();
}

} // namespace

BENCHMARK(BM_StartUpProcess)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 2 && (qstrcmp(argv[1], kEmptyWindowChild) == 0 || qstrcmp(argv[1], kShellChild) == 0))
        return runChild(argc, argv, QByteArray(argv[1]));
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
