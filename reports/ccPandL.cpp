/*
 * Fills a four-column grid with one row per year from DBModule::ProfitLossByYear, which supplies
 * the finished figures, the profit included. The read comes first and the grid is cleared only
 * after the loss check; a lost read leaves the old rows and sets a flag that makes the next show
 * event call Update again.
 */
#include "reports/ccPandL.h"

#include "controls/ListBoxHeading.h"
#include "controls/SpecialLB.h"
#include "data/DBModule.h"
#include "data/DBRecordSupport.h"
#include "reports/ReportGrid.h"
#include "reports/ReportPalette.h"

#include <QVBoxLayout>

ccPandL::ccPandL(QWidget *parent) : QWidget(parent)
{
    m_lbPL = new SpecialLB(this);
    m_lbPL->setObjectName(QStringLiteral("lbPL"));
    m_lbPL->ColumnCount(4);
    m_lbPL->InitialValue(QStringLiteral("Year\tRevenue\tExpense\tProfit (Loss)"));
    m_lbPL->ColumnTypes(QStringLiteral("i,c,c,c"));
    m_lbPL->ColumnOrientation(QStringLiteral("c,r,r,r"));
    m_lbPL->HasHeader(false);
    ReportGrid::Style(*m_lbPL, ReportPalette::ListWhite, QStringLiteral("#,###,##0.00\\ ;(#,###,##0.00);"));

    m_lbHead = new ListBoxHeading(m_lbPL);
    m_lbHead->setObjectName(QStringLiteral("lbHead"));
    ReportGrid::StyleHeading(*m_lbHead, ReportPalette::HeadingBottomPandL, ReportPalette::HeadingOutlinePandL);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_lbPL, 1);
}

void ccPandL::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // An Update that goes through clears the flag, so later shows do not read again; while the
    // connection stays lost, each show tries once more.
    if (m_readLost)
        Update();
}

void ccPandL::Update()
{
    const DBRecordSupport::LossWatch watch;
    const std::vector<DBModule::struct_ProfLoss> years = DBModule::ProfitLossByYear();
    // No years read is no years at all: while the connection is lost the report shown stays.
    m_readLost = DBRecordSupport::KeepShownOnLoss(watch);
    if (m_readLost)
        return;

    // Reached only after a read that was not lost, so an empty list of years really does empty the
    // grid.
    m_lbPL->DeleteAllRows();
    for (const DBModule::struct_ProfLoss &year : years) {
        m_lbPL->AddRow();
        const int row = m_lbPL->LastIndex();
        m_lbPL->CellIntegerValue(row, 0, year.Year);
        m_lbPL->CellCurrencyValue(row, 1, year.Revenue);
        m_lbPL->CellCurrencyValue(row, 2, year.Expense);
        m_lbPL->CellCurrencyValue(row, 3, year.ProfLoss);
    }
    m_lbHead->ResizeColumns();
}
