// Filling the list grid with 100,000 rows of 9 columns as a register does (typed setters, a choice
// list per row, columns fitted to their texts) and painting the first screen, against the same
// rows put into a bare QTableView over a minimal string model with its columns fitted by Qt's own
// resize. Both sides format the same values with the same functions; the difference is the grid.
// The sides run in turn, and the source rows are made before any timing.
#include "bench/BenchSupport.h"
#include "controls/SpecialLB.h"
#include "platform/Format.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 9;
const QString kMoney = QStringLiteral("#,###,##0.00\\ ;(#,###,##0.00);");
const QString kDateFormat = QStringLiteral("dd-mmm-yyyy");

// One register row: date, reference, payee, type, four amounts, category.
struct Row
{
    DateTime date;
    QString reference;
    QString payee;
    QString type;
    Currency amounts[4];
    QString category;
};

const std::vector<Row> &rows()
{
    static const std::vector<Row> data = [] {
        std::vector<Row> out;
        out.reserve(kRows);
        const QStringList payees{"Tesco Stores",       "Shell Garage", "Council Tax", "Salary",
                                 "Amazon Marketplace", "Water Board",  "Corner Cafe", "Book Shop"};
        const QStringList categories{"Food", "Fuel", "Tax", "Income", "Shopping", "Utilities", "Eating Out", "Books"};
        for (int i = 0; i < kRows; ++i) {
            Row row;
            row.date = DateTime(2015, 1, 1 + i / 30);
            row.reference = QString::number(100000 + i);
            row.payee = payees.at(i % payees.size());
            row.type = i % 3 == 0 ? QStringLiteral("DEBIT") : QStringLiteral("POS");
            const qint64 pence = (i * 7919) % 250000 - 100000;
            row.amounts[0] = pence < 0 ? Currency::FromRaw(-pence * 100) : Currency();
            row.amounts[1] = pence >= 0 ? Currency::FromRaw(pence * 100) : Currency();
            row.amounts[2] = Currency::FromRaw(pence * 1000);
            row.amounts[3] = Currency::FromRaw(pence * 900);
            row.category = categories.at(i % categories.size());
            out.push_back(row);
        }
        return out;
    }();
    return data;
}

// The category choices of the last column, by key as the registers give them.
const DropChoices &choices()
{
    static const DropChoices list = [] {
        DropChoices out;
        for (int i = 0; i < 30; ++i)
            out.append(DropChoice{QStringLiteral("Category %1").arg(i), qint64(i + 1)});
        return out;
    }();
    return list;
}

// Bytes the allocator has handed out and not had back: unlike the resident set, it does not
// depend on what an earlier run left in the allocator's free lists.
double heapMiB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

QImage paintFirstScreen(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    widget.render(&image);
    return image;
}

// The minimal model a plain table would use: display strings only.
class StringTableModel final : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_cells.size() / kColumns);
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : kColumns;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return m_cells[size_t(index.row()) * kColumns + size_t(index.column())];
    }
    void setCells(std::vector<QString> cells)
    {
        beginResetModel();
        m_cells = std::move(cells);
        endResetModel();
    }

private:
    std::vector<QString> m_cells;
};

// The grid filled as a register fills it: typed setters, one choice list per row of the last
// column, the columns fitted to their texts, the first screen painted. Seconds; heap in MiB.
double fillGrid(double &heap)
{
    const auto &data = rows();
    const double heapBefore = heapMiB();
    QElapsedTimer timer;
    timer.start();
    {
        SpecialLB grid;
        grid.ColumnCount(kColumns);
        grid.InitialValue(QStringLiteral("Date\tReference\tPayee\tType\tDebit\tCredit\tBalance\tAvailable\tPosted To"));
        grid.ColumnTypes(QStringLiteral("d,t,t,t,c,c,c,c,r"));
        grid.EditableColumns(QStringLiteral("y,y,y,y,y,y,n,n,y"));
        grid.ColumnOrientation(QStringLiteral("c,c,l,c,d2,d2,d2,d2,l"));
        grid.DateFormat(kDateFormat);
        grid.CurrencyFormat(kMoney);
        grid.resize(1000, 700);
        grid.show();
        for (int r = 0; r < kRows; ++r) {
            const Row &row = data[size_t(r)];
            grid.AddRow();
            const int i = grid.LastIndex();
            grid.RowTag(i, qint64(r));
            grid.CellDateValue(i, 0, row.date);
            grid.CellStringValue(i, 1, row.reference);
            grid.CellStringValue(i, 2, row.payee);
            grid.CellStringValue(i, 3, row.type);
            for (int a = 0; a < 4; ++a)
                grid.CellCurrencyValue(i, 4 + a, row.amounts[a]);
            grid.CellStringValue(i, 8, row.category);
            grid.DropDownList(i, 8, choices());
        }
        grid.ColumnResize();
        benchmark::DoNotOptimize(paintFirstScreen(grid));
        heap = heapMiB() - heapBefore;
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

// The same rows formatted by the same functions into a plain table over a string model, its
// columns fitted by Qt's own resize, its first screen painted. Its one choice list is shared
// by every row, as a plain view would keep it. Seconds; heap in MiB.
double fillTableView(double &heap)
{
    const auto &data = rows();
    const double heapBefore = heapMiB();
    QElapsedTimer timer;
    timer.start();
    {
        StringTableModel model;
        QTableView view;
        view.setModel(&model);
        view.resize(1000, 700);
        view.show();
        std::vector<QString> cells;
        cells.reserve(size_t(kRows) * kColumns);
        for (int r = 0; r < kRows; ++r) {
            const Row &row = data[size_t(r)];
            cells.push_back(SpecialLB::FormattedDate(row.date, kDateFormat));
            cells.push_back(row.reference);
            cells.push_back(row.payee);
            cells.push_back(row.type);
            for (int a = 0; a < 4; ++a)
                cells.push_back(Format(row.amounts[a].ToDouble(), kMoney));
            cells.push_back(row.category);
        }
        model.setCells(std::move(cells));
        view.resizeColumnsToContents();
        benchmark::DoNotOptimize(choices().size());
        benchmark::DoNotOptimize(paintFirstScreen(view));
        heap = heapMiB() - heapBefore;
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

// Both sides in turn, which goes first alternating; each iteration's time is the grid's.
void BM_GridAgainstTableView(benchmark::State &state)
{
    std::vector<double> grid;
    std::vector<double> view;
    std::vector<double> ratios;
    double gridHeap = 0;
    double viewHeap = 0;
    int round = 0;
    for (auto _ : state) {
        double g = 0;
        double v = 0;
        if (round++ % 2 == 0) {
            v = fillTableView(viewHeap);
            g = fillGrid(gridHeap);
        } else {
            g = fillGrid(gridHeap);
            v = fillTableView(viewHeap);
        }
        state.SetIterationTime(g);
        grid.push_back(g);
        view.push_back(v);
        ratios.push_back(g / v);
    }
    state.counters["grid_ms"] = BenchSupport::Median(grid) * 1e3;
    state.counters["view_ms"] = BenchSupport::Median(view) * 1e3;
    state.counters["ratio"] = BenchSupport::Median(ratios);
    state.counters["grid_heap_MiB"] = gridHeap;
    state.counters["view_heap_MiB"] = viewHeap;
    std::printf("grid %.1f ms / plain table %.1f ms = %.2f x (median of interleaved runs)\n",
                BenchSupport::Median(grid) * 1e3, BenchSupport::Median(view) * 1e3, BenchSupport::Median(ratios));
}

} // namespace

BENCHMARK(BM_GridAgainstTableView)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    rows(); // the source values are made once, outside the timings
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
