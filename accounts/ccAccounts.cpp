#include "accounts/ccAccounts.h"

#include "accounts/AccountsLists.h"
#include "accounts/AccountsPalette.h"
#include "accounts/AccountsSplitter.h"
#include "accounts/ExcelModule.h"
#include "accounts/ccAccountNote.h"
#include "controls/FittedFont.h"
#include "controls/ListBoxHeading.h"
#include "controls/Pictures.h"
#include "controls/SpecialLB.h"
#include "controls/qxExtendsDate.h"
#include "controls/qxPlusMinus.h"
#include "data/DBAccounts.h"
#include "data/DBModule.h"
#include "data/DBRecordSupport.h"
#include "data/imDB.h"
#include "data/qxDatabaseExtends.h"
#include "platform/Clock.h"
#include "platform/Modal.h"
#include "platform/TextUtil.h"
#include "platform/qxExtendsOther.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using qxDatabaseExtends::ParamByName;

namespace {

const QString kListQuery =
    QStringLiteral("SELECT Accounts.mKey, Accounts.AcName, Accounts.AcctID, Accounts.AcType, Accounts.OpBal, "
                   "Accounts.CreditLimit FROM Accounts ORDER BY Accounts.AcName NULLS FIRST, Accounts.mKey");
const QString kNoteQuery = QStringLiteral("SELECT Accounts.Notes FROM Accounts WHERE Accounts.mKey = :mkey");
const QString kSetType = QStringLiteral("UPDATE Accounts SET AcType = :value WHERE mKey = :mkey");
const QString kSetName = QStringLiteral("UPDATE Accounts SET AcName = :value WHERE mKey = :mkey");
const QString kSetAcctID = QStringLiteral("UPDATE Accounts SET AcctID = :value WHERE mKey = :mkey");
const QString kMoveTrans = QStringLiteral("UPDATE Trans SET AcctID = :value WHERE AcctID = :old");
const QString kMoveStaged = QStringLiteral("UPDATE ImportTrans SET AcctID = :value WHERE AcctID = :old");
const QString kSetNotes = QStringLiteral("UPDATE Accounts SET Notes = :value WHERE mKey = :mkey");

const QString kAccountTypes = QStringLiteral("CHECKING|SAVINGS|CCARD|ASSET|LIABILITY");
const QString kNewName = QStringLiteral("NEW-ACCOUNT-NAME");

const QString kNewAcctID = QStringLiteral("NEW-ACCOUNT-ID");
const QString kAcctIDOwner =
    QStringLiteral("SELECT Accounts.AcName FROM Accounts WHERE Accounts.AcctID = :acctid AND Accounts.mKey <> :mkey");

// Whether no account but the one with key holds acctID. Imports and registers find an account's
// transactions by its AcctID, so two accounts must never share one; the user is told which
// account holds it. A query the database refused is reported and counts as not free.
bool acctIDFree(const QString &acctID, qint64 key, bool tellUser)
{
    if (!imDB::db)
        return false;
    SQLStatement query(kAcctIDOwner);
    ParamByName(query, QStringLiteral("acctid"), acctID);
    ParamByName(query, QStringLiteral("mkey"), key);
    const RecordSetPtr rs = imDB::db->SQLSelect(query);
    if (!rs) {
        if (tellUser)
            AccountsLists::ReportDatabaseError(imDB::db->ErrorMessage());
        return false;
    }
    if (rs->AfterLastRow())
        return true;
    if (tellUser)
        Modal::Get().MsgBox(QStringLiteral("The Account ID \"%1\" is already used by the account \"%2\".\n\n"
                                           "Each account needs an Account ID of its own.")
                                .arg(acctID, rs->Field(QStringLiteral("AcName")).StringValue()));
    return false;
}

// The placeholder ID of a new account: "NEW-ACCOUNT-ID", numbered when an account holds it.
QString newAcctID()
{
    QString candidate = kNewAcctID;
    for (int n = 2; n < 10000 && !acctIDFree(candidate, -1, false); ++n)
        candidate = kNewAcctID + QStringLiteral("-%1").arg(n);
    return candidate;
}

constexpr int kButtonRowHeight = 22;
constexpr int kDividerWidth = 14;
constexpr int kDesignDivider = 481;
// The least width the note keeps when the divider makes room for the list's columns: its caption
// and about sixteen characters a line of its text.
constexpr int kNoteLeastWidth = 120;

} // namespace

ccAccounts::ccAccounts(QWidget *parent) : QWidget(parent)
{
    resize(716, 300);

    // The list and its heading strip move together: the strip takes the column's place above the grid.
    m_listColumn = new QWidget(this);
    m_listColumn->setObjectName(QStringLiteral("listColumn"));
    m_listColumn->setGeometry(0, 0, kDesignDivider - 1, 300 - kButtonRowHeight);
    auto *column = new QVBoxLayout(m_listColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_lbAccounts = new SpecialLB(m_listColumn);
    m_lbAccounts->setObjectName(QStringLiteral("lbAccounts"));
    m_lbAccounts->ColumnCount(6);
    m_lbAccounts->InitialValue(
        QStringLiteral("Account Name\tAccount ID\tType\tOpening\tCredit Limit\tCurrent Balance"));
    m_lbAccounts->ColumnTypes(QStringLiteral("t,t,r,c,c,c"));
    m_lbAccounts->EditableColumns(QStringLiteral("y,y,y,y,y,n"));
    m_lbAccounts->ColumnOrientation(QStringLiteral("l,l,c,d2,d2,d2"));
    AccountsLists::StyleGrid(*m_lbAccounts);
    m_lbAccounts->setFont(FittedFont::Get(QStringLiteral("Gill Sans"), 14));
    column->addWidget(m_lbAccounts);

    m_lbHead = new ListBoxHeading(m_lbAccounts);
    m_lbHead->setObjectName(QStringLiteral("lbHead"));
    AccountsLists::StyleHeading(*m_lbHead);

    m_spl1 = new AccountsSplitter(this);
    m_spl1->setObjectName(QStringLiteral("Spl1"));
    m_spl1->setGeometry(kDesignDivider, 0, kDividerWidth, 300 - kButtonRowHeight);
    m_spl1->MinBeforeArea(35);
    m_spl1->MinAfterArea(35);

    m_btnPM = new qxPlusMinus(this);
    m_btnPM->setObjectName(QStringLiteral("btnPM"));
    m_btnPM->ButtonType(0);
    m_btnPM->setGeometry(0, 300 - kButtonRowHeight, 43, kButtonRowHeight);

    m_acNote = new ccAccountNote(this);
    m_acNote->setObjectName(QStringLiteral("acNote"));
    m_acNote->setGeometry(kDesignDivider + kDividerWidth + 1, 0, 716 - (kDesignDivider + kDividerWidth + 1),
                          300 - kButtonRowHeight);

    m_btnSaveExcel = new QPushButton(Pictures::ExcelIcon(), QStringLiteral("Save to Excel"), this);
    m_btnSaveExcel->setObjectName(QStringLiteral("btnSaveExcel"));
    m_btnSaveExcel->setGeometry(55, 300 - kButtonRowHeight, 112, kButtonRowHeight);
    m_btnSaveExcel->setIconSize(QSize(16, 16));

    connect(m_lbAccounts, &SpecialLB::DropDownChanged, this, &ccAccounts::lbAccounts_DropDownChanged);
    connect(m_lbAccounts, &SpecialLB::Change, this, &ccAccounts::lbAccounts_Change);
    connect(m_lbAccounts, &SpecialLB::TextChanged, this, &ccAccounts::lbAccounts_TextChanged);
    connect(m_lbAccounts, &SpecialLB::CurrencyChanged, this, &ccAccounts::lbAccounts_CurrencyChanged);
    connect(m_spl1, &AccountsSplitter::Open, this, &ccAccounts::Spl1_Open);
    connect(m_spl1, &AccountsSplitter::Moved, this, [this] { m_placed = true; });
    // The columns are laid out anew after each fill and when the heading strip tells its titles' needs.
    connect(m_lbAccounts, &ListBox::ColumnsLaidOut, this, &ccAccounts::fitDivider);
    connect(m_btnPM, &qxPlusMinus::ClickMinus, this, &ccAccounts::btnPM_ClickMinus);
    connect(m_btnPM, &qxPlusMinus::ClickPlus, this, &ccAccounts::btnPM_ClickPlus);
    connect(m_acNote, &ccAccountNote::TextChanged, this, &ccAccounts::acNote_TextChanged);
    connect(m_btnSaveExcel, &QPushButton::clicked, this, &ccAccounts::btnSaveExcel_Action);

    // The divider's position is kept from the start, so it can be read and set before the pane is shown.
    m_spl1->OpenControl();
    m_spl1->Position(kDesignDivider);
}

void ccAccounts::Spl1_Open()
{
    m_spl1->AddControl(m_listColumn, true);
    m_spl1->AddControl(m_acNote, false);
}

void ccAccounts::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPane();
}

void ccAccounts::layoutPane()
{
    // List, divider and note keep their top and bottom; the note keeps the pane's right edge and
    // the list its width; the buttons stay at the bottom left.
    const int listHeight = std::max(0, height() - kButtonRowHeight);
    m_listColumn->setGeometry(m_listColumn->x(), 0, m_listColumn->width(), listHeight);
    m_spl1->setGeometry(m_spl1->x(), 0, kDividerWidth, listHeight);
    // The note's right edge is the pane's; the divider then gives it its left edge.
    m_acNote->setGeometry(0, 0, width(), listHeight);
    m_btnPM->setGeometry(0, listHeight, 43, kButtonRowHeight);
    m_btnSaveExcel->setGeometry(55, listHeight, 112, kButtonRowHeight);
    // The list's columns are laid out anew while the bar places it: fitted after, not within.
    m_fitting = true;
    m_spl1->PlaceControls();
    m_fitting = false;
    fitDivider();
}

void ccAccounts::fitDivider()
{
    if (m_placed || m_fitting || m_spl1->IsDragging() || width() <= 0)
        return;
    const SpecialLB &list = *m_lbAccounts;
    const QList<int> cells = list.ColumnMinimumWidths();
    const QList<int> titles = list.TitleMinimumWidths();
    int need = 0;
    for (int c = 0; c < list.ColumnCount(); ++c)
        if (!list.isColumnHidden(c))
            need += std::max(cells.value(c), titles.value(c));
    if (need == 0)
        return; // not fitted yet
    need += 2 * list.frameWidth();
    // Room for the vertical scroll bar only when the rows need it.
    if (list.ListCount() * list.RowHeight() > list.height() - 2 * list.frameWidth())
        need += list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &list);
    // The list keeps at least its designed width; it grows into the note's side as far as the
    // note keeps its least width.
    const int highest = width() - kNoteLeastWidth - kDividerWidth - 1;
    const int position = std::min(std::max(need + 1, kDesignDivider), highest);
    if (position == m_spl1->Position())
        return;
    m_fitting = true;
    m_spl1->Position(position);
    m_fitting = false;
}

qint64 ccAccounts::Splitter(qint64 index) const
{
    return index == 1 ? m_spl1->Position() : 0;
}

void ccAccounts::Splitter(qint64 index, qint64 position)
{
    if (index != 1)
        return;
    m_placed = true;
    m_spl1->Position(position);
}

qint64 ccAccounts::rowKey(qint64 row) const
{
    const QVariant tag = m_lbAccounts->RowTag(int(row));
    return tag.isValid() ? tag.toLongLong() : kTotalRowTag;
}

DateTime ccAccounts::BalanceDate()
{
    DateTime asAt = Clock::Now();
    qxExtendsDate::RemoveHMS(asAt);
    qxExtendsDate::AddDay(asAt, 1);
    return asAt;
}

void ccAccounts::Update()
{
    if (rebuild())
        closeNote();
}

void ccAccounts::closeNote()
{
    // A text area disabled while it holds the keyboard hands it to the next control in the tab
    // order, the "Save to Excel" button: the next space would press it.
    if (m_acNote->ta()->hasFocus())
        m_lbAccounts->setFocus(Qt::OtherFocusReason);
    m_acNote->TextEnabled(false);
    m_acNote->NoteText(QString());
}

void ccAccounts::rebuildSelecting(qint64 key)
{
    const int shown = m_lbAccounts->ListIndex();
    const bool noteShowsIt = shown >= 0 && rowKey(shown) == key && m_acNote->ta()->isEnabled();
    m_keepNote = noteShowsIt;
    if (!rebuild()) {
        m_keepNote = false;
        return;
    }
    int found = -1;
    for (int r = 0; r < m_lbAccounts->ListCount(); ++r) {
        if (rowKey(r) == key) {
            found = r;
            break;
        }
    }
    if (!noteShowsIt) {
        m_keepNote = false;
        closeNote();
        m_lbAccounts->ListIndex(found);
        return;
    }
    m_lbAccounts->ListIndex(found);
    m_keepNote = false;
    if (found < 0)
        closeNote();
}

bool ccAccounts::rebuild()
{
    if (!imDB::db) {
        m_lbAccounts->DeleteAllRows();
        m_btnPM->setEnabled(false);
        return true;
    }
    m_btnPM->setEnabled(true);

    const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(kListQuery));
    if (!rs && DBRecordSupport::ConnectionLost()) {
        // The rows shown are still the stored ones: an empty list would read as lost data.
        AccountsLists::ReportDatabaseError(imDB::db->ErrorMessage());
        return false;
    }
    m_lbAccounts->DeleteAllRows();
    if (!rs) {
        // An empty list would read as "no accounts": say why it is empty.
        AccountsLists::ReportDatabaseError(imDB::db->ErrorMessage());
    } else {
        const QStringList types = kAccountTypes.split(QLatin1Char('|'));
        const DateTime asAt = BalanceDate();
        // The balances first, all at once: each reads its account's whole history.
        std::vector<qint64> keys;
        for (; !rs->AfterLastRow(); rs->MoveNext())
            keys.push_back(rs->Field(QStringLiteral("mKey")).IntegerValue());
        const std::vector<Currency> balances = DBModule::AccountBalancesAsAt(keys, asAt);
        rs->MoveFirst();
        Currency total;
        for (size_t i = 0; !rs->AfterLastRow(); rs->MoveNext(), ++i) {
            m_lbAccounts->AddRow();
            const int row = m_lbAccounts->LastIndex();
            const qint64 key = rs->Field(QStringLiteral("mKey")).IntegerValue();
            m_lbAccounts->RowTag(row, key);
            m_lbAccounts->CellStringValue(row, 0, rs->Field(QStringLiteral("AcName")).StringValue());
            m_lbAccounts->CellStringValue(row, 1, rs->Field(QStringLiteral("AcctID")).StringValue());
            m_lbAccounts->CellStringValue(row, 2, rs->Field(QStringLiteral("AcType")).StringValue());
            m_lbAccounts->DropDownList(row, 2, types);
            m_lbAccounts->CellCurrencyValue(row, 3, rs->Field(QStringLiteral("OpBal")).CurrencyValue());
            m_lbAccounts->CellCurrencyValue(row, 4, rs->Field(QStringLiteral("CreditLimit")).CurrencyValue());
            const Currency balance = i < balances.size() ? balances[i] : Currency();
            m_lbAccounts->CellCurrencyValue(row, 5, balance);
            total += balance;
        }
        m_lbAccounts->AddRow();
        const int row = m_lbAccounts->LastIndex();
        m_lbAccounts->RowTag(row, kTotalRowTag);
        m_lbAccounts->CellStringValue(row, 0, QStringLiteral("Current Balance"));
        m_lbAccounts->CellStringValue(row, 1, QString());
        m_lbAccounts->CellStringValue(row, 2, QString());
        m_lbAccounts->CellCurrencyValue(row, 3, Currency());
        m_lbAccounts->CellCurrencyValue(row, 4, Currency());
        m_lbAccounts->CellCurrencyValue(row, 5, total);
    }

    m_lbAccounts->ColumnResize();
    m_lbHead->Refresh();
    return true;
}

void ccAccounts::lbAccounts_Change()
{
    if (m_keepNote)
        return;
    const int row = m_lbAccounts->ListIndex();
    if (row < 0 || rowKey(row) == kTotalRowTag) {
        // Disabled first, so emptying it reports and writes nothing.
        closeNote();
        return;
    }
    QString note;
    if (imDB::db) {
        SQLStatement query(kNoteQuery);
        ParamByName(query, QStringLiteral("mkey"), rowKey(row));
        const RecordSetPtr rs = imDB::db->SQLSelect(query);
        if (!rs) {
            // An enabled, empty note would be written back over the stored one: keep it closed.
            closeNote();
            AccountsLists::ReportDatabaseError(imDB::db->ErrorMessage());
            return;
        }
        if (!rs->AfterLastRow())
            note = ccAccountNote::DisplayForm(rs->Field(QStringLiteral("Notes")).StringValue());
    }
    m_acNote->NoteText(note);
    m_acNote->TextEnabled(true);
}

void ccAccounts::updateColumn(const QString &statementText, qint64 key, const QString &value)
{
    if (!imDB::db)
        return;
    SQLStatement statement(statementText);
    ParamByName(statement, QStringLiteral("value"), value);
    ParamByName(statement, QStringLiteral("mkey"), key);
    imDB::db->SQLExecute(statement);
    // The grid already shows the edit: a write that did not happen must not pass unnoticed.
    if (imDB::db->Error())
        AccountsLists::ReportDatabaseError(imDB::db->ErrorMessage());
}

bool ccAccounts::accountStillStored(qint64 row, qint64 key)
{
    const DBRecordSupport::Stored stored = DBRecordSupport::StillStored(
        DBModule::AccountExists(key), QStringLiteral("The account \"%1\" no longer exists.\n\n"
                                                     "The list now shows the accounts as they are stored.")
                                          .arg(m_lbAccounts->CellStringValue(int(row), 0)));
    if (stored == DBRecordSupport::Stored::Gone)
        Update();
    return stored == DBRecordSupport::Stored::Yes;
}

void ccAccounts::lbAccounts_DropDownChanged(qint64 row, qint64 column, const QString &oldValue, const QString &newValue)
{
    Q_UNUSED(column)
    const qint64 key = rowKey(row);
    if (key == kTotalRowTag)
        return;
    // The list may be older than the account: a type written for a removed one would go nowhere.
    if (!accountStillStored(row, key)) {
        if (row < m_lbAccounts->ListCount() && rowKey(row) == key)
            m_lbAccounts->CellStringValue(int(row), 2, oldValue);
        return;
    }
    updateColumn(kSetType, key, newValue);
    m_lbAccounts->ListIndex(int(row));
}

bool ccAccounts::changeAcctID(qint64 key, const QString &newID)
{
    DBAccounts account;
    account.mKey(key);
    const QString oldID = account.AcctID;
    imDBInterface &db = *imDB::db;
    const auto run = [&db](const SQLStatement &statement) {
        db.SQLExecute(statement);
        return !db.Error();
    };
    SQLStatement setID(kSetAcctID);
    ParamByName(setID, QStringLiteral("value"), newID);
    ParamByName(setID, QStringLiteral("mkey"), key);
    // The same two values move the transactions and the staged rows.
    const auto moving = [&](const QString &text) {
        SQLStatement statement(text);
        ParamByName(statement, QStringLiteral("value"), newID);
        ParamByName(statement, QStringLiteral("old"), oldID);
        return statement;
    };
    if (!db.BeginTransaction()) {
        AccountsLists::ReportDatabaseError(db.ErrorMessage());
        return false;
    }
    const auto failed = [&db] {
        const QString message = db.ErrorMessage();
        db.RollbackTransaction();
        AccountsLists::ReportDatabaseError(message);
        return false;
    };
    if (!run(setID))
        return failed();
    // Transactions are found by the account id alone: while another account still holds the old
    // id (books from before ids were kept apart), they cannot tell whose they are and stay.
    const bool shared = !acctIDFree(oldID, key, false);
    qint64 moved = 0;
    qint64 staged = 0;
    if (!shared && oldID != newID) {
        if (!run(moving(kMoveTrans)))
            return failed();
        moved = db.AffectedRows();
        if (!run(moving(kMoveStaged)))
            return failed();
        staged = db.AffectedRows();
    }
    if (!db.CommitTransaction())
        return failed();
    if (moved > 0 || staged > 0) {
        const auto count = [](qint64 n, const char *one, const char *many) -> QString {
            return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
        };
        QString text = QStringLiteral("The Account ID of \"%1\" is now \"%2\".\n\n").arg(account.AcName, newID);
        text += count(moved, "transaction", "transactions");
        if (staged > 0)
            text += QStringLiteral(" and ") + count(staged, "imported transaction waiting to be processed",
                                                    "imported transactions waiting to be processed");
        text += QStringLiteral(" moved with it from \"%1\".").arg(oldID);
        Modal::Get().MsgBox(text);
    }
    return true;
}

void ccAccounts::lbAccounts_TextChanged(qint64 row, qint64 column, const QString &oldValue, const QString &newValue)
{
    const qint64 key = rowKey(row);
    if (key == kTotalRowTag)
        return;
    if (column == 0) {
        updateColumn(kSetName, key, newValue);
    } else if (column == 1) {
        if (!imDB::db)
            return;
        // The transactions follow the stored account's id: that account must still be there.
        if (!accountStillStored(row, key)) {
            if (row < m_lbAccounts->ListCount() && rowKey(row) == key)
                m_lbAccounts->CellStringValue(int(row), 1, oldValue);
            return;
        }
        if (newValue != oldValue && !acctIDFree(newValue, key, true)) {
            // Refused: the cell shows the stored ID again.
            m_lbAccounts->CellStringValue(row, 1, oldValue);
            m_lbAccounts->ListIndex(int(row));
            return;
        }
        if (!changeAcctID(key, newValue)) {
            m_lbAccounts->CellStringValue(row, 1, oldValue);
            m_lbAccounts->ListIndex(int(row));
            return;
        }
    }
    m_lbAccounts->ListIndex(int(row));
    // A new name sorts the account into another place, a new id may bring transactions that
    // already carried it: the list is read again and the account found by its key.
    rebuildSelecting(key);
}

void ccAccounts::lbAccounts_CurrencyChanged(qint64 row, qint64 column, Currency, Currency newValue)
{
    const qint64 key = rowKey(row);
    if (key == kTotalRowTag)
        return;
    DBAccounts record;
    record.mKey(key);
    if (column == 3)
        record.OpBal = newValue.ToDouble();
    else if (column == 4)
        record.CreditLimit = newValue.ToDouble();
    record.SaveData();
    m_lbAccounts->ListIndex(int(row));
    // The current balance and the total follow from the opening balance.
    rebuildSelecting(key);
}

void ccAccounts::btnPM_ClickPlus()
{
    DBAccounts record;
    record.AcctID = newAcctID();
    record.AcName = kNewName;
    record.AcType = QStringLiteral("ASSET");
    record.OpBal = 0;
    record.CreditLimit = 0;
    record.Notes = QString();
    record.SaveData();
    Update();
    for (int r = 0; r < m_lbAccounts->ListCount(); ++r) {
        if (TextEquals(m_lbAccounts->CellStringValue(r, 0), kNewName)) {
            m_lbAccounts->ListIndex(r);
            break;
        }
    }
}

void ccAccounts::btnPM_ClickMinus()
{
    const int row = m_lbAccounts->ListIndex();
    // The total row stands for no account.
    if (row < 0 || rowKey(row) == kTotalRowTag) {
        Modal::Get().MsgBox(QStringLiteral("No Account has been selected."));
        return;
    }
    DBAccounts record;
    record.mKey(rowKey(row));
    if (DBModule::TransExistForAccount(record.AcctID)) {
        Modal::Get().MsgBox(QStringLiteral("There are existing transactions for this Account.\n\n"
                                           "Ostrel cannot delete the account."));
        return;
    }
    if (!qxExtendsOther::YesNoMessageBox(QStringLiteral("Are you sure that you want to delete account:\n\n") +
                                         record.AcName))
        return;
    record.Delete();
    Update();
}

void ccAccounts::acNote_TextChanged(const QString &text)
{
    const int row = m_lbAccounts->ListIndex();
    if (row < 0 || rowKey(row) == kTotalRowTag)
        return;
    updateColumn(kSetNotes, rowKey(row), text);
}

void ccAccounts::btnSaveExcel_Action()
{
    ExcelModule::ExportAccounts();
}
