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
#include "app/xFolders.h"
#include "controls/SpecialLB.h"
#include "controls/dropButton.h"
#include "data/imDB.h"
#include "data/imDB_SQLITE.h"
#include "registers/ccAcTrans.h"
#include "registers/ccCatTrans.h"
#include "registers/ccSearch.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <thread>
#include <vector>

// A stand-in for the shared book generator: 20 accounts, 60 categories, ten years of dated
// transactions up to today.
namespace BookGenerator {

struct Book
{
    DateTime firstDate;
    qint64 largestAccountKey = -1;
    QString largestAccountName;
    qint64 largestCategoryKey = -1;
    QString largestCategoryName;
    QString broadPayeeTerm;
};

Book Generate(const QString &path, int transactions)
{
    Book book;
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Accounts (AcctID, AcName, AcType, OpBal, CreditLimit, Notes) VALUES (?, ?, 'CHECKING', 100, 500, '')", -1, &st, nullptr);
    for (int a = 0; a < 20; ++a) {
        const QByteArray id = QByteArray("11-22-") + QByteArray::number(10 + a) + " 1234";
        const QByteArray name = QByteArray("Account ") + QByteArray::number(a);
        sqlite3_bind_text(st, 1, id.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "INSERT INTO PostAcs (AcName, AcType) VALUES (?, 'Expense')", -1, &st, nullptr);
    for (int c = 0; c < 60; ++c) {
        const QByteArray name = QByteArray("Category ") + QByteArray::number(c);
        sqlite3_bind_text(st, 1, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "INSERT INTO Trans (BankOrCredit, AcctID, FITID, TrnType, DtPosted, RefNum, Payee, TrnAmt, SecAc) VALUES ('B', ?, ?, ?, ?, ?, ?, ?, ?)", -1, &st, nullptr);
    const QDate today = QDate::currentDate();
    const QDate first = today.addYears(-10);
    const qint64 days = first.daysTo(today);
    book.firstDate = DateTime::FromQDate(first);
    quint64 seed = 12345;
    const auto next = [&seed] { seed = seed * 6364136223846793005ULL + 1442695040888963407ULL; return seed >> 33; };
    const char *words[] = {"TESCO", "SHELL", "AMAZON", "COUNCIL", "WATER", "CAFE", "BOOKS", "GARAGE", "PHARMACY", "RAIL"};
    for (int i = 0; i < transactions; ++i) {
        const int account = next() % 100 < 28 ? 0 : 1 + int(next() % 19);
        const QByteArray id = QByteArray("11-22-") + QByteArray::number(10 + account) + " 1234";
        const QByteArray date = first.addDays(qint64(next() % quint64(days + 1))).toString(Qt::ISODate).toLatin1() + " 00:00:00";
        const bool broad = next() % 100 < 16;
        const QByteArray payee = broad ? QByteArray( QByteArray("SUPERSTORE ") + QByteArray::number(int(next() % 40)))
                                       : QByteArray(QByteArray(words[next() % 10]) + ' ' + QByteArray::number(int(next() % 300)));
        const QByteArray fit = QByteArray::number(i);
        const QByteArray ref = next() % 10 == 0 ? QByteArray::number(100000 + i) : QByteArray();
        const double amount = (next() % 10 == 0 ? 1.0 : -1.0) * double(next() % 500000) / 100.0;
        const int category = next() % 100 < 20 ? 1 : 1 + int(next() % 60);
        sqlite3_bind_text(st, 1, id.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, fit.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, amount < 0 ? "DEBIT" : "CREDIT", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 4, date.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 5, ref.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 6, payee.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 7, amount);
        sqlite3_bind_int64(st, 8, category);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    book.largestAccountKey = 1;
    book.largestAccountName = QStringLiteral("Account 0");
    book.largestCategoryKey = 1;
    book.largestCategoryName = QStringLiteral("Category 0");
    book.broadPayeeTerm = QStringLiteral("superstore");
    return book;
}

} // namespace BookGenerator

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

// Resident memory in KB, from /proc/self/statm.
long residentKB()
{
    long pages = 0;
    long resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Samples the resident memory while it lives; PeakKB() is the highest rise over the start.
class PeakSampler final
{
public:
    PeakSampler() : m_start(residentKB()), m_peak(m_start)
    {
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                m_peak = std::max(m_peak.load(), residentKB());
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~PeakSampler() { Stop(); }
    PeakSampler(const PeakSampler &) = delete;
    PeakSampler &operator=(const PeakSampler &) = delete;

    void Stop()
    {
        if (m_thread.joinable()) {
            m_stop = true;
            m_thread.join();
            m_peak = std::max(m_peak.load(), residentKB());
        }
    }
    double PeakKB() const { return double(m_peak.load() - m_start); }

private:
    long m_start;
    std::atomic<long> m_peak;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// One generated book, opened the way the application opens its database.
struct OpenBook
{
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
    BookGenerator::Book book;
};

std::map<int, std::unique_ptr<OpenBook>> &books()
{
    static std::map<int, std::unique_ptr<OpenBook>> all;
    return all;
}

OpenBook &bookOf(int transactions)
{
    auto &slot = books()[transactions];
    if (slot)
        return *slot;
    // One book open at a time: the other's grid and caches are gone first.
    imDB::db.reset();
    books().clear();
    auto open = std::make_unique<OpenBook>();
    open->dir = std::make_unique<QTemporaryDir>();
    qputenv("XDG_DATA_HOME", open->dir->path().toUtf8());
    imDB::DBName = QStringLiteral("Bench.db");
    auto db = std::make_shared<imDB_SQLITE>();
    imDB::db = db;
    if (!db->Connect())
        std::fprintf(stderr, "the benchmark database could not be created\n");
    open->path = QDir(open->dir->path()).filePath(QStringLiteral("Bench/Data/Bench.db"));
    db->Close();
    open->book = BookGenerator::Generate(open->path, transactions);
    if (!db->Connect())
        std::fprintf(stderr, "the benchmark database could not be opened\n");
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

QImage paintFirstScreen(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    widget.render(&image);
    return image;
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
    for (auto _ : state) {
        double oursSeconds = 0;
        double bareSeconds = 0;
        const auto runOurs = [&] {
            narrow();
            QCoreApplication::processEvents();
            malloc_trim(0); // what the last listing freed goes back to the system first
            PeakSampler sampler;
            QElapsedTimer timer;
            timer.start();
            shown = open();
            QCoreApplication::processEvents();
            benchmark::DoNotOptimize(paintFirstScreen(pane));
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
    state.counters["ours_ms"] = median(ours) * 1e3;
    state.counters["bare_ms"] = median(theirs) * 1e3;
    state.counters["ratio"] = median(ratios);
    state.counters["peak_KB_per_row"] = peakPerRow;
    std::printf("%s: %d rows, %.1f ms / bare %.1f ms = %.2f x (goal <= 2), peak %.3f KB per row (goal <= 0.6)\n",
                name, shown, median(ours) * 1e3, median(theirs) * 1e3, median(ratios),
                peakPerRow);
}

void BM_AccountRegister(benchmark::State &state)
{
    OpenBook &open = bookOf(int(state.range(0)));
    ccAcTrans pane;
    pane.resize(1000, 700);
    pane.show();
    pane.Update();
    Q_EMIT pane.ddAccount()->ItemSelected(open.book.largestAccountName);
    BareQuery bare(open.path);
    const QDate first = open.book.firstDate.ToQDate();
    const QDate last = pane.toDate()->date();
    runPair(
        state, "account register", pane,
        [&] {
            pane.fromDate()->setDate(first);
            return pane.lbTrans()->ListCount();
        },
        [&] { pane.fromDate()->setDate(last); },
        [&] {
            return bare.Run(kAccountListing, {{":k", open.book.largestAccountKey},
                                              {":fromdate", first.toString(Qt::ISODate)},
                                              {":todate", last.toString(Qt::ISODate)}});
        });
}

void BM_CategoryRegister(benchmark::State &state)
{
    OpenBook &open = bookOf(int(state.range(0)));
    ccCatTrans pane;
    pane.resize(1000, 700);
    pane.show();
    pane.Update();
    Q_EMIT pane.ddAccount()->ItemSelected(open.book.largestCategoryName);
    BareQuery bare(open.path);
    const QDate first = open.book.firstDate.ToQDate();
    const QDate last = pane.toDate()->date();
    runPair(
        state, "category register", pane,
        [&] {
            pane.fromDate()->setDate(first);
            return pane.lbTrans()->ListCount();
        },
        [&] { pane.fromDate()->setDate(last); },
        [&] {
            return bare.Run(kCategoryListing, {{":key", open.book.largestCategoryKey},
                                               {":fromdate", first.toString(Qt::ISODate)},
                                               {":todate", last.toString(Qt::ISODate)}});
        });
}

void BM_PayeeSearch(benchmark::State &state)
{
    OpenBook &open = bookOf(int(state.range(0)));
    ccSearch pane;
    pane.resize(1000, 700);
    pane.show();
    pane.Update();
    BareQuery bare(open.path);
    const QString term = open.book.broadPayeeTerm;
    runPair(
        state, "payee search", pane,
        [&] {
            pane.txtSearch()->setText(term);
            Q_EMIT pane.txtSearch()->returnPressed();
            return pane.lbTrans()->ListCount();
        },
        [&] { pane.Update(); },
        [&] { return bare.Run(kSearch, {{":search", QVariant(QLatin1Char('%') + term + QLatin1Char('%'))}}); });
}

} // namespace

// Every figure of one book before the next book is made.
BENCHMARK(BM_AccountRegister)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_CategoryRegister)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_PayeeSearch)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_AccountRegister)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_CategoryRegister)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(BM_PayeeSearch)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);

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
