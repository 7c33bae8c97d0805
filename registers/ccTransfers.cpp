#include "registers/ccTransfers.h"

#include "controls/ListBoxHeading.h"
#include "controls/SpecialLB.h"
#include "data/DBRecordSupport.h"
#include "data/imDB.h"
#include "platform/DecimalRounding.h"
#include "platform/Format.h"
#include "platform/Modal.h"
#include "platform/TextUtil.h"
#include "registers/RegisterGrid.h"
#include "registers/RegistersPalette.h"
#include "registers/ccTransVals.h"

#include <QHash>
#include <QLabel>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Balances are summed without the engine's rounding (it differs between engines); the row
// text rounds them to two decimals.
const QString kAccountQuery = QStringLiteral(
    "SELECT Accounts.AcctID AS \"AcctID\", Accounts.AcName AS \"AcName\", "
    "(SELECT Accounts.OpBal + COALESCE(SUM(Trans.TrnAmt), 0) FROM Trans WHERE Trans.AcctID = Accounts.AcctID) "
    "AS \"CurBal\" FROM Accounts WHERE Accounts.AcType = 'CHECKING' OR Accounts.AcType = 'SAVINGS' OR "
    "Accounts.AcType = 'LIABILITY' OR Accounts.AcType = 'ASSET' ORDER BY Accounts.AcName, Accounts.mKey");

constexpr int kMinArea = 35;
constexpr int kDesignList = 200; // designed width of each account list

// A grid with its heading strip in one column of the splitter.
QWidget *listColumn(QWidget *parent, SpecialLB *&grid, ListBoxHeading *&heading, const QString &title)
{
    auto *column = new QWidget(parent);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    grid = new SpecialLB(column);
    RegisterGrid::Configure(*grid, title, QStringLiteral("t"), QStringLiteral("n"), QStringLiteral("l"),
                            QStringLiteral("dd-mmm-yyyy"));
    layout->addWidget(grid);
    heading = RegisterGrid::AddHeading(*grid);
    column->setMinimumWidth(kMinArea);
    return column;
}

// The width a list needs to show its widest row and its title whole, without sideways
// scrolling.
int fittedWidth(const SpecialLB &list)
{
    int column = list.ColumnMinimumWidths().value(0);
    column = std::max(column, list.TitleMinimumWidths().value(0));
    // Room for the vertical scroll bar only when the rows need it.
    const bool scrolls = list.ListCount() * list.RowHeight() > list.viewport()->height();
    return column + 2 * list.frameWidth() +
           (scrolls ? list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &list) : 0);
}

// "Name, Balance: -1234.50": the balance rounded once to cents, as every pane shows amounts.
QString rowText(const RecordSet &rs)
{
    const Currency balance = CentsOf(rs.Field(QStringLiteral("CurBal")).DoubleValue());
    return rs.Field(QStringLiteral("AcName")).StringValue() + QStringLiteral(", Balance: ") +
           Format(balance.ToDouble(), QStringLiteral("-#0.00"));
}

} // namespace

ccTransfers::ccTransfers(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);

    m_label1 = new QLabel(QStringLiteral("Transfer money from one account to another."), this);
    m_label1->setStyleSheet(
        QStringLiteral("color: #%1; font-weight: bold;").arg(RegistersPalette::LabelText, 6, 16, QLatin1Char('0')));
    m_label1->setMinimumWidth(307);
    m_label1->setFixedHeight(20); // the lists start at 60, as designed
    layout->addWidget(m_label1);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(14);
    m_splitter->addWidget(listColumn(m_splitter, m_lbOrig, m_lbHead, QStringLiteral("Originating Account")));
    m_splitter->addWidget(listColumn(m_splitter, m_lbDest, m_lbHead1, QStringLiteral("Destination Account")));
    m_tranVal = new ccTransVals(m_splitter);
    // The transfer panel never gets narrower than its labels, field and button need, so they stay
    // whole and reachable however the dividers or the window move.
    m_tranVal->setMinimumWidth(m_tranVal->MinimumWidth());
    m_tranVal->setEnabled(false);
    m_splitter->addWidget(m_tranVal);
    m_splitter->setSizes({kDesignList, kDesignList, 142});
    // The lists keep their widths when the pane grows or shrinks; the panel takes the difference.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 0);
    m_splitter->setStretchFactor(2, 1);
    layout->addWidget(m_splitter, 1);

    // A divider the user drags stays where it is put: the lists are no longer fitted.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] { m_placed = true; });
    connect(m_lbOrig, &ListBox::Change, this, &ccTransfers::lbOrig_Change);
    connect(m_lbDest, &ListBox::Change, this, &ccTransfers::lbDest_Change);
    connect(m_tranVal, &ccTransVals::TransferMade, this, &ccTransfers::RefreshBalances);
    connect(m_tranVal, &ccTransVals::AccountGone, this, &ccTransfers::Update);
}

ccTransfers::~ccTransfers() = default;

void ccTransfers::FillList(SpecialLB &list, const RecordSetPtr &rs, const QString &skipID) const
{
    if (!imDB::db)
        return;
    if (!rs) {
        // Empty lists would read as "no accounts": say why they are empty.
        DBRecordSupport::ReportError(imDB::db->ErrorMessage());
        return;
    }
    for (; !rs->AfterLastRow(); rs->MoveNext()) {
        const QString acctID = rs->Field(QStringLiteral("AcctID")).StringValue();
        if (!skipID.isNull() && TextEquals(acctID, skipID))
            continue;
        list.AddRow();
        const int row = list.LastIndex();
        list.RowTag(row, acctID);
        list.CellStringValue(row, 0, rowText(*rs));
    }
    list.ColumnResize();
}

void ccTransfers::FillBoth(const RecordSetPtr &rs)
{
    // One query serves both lists, so both show the same balances.
    if (!imDB::db)
        return;
    if (!rs) {
        // Empty lists would read as "no accounts": say why they are empty.
        DBRecordSupport::ReportError(imDB::db->ErrorMessage());
        return;
    }
    for (; !rs->AfterLastRow(); rs->MoveNext()) {
        const QString acctID = rs->Field(QStringLiteral("AcctID")).StringValue();
        const QString text = rowText(*rs);
        for (SpecialLB *list : {m_lbOrig, m_lbDest}) {
            list->AddRow();
            list->RowTag(list->LastIndex(), acctID);
            list->CellStringValue(list->LastIndex(), 0, text);
        }
    }
    // A name and balance wider than the list scroll it sideways rather than being cut.
    m_lbOrig->ColumnResize();
    m_lbDest->ColumnResize();
}

void ccTransfers::Update()
{
    // Emptied lists hold no choice: forget the ids too, so a destination chosen after the
    // refill never pairs with an origin that is no longer shown as selected.
    const DBRecordSupport::LossWatch watch;
    const RecordSetPtr rs = imDB::db ? imDB::db->SQLSelect(SQLStatement(kAccountQuery)) : nullptr;
    // While the connection is lost, or the read is refused (a file locked by another program),
    // both lists keep their accounts, balances and choices: empty lists would read as "no accounts".
    if (DBRecordSupport::KeepShownOnLoss(watch))
        return;
    if (!rs && imDB::db) {
        DBRecordSupport::ReportError(imDB::db->ErrorMessage());
        return;
    }
    m_tranVal->Orig.clear();
    m_tranVal->Dest.clear();
    m_lbOrig->DeleteAllRows();
    m_lbDest->DeleteAllRows();
    FillBoth(rs);
    m_tranVal->Update();
    FitLists();
}

void ccTransfers::RefreshBalances()
{
    const DBRecordSupport::LossWatch watch;
    const RecordSetPtr rs = imDB::db ? imDB::db->SQLSelect(SQLStatement(kAccountQuery)) : nullptr;
    if (DBRecordSupport::KeepShownOnLoss(watch))
        return;
    if (!rs) {
        DBRecordSupport::ReportError(imDB::db ? imDB::db->ErrorMessage() : QString());
        return;
    }
    // The rows stay where they are, and so do both choices: another transfer between the same two
    // accounts needs no new choice.
    QHash<QString, QString> texts;
    for (; !rs->AfterLastRow(); rs->MoveNext())
        texts.insert(rs->Field(QStringLiteral("AcctID")).StringValue(), rowText(*rs));
    for (SpecialLB *list : {m_lbOrig, m_lbDest}) {
        for (int row = 0; row < list->ListCount(); ++row) {
            const auto text = texts.constFind(list->RowTag(row).toString());
            if (text != texts.constEnd())
                list->CellStringValue(row, 0, *text);
        }
        list->ColumnResize();
    }
}

void ccTransfers::FitLists()
{
    if (m_placed || !m_laidOut || !isVisible() || m_splitter->width() <= 0)
        return;
    // Both lists hold the same accounts (the destinations at most one fewer): one width serves
    // both, so choosing an origin never moves the dividers.
    const int need = std::max({kMinArea, fittedWidth(*m_lbOrig), fittedWidth(*m_lbDest)});
    const int handle = m_splitter->handleWidth();
    const int total = m_splitter->width() - 2 * handle;
    // Where the pane is too narrow, the lists share what the panel leaves them.
    const int room = std::max(2 * kMinArea, total - m_tranVal->minimumWidth());
    const int first = std::min(need, room / 2);
    const int second = std::min(need, room - first);
    m_splitter->setSizes({first, second, std::max(0, total - first - second)});
}

void ccTransfers::lbOrig_Change()
{
    if (m_lbOrig->ListIndex() < 0) {
        // A cleared origin is no origin: a later destination must not pair with a stale id.
        m_tranVal->Orig.clear();
        m_tranVal->setEnabled(false);
        return;
    }
    const QString origin = m_lbOrig->RowTag(m_lbOrig->ListIndex()).toString();
    const DBRecordSupport::LossWatch watch;
    const RecordSetPtr rs = imDB::db ? imDB::db->SQLSelect(SQLStatement(kAccountQuery)) : nullptr;
    const bool refused = !rs && imDB::db && !watch.Lost();
    if (DBRecordSupport::KeepShownOnLoss(watch) || refused) {
        if (refused)
            DBRecordSupport::ReportError(imDB::db->ErrorMessage());
        // While the connection is lost, or the read is refused, the destinations shown stay, and
        // so does the origin they belong to.
        const QSignalBlocker block(m_lbOrig);
        int shown = -1;
        for (int row = 0; row < m_lbOrig->ListCount() && !m_tranVal->Orig.isEmpty(); ++row) {
            if (m_lbOrig->RowTag(row).toString() == m_tranVal->Orig) {
                shown = row;
                break;
            }
        }
        m_lbOrig->ListIndex(shown);
        return;
    }
    m_lbDest->DeleteAllRows();
    m_tranVal->setEnabled(false);
    m_tranVal->Orig = origin;
    FillList(*m_lbDest, rs, origin);
}

void ccTransfers::lbDest_Change()
{
    if (m_lbDest->ListIndex() < 0) {
        // Dest keeps its value: the panel stays disabled until a destination is chosen again.
        m_tranVal->setEnabled(false);
        return;
    }
    m_tranVal->Dest = m_lbDest->RowTag(m_lbDest->ListIndex()).toString();
    m_tranVal->setEnabled(!m_tranVal->Orig.isEmpty());
}

qint64 ccTransfers::Splitter(qint64 index) const
{
    if (index == 1)
        return DividerPosition(1);
    if (index == 2)
        return DividerPosition(0);
    return 0;
}

void ccTransfers::Splitter(qint64 index, qint64 position)
{
    if (index == 1)
        MoveDivider(1, position);
    else if (index == 2)
        MoveDivider(0, position);
}

qint64 ccTransfers::DividerPosition(int divider) const
{
    if (m_pending[divider])
        return *m_pending[divider];
    // A splitter never shown has no real widths yet: answer the designed places.
    if (!m_laidOut)
        return divider == 0 ? kDesignList : 2 * kDesignList + m_splitter->handleWidth();
    const QList<int> sizes = m_splitter->sizes();
    qint64 position = sizes.value(0);
    if (divider == 1)
        position += m_splitter->handleWidth() + sizes.value(1);
    return position;
}

void ccTransfers::MoveDivider(int divider, qint64 position)
{
    m_placed = true;
    m_pending[divider] = position;
    ApplyPending();
}

void ccTransfers::ApplyPending()
{
    // Before the first layout the splitter has no width to share out; keep the positions until then.
    if (!isVisible() || m_splitter->width() <= 0)
        return;
    // The fonts in use are known once shown.
    m_tranVal->setMinimumWidth(m_tranVal->MinimumWidth());
    m_laidOut = true;
    if (!m_pending[0] && !m_pending[1]) {
        FitLists();
        return;
    }
    const int panelMinimum = m_tranVal->minimumWidth();
    const int handle = m_splitter->handleWidth();
    const int total = m_splitter->width() - 2 * handle;
    QList<int> sizes = m_splitter->sizes();
    int first = sizes.value(0);
    int second = first + handle + sizes.value(1); // left edge of divider 1
    if (m_pending[0])
        first = int(std::clamp<qint64>(*m_pending[0], kMinArea, std::max(kMinArea, total - kMinArea - panelMinimum)));
    if (m_pending[1])
        second = int(std::clamp<qint64>(*m_pending[1], first + handle + kMinArea,
                                        std::max<qint64>(first + handle + kMinArea, total + handle - panelMinimum)));
    else
        second = std::max(second, first + handle + kMinArea);
    m_pending[0].reset();
    m_pending[1].reset();
    const int middle = second - first - handle;
    m_splitter->setSizes({first, middle, total - first - middle});
}

void ccTransfers::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ApplyPending();
}

void ccTransfers::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ApplyPending();
}
