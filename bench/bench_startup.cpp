// Start-up to the main window shown, with a database of 100,000 transactions, against the
// start-up of an empty Qt window in the same run. Goal: at most 1.5 times the empty window.
//
// The goal is measured on whole processes: this program starts itself again in one of two child
// modes and times the start until the child reports its window exposed. The in-process pair
// beside it shows what the shell itself adds once Qt is up.
#include "app/App.h"
#include "app/Common.h"
#include "app/Main.h"
#include "bench/BookGenerator.h"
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

#include <cstdio>

namespace {

qint64 g_transactions = 100000; // OSTREL_BENCH_TRANSACTIONS sets another size
const char kEmptyWindowChild[] = "--child-empty-window";
const char kShellChild[] = "--child-shell";
double g_emptyWindowSeconds = 0;
double g_shellSeconds = 0;
double g_emptyProcessSeconds = 0;
double g_shellProcessSeconds = 0;

void waitUntilExposed(QWidget &w)
{
    while (w.windowHandle() == nullptr || !w.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

// The application's database in the children's data folder: a generated book of realistic shape.
bool prepareDatabase()
{
    const QString folder = QDir(xFolders::ApplicationDataFolder()).filePath(QStringLiteral("Ostrel/Data"));
    QDir().mkpath(folder);
    QString error;
    if (!BookGenerator::Write(QDir(folder).filePath(QStringLiteral("Ostrel.db")),
                              BookGenerator::Transactions(g_transactions), nullptr, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    return true;
}

void BM_EmptyQtWindow(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        {
            QMainWindow window;
            window.resize(1034, 744);
            window.show();
            waitUntilExposed(window);
            state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        }
        QCoreApplication::processEvents();
    }
}

void BM_ShellStartUp(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        App::Steps steps = App::DefaultSteps();
        steps.MakeDefaultView = [&] {
            Main &w = Main::Instance();
            waitUntilExposed(w);
            state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        };
        steps.RunEventLoop = [] { return 0; }; // Run then closes the window and the database
        App app(steps);
        timer.start();
        if (app.Run() != 0) {
            state.SkipWithError("the application did not start");
            break;
        }
        Common::Prefs.reset();
        QCoreApplication::processEvents();
    }
}

// Starts this program in a child mode; the time until it reports its window exposed.
double timeChildStart(const char *mode)
{
    QProcess child;
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(mode)});
    while (child.state() != QProcess::NotRunning && !child.canReadLine())
        child.waitForReadyRead(5000);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const bool shown = child.readLine().startsWith("shown");
    child.waitForFinished(20000);
    return shown ? seconds : -1;
}

void BM_EmptyQtWindowProcess(benchmark::State &state)
{
    for (auto _ : state) {
        const double seconds = timeChildStart(kEmptyWindowChild);
        if (seconds < 0) {
            state.SkipWithError("the child did not show its window");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_ShellStartUpProcess(benchmark::State &state)
{
    for (auto _ : state) {
        const double seconds = timeChildStart(kShellChild);
        if (seconds < 0) {
            state.SkipWithError("the child did not show its window");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

int runChild(int argc, char **argv, const QByteArray &mode)
{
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
        std::printf("shown\n");
        std::fflush(stdout);
        return 0;
    });
    App app(steps);
    return app.Run();
}

// Keeps the mean time of a benchmark for the comparison at the end.
class MeanReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            const double seconds = run.real_accumulated_time / double(run.iterations);
            const std::string name = run.benchmark_name();
            const auto named = [&name](const char *prefix) { return name.rfind(prefix, 0) == 0; };
            if (named("BM_EmptyQtWindowProcess"))
                g_emptyProcessSeconds = seconds;
            else if (named("BM_ShellStartUpProcess"))
                g_shellProcessSeconds = seconds;
            else if (named("BM_EmptyQtWindow"))
                g_emptyWindowSeconds = seconds;
            else if (named("BM_ShellStartUp"))
                g_shellSeconds = seconds;
        }
    }
};

} // namespace

BENCHMARK(BM_EmptyQtWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ShellStartUp)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_EmptyQtWindowProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ShellStartUpProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 2 && (qstrcmp(argv[1], kEmptyWindowChild) == 0 || qstrcmp(argv[1], kShellChild) == 0))
        return runChild(argc, argv, QByteArray(argv[1]));
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8()); // the children inherit it
    // No update check at start-up: a blank address in the user's override ends it without a request.
    QDir().mkpath(home.filePath(QStringLiteral("Ostrel")));
    QFile update(home.filePath(QStringLiteral("Ostrel/Update.json")));
    if (update.open(QIODevice::WriteOnly))
        update.write(R"({"UpdateURL": ""})");
    update.close();

    QApplication application(argc, argv);
    xFolders::SetExecutableNameOverride(QStringLiteral("Ostrel"));
    xFolders::SetResourcesOverride(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../resources")));
    if (!prepareDatabase()) {
        std::fprintf(stderr, "the database could not be prepared\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    MeanReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (g_emptyProcessSeconds > 0 && g_shellProcessSeconds > 0)
        std::printf("process start-up to the main window with %lld transactions: %.2f x an empty Qt window "
                    "(goal: at most 1.5 x)\n",
                    qlonglong(g_transactions), g_shellProcessSeconds / g_emptyProcessSeconds);
    if (g_emptyWindowSeconds > 0 && g_shellSeconds > 0)
        std::printf("in-process, Qt already up: %.2f x an empty Qt window\n", g_shellSeconds / g_emptyWindowSeconds);
    return 0;
}
