/*
 * Shows a modal list of accounts read from the database and hands back the AcctID of the chosen
 * one. GetAccountID clears retID, fills the list and runs the dialog; the button handlers set or
 * clear retID before they close it, and its value is then returned. Each list row carries its
 * AcctID as a tag, while m_keys holds the mKey of the same row, so list and vector must change
 * together. OK checks the account against the database again before it is accepted.
 */
#include "import/AcSelect.h"

#include "data/DBModule.h"
#include "data/DBRecordSupport.h"
#include "data/imDB.h"
#include "import/FiltersPalette.h"
#include "platform/Modal.h"
#include "platform/widgets/ListBox.h"
#include "platform/widgets/Shell.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace {

const QString kAccounts =
    QStringLiteral("SELECT Accounts.AcctID, Accounts.AcName, Accounts.mKey FROM Accounts ORDER BY Accounts.AcName");

// Gives a text even when there is no connection object to ask.
QString connectionError()
{
    return imDB::db ? imDB::db->ErrorMessage() : QStringLiteral("There is no database connection.");
}

// A window-modal sheet blocks the window it belongs to, so a parent is looked for even when the
// caller passes none.
QWidget *PickerParent(QWidget *parent)
{
    if (parent)
        return parent;
    return Shell::MainWindow();
}

} // namespace

AcSelect::AcSelect(QWidget *parent) : QDialog(PickerParent(parent))
{
    setObjectName(QStringLiteral("AcSelect"));
    setWindowTitle(QStringLiteral("Account Select"));
    setWindowModality(Qt::WindowModal);
    setWindowFlags(windowFlags() | Qt::Sheet);
    resize(340, 400);
    setMinimumSize(64, 64);

    m_btnOK = new QPushButton(QStringLiteral("OK"), this);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnOK->setDefault(true);
    m_btnOK->setAutoDefault(true);
    m_btnOK->setFixedSize(80, 20);
    m_btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Without this the button would take over the default role whenever it gets the focus, and
    // Enter would cancel.
    m_btnCancel->setAutoDefault(false);
    m_btnCancel->setFixedSize(80, 20);

    m_label1 = new QLabel(QStringLiteral("Select Account:"), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = m_label1->font();
    bold.setBold(true);
    m_label1->setFont(bold);
    m_label1->setFixedSize(129, 20);
    // The colour is written as six hexadecimal digits padded with zeros: 0x0000FF becomes
    // "#0000ff", where an unpadded "#ff" would be no valid colour.
    m_label1->setStyleSheet(QStringLiteral("color: #%1;").arg(FiltersPalette::LabelText, 6, 16, QLatin1Char('0')));

    m_lbAc = new ListBox(this);
    m_lbAc->setObjectName(QStringLiteral("lbAc"));
    m_lbAc->ColumnCount(1);
    m_lbAc->HasHeader(false);
    m_lbAc->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lbAc->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    setTabOrder(m_btnOK, m_btnCancel);
    setTabOrder(m_btnCancel, m_lbAc);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    layout->addWidget(m_label1);
    layout->addWidget(m_lbAc, 1);
    layout->addLayout(buttons);

    connect(m_btnOK, &QPushButton::clicked, this, &AcSelect::btnOK_Action);
    connect(m_btnCancel, &QPushButton::clicked, this, &AcSelect::btnCancel_Action);
    connect(m_lbAc, &ListBox::DoubleClick, this, &AcSelect::lbAc_DoubleClick);
}

AcSelect::~AcSelect() = default;

bool AcSelect::fillList()
{
    // A missing connection and a null result of SQLSelect take the same error path below.
    const RecordSetPtr rs = imDB::db ? imDB::db->SQLSelect(SQLStatement(kAccounts)) : nullptr;
    if (!rs) {
        // Nothing to choose from: say why (once while the connection is lost) instead of showing
        // an empty list; what the list held stays.
        DBRecordSupport::ReportError(connectionError());
        return false;
    }
    // Rows and keys are cleared only after the query has succeeded, which is how a failed refill
    // keeps the old list. Both are then filled in the same loop, so m_keys[i] belongs to row i.
    m_lbAc->DeleteAllRows();
    m_keys.clear();
    while (!rs->AfterLastRow()) {
        m_lbAc->AddRow(QStringList{rs->Field(QStringLiteral("AcName")).StringValue()});
        m_lbAc->RowTag(m_lbAc->LastIndex(), rs->Field(QStringLiteral("AcctID")).StringValue());
        m_keys.push_back(rs->Field(QStringLiteral("mKey")).IntegerValue());
        rs->MoveNext();
    }
    m_lbAc->ColumnWidths(QStringLiteral("*"));
    // No row is preselected, so pressing OK straight away yields "" and not the first account.
    m_lbAc->ListIndex(-1);
    return true;
}

QString AcSelect::GetAccountID()
{
    retID.clear();
    // When the accounts cannot be read the dialog is not shown, and the caller gets the same "" as
    // for a cancelled choice.
    if (!fillList())
        return retID;
    Modal::Get().RunPicker(this);
    return retID;
}

void AcSelect::btnOK_Action()
{
    // Cleared first, so that the early returns below leave no id behind.
    retID.clear();
    const int row = m_lbAc->ListIndex();
    // The row is -1 without a selection; OK then closes the picker with an empty retID.
    if (row >= 0 && size_t(row) < m_keys.size()) {
        // The list was read when the picker opened: the account may have been removed since.
        const std::optional<bool> stored = DBModule::AccountExists(m_keys[size_t(row)]);
        // There are three outcomes: no value means the check itself failed, false means the
        // account is gone, true means it can be used. The first two leave the picker open.
        if (!stored) {
            DBRecordSupport::ReportError(connectionError());
            return;
        }
        if (!*stored) {
            Modal::Get().MsgBox(QStringLiteral("The account \"") + m_lbAc->Cell(row, 0) +
                                QStringLiteral("\" no longer exists. Choose another account."));
            // The message has already taken the name from the row, which this refill replaces. The
            // selection is cleared too, so a new choice is needed.
            fillList();
            return;
        }
        retID = m_lbAc->RowTag(row).toString();
    }
    accept();
}

void AcSelect::lbAc_DoubleClick()
{
    btnOK_Action();
}

void AcSelect::btnCancel_Action()
{
    // Drops an id that may have been set before, so that cancelling gives "".
    retID.clear();
    reject();
}

void AcSelect::keyPressEvent(QKeyEvent *event)
{
    // Cancel is not the window's cancel button: Escape does not close the picker.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // Other keys keep their usual dialog behaviour, such as Enter pressing the default button.
    QDialog::keyPressEvent(event);
}
