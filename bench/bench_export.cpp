// Spreadsheet export of a grid of 100,000 rows x 9 columns, against a plain libxlsxwriter loop
// writing the same cells with the same formats, in the same run. Goal: at most 1.3 times the
// plain loop. Each run reports the peak resident memory it added (peak_MB) beside its time.
#include "bench/BenchSupport.h"
#include "controls/SpecialLB.h"
#include "controls/qxExtendsExcel.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 9;
const char kTitles[] = "Date\tPayee\tNumber\tRate\tDebit\tCategory\tMemo\tCredit\tBalance";

// The cells, once as plain values (for the plain loop) and once in the grid.
struct Row
{
    lxw_datetime date;
    // Chooses the plain loop's format: the date-only one when true, the date-and-time one when
    // false.
    bool midnight;
    std::string payee;
    qint64 number;
    double rate;
    double debit;
    std::string category;
    std::string memo;
    double credit;
    double balance;
};

// Filled once by fill() and kept for the whole process, so every plain run reads ready-made values
// and none of their construction is timed.
std::vector<Row> g_rows;
// This and g_dir point at locals of main, so they are valid only while main runs.
SpecialLB *g_grid = nullptr;
QTemporaryDir *g_dir = nullptr;
// The benchmark sets these three after its last iteration and main reads them for the verdict.
// Zero means no result was recorded.
double g_gridSeconds = 0;
double g_plainSeconds = 0;
double g_ratio = 0;

// Needs g_grid set and a live QApplication. Call it once: g_rows is appended to, while the grid is
// written by row index.
void fill()
{
    g_rows.reserve(kRows);
    g_grid->ColumnCount(kColumns);
    g_grid->InitialValue(QString::fromLatin1(kTitles));
    g_grid->ColumnTypes(QStringLiteral("d,t,i,n,c,r,t,c,c"));
    g_grid->DateFormat(QStringLiteral("dd-mmm-yyyy"));
    g_grid->DoubleFormat(QStringLiteral("#,###,##0.00000;(#,###,##0.00000);"));
    g_grid->CurrencyFormat(QStringLiteral("#,###,##0.00\\ ;(#,###,##0.00);"));
    g_grid->EnsureOpened();
    g_grid->setColumnTypes();
    g_grid->AddRows(kRows);
    double balance = 0;
    for (int r = 0; r < kRows; ++r) {
        Row row;
        // The day argument climbs from 1 to 2500 (r = 99999 gives 2499 + 1), far past the end of
        // January. The plain side's fields are therefore read back from the DateTime, so both
        // sides hold the same calendar date. Every seventh row, starting with row 0, gets 09:00
        // and the others midnight.
        const DateTime date(2015, 1, 1 + r / 40, r % 7 == 0 ? 9 : 0, 0, 0);
        row.date = {date.Year(), date.Month(), date.Day(), date.Hour(), date.Minute(), double(date.Second())};
        row.midnight = date.Hour() == 0;
        row.payee = "Payee " + std::to_string(r % 500);
        row.number = 1000 + r;
        row.rate = 1.0 + (r % 97) / 1000.0;
        // Each row has either a debit or a credit, the other being 0: r = 3 gives a debit of 3.25,
        // r = 4 a credit of 4.5. All amounts are multiples of 0.25, which doubles hold exactly, so
        // the running balance gathers no rounding error; after rows 0 to 4 it is 5.
        row.debit = (r % 3 == 0) ? (r % 1000) + 0.25 : 0;
        row.category = "Category " + std::to_string(r % 60);
        row.memo = "Memo of row " + std::to_string(r);
        row.credit = (r % 3 == 0) ? 0 : (r % 700) + 0.5;
        balance += row.credit - row.debit;
        row.balance = balance;

        g_grid->CellDateValue(r, 0, date);
        g_grid->CellStringValue(r, 1, QString::fromStdString(row.payee));
        g_grid->CellIntegerValue(r, 2, row.number);
        g_grid->CellDoubleValue(r, 3, row.rate);
        g_grid->CellCurrencyValue(r, 4, Currency::FromDouble(row.debit));
        g_grid->CellStringValue(r, 5, QString::fromStdString(row.category));
        g_grid->CellStringValue(r, 6, QString::fromStdString(row.memo));
        g_grid->CellCurrencyValue(r, 7, Currency::FromDouble(row.credit));
        g_grid->CellCurrencyValue(r, 8, Currency::FromDouble(row.balance));
        // Moved only after the grid has taken its copies of the strings, since the move may leave
        // them empty.
        g_rows.push_back(std::move(row));
    }
}

void plainLoop(const QString &file)
{
    // The same workbook options as the export's.
    lxw_workbook_options options{};
    // In this mode libxlsxwriter keeps only the current row in memory and flushes it when a later
    // one begins, so cells must be written in row order, titles first.
    options.constant_memory = LXW_TRUE;
    lxw_workbook *workbook = workbook_new_opt(QFile::encodeName(file).constData(), &options);
    const qxExtendsExcel::Formats f = qxExtendsExcel::newFormats(workbook, 5);
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
    worksheet_set_zoom(sheet, 125);
    const QStringList titles = QString::fromLatin1(kTitles).split(QLatin1Char('\t'));
    for (int c = 0; c < titles.size(); ++c) {
        worksheet_write_string(sheet, 0, lxw_col_t(c), titles.at(c).toUtf8().constData(), f.header);
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), 20, nullptr);
    }
    for (int r = 0; r < kRows; ++r) {
        Row &row = g_rows[size_t(r)];
        // Sheet row 0 holds the titles, so the data fills sheet rows 1 to 100000.
        const auto xr = lxw_row_t(r + 1);
        worksheet_write_datetime(sheet, xr, 0, &row.date, row.midnight ? f.date : f.dateTime);
        worksheet_write_string(sheet, xr, 1, row.payee.c_str(), nullptr);
        worksheet_write_number(sheet, xr, 2, double(row.number), f.integer);
        worksheet_write_number(sheet, xr, 3, row.rate, f.number);
        worksheet_write_number(sheet, xr, 4, row.debit, f.currency);
        worksheet_write_string(sheet, xr, 5, row.category.c_str(), nullptr);
        worksheet_write_string(sheet, xr, 6, row.memo.c_str(), nullptr);
        worksheet_write_number(sheet, xr, 7, row.credit, f.currency);
        worksheet_write_number(sheet, xr, 8, row.balance, f.currency);
    }
    // Closing assembles the file and frees the workbook, so it is part of the work being timed.
    if (workbook_close(workbook) != LXW_NO_ERROR)
        std::fprintf(stderr, "plain loop: the workbook could not be written\n");
}

// One run of one side: seconds, and the peak resident memory it added in peakMB.
template <typename Write> double timedRun(const QString &file, double &peakMB, Write write)
{
    // Both sides write to the same path; removing the file before the clock starts makes each run
    // create it anew.
    QFile::remove(file);
    malloc_trim(0); // what an earlier run freed goes back to the system first
    BenchSupport::PeakSampler sampler(2);
    const auto start = std::chrono::steady_clock::now();
    write();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    // Stopped after the end time is taken, so ending the sampler adds nothing to the seconds.
    sampler.Stop();
    // The caller's value is only ever raised, so it ends as the highest peak over all iterations,
    // whereas the times are reduced to medians.
    peakMB = std::max(peakMB, sampler.PeakKB() / 1024.0);
    return spent.count();
}

// The grid's export and the plain loop in turn, which goes first alternating; each iteration's
// time is the export's.
void BM_GridExportAgainstPlainLoop(benchmark::State &state)
{
    const QString file = g_dir->filePath(QStringLiteral("out.xlsx"));
    std::vector<double> grid;
    std::vector<double> plain;
    std::vector<double> ratios;
    double gridPeak = 0;
    double plainPeak = 0;
    int round = 0;
    for (auto _ : state) {
        double g = 0;
        double p = 0;
        const auto runGrid = [&] {
            g = timedRun(file, gridPeak, [&] {
                QString error;
                if (!qxExtendsExcel::WriteGrid(*g_grid, file, &error))
                    state.SkipWithError(error.toStdString().c_str());
            });
        };
        const auto runPlain = [&] { p = timedRun(file, plainPeak, [&] { plainLoop(file); }); };
        // Even rounds start with the plain loop and odd ones with the grid, so over six iterations
        // each side goes first three times.
        if (round++ % 2 == 0) {
            runPlain();
            runGrid();
        } else {
            runGrid();
            runPlain();
        }
        state.SetIterationTime(g);
        grid.push_back(g);
        plain.push_back(p);
        // Pairing runs of the same round keeps slow spells of the machine from skewing the result.
        // With grid times 2, 3, 4 and plain times 2, 2, 4 the median ratio is 1, while the ratio
        // of the medians would be 1.5.
        ratios.push_back(g / p);
    }
    g_gridSeconds = BenchSupport::Median(grid);
    g_plainSeconds = BenchSupport::Median(plain);
    g_ratio = BenchSupport::Median(ratios);
    state.counters["grid_ms"] = g_gridSeconds * 1e3;
    state.counters["plain_ms"] = g_plainSeconds * 1e3;
    state.counters["ratio"] = g_ratio;
    state.counters["grid_peak_MB"] = gridPeak;
    state.counters["plain_peak_MB"] = plainPeak;
    // Measures whatever file the last run left; after six iterations that is the plain loop's.
    state.counters["file_MB"] = double(QFile(file).size()) / 1e6;
}

} // namespace

BENCHMARK(BM_GridExportAgainstPlainLoop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin on construction. A value
    // already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    // Declared after app because a widget needs a live QApplication, and so destroyed before it.
    SpecialLB grid;
    g_grid = &grid;
    fill();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // When a filter or a listing option keeps the benchmark from running, both stay 0 and the
    // program exits with 0.
    if (g_plainSeconds > 0 && g_gridSeconds > 0) {
        const double ratio = g_ratio; // the median of the interleaved pairs
        std::printf("grid export / plain loop: %.3f (goal <= 1.30) %s\n", ratio, ratio <= 1.3 ? "OK" : "MISSED");
        // The exit status carries the verdict and uses the unrounded ratio: 1.3004 prints as 1.300
        // yet counts as missed.
        return ratio <= 1.3 ? 0 : 1;
    }
    return 0;
}
