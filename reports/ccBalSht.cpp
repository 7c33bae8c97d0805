/*
 * Shows two grids of accounts against years, one with year-end balances and one with movements,
 * behind a two-tab strip. Each Update makes a new BalSheetForYear, which does its reading in its
 * constructor, and then fills both grids from it through the same function, differing only in the
 * lookup passed in. If the connection was lost during the read, both grids stay untouched and a
 * flag makes the next show event try again.
 */
#include "reports/ccBalSht.h"

#include "controls/SpecialLB.h"
#include "controls/iTunesMenuBar.h"
#include "data/DBRecordSupport.h"
#include "reports/BalSheetForYear.h"
#include "reports/ReportGrid.h"
#include "reports/ReportPalette.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

// Makes the grid with a single column, since the number of year columns is known only once a sheet
// is read; fill then sets the real columns. The mask has no decimals, but cells are given the full
// Currency value.
SpecialLB *makeGrid(QWidget *parent, const QString &name)
{
    auto *grid = new SpecialLB(parent);
    grid->setObjectName(name);
    grid->ColumnCount(1);
    grid->ColumnTypes(QString());
    grid->ColumnOrientation(QString());
    grid->HasHeader(true);
    grid->setFrameShape(QFrame::NoFrame);
    ReportGrid::Style(*grid, ReportPalette::ListWhite, QStringLiteral("#,###,##0\\ ;(#,###,##0);"));
    return grid;
}

using Figure = std::function<Currency(const QString &acid, qint64 year)>;

// Sets the grid's columns and fills one row per account and the totals row.
void fill(SpecialLB &grid, const BalSheetForYear &sheet, const QStringList &headings, const QStringList &aligns,
          const QStringList &types, const Figure &figure)
{
    grid.EnsureOpened();
    grid.ColumnCount(int(headings.size()));
    grid.ColumnTypes(types.join(QLatin1Char(',')));
    grid.InitialValue(headings.join(QLatin1Char('\t')));
    grid.setColumnTypes();
    grid.ColumnOrient(aligns.join(QLatin1Char(',')));
    grid.DeleteAllRows();

    // One total per year, at the same index as in YearList. Column 0 holds the name, so year j
    // sits in column j + 1: with years 2022 and 2023, the 2023 figure has j = 1 and goes into
    // column 2.
    std::vector<Currency> totals(sheet.YearList.size());
    // Rows keyed by each account's own id, never by text joined with a separator either may hold.
    for (const BalSheetForYear::struct_bsheet &account : sheet.Accounts) {
        grid.AddRow();
        const int row = grid.LastIndex();
        grid.CellStringValue(row, 0, account.acName);
        for (size_t j = 0; j < sheet.YearList.size(); ++j) {
            const Currency value = figure(account.acid, sheet.YearList[j]);
            grid.CellCurrencyValue(row, qint64(j) + 1, value);
            totals[j] += value;
        }
    }
    // Added even when there are no accounts, in which case each year's total is 0.
    grid.AddRow();
    const int row = grid.LastIndex();
    grid.CellStringValue(row, 0, QStringLiteral("Totals"));
    for (size_t j = 0; j < totals.size(); ++j)
        grid.CellCurrencyValue(row, qint64(j) + 1, totals[j]);
    grid.ColumnResize();
}

} // namespace

ccBalSht::ccBalSht(QWidget *parent) : QWidget(parent)
{
    m_mBar = new iTunesMenuBar(this);
    m_mBar->setObjectName(QStringLiteral("mBar"));
    m_mBar->DisplayItems(QStringLiteral("Balance at end of Year,Movement during Year"));
    m_mBar->DefaultItem(0);
    m_mBar->BackgroundColor(QColor(ReportPalette::TabBackground));
    m_mBar->BottomBar(false);
    m_mBar->OutlineView(false);
    m_mBar->setFixedHeight(30);

    m_ppBS = new QStackedWidget(this);
    m_ppBS->setObjectName(QStringLiteral("ppBS"));
    m_lbB = makeGrid(m_ppBS, QStringLiteral("lbB"));
    m_lbBM = makeGrid(m_ppBS, QStringLiteral("lbBM"));
    m_ppBS->addWidget(m_lbB);
    m_ppBS->addWidget(m_lbBM);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_mBar);
    column->addWidget(m_ppBS, 1);

    // Connected before OpenControl so that the slot is in place if opening the strip raises Open.
    connect(m_mBar, &iTunesMenuBar::Open, this, &ccBalSht::mBar_Open);
    m_mBar->OpenControl();
}

void ccBalSht::mBar_Open()
{
    m_mBar->PagePanelLink(m_ppBS);
}

void ccBalSht::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_readLost)
        Update();
}

void ccBalSht::Update()
{
    const DBRecordSupport::LossWatch watch;
    const BalSheetForYear sheet;
    // Balances not read are no balances of 0: while the connection is lost the sheet shown stays.
    m_readLost = DBRecordSupport::KeepShownOnLoss(watch);
    if (m_readLost)
        return;
    QStringList headings{QStringLiteral("Account Name")};
    QStringList aligns{QStringLiteral("L")};
    QStringList types{QStringLiteral("t")};
    // The three lists grow together, one entry per column; for 2022 and 2023 the types become
    // t,c,c.
    for (const qint64 year : sheet.YearList) {
        headings << QString::number(year);
        aligns << QStringLiteral("R");
        types << QStringLiteral("c");
    }
    // The lambdas hold sheet by reference; fill calls them only while it runs, so sheet outlives
    // them.
    fill(*m_lbB, sheet, headings, aligns, types,
         [&sheet](const QString &acid, qint64 year) { return sheet.AccountBalanceForYear(acid, year); });
    fill(*m_lbBM, sheet, headings, aligns, types,
         [&sheet](const QString &acid, qint64 year) { return sheet.AccountMovementForYear(acid, year); });
}
