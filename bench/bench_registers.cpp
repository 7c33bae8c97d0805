// The registers on generated books of 100,000 and 1,000,000 transactions: the account register
// and the category register over their whole history, and a broad payee search, each against
// the bare query (the same statement through the SQLite C API, every column of every row read)
// in the same run. Goals: each register at most 2 times its bare query, peak memory at most
// 0.6 KB per row shown.
//
// Each side runs the path the application runs: the register pane rebuilds itself when its
// range is widened (or the search text is entered) and paints its first screen. The two sides
// alternate inside one benchmark (which goes first alternates too), the book is made before
// any timing, and each figure is the median of the runs.
#include "bench/BenchSupport.h"
#include "bench/BookGenerator.h"
#include "controls/SpecialLB.h"
#include "controls/dropButton.h"
#include "data/imDB.h"
#include "data/imDB_SQLITE.h"
#include "platform/xFolders.h"
#include "registers/ccAcTrans.h"
#include "registers/ccCatTrans.h"
#include "registers/ccSearch.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The registers' own statements, as they run them.
const char kAccountListing[] =
    "SELECT Trans.mKey AS \"mKey\", Trans.DtPosted AS \"DtPosted\", Trans.RefNum AS \"RefNum\", "
    "Trans.Payee AS \"Payee\", Trans.TrnType AS \"TrnType\", Trans.TrnAmt AS \"TrnAmt\", PostAcs.AcName AS \"AcName\" "
    "FROM Trans INNER JOIN Accounts ON Accounts.AcctID = Trans.AcctID "
    "LEFT OUTER JOIN PostAcs ON PostAcs.mKey = Trans.SecAc "
    "WHERE Accounts.mKey = :k AND Trans.DtPosted BETWEEN :fromdate AND :todate "
    "ORDER BY Trans.DtPosted, Trans.mKey";
const char kCategoryListing[] =
    "SELECT Trans.mKey AS \"mKey\", Trans.DtPosted AS \"DtPosted\", Trans.RefNum AS \"RefNum\", "
    "Trans.Payee AS \"Payee\", Trans.TrnType AS \"TrnType\", Trans.TrnAmt AS \"TrnAmt\", "
    "Accounts.AcName AS \"AcName\" FROM Trans INNER JOIN Accounts ON Accounts.AcctID = Trans.AcctID "
    "INNER JOIN PostAcs ON PostAcs.mKey = Trans.SecAc WHERE Trans.SecAc = :key AND "
    "Trans.DtPosted BETWEEN :fromdate AND :todate ORDER BY Trans.DtPosted";
const char kSearch[] =
    "SELECT Trans.mKey AS \"mKey\", Accounts.AcName AS \"FromAccount\", Trans.DtPosted AS \"DatePosted\", "
    "Trans.TrnType AS \"Type\", Trans.Payee AS \"Payee\", Trans.TrnAmt AS \"Amount\", PostAcs.AcName AS "
    "\"PostedTo\" FROM Trans INNER JOIN Accounts ON Accounts.AcctID = Trans.AcctID INNER JOIN PostAcs ON "
    "PostAcs.mKey = Trans.SecAc WHERE lower(Trans.Payee) LIKE lower(:search) ESCAPE '\\'";

// One generated book, opened the way the application opens its database, with what the
// benchmarks list from it.
struct OpenBook
{
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
    BookGenerator::Book book;
    qint64 largestAccountKey = -1;
    QString largestAccountName;
    qint64 largestCategoryKey = -1;
    QString largestCategoryName;
    QString broadPayeeTerm; // found in about 16 % of the payees
    double broadShare = 0;
};

std::map<int, std::unique_ptr<OpenBook>> &books()
{
    static std::map<int, std::unique_ptr<OpenBook>> all;
    return all;
}

// The first row's first column of a query on the book, as text.
QString scalar(sqlite3 *db, const QByteArray &sql)
{
    sqlite3_stmt *stmt = nullptr;
    QString value;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return value;
}

OpenBook &bookOf(int transactions)
{
    auto &slot = books()[transactions];
    if (slot)
        return *slot;
    // One book open at a time.
    imDB::db.reset();
    books().clear();
    auto open = std::make_unique<OpenBook>();
    open->dir = std::make_unique<QTemporaryDir>();
    qputenv("XDG_DATA_HOME", open->dir->path().toUtf8());
    imDB::DBName = QStringLiteral("Bench.db");
    const QString folder = QDir(open->dir->path()).filePath(QStringLiteral("Bench/Data"));
    QDir().mkpath(folder);
    open->path = QDir(folder).filePath(QStringLiteral("Bench.db"));
    QString error;
    if (!BookGenerator::Write(open->path, BookGenerator::Transactions(transactions), &open->book, &error))
        std::fprintf(stderr, "the book could not be written: %s\n", qPrintable(error));

    sqlite3 *db = nullptr;
    sqlite3_open_v2(open->path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray busiest = open->book.accountIDs.value(0).toUtf8().replace('\'', "''");
    open->largestAccountKey = scalar(db, "SELECT mKey FROM Accounts WHERE AcctID = '" + busiest + "'").toLongLong();
    open->largestAccountName = scalar(db, "SELECT AcName FROM Accounts WHERE AcctID = '" + busiest + "'");
    open->largestCategoryKey =
        scalar(db, "SELECT SecAc FROM Trans INNER JOIN PostAcs ON PostAcs.mKey = Trans.SecAc GROUP BY SecAc "
                   "ORDER BY count(*) DESC LIMIT 1")
            .toLongLong();
    open->largestCategoryName =
        scalar(db, "SELECT AcName FROM PostAcs WHERE mKey = " + QByteArray::number(open->largestCategoryKey));
    // The broad search: of a few words, the one whose share of the rows is nearest 16 %.
    const double rows = scalar(db, "SELECT count(*) FROM Trans").toDouble();
    double bestDistance = 1;
    for (const char *word : {"er ", "sto", "ford", "bri", "ndo", "der", "london", "store", "amazon", "tes"}) {
        const double share =
            scalar(db, QByteArray("SELECT count(*) FROM Trans WHERE lower(Payee) LIKE '%") + word + "%'").toDouble() /
            rows;
        if (std::abs(share - 0.16) < bestDistance) {
            bestDistance = std::abs(share - 0.16);
            open->broadPayeeTerm = QString::fromLatin1(word);
            open->broadShare = share;
        }
    }
    sqlite3_close(db);

    auto connection = std::make_shared<imDB_SQLITE>();
    imDB::db = connection;
    if (!connection->Connect())
        std::fprintf(stderr, "the book could not be opened\n");
    books()[transactions] = std::move(open);
    return *books()[transactions];
}

// The bare query: the statement prepared, bound and stepped through with every column read.
class BareQuery final
{
public:
    explicit BareQuery(const QString &path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
    }
    ~BareQuery() { sqlite3_close_v2(m_db); }
    BareQuery(const BareQuery &) = delete;
    BareQuery &operator=(const BareQuery &) = delete;

    // Rows read; binds is a list of (name, integer or text) pairs.
    int Run(const char *sql, const std::vector<std::pair<const char *, QVariant>> &binds)
    {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr);
        std::vector<QByteArray> keep;
        for (const auto &[name, value] : binds) {
            const int at = sqlite3_bind_parameter_index(stmt, name);
            if (value.typeId() == QMetaType::QString) {
                keep.push_back(value.toString().toUtf8());
                sqlite3_bind_text(stmt, at, keep.back().constData(), int(keep.back().size()), SQLITE_STATIC);
            } else {
                sqlite3_bind_int64(stmt, at, value.toLongLong());
            }
        }
        int rows = 0;
        const int columns = sqlite3_column_count(stmt);
        qint64 sink = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER:
                    sink += sqlite3_column_int64(stmt, c);
                    break;
                case SQLITE_FLOAT:
                    sink += qint64(sqlite3_column_double(stmt, c));
                    break;
                case SQLITE_TEXT:
                    sink += sqlite3_column_bytes(stmt, c) + *sqlite3_column_text(stmt, c);
                    break;
                default:
                    break;
                }
            }
            ++rows;
        }
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(sink);
        return rows;
    }

private:
    sqlite3 *m_db = nullptr;
};

// Paints the pane's first screen into screen (made beforehand, as a window's backing store is).
void paintFirstScreen(QWidget &widget, QImage &screen)
{
    widget.render(&screen);
    benchmark::DoNotOptimize(screen.constBits());
}
// Makes the change and waits until the register it asked for is whole.
template <typename Pane, typename Change> void settle(Pane &pane, Change change)
{
    change();
    while (pane.Building())
        QCoreApplication::processEvents();
}

// Shows the register pane as the page does and chooses what it lists.
template <typename Pane> void showRegister(Pane &pane, const QString &chosen)
{
    pane.resize(1000, 700);
    pane.show();
    pane.Update();
    Q_EMIT pane.ddAccount()->ItemSelected(chosen);
}

// Runs the pair of sides the given number of times, alternating which goes first, and reports
// the medians. open() rebuilds the pane in full and returns the rows shown; narrow() puts it
// back to a small listing (not timed); bare() runs the bare query and returns its rows.
template <typename Open, typename Narrow, typename Bare>
void runPair(benchmark::State &state, const char *name, QWidget &pane, Open open, Narrow narrow, Bare bare)
{
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> ratios;
    double peakPerRow = 0;
    int shown = 0;
    int bareRows = 0;
    int round = 0;
    QImage screen(pane.size(), QImage::Format_ARGB32_Premultiplied);
    screen.fill(0);
    for (auto _ : state) {
        double oursSeconds = 0;
        double bareSeconds = 0;
        const auto runOurs = [&] {
            narrow();
            QCoreApplication::processEvents();
            malloc_trim(0); // what the last listing freed goes back to the system first
            BenchSupport::PeakSampler sampler;
            QElapsedTimer timer;
            timer.start();
            shown = open();
            QCoreApplication::processEvents();
            paintFirstScreen(pane, screen);
            oursSeconds = double(timer.nsecsElapsed()) / 1e9;
            sampler.Stop();
            peakPerRow = std::max(peakPerRow, sampler.PeakKB() / std::max(1, shown));
        };
        const auto runBare = [&] {
            QElapsedTimer timer;
            timer.start();
            bareRows = bare();
            bareSeconds = double(timer.nsecsElapsed()) / 1e9;
        };
        if (round++ % 2 == 0) {
            runBare();
            runOurs();
        } else {
            runOurs();
            runBare();
        }
        state.SetIterationTime(oursSeconds);
        ours.push_back(oursSeconds);
        theirs.push_back(bareSeconds);
        ratios.push_back(oursSeconds / bareSeconds);
    }
    narrow();
    state.counters["rows"] = shown;
    state.counters["bare_rows"] = bareRows;
    state.counters["ours_ms"] = BenchSupport::Median(ours) * 1e3;
    state.counters["bare_ms"] = BenchSupport::Median(theirs) * 1e3;
    state.counters["ratio"] = BenchSupport::Median(ratios);
    state.counters["peak_KB_per_row"] = peakPerRow;
    std::printf("%s: %d rows, %.1f ms / bare %.1f ms = %.2f x (goal <= 2), peak %.3f KB per row (goal <= 0.6)\n", name,
                shown, BenchSupport::Median(ours) * 1e3, BenchSupport::Median(theirs) * 1e3,
                BenchSupport::Median(ratios), peakPerRow);
}

void BM_AccountRegister(benchmark::State &state)
{
    OpenBook &open = bookOf(int(state.range(0)));
    ccAcTrans pane;
    showRegister(pane, open.largestAccountName);
    BareQuery bare(open.path);
    const QDate first = open.book.first;
    const QDate last = pane.toDate()->date();
    runPair(
        state, "account register", pane,
        [&] {
            // A long register is put together between the user's steps: it counts when whole.
            settle(pane, [&] { pane.fromDate()->setDate(first); });
            return pane.lbTrans()->ListCount();
        },
        [&] { settle(pane, [&] { pane.fromDate()->setDate(last); }); },
        [&] {
            return bare.Run(kAccountListing, {{":k", open.largestAccountKey},
                                              {":fromdate", first.toString(Qt::ISODate)},
                                              {":todate", last.toString(Qt::ISODate)}});
        });
}

void BM_CategoryRegister(benchmark::State &state)
{
    OpenBook &open = bookOf(int(state.range(0)));
    ccCatTrans pane;
    showRegister(pane, open.largestCategoryName);
    BareQuery bare(open.path);
    const QDate first = open.book.first;
    const QDate last = pane.toDate()->date();
    runPair(
        state, "category register", pane,
        [&] {
            settle(pane, [&] { pane.fromDate()->setDate(first); });
            return pane.lbTrans()->ListCount();
        },
        [&] { settle(pane, [&] { pane.fromDate()->setDate(last); }); },
        [&] {
            return bare.Run(kCategoryListing, {{":key", open.largestCategoryKey},
                                               {":fromdate", first.toString(Qt::ISODate)},
                                               {":todate", last.toString(Qt::ISODate)}});
        });
}

// Stepping the From year of a register down ten times with the arrow key, one key due every
// paceMs (50: a key held down, at a keyboard's repeat pace; 150: a key pressed again and again by
// hand, so that reads begin between the steps), from the range a refresh shows to ten years
// back. Each key is a real key event posted to the real date field and handled by the event
// loop, as one from the window system is; a key due while the program is busy waits, as it
// would. A key counts as answered when the field has handled it (a marker event posted right
// behind it arrives), measured from the moment it was due. The register has settled when it is
// whole for the last date, measured from the moment the last key was due. The other side,
// interleaved with it, is one rebuild of that same last range (the date set once): settling is
// to take at most 2 of those, each key to be answered within 100 ms.
constexpr int kSteps = 10;

class Marker final : public QObject
{
public:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        arrived = true;
        return true;
    }
    bool arrived = false;
};

template <typename Pane> void runDateSteps(benchmark::State &state, const char *name, Pane &pane)
{
    const int paceMs = int(state.range(1));
    QDateEdit &from = *pane.fromDate();
    const QDate start = from.date();
    const QDate last = start.addYears(-kSteps);
    std::vector<double> answers;   // every key of every round, ms
    std::vector<double> worstKeys; // the slowest key of each round, ms
    std::vector<double> settles;   // last key due to register whole, ms
    std::vector<double> rebuilds;  // one rebuild of the last range, ms
    std::vector<double> ratios;    // settle / rebuild, per round
    int rows = 0;
    int round = 0;
    for (auto _ : state) {
        double settleMs = 0;
        double rebuildMs = 0;
        const auto runSteps = [&] {
            settle(pane, [&] { from.setDate(start); });
            from.setFocus();
            from.setCurrentSection(QDateTimeEdit::YearSection);
            QCoreApplication::processEvents();
            Marker marker;
            QElapsedTimer clock;
            clock.start();
            double worst = 0;
            for (int i = 0; i < kSteps; ++i) {
                const double due = double(i * paceMs);
                while (double(clock.nsecsElapsed()) / 1e6 < due)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                marker.arrived = false;
                QCoreApplication::postEvent(&from, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
                QCoreApplication::postEvent(&from, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier));
                QCoreApplication::postEvent(&marker, new QEvent(QEvent::User));
                while (!marker.arrived)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                const double answer = double(clock.nsecsElapsed()) / 1e6 - due;
                answers.push_back(answer);
                worst = std::max(worst, answer);
            }
            const double lastDue = double((kSteps - 1) * paceMs);
            while (pane.Building())
                QCoreApplication::processEvents();
            settleMs = double(clock.nsecsElapsed()) / 1e6 - lastDue;
            worstKeys.push_back(worst);
            if (from.date() != last)
                std::fprintf(stderr, "%s: the field shows %s, not %s\n", name, qPrintable(from.date().toString()),
                             qPrintable(last.toString()));
            rows = pane.lbTrans()->ListCount();
        };
        const auto runRebuild = [&] {
            settle(pane, [&] { from.setDate(start); });
            QCoreApplication::processEvents();
            QElapsedTimer clock;
            clock.start();
            settle(pane, [&] { from.setDate(last); });
            rebuildMs = double(clock.nsecsElapsed()) / 1e6;
        };
        if (round++ % 2 == 0) {
            runRebuild();
            runSteps();
        } else {
            runSteps();
            runRebuild();
        }
        state.SetIterationTime(settleMs / 1e3);
        settles.push_back(settleMs);
        rebuilds.push_back(rebuildMs);
        ratios.push_back(settleMs / rebuildMs);
    }
    settle(pane, [&] { from.setDate(start); });
    state.counters["rows"] = rows;
    state.counters["key_answer_median_ms"] = BenchSupport::Median(answers);
    state.counters["key_answer_worst_ms"] = BenchSupport::Median(worstKeys);
    state.counters["settle_ms"] = BenchSupport::Median(settles);
    state.counters["one_rebuild_ms"] = BenchSupport::Median(rebuilds);
    state.counters["settle_in_rebuilds"] = BenchSupport::Median(ratios);
    std::printf(
        "%s, %d steps %d ms apart: %d rows; key answered in %.1f ms (median), slowest key per round %.1f ms (median; "
        "goal <= 100); settled %.0f ms after the last key = %.2f x one rebuild of %.0f ms (goal <= 2)\n",
        name, kSteps, paceMs, rows, BenchSupport::Median(answers), BenchSupport::Median(worstKeys),
        BenchSupport::Median(settles), BenchSupport::Median(ratios), BenchSupport::Median(rebuilds));
}

void BM_AccountDateSteps(benchmark::State &state)
{
    OpenBook &open = bookOf(int(state.range(0)));
    ccAcTrans pane;
    showRegister(pane, open.largestAccountName);
    runDateSteps(state, "account register date steps", pane);
}

void BM_CategoryDateSteps(benchmark::State &state)
{
    OpenBook &open = bookOf(int(state.range(0)));
    ccCatTrans pane;
    showRegister(pane, open.largestCategoryName);
    runDateSteps(state, "category register date steps", pane);
}

void BM_PayeeSearch(benchmark::State &state)
{
    OpenBook &open = bookOf(int(state.range(0)));
    ccSearch pane;
    pane.resize(1000, 700);
    pane.show();
    pane.Update();
    BareQuery bare(open.path);
    const QString term = open.broadPayeeTerm;
    state.counters["share_of_rows"] = open.broadShare;
    runPair(
        state, "payee search", pane,
        [&] {
            pane.txtSearch()->setText(term);
            Q_EMIT pane.txtSearch()->returnPressed();
            return pane.lbTrans()->ListCount();
        },
        [&] { pane.Update(); },
        [&] {
            return bare.Run(kSearch, {{":search", QVariant(QLatin1Char('%') + term + QLatin1Char('%'))}});
        });
}

} // namespace

// Every figure of one book before the next book is made.
BENCHMARK(BM_AccountRegister)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_CategoryRegister)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_PayeeSearch)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_AccountDateSteps)->Args({100000, 50})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_CategoryDateSteps)->Args({100000, 50})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_AccountRegister)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_CategoryRegister)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_PayeeSearch)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_AccountDateSteps)
    ->Args({1000000, 50})
    ->Args({1000000, 150})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(6);
BENCHMARK(BM_CategoryDateSteps)
    ->Args({1000000, 50})
    ->Args({1000000, 150})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(6);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    xFolders::SetResourcesOverride(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../resources")));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    imDB::db.reset();
    books().clear();
    return 0;
}
