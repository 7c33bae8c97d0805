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
#include "registers/RegistersPalette.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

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
    m_label1->setGeometry(20, 20, 123, 20);
    m_label1->setStyleSheet(blue + QStringLiteral(" font-weight: bold;"));
    m_label2 = new QLabel(QStringLiteral("Amount to Transfer"), this);
    m_label2->setGeometry(20, 60, 123, 20);
    m_label2->setStyleSheet(blue);
    m_txtAmt = new QLineEdit(this);
    m_txtAmt->setGeometry(155, 59, 125, 22);
    m_txtAmt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_btnTransfer = new QPushButton(QStringLiteral("Transfer"), this);
    m_btnTransfer->setGeometry(20, 107, 80, 20);
    m_btnTransfer->setAutoDefault(false);
    m_btnTransfer->setDefault(false);
    connect(m_btnTransfer, &QPushButton::clicked, this, &ccTransVals::btnTransfer_Action);
}

ccTransVals::~ccTransVals() = default;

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
    Modal::Get().MsgBox(QStringLiteral("Transfer made."));
    Update();
}
