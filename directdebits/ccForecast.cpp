/*
 * Shows how the direct debits due in the coming month change the balance of one checking account.
 * Update expands the direct debits once into bForecast, refills the account chooser and shows the
 * first account; choosing another account reads only that account's figures and lays them over the
 * same lines. Both paths read first and draw afterwards through showForecast, so a lost connection
 * leaves the old rows in place. m_shownAccount records whose figures are on screen, and the
 * chooser's caption is put back to it when a switch fails.
 */
#include "directdebits/ccForecast.h"

#include "controls/ListBoxHeading.h"
#include "controls/SpecialLB.h"
#include "controls/dropButton.h"
#include "data/DBModule.h"
#include "data/DBRecordSupport.h"
#include "data/imDB.h"
#include "directdebits/RegPayPalette.h"
#include "platform/Clock.h"
#include "platform/Modal.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString kMoneyMask = QStringLiteral("#,###,##0.00\\ ;(#,###,##0.00);");
// Update binds :actype to CHECKING, so accounts of other types are not offered.
const QString kCheckingAccounts = QStringLiteral(
    "SELECT Accounts.AcName FROM Accounts WHERE Accounts.AcType = :actype ORDER BY Accounts.AcName NULLS FIRST");

} // namespace

ccForecast::ccForecast(QWidget *parent) : QWidget(parent)
{
    m_label1 = new QLabel(QStringLiteral("Select Bank Account"), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    QPalette labelPalette = m_label1->palette();
    labelPalette.setColor(QPalette::WindowText, QColor(RegPayPalette::Title));
    m_label1->setPalette(labelPalette);
    m_label1->setFixedWidth(140);

    m_ddSelect = new dropButton(this);
    m_ddSelect->setObjectName(QStringLiteral("ddSelect"));
    m_ddSelect->setFixedSize(237, 22);
    // The button takes the chosen name as its caption by itself. The paths that then fail to show
    // that account therefore have to put the former caption back.
    m_ddSelect->ChangeCaptionToSelected(true);
    m_ddSelect->CaptionPosition(0);
    m_ddSelect->FillColor(QColor(RegPayPalette::ButtonFill));
    m_ddSelect->OutlineColor(QColor(RegPayPalette::ButtonOutline));
    m_ddSelect->RoundedCorners(true);

    m_lbFor = new SpecialLB(this);
    m_lbFor->setObjectName(QStringLiteral("lbFor"));
    m_lbFor->ColumnCount(5);
    m_lbFor->InitialValue(QStringLiteral("Date\tPayee\tAmount\tBalance\tAvailable"));
    // Date, payee, amount, balance and available, in the order showForecast fills cells 0 to 4.
    m_lbFor->ColumnTypes(QStringLiteral("d,t,c,c,c"));
    m_lbFor->EditableColumns(QString());
    m_lbFor->ColumnOrientation(QStringLiteral("c,l,r,r,r"));
    m_lbFor->HasHeader(false);
    m_lbFor->DateFormat(QStringLiteral("dd-mmm-yyyy"));
    m_lbFor->CurrencyFormat(kMoneyMask);
    m_lbFor->BackgroundColor(QColor(RegPayPalette::ListRows));
    m_lbFor->AlternateColor(QColor(RegPayPalette::ListAlternate));
    m_lbFor->HighlightColor(QColor(RegPayPalette::ListHighlight));
    m_lbFor->TextColor(QColor(RegPayPalette::ListText));
    m_lbFor->DateColor(QColor(RegPayPalette::ListText));
    m_lbFor->NumberColor(QColor(RegPayPalette::ListNumber));
    m_lbFor->NegativeColor(QColor(RegPayPalette::ListNegative));
    m_lbFor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    m_lbHead = new ListBoxHeading(m_lbFor);
    m_lbHead->setObjectName(QStringLiteral("lbHead"));
    m_lbHead->TextFont(QStringLiteral("Gill Sans"));
    m_lbHead->TextSize(16);
    m_lbHead->TextColor(QColor(RegPayPalette::HeadingText));
    m_lbHead->BackColorTop(QColor(RegPayPalette::HeadingTop));
    m_lbHead->BackColorBottom(QColor(RegPayPalette::HeadingBottom));
    m_lbHead->GradientFillOrientation(0);
    m_lbHead->OutlineColor(QColor(RegPayPalette::HeadingOutline));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    auto *chooser = new QHBoxLayout;
    chooser->setContentsMargins(0, 0, 0, 0);
    chooser->addWidget(m_label1);
    chooser->addWidget(m_ddSelect);
    chooser->addStretch(1);
    column->addLayout(chooser);
    column->addSpacing(10);
    column->addWidget(m_lbFor, 1);

    connect(m_ddSelect, &dropButton::ItemSelected, this, &ccForecast::ddSelect_ItemSelected);
}

void ccForecast::Update()
{
    // Everything the refresh shows is read first: while the connection is lost the page keeps
    // its accounts and forecast as they were.
    const DBRecordSupport::LossWatch watch;
    // Held in a local until the check has passed; bForecast still belongs to the rows on screen.
    std::vector<struct_forecast> forecast = ForecastLines::baseForecast(Clock::Now());
    QStringList names;
    SQLStatement query(kCheckingAccounts);
    query.Bind(QStringLiteral("actype"), QStringLiteral("CHECKING"));
    if (const RecordSetPtr rs = imDB::db ? imDB::db->SQLSelect(query) : nullptr) {
        for (; !rs->AfterLastRow(); rs->MoveNext())
            names << rs->Field(QStringLiteral("AcName")).StringValue();
    }
    // The first name in the query's order is the account to be shown. Without any account the
    // default figures only fill the variable, as the method returns before using them.
    const Start start = names.isEmpty() ? Start{} : readStart(names.first());
    if (DBRecordSupport::KeepShownOnLoss(watch))
        return;

    bForecast = std::move(forecast);
    m_ddSelect->DropList(names.join(QLatin1Char('\t')));
    if (names.isEmpty())
        return;
    m_ddSelect->Caption(names.first());
    showForecast(names.first(), start);
}

void ccForecast::ddSelect_ItemSelected(const QString &text)
{
    // The choices were read when the page was last refreshed: the account may be gone since.
    const std::optional<bool> stored = DBModule::AccountExists(DBModule::AccountKey(text));
    if (!stored) {
        DBRecordSupport::ReportError(imDB::db ? imDB::db->ErrorMessage() : QString());
        m_ddSelect->Caption(m_shownAccount);
        return;
    }
    if (!*stored) {
        Modal::Get().MsgBox(QStringLiteral("The account \"%1\" no longer exists.\n\n"
                                           "The list now offers the accounts as they are stored.")
                                .arg(text));
        // The refresh drops the missing name from the chooser and moves on to the first account
        // still stored.
        Update();
        return;
    }
    UpdateLB(text);
}

// Collects the opening balance and credit limit of an account. The day is read once and kept with
// them, so the balance and the date on the opening row belong to the same day even if midnight
// passes before the rows are drawn.
ccForecast::Start ccForecast::readStart(const QString &accountName)
{
    Start start;
    const qint64 key = DBModule::AccountKey(accountName);
    start.today = Clock::Today();
    start.opening = DBModule::AccountBalanceAsAt(key, start.today);
    start.limit = DBModule::AccountCreditLimit(key);
    return start;
}

// Switches the forecast to another account. The payment lines do not depend on the account, so
// bForecast is reused, and direct debits changed since the last Update appear only after the next
// one.
void ccForecast::UpdateLB(const QString &accountName)
{
    const DBRecordSupport::LossWatch watch;
    const Start start = readStart(accountName);
    // A balance not read is no balance of 0: while the connection is lost the forecast shown
    // stays, under its own account's name.
    if (DBRecordSupport::KeepShownOnLoss(watch)) {
        m_ddSelect->Caption(m_shownAccount);
        return;
    }
    showForecast(accountName, start);
}

void ccForecast::showForecast(const QString &accountName, const Start &start)
{
    m_lbFor->DeleteAllRows();
    m_shownAccount = accountName;
    const DateTime &today = start.today;
    const Currency opening = start.opening;
    // Has to run before the rows are written. It overwrites both balances of every line and leaves
    // the amounts alone, so the same lines can serve one account after another.
    ForecastLines::setForecast(bForecast, opening, start.limit);

    // The opening balance gets a row of its own, with the available cell left unset. Opening at
    // 500 with limit 200 and one payment of 50, the first row shows 500 and 500, the second -50,
    // 450 and 650.
    m_lbFor->AddRow();
    int row = m_lbFor->LastIndex();
    m_lbFor->CellDateValue(row, 0, today);
    m_lbFor->CellStringValue(row, 1, QStringLiteral("Opening Balance"));
    m_lbFor->CellCurrencyValue(row, 2, opening);
    m_lbFor->CellCurrencyValue(row, 3, opening);
    for (const struct_forecast &line : bForecast) {
        m_lbFor->AddRow();
        row = m_lbFor->LastIndex();
        // Reverses the conversion in doIndDDM, which keeps the due date as a number of seconds so
        // that lines can be compared when sorting.
        m_lbFor->CellDateValue(row, 0, DateTime::FromTotalSeconds(qint64(line.DueDate)));
        m_lbFor->CellStringValue(row, 1, line.Payee);
        m_lbFor->CellCurrencyValue(row, 2, line.DueAmount);
        m_lbFor->CellCurrencyValue(row, 3, line.RunBalance);
        m_lbFor->CellCurrencyValue(row, 4, line.AvailBalance);
    }
    m_lbFor->ColumnResize();
    m_lbHead->Refresh();
}
