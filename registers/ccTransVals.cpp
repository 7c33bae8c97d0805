#include "registers/ccTransVals.h"

#include "controls/qxExtendsDate.h"
#include "data/DBConstants.h"
#include "data/DBRecordSupport.h"
#include "data/DBTrans.h"
#include "data/imDB.h"
#include "platform/Clock.h"
#include "platform/Currency.h"
#include "platform/Format.h"
#include "platform/Modal.h"
#include "registers/RegisterGrid.h"
#include "registers/RegistersPalette.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <optional>

namespace {

void reportDatabaseError(const QString &message)
{
    DBRecordSupport::ReportError(message);
}

// One side of a transfer, dated today with the reserved category.
bool saveSide(const QString &acctID, const QString &payee, const QString &type, double amount, const DateTime &day)
{
    DBTrans record;
    record.AcctID = acctID;
    record.BankOrCredit = QString();
    record.DtPosted = day;
    record.FITID = QString();
    record.Payee = payee;
    record.RefNum = QString();
    record.SecAc = ReservedCategoryKey;
    record.TrnAmt = amount;
    record.TrnType = type;
    record.SaveData(); // reports its own failure
    return record.mKey() != -1;
}

} // namespace

ccTransVals::ccTransVals(QWidget *parent) : QWidget(parent)
{
    const QString blue = QStringLiteral("color: #%1;").arg(RegistersPalette::LabelText, 6, 16, QLatin1Char('0'));
    m_label1 = new QLabel(QStringLiteral("Transfer Amount"), this);
    m_label1->setStyleSheet(blue + QStringLiteral(" font-weight: bold;"));
    m_label2 = new QLabel(QStringLiteral("Amount to Transfer"), this);
    m_label2->setStyleSheet(blue);
    m_txtAmt = new QLineEdit(this);
    m_txtAmt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_btnTransfer = new QPushButton(QStringLiteral("Transfer"), this);
    PlaceControls();
    m_btnTransfer->setAutoDefault(false);
    m_btnTransfer->setDefault(false);
    connect(m_btnTransfer, &QPushButton::clicked, this, &ccTransVals::btnTransfer_Action);
}

ccTransVals::~ccTransVals() = default;

namespace {

// The panel stands right of a divider, which already keeps it apart from the lists, and the
// pane's margin is on its right: its controls need only a small inset.
constexpr int kInset = 4;
constexpr int kFieldWidth = 125;
constexpr int kButtonWidth = 80;

} // namespace

int ccTransVals::MinimumWidth() const
{
    m_label1->ensurePolished();
    m_label2->ensurePolished();
    return kInset + std::max({m_label1->sizeHint().width(), m_label2->sizeHint().width(), kButtonWidth});
}

QSize ccTransVals::minimumSizeHint() const
{
    return {MinimumWidth(), 150};
}

void ccTransVals::PlaceControls()
{
    // Labels, field and button in one column, the field under its label: the panel leaves the
    // account lists the room their names and balances need.
    const int inner = std::max(0, width() - kInset);
    m_label1->setGeometry(kInset, 20, inner, 20);
    m_label2->setGeometry(kInset, 60, inner, 20);
    m_txtAmt->setGeometry(kInset, 82, std::clamp(inner, 0, kFieldWidth), 22);
    m_btnTransfer->setGeometry(kInset, 130, kButtonWidth, 20);
}

void ccTransVals::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    PlaceControls();
}

void ccTransVals::Update()
{
    m_txtAmt->clear();
}

void ccTransVals::btnTransfer_Action()
{
    if (Orig.isEmpty()) {
        Modal::Get().MsgBox(QStringLiteral("Originating Account not specified."));
        return;
    }
    if (Dest.isEmpty()) {
        Modal::Get().MsgBox(QStringLiteral("Destination Account not specified."));
        return;
    }
    // Read as the grid reads a typed number: grouping is accepted ("1,500.00", "2 000"), and text
    // that is not a number is refused rather than read up to its first odd character.
    const std::optional<double> entered = ParseEnteredNumber(m_txtAmt->text());
    // Rounded once to the cents the transfer writes: an amount that rounds to nothing moves nothing.
    const Currency amount = entered ? Currency::FromDouble(RoundToMask(*entered, QStringLiteral("0.00"))) : Currency();
    if (amount == Currency()) {
        Modal::Get().MsgBox(QStringLiteral("Transfer Amount not specified."));
        return;
    }
    // Beyond the range money is entered in, the amount would be stored clipped to what 64 bits hold.
    if (!amount.IsEnterable()) {
        Modal::Get().MsgBox(Currency::OutOfRangeMessage());
        return;
    }
    // Accounts removed since the lists were read would take rows no register shows.
    for (const auto &[acctID, side] :
         {std::pair{Orig, QStringLiteral("originating")}, std::pair{Dest, QStringLiteral("destination")}}) {
        const RegisterGrid::Stored stored = RegisterGrid::TransferAccountStored(acctID, side);
        if (stored == RegisterGrid::Stored::Gone)
            Q_EMIT AccountGone();
        if (stored != RegisterGrid::Stored::Yes)
            return;
    }
    DateTime today = Clock::Now();
    qxExtendsDate::RemoveHMS(today);

    // Both rows or neither: a one-sided transfer would unbalance the accounts.
    if (!imDB::db) {
        reportDatabaseError(QStringLiteral("There is no database connection."));
        return;
    }
    if (!imDB::db->BeginTransaction()) {
        reportDatabaseError(imDB::db->ErrorMessage());
        return;
    }
    if (!saveSide(Orig, QStringLiteral("Transfer to ") + Dest, QStringLiteral("DEBIT"), (-amount).ToDouble(), today) ||
        !saveSide(Dest, QStringLiteral("Transfer from ") + Orig, QStringLiteral("CREDIT"), amount.ToDouble(), today)) {
        imDB::db->RollbackTransaction();
        return;
    }
    if (!imDB::db->CommitTransaction()) {
        const QString message = imDB::db->ErrorMessage();
        imDB::db->RollbackTransaction();
        reportDatabaseError(message);
        return;
    }
    Modal::Get().TitledMsgBox(QStringLiteral("Transfer made."), QStringLiteral("Transfers"));
    Update();
    Q_EMIT TransferMade();
}
