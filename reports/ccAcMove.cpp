/*
 * Shows one account's yearly movements with a running closing balance, for the account picked in a
 * drop button. Both a full refresh and a pick first read into a Movements value and only then
 * touch the grid, so a lost connection can be noticed in between and the old report kept. The
 * account shown is remembered in m_shownAccount, which puts the button's caption right when a pick
 * could not be read.
 */
#include "reports/ccAcMove.h"

#include "controls/ListBoxHeading.h"
#include "controls/SpecialLB.h"
#include "controls/dropButton.h"
#include "data/DBAccounts.h"
#include "data/DBModule.h"
#include "data/DBRecordSupport.h"
#include "data/imDB.h"
#include "reports/ReportGrid.h"
#include "reports/ReportPalette.h"
#include "reports/ReportQueries.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString kAccountNames =
    QStringLiteral("SELECT Accounts.AcName FROM Accounts ORDER BY Accounts.AcName NULLS FIRST");

} // namespace

// Builds the controls and layout without reading any data; the grid gets its figures once Update
// runs or an account is picked.
ccAcMove::ccAcMove(QWidget *parent) : QWidget(parent)
{
    m_label1 = new QLabel(QStringLiteral("Select Account to view movements"), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    QPalette labelPalette = m_label1->palette();
    labelPalette.setColor(QPalette::WindowText, QColor(ReportPalette::Title));
    m_label1->setPalette(labelPalette);
    m_label1->setMinimumWidth(221);

    m_btnSelect = new dropButton(this);
    m_btnSelect->setObjectName(QStringLiteral("btnSelect"));
    m_btnSelect->setFixedSize(270, 22);
    // The button takes on the picked name before UpdateLB knows whether the figures can be read,
    // which is why UpdateLB may have to set the caption back.
    m_btnSelect->ChangeCaptionToSelected(true);
    m_btnSelect->CaptionPosition(0);
    m_btnSelect->FillColor(QColor(ReportPalette::ButtonFill));
    m_btnSelect->OutlineColor(QColor(ReportPalette::ButtonOutline));
    m_btnSelect->RoundedCorners(true);

    m_lbMove = new SpecialLB(this);
    m_lbMove->setObjectName(QStringLiteral("lbMove"));
    m_lbMove->ColumnCount(4);
    m_lbMove->InitialValue(QStringLiteral("Movement Year\tDebit\tCredit\tClosing Balance"));
    m_lbMove->ColumnTypes(QStringLiteral("i,c,c,c"));
    m_lbMove->ColumnOrientation(QStringLiteral("c,d2,d2,d2"));
    m_lbMove->HasHeader(false);
    ReportGrid::Style(*m_lbMove, ReportPalette::ListRows, QStringLiteral("#,###,##0.00\\ ;(#,###,##0.00);"));

    m_lbHead = new ListBoxHeading(m_lbMove);
    m_lbHead->setObjectName(QStringLiteral("lbHead"));
    ReportGrid::StyleHeading(*m_lbHead, ReportPalette::HeadingBottom, ReportPalette::HeadingOutline);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 20, 0, 0);
    column->setSpacing(0);
    auto *chooser = new QHBoxLayout;
    chooser->setContentsMargins(0, 0, 0, 0);
    chooser->setSpacing(5);
    chooser->addWidget(m_label1);
    chooser->addWidget(m_btnSelect);
    chooser->addStretch(1);
    column->addLayout(chooser);
    column->addSpacing(10);
    column->addWidget(m_lbMove, 1);

    connect(m_btnSelect, &dropButton::ItemSelected, this, &ccAcMove::btnSelect_ItemSelected);
}

void ccAcMove::Update()
{
    // Everything the refresh shows is read first: while the connection is lost the page keeps
    // its accounts and figures as they were.
    const DBRecordSupport::LossWatch watch;
    QStringList names;
    if (const RecordSetPtr rs = imDB::db ? imDB::db->SQLSelect(SQLStatement(kAccountNames)) : nullptr) {
        for (; !rs->AfterLastRow(); rs->MoveNext())
            names << rs->Field(QStringLiteral("AcName")).StringValue();
    }
    // The first name in the sorted list is the account shown after a refresh, whichever one was
    // shown before. With no names, no account is looked up.
    const Movements movements = names.isEmpty() ? Movements{} : readMovements(names.first());
    if (DBRecordSupport::KeepShownOnLoss(watch))
        return;
    m_btnSelect->DropList(names.join(QLatin1Char('\t')));
    if (names.isEmpty())
        return;
    m_btnSelect->Caption(names.first());
    showMovements(names.first(), movements);
}

void ccAcMove::btnSelect_ItemSelected(const QString &text)
{
    UpdateLB(text);
}

// Looks the account up by name, then its transactions by AcctID. When the name gives no record,
// found stays false, the opening balance 0 and the years empty, and the transactions are not
// queried.
ccAcMove::Movements ccAcMove::readMovements(const QString &accountName)
{
    Movements movements;
    DBAccounts account;
    account.mKey(DBModule::AccountKey(accountName));
    movements.found = account.Loaded();
    if (movements.found) {
        movements.opening = Currency::FromDouble(account.OpBal);
        movements.years = ReportQueries::AccountMovementYears(account.AcctID);
    }
    return movements;
}

void ccAcMove::UpdateLB(const QString &accountName)
{
    // Created before the reads so that it spans them; KeepShownOnLoss is asked after them and
    // before the grid is changed.
    const DBRecordSupport::LossWatch watch;
    const Movements movements = readMovements(accountName);
    // Figures not read are no figures of 0: while the connection is lost the report shown stays,
    // under its own account's name.
    if (DBRecordSupport::KeepShownOnLoss(watch)) {
        m_btnSelect->Caption(m_shownAccount);
        return;
    }
    showMovements(accountName, movements);
}

void ccAcMove::showMovements(const QString &accountName, const Movements &movements)
{
    m_lbMove->DeleteAllRows();
    m_shownAccount = accountName;
    // A name that no longer names an account shows an empty report.
    if (movements.found) {
        // The closing balance starts from the opening balance and carries on from year to year.
        // Debit is zero or negative, so adding both sides gives the net: an opening 100, a year
        // with a Credit of 50 and a year with a Debit of -30 close at 150 and then 120.
        Currency running = movements.opening;
        for (const ReportQueries::YearMovement &year : movements.years) {
            m_lbMove->AddRow();
            const int row = m_lbMove->LastIndex();
            m_lbMove->CellIntegerValue(row, 0, year.Year);
            m_lbMove->CellCurrencyValue(row, 1, year.Credit);
            m_lbMove->CellCurrencyValue(row, 2, year.Debit);
            running += year.Credit + year.Debit;
            m_lbMove->CellCurrencyValue(row, 3, running);
        }
    }
    m_lbMove->ColumnResize();
    m_lbHead->Refresh();
}
