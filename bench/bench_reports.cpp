// Information › Profit & Loss and Balance Sheet refreshed on a generated book of 100,000 and
// 1,000,000 transactions, each against one grouped query computing the same sums, read row by row
// through SQLite on its own connection to the same file. Goal: at most 1.5 times the query.
//
// Each iteration runs both sides, in alternating order; the page side's time is the iteration
// time, and the ratio of the two sides' medians is reported as a counter. Set-up (the book, the
// connection, the page) stays outside the timed part.
#include "bench/BenchSupport.h"
#include "bench/BookGenerator.h"
#include "data/imDB.h"
#include "data/imDB_SQLITE.h"
#include "reports/ccBalSht.h"
#include "reports/ccPandL.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

namespace {

const char kProfitAndLossQuery[] =
    "SELECT substr(DtPosted, 1, 4), SUM(CASE WHEN TrnAmt > 0 THEN TrnAmt END), "
    "SUM(CASE WHEN TrnAmt < 0 THEN TrnAmt END), SUM(TrnAmt) FROM Trans GROUP BY substr(DtPosted, 1, 4)";
const char kBalanceSheetQuery[] =
    "SELECT AcctID, substr(DtPosted, 1, 4), SUM(TrnAmt) FROM Trans GROUP BY AcctID, substr(DtPosted, 1, 4)";

// One generated book per size, opened as the application's database and, beside it, raw.
struct Book
{
    std::unique_ptr<QTemporaryDir> home;
    std::shared_ptr<imDBInterface> db;
    sqlite3 *raw = nullptr;
};

std::map<qint64, Book> &books()
{
    static std::map<qint64, Book> all;
    return all;
}

Book *openBook(qint64 transactions)
{
    Book &book = books()[transactions];
    if (book.db)
        return &book;
    book.home = std::make_unique<QTemporaryDir>();
    qputenv("XDG_DATA_HOME", book.home->path().toUtf8());
    imDB::DBName = QStringLiteral("Bench.db");
    const QString path = QDir(imDB::fData()).filePath(imDB::DBName);
    QString error;
    if (!BookGenerator::Write(path, BookGenerator::Transactions(transactions), nullptr, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return nullptr;
    }
    auto db = std::make_shared<imDB_SQLITE>();
    if (!db->Connect() || sqlite3_open_v2(path.toUtf8().constData(), &book.raw, SQLITE_OPEN_READONLY, nullptr))
        return nullptr;
    book.db = db;
    return &book;
}

// Runs the query to its end, reading every column of every row as a page reads them.
double runQuery(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    double check = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(statement);
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(statement, c) == SQLITE_TEXT)
                check += double(sqlite3_column_bytes(statement, c));
            else
                check += sqlite3_column_double(statement, c);
        }
    }
    sqlite3_finalize(statement);
    return check;
}

// Both sides each iteration, the order alternating; the page's time is the iteration's.
void runPair(benchmark::State &state, const std::function<void()> &page, const char *query)
{
    Book *book = openBook(state.range(0));
    if (!book) {
        state.SkipWithError("the book could not be written");
        return;
    }
    imDB::db = book->db;
    page(); // the first refresh builds what any later one reuses
    runQuery(book->raw, query);
    std::vector<double> pageTimes;
    std::vector<double> queryTimes;
    bool pageFirst = true;
    for (auto _ : state) {
        QElapsedTimer timer;
        double pageSeconds = 0;
        double querySeconds = 0;
        for (int side = 0; side < 2; ++side) {
            timer.start();
            if ((side == 0) == pageFirst) {
                page();
                pageSeconds = timer.nsecsElapsed() / 1e9;
            } else {
                benchmark::DoNotOptimize(runQuery(book->raw, query));
                querySeconds = timer.nsecsElapsed() / 1e9;
            }
        }
        pageFirst = !pageFirst;
        pageTimes.push_back(pageSeconds);
        queryTimes.push_back(querySeconds);
        state.SetIterationTime(pageSeconds);
    }
    state.counters["query_ms"] = BenchSupport::Median(queryTimes) * 1e3;
    state.counters["page_ms"] = BenchSupport::Median(pageTimes) * 1e3;
    state.counters["ratio"] =
        BenchSupport::Median(queryTimes) > 0 ? BenchSupport::Median(pageTimes) / BenchSupport::Median(queryTimes) : 0;
    imDB::db.reset();
}

void BM_ProfitAndLoss(benchmark::State &state)
{
    ccPandL page;
    page.resize(800, 500);
    runPair(
        state, [&page] { page.Update(); }, kProfitAndLossQuery);
}

void BM_BalanceSheet(benchmark::State &state)
{
    ccBalSht page;
    page.resize(800, 500);
    runPair(
        state, [&page] { page.Update(); }, kBalanceSheetQuery);
}

} // namespace

BENCHMARK(BM_ProfitAndLoss)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BalanceSheet)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto &[size, book] : books()) {
        if (book.db)
            book.db->Close();
        sqlite3_close(book.raw);
    }
    return 0;
}
