// Filling the list grid with 100,000 rows of 9 columns through its typed setters and painting the
// first screen, against the same rows put into a bare QTableView over a minimal string model.
// Both sides format the same values with the same functions; the difference is the grid.
#include "controls/SpecialLB.h"
#include "platform/Format.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QImage>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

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

const QStringList &choices()
{
    static const QStringList list = [] {
        QStringList out;
        for (int i = 0; i < 30; ++i)
            out << QStringLiteral("Category %1").arg(i);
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

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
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

void BM_SpecialLBFill(benchmark::State &state)
{
    const auto &data = rows();
    const bool withChoices = state.range(0) != 0;
    double heapDelta = 0;
    for (auto _ : state) {
        state.PauseTiming(); // the allocator's statistics are slow to gather; not part of the cost
        const double heapBefore = heapMiB();
        state.ResumeTiming();
        SpecialLB grid;
        grid.ColumnCount(kColumns);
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
            if (withChoices)
                grid.DropDownList(i, 8, choices());
        }
        benchmark::DoNotOptimize(paintFirstScreen(grid));
        state.PauseTiming();
        heapDelta = heapMiB() - heapBefore;
        state.ResumeTiming();
    }
    state.counters["heap_MiB"] = heapDelta;
    state.counters["peak_rss_MiB"] = double(peakKiB()) / 1024.0;
}

void BM_SpecialLBFillAndResize(benchmark::State &state)
{
    const auto &data = rows();
    for (auto _ : state) {
        SpecialLB grid;
        grid.ColumnCount(kColumns);
        grid.ColumnTypes(QStringLiteral("d,t,t,t,c,c,c,c,r"));
        grid.DateFormat(kDateFormat);
        grid.CurrencyFormat(kMoney);
        grid.resize(1000, 700);
        grid.show();
        for (int r = 0; r < kRows; ++r) {
            const Row &row = data[size_t(r)];
            grid.AddRow();
            const int i = grid.LastIndex();
            grid.CellDateValue(i, 0, row.date);
            grid.CellStringValue(i, 1, row.reference);
            grid.CellStringValue(i, 2, row.payee);
            grid.CellStringValue(i, 3, row.type);
            for (int a = 0; a < 4; ++a)
                grid.CellCurrencyValue(i, 4 + a, row.amounts[a]);
            grid.CellStringValue(i, 8, row.category);
        }
        grid.ColumnResize();
        benchmark::DoNotOptimize(paintFirstScreen(grid));
    }
}

void BM_QTableViewBaseline(benchmark::State &state)
{
    const auto &data = rows();
    double heapDelta = 0;
    for (auto _ : state) {
        state.PauseTiming(); // the allocator's statistics are slow to gather; not part of the cost
        const double heapBefore = heapMiB();
        state.ResumeTiming();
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
        benchmark::DoNotOptimize(paintFirstScreen(view));
        state.PauseTiming();
        heapDelta = heapMiB() - heapBefore;
        state.ResumeTiming();
    }
    state.counters["heap_MiB"] = heapDelta;
    state.counters["peak_rss_MiB"] = double(peakKiB()) / 1024.0;
}

} // namespace

// The baseline runs first, so its resident-set figure is not flattered by memory the grid freed.
BENCHMARK(BM_QTableViewBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SpecialLBFill)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SpecialLBFill)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SpecialLBFillAndResize)->Unit(benchmark::kMillisecond)->Iterations(3);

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
