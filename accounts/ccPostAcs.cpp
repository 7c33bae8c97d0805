/*
 * Shows the stored categories in an editable grid and writes edits straight to the database. The
 * row tag carries a category's key, and edits and removals go from row to key before they touch a
 * record. After a write the whole list is read again through Update(), so a row number taken
 * earlier is stale and the selection has to be searched for. Removing a category runs as one
 * transaction over transactions, filters and the category itself. A read lost with the connection
 * is remembered in m_readLost and repeated by showEvent.
 */
#include "accounts/ccPostAcs.h"

#include "accounts/AccountsLists.h"
#include "controls/ListBoxHeading.h"
#include "controls/SpecialLB.h"
#include "controls/qxPlusMinus.h"
#include "data/DBConstants.h"
#include "data/DBModule.h"
#include "data/DBPostAcs.h"
#include "data/DBRecordSupport.h"
#include "data/imDB.h"
#include "data/qxDatabaseExtends.h"
#include "platform/Modal.h"
#include "platform/QXUtils.h"
#include "platform/TextUtil.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using qxDatabaseExtends::ParamByName;

namespace {

// Key 0 is left out, so the reserved category can't be edited or removed from this list. The key
// as second sort term keeps categories with equal names in a fixed order from one rebuild to the
// next.
const QString kListQuery = QStringLiteral("SELECT PostAcs.mKey, PostAcs.AcName, PostAcs.AcType FROM PostAcs "
                                          "WHERE PostAcs.mKey <> 0 ORDER BY PostAcs.AcName NULLS FIRST, PostAcs.mKey");
const QString kUnpostTrans = QStringLiteral("UPDATE Trans SET SecAc = :unposted WHERE SecAc = :k");
const QString kDeleteFilters = QStringLiteral("DELETE FROM Filters WHERE SecAc = :k");
const QString kNewName = QStringLiteral("NEW-CATEGORY");

} // namespace

ccPostAcs::ccPostAcs(QWidget *parent) : QWidget(parent)
{
    resize(300, 300);

    m_lbActs = new SpecialLB(this);
    m_lbActs->setObjectName(QStringLiteral("lbActs"));
    m_lbActs->ColumnCount(2);
    m_lbActs->InitialValue(QStringLiteral("Category Name\tAccount Type"));
    m_lbActs->ColumnTypes(QStringLiteral("t,r"));
    m_lbActs->ColumnOrientation(QStringLiteral("l,c"));
    m_lbActs->EditableColumns(QStringLiteral("y,y"));
    AccountsLists::StyleGrid(*m_lbActs);

    m_lbHead = new ListBoxHeading(m_lbActs);
    m_lbHead->setObjectName(QStringLiteral("lbHead"));
    AccountsLists::StyleHeading(*m_lbHead);

    m_btnPM = new qxPlusMinus(this);
    m_btnPM->setObjectName(QStringLiteral("btnPM"));
    m_btnPM->ButtonType(0);
    m_btnPM->setFixedSize(43, 22);

    // The grid fills the pane above the button row; the heading strip takes its place above the grid.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_lbActs, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(m_btnPM);
    buttons->addStretch(1);
    column->addLayout(buttons);

    connect(m_lbActs, &SpecialLB::DropDownChanged, this, &ccPostAcs::lbActs_DropDownChanged);
    connect(m_lbActs, &SpecialLB::TextChanged, this, &ccPostAcs::lbActs_TextChanged);
    connect(m_btnPM, &qxPlusMinus::ClickMinus, this, &ccPostAcs::btnPM_ClickMinus);
    connect(m_btnPM, &qxPlusMinus::ClickPlus, this, &ccPostAcs::btnPM_ClickPlus);
}

void ccPostAcs::Update()
{
    // Cleared before the read, so that only a connection lost during this call makes showEvent try
    // again.
    m_readLost = false;
    if (!imDB::db) {
        m_lbActs->DeleteAllRows();
        return;
    }
    const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(kListQuery));
    // A null record set alone doesn't tell why the read failed. A lost connection keeps the rows
    // and is retried on the next show; any other failure empties the list and isn't retried.
    m_readLost = !rs && DBRecordSupport::ConnectionLost();
    if (m_readLost) {
        // The rows shown are still the stored ones: an empty list would read as lost data.
        AccountsLists::ReportDatabaseError(imDB::db->ErrorMessage());
        return;
    }
    m_lbActs->DeleteAllRows();
    if (!rs) {
        // An empty list would read as "no categories": say why it is empty.
        AccountsLists::ReportDatabaseError(imDB::db->ErrorMessage());
        return;
    }
    const QStringList choices{QStringLiteral("Expense"), QStringLiteral("Income")};
    for (; !rs->AfterLastRow(); rs->MoveNext()) {
        m_lbActs->AddRow();
        const int row = m_lbActs->LastIndex();
        m_lbActs->RowTag(row, rs->Field(QStringLiteral("mKey")).IntegerValue());
        m_lbActs->CellStringValue(row, 0, rs->Field(QStringLiteral("AcName")).StringValue());
        m_lbActs->CellStringValue(row, 1, rs->Field(QStringLiteral("AcType")).StringValue());
        m_lbActs->DropDownList(row, 1, choices);
    }
    m_lbActs->ColumnResize();
    m_lbHead->Refresh();
}

void ccPostAcs::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // If the connection is still lost, Update() sets the flag again and the next show makes
    // another attempt.
    if (m_readLost)
        Update();
}

// Serves both edit handlers: with name true it works on column 0 and AcName, otherwise on column 1
// and AcType. The cell already holds the new text at this point, so the message about a vanished
// category takes oldValue for a name edit, while for a type edit cell 0 still has the name.
void ccPostAcs::saveField(qint64 row, bool name, const QString &oldValue, const QString &value)
{
    const qint64 key = m_lbActs->RowTag(int(row)).toLongLong();
    // The list may be older than the category: another page may have removed it since. Saving
    // would store a new category in its place.
    const DBRecordSupport::Stored stored = DBRecordSupport::StillStored(
        DBModule::CategoryExists(key), QStringLiteral("The category \"%1\" no longer exists.\n\n"
                                                      "The list now shows the categories as they are stored.")
                                           .arg(name ? oldValue : m_lbActs->CellStringValue(int(row), 0)));
    if (stored == DBRecordSupport::Stored::Gone) {
        Update();
        return;
    }
    // Without an answer about the category nothing is saved, and the cell gets its old text back
    // so that the grid doesn't show a value that was never stored.
    if (stored == DBRecordSupport::Stored::Unknown) {
        m_lbActs->CellStringValue(int(row), name ? 0 : 1, oldValue);
        return;
    }
    DBPostAcs record;
    // The key goes in before the field: setting it fills the record, as btnPM_ClickMinus relies on
    // for the name, and that would replace a value assigned earlier.
    record.mKey(key);
    if (name)
        record.AcName = value;
    else
        record.AcType = value;
    record.SaveData();
    Update();
    // A new name re-sorts the list: the selection follows the category, so that what acts on
    // the selection (the minus button) acts on it and not on the one now at its old place.
    int found = -1;
    // Searches by key because the row may have moved: a category renamed from "Auto" to "Travel"
    // can go from row 0 to row 5, and row 5 is then selected. If the key isn't found, -1 leaves no
    // row selected.
    for (int r = 0; r < m_lbActs->ListCount(); ++r) {
        if (m_lbActs->RowTag(r).toLongLong() == key) {
            found = r;
            break;
        }
    }
    m_lbActs->ListIndex(found);
}

void ccPostAcs::lbActs_DropDownChanged(qint64 row, qint64 column, const QString &oldValue, const QString &newValue)
{
    Q_UNUSED(column)
    saveField(row, false, oldValue, newValue);
}

void ccPostAcs::lbActs_TextChanged(qint64 row, qint64 column, const QString &oldValue, const QString &newValue)
{
    Q_UNUSED(column)
    saveField(row, true, oldValue, newValue);
}

void ccPostAcs::btnPM_ClickPlus()
{
    // No key is set, so saving adds a category instead of changing a stored one.
    DBPostAcs record;
    record.AcName = kNewName;
    record.AcType = QStringLiteral("Expense");
    record.SaveData();
    Update();
    // The rebuild leaves nothing selected, and the sort by name decides where the new row lands,
    // so it is looked up by its name.
    for (int r = 0; r < m_lbActs->ListCount(); ++r) {
        if (TextEquals(m_lbActs->CellStringValue(r, 0), kNewName)) {
            m_lbActs->ListIndex(r);
            break;
        }
    }
}

// Answers true only after the commit. Once the transaction has begun, each failure leaves through
// the failed lambda, so a half-done removal is rolled back.
bool ccPostAcs::removeCategory(qint64 key)
{
    if (!imDB::db) {
        AccountsLists::ReportDatabaseError(QStringLiteral("There is no database connection."));
        return false;
    }
    imDBInterface &db = *imDB::db;
    if (!db.BeginTransaction()) {
        AccountsLists::ReportDatabaseError(db.ErrorMessage());
        return false;
    }
    // The category row goes last and only when its transactions and filters no longer point to it.
    const auto failed = [&db](bool report) {
        // The message is read before the rollback, which is itself a database call and could
        // replace it. Pass false when the user has already been told, to avoid a second message.
        if (report)
            AccountsLists::ReportDatabaseError(db.ErrorMessage());
        db.RollbackTransaction();
        return false;
    };
    SQLStatement unpost(kUnpostTrans);
    // The transactions themselves are kept; they only change to the key that stands for unposted.
    ParamByName(unpost, QStringLiteral("unposted"), UnpostedCategoryKey);
    ParamByName(unpost, QStringLiteral("k"), key);
    db.SQLExecute(unpost);
    if (db.Error())
        return failed(true);
    SQLStatement filters(kDeleteFilters);
    ParamByName(filters, QStringLiteral("k"), key);
    db.SQLExecute(filters);
    if (db.Error())
        return failed(true);
    DBPostAcs record;
    record.mKey(key);
    record.Delete(); // reports its own failure
    // A key of -1 after Delete() marks success. Any other value means the category was not
    // deleted, so the two earlier statements are undone as well.
    if (record.mKey() != -1)
        return failed(false);
    if (!db.CommitTransaction())
        return failed(true);
    return true;
}

void ccPostAcs::btnPM_ClickMinus()
{
    const int row = m_lbActs->ListIndex();
    if (row < 0) {
        Modal::Get().MsgBox(QStringLiteral("There is no Category selected."));
        return;
    }
    // The record keeps the name for both messages, since the row it came from is gone once the
    // list is rebuilt.
    DBPostAcs record;
    record.mKey(m_lbActs->RowTag(row).toLongLong());
    const qint64 key = record.mKey();
    // The question is asked only when transactions would be changed; a category without them is
    // removed at once, along with its filters.
    if (DBModule::TransExistForCategory(key) &&
        QXUtils::YesNoDialog(QStringLiteral("Transactions exist for this Category, ") + record.AcName,
                             QStringLiteral("Are you sure you wish to remove the Category?")) == QLatin1String("N"))
        return;

    const bool removed = removeCategory(key);
    // Runs after a failed removal too, once the commit or rollback is over, and before the
    // message, so the user reads it beside the updated list.
    Update();
    if (removed)
        Modal::Get().MsgBox(QStringLiteral("Category '") + record.AcName +
                            QStringLiteral("' deleted.\n\nAll Transactions affected are now flagged as UnPosted.\n"
                                           "All Filters that used the category have been removed."));
}
