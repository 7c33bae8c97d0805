// The record class against a raw prepared insert, and the balance as at a date against a full-table
// total. Goals: 100,000 DBTrans.SaveData calls in one transaction cost at most 1.5 times the raw
// sqlite3 inserts of the same rows in the same run; AccountBalanceAsAt is answered from the index.
#include "bench/BenchSupport.h"
#include "data/DBModule.h"
#include "data/DBTrans.h"
#include "data/imDB.h"
#include "data/imDB_SQLITE.h"
#include "platform/xFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kRows = 100000;
// The medians outlive the benchmark so that main can print them after the run; they stay 0 when
// that benchmark is filtered out.
double g_recordSeconds = 0;
double g_rawSeconds = 0;
double g_ratio = 0;

struct Row
{
    QString acctID;
    QString fitID;
    DateTime posted;
    QString payee;
    double amount;
    qint64 secAc;
};

const std::vector<Row> &rows()
{
    // A function-local static is built on the first call only, so both sides insert the same rows.
    static const std::vector<Row> all = [] {
        std::vector<Row> v;
        v.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            // The year steps every 10000 rows and the month every 800, and days stop at 28 so that
            // each month has them. Row 12345 is dated 2011-04-26 with an amount of -33.46. The
            // extra -0.01 keeps an amount from being zero.
            v.push_back({QStringLiteral("11-22-33 1234"), QString::number(i),
                         DateTime(2010 + i / 10000, 1 + (i / 800) % 12, 1 + i % 28),
                         QStringLiteral("PAYEE %1").arg(i % 500), -double(i % 9000) / 100.0 - 0.01, i % 40});
        }
        return v;
    }();
    return all;
}

// A fresh database made the way the application makes it, held in imDB::db.
std::unique_ptr<QTemporaryDir> freshDatabase()
{
    // The directory is deleted with this pointer, so the caller must hold it as long as the
    // database is in use.
    auto dir = std::make_unique<QTemporaryDir>();
    // Set before Connect, so that the new file lands below this directory instead of in the user's
    // own data.
    qputenv("XDG_DATA_HOME", dir->path().toUtf8());
    imDB::DBName = QStringLiteral("Bench.db");
    auto db = std::make_shared<imDB_SQLITE>();
    imDB::db = db;
    if (!db->Connect())
        std::fprintf(stderr, "the benchmark database could not be created\n");
    return dir;
}

// The record class's inserts of every row in one transaction, on a fresh database; seconds.
double recordInserts()
{
    auto dir = freshDatabase();
    // Connecting is left out of the time, while the transaction and its commit are in it, as in
    // rawInserts.
    QElapsedTimer timer;
    timer.start();
    imDB::db->BeginTransaction();
    for (const Row &r : rows()) {
        DBTrans t;
        t.BankOrCredit = QStringLiteral("B");
        t.AcctID = r.acctID;
        t.FITID = r.fitID;
        t.TrnType = QStringLiteral("DEBIT");
        t.DtPosted = r.posted;
        t.Payee = r.payee;
        t.TrnAmt = r.amount;
        t.SecAc = r.secAc;
        t.SaveData();
    }
    imDB::db->CommitTransaction();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    // Dropped before dir goes out of scope and takes the files with it.
    imDB::db.reset();
    return seconds;
}

// The same rows through a raw prepared insert on a fresh database made the same way; seconds.
double rawInserts()
{
    auto dir = freshDatabase();
    const QString path = QDir(dir->path()).filePath(QStringLiteral("Bench/Data/Bench.db"));
    imDB::db->Close();
    imDB::db.reset();
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    QElapsedTimer timer;
    timer.start();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    // Prepared once, inside the timed part, and reused for each row; the text conversions in the
    // loop are timed too.
    sqlite3_prepare_v2(db,
                       "insert into Trans(BankOrCredit, AcctID, FITID, TrnType, DtPosted, RefNum, Payee, TrnAmt, "
                       "SecAc) values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    for (const Row &r : rows()) {
        const QByteArray acct = r.acctID.toUtf8();
        const QByteArray fit = r.fitID.toUtf8();
        const QByteArray date = r.posted.SQLDate().toUtf8();
        const QByteArray payee = r.payee.toUtf8();
        sqlite3_bind_text(insert, 1, "B", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, acct.constData(), int(acct.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, fit.constData(), int(fit.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, "DEBIT", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 5, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 6, "", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 7, payee.constData(), int(payee.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 8, r.amount);
        sqlite3_bind_int64(insert, 9, r.secAc);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        benchmark::DoNotOptimize(sqlite3_last_insert_rowid(db));
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    sqlite3_close(db);
    return seconds;
}

// Both sides in turn, which goes first alternating; the time of each run is the record class's.
void BM_SaveDataAgainstRawInsert(benchmark::State &state)
{
    std::vector<double> record;
    std::vector<double> raw;
    std::vector<double> ratios;
    int round = 0;
    for (auto _ : state) {
        double r = 0;
        double s = 0;
        // The order swaps each round, so that a cost falling on whichever side goes first does not
        // keep hitting the same one; six rounds give three each way.
        if (round++ % 2 == 0) {
            s = rawInserts();
            r = recordInserts();
        } else {
            r = recordInserts();
            s = rawInserts();
        }
        state.SetIterationTime(r);
        record.push_back(r);
        raw.push_back(s);
        // Each ratio pairs two runs of the same round. Their median can differ from the ratio of
        // the two medians, so the printed figures need not divide out exactly.
        ratios.push_back(r / s);
    }
    g_recordSeconds = BenchSupport::Median(record);
    g_rawSeconds = BenchSupport::Median(raw);
    g_ratio = BenchSupport::Median(ratios);
    state.counters["record_ms"] = g_recordSeconds * 1e3;
    state.counters["raw_ms"] = g_rawSeconds * 1e3;
    state.counters["ratio"] = g_ratio;
}

// One account with every row, for the balance queries.
struct BalanceFixture
{
    std::unique_ptr<QTemporaryDir> dir;
    qint64 account = -1;

    BalanceFixture()
    {
        dir = freshDatabase();
        // The AcctID must be the text rows() uses, or the balance would find no transactions.
        imDB::db->SQLExecute(SQLStatement(QStringLiteral(
            "INSERT INTO Accounts (AcctID, AcName, AcType, OpBal, CreditLimit) VALUES ('11-22-33 1234', 'Current', "
            "'CHECKING', 100, 0)")));
        account = imDB::db->LastInsertID(QStringLiteral("Accounts"));
        imDB::db->BeginTransaction();
        for (const Row &r : rows()) {
            DBTrans t;
            t.AcctID = r.acctID;
            t.DtPosted = r.posted;
            t.TrnAmt = r.amount;
            t.SaveData();
        }
        imDB::db->CommitTransaction();
    }
};

BalanceFixture &balanceFixture()
{
    // Built once, as the library may call a benchmark function several times to settle its
    // iteration count. It leaves its database in imDB::db, which recordInserts and rawInserts
    // replace and then reset, so the balance benchmarks must run after them.
    static BalanceFixture fixture;
    return fixture;
}

void BM_AccountBalanceAsAt(benchmark::State &state)
{
    BalanceFixture &f = balanceFixture();
    // Shows whether the engine plans the sum over the index.
    const RecordSetPtr plan = imDB::db->SQLSelect(SQLStatement(QStringLiteral(
        "EXPLAIN QUERY PLAN SELECT COALESCE(SUM(Trans.TrnAmt), 0) FROM Trans WHERE Trans.AcctID = '11-22-33 1234' "
        "AND Trans.DtPosted < '2013-06-01'")));
    QString detail;
    // The plan's rows are joined into the label shown beside the time. They describe the query
    // text above, not the SQL inside AccountBalanceAsAt, so the two have to be kept alike.
    for (; plan && !plan->AfterLastRow(); plan->MoveNext())
        detail += plan->Field(QStringLiteral("detail")).StringValue() + QLatin1Char(' ');
    state.SetLabel(detail.trimmed().toStdString());
    for (auto _ : state)
        benchmark::DoNotOptimize(DBModule::AccountBalanceAsAt(f.account, DateTime(2013, 6, 1)));
}

void BM_FullTableTotal(benchmark::State &state)
{
    // Called only for its effect: imDB::db must hold the filled table.
    balanceFixture();
    const SQLStatement total(QStringLiteral("SELECT Total(Trans.TrnAmt) AS \"t\" FROM Trans"));
    for (auto _ : state)
        benchmark::DoNotOptimize(imDB::db->SQLSelect(total));
}

} // namespace

// Manual time makes the library report the value given to SetIterationTime; the loop's own time
// would include both sides and the making of the databases.
BENCHMARK(BM_SaveDataAgainstRawInsert)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_AccountBalanceAsAt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullTableTotal)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // applicationDirPath needs the application object, and the resources must be set before the
    // first database is made.
    QCoreApplication app(argc, argv);
    xFolders::SetResourcesOverride(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../resources")));
    rows(); // the source rows are made once, before any timing
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_rawSeconds > 0 && g_recordSeconds > 0) {
        std::printf("DBTrans.SaveData: %.1f ms / raw %.1f ms = %.2f x the raw prepared insert (median of interleaved "
                    "runs; goal: at most 1.5)\n",
                    g_recordSeconds * 1e3, g_rawSeconds * 1e3, g_ratio);
    }
    benchmark::Shutdown();
    // Lets go of the database while the application object still exists and before the static
    // fixture deletes its directory.
    imDB::db.reset();
    return 0;
}
