/*
 * Shows the stored filters in an editable two-column list, text and category, and writes each
 * accepted edit to the database. UpdateLB rebuilds the rows from the database and keeps each
 * record's key as the row's tag; the handlers go from row to record through that tag and load the
 * record afresh before changing it. A changed text or category is saved first, and then doDBUpdate
 * gives the category to the matching transactions. Adding or deleting a filter does not go through
 * doDBUpdate. A rebuild replaces the rows with their tags, so a key must be read before it.
 */
#include "import/ccFilters.h"

#include "controls/ExtendsLB.h"
#include "controls/ListBoxHeading.h"
#include "controls/PageTitle.h"
#include "controls/SpecialLB.h"
#include "controls/qxPlusMinus.h"
#include "data/DBFilters.h"
#include "data/DBModule.h"
#include "data/DBRecordSupport.h"
#include "data/imDB.h"
#include "import/FiltersPalette.h"
#include "platform/Modal.h"
#include "platform/TextUtil.h"
#include "platform/qxExtendsOther.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// The text a filter is created with; btnPM_ClickPlus also searches for it to find the row after
// the rebuild.
const QString kNewFilter = QStringLiteral("NEW-FILTER");

// Filters without a text sort first, as they would by text alone.
const QString kFilterList = QStringLiteral("SELECT Filters.mKey, Filters.Contains, PostAcs.AcName FROM Filters "
                                           "INNER JOIN PostAcs ON (PostAcs.mKey=Filters.SecAc) "
                                           "ORDER BY lower(Filters.Contains) NULLS FIRST, Filters.mKey");
// Placeholders in one update statement. setCategoryText, keyNames and the loop in doDBUpdate all
// have to use this same number, or some placeholders would stay unbound.
constexpr int kKeyBatch = 64;

// Builds the update with the placeholders :k0 to :k63 in its IN list, next to :secac for the
// category.
QString setCategoryText()
{
    QString keys;
    for (int i = 0; i < kKeyBatch; ++i)
        keys += (i == 0 ? QStringLiteral(":k") : QStringLiteral(", :k")) + QString::number(i);
    return QStringLiteral("UPDATE Trans SET SecAc = :secac WHERE Trans.mKey IN (") + keys + QLatin1Char(')');
}

// The names k0 to k63, as Bind takes them, without the colon. They are built on the first call and
// reused by every later batch.
const QStringList &keyNames()
{
    static const QStringList names = [] {
        QStringList list;
        for (int i = 0; i < kKeyBatch; ++i)
            list << QStringLiteral("k") + QString::number(i);
        return list;
    }();
    return names;
}

void databaseError(const QString &message)
{
    DBRecordSupport::ReportError(message);
}

// Can be called with or without a connection, so callers need not tell a missing connection from a
// failed statement.
QString connectionError()
{
    return imDB::db ? imDB::db->ErrorMessage() : QStringLiteral("There is no database connection.");
}

} // namespace

ccFilters::ccFilters(QWidget *parent) : QWidget(parent)
{
    // The controls must exist before Layout, which places them.
    CreateControls();
    Layout();
}

ccFilters::~ccFilters() = default;

void ccFilters::CreateControls()
{
    m_label1 = PageTitle::Create(QStringLiteral("Filter Maintenance"), this);

    m_lbFil = new SpecialLB(this);
    m_lbFil->setObjectName(QStringLiteral("lbFil"));
    m_lbFil->ColumnCount(2);
    m_lbFil->InitialValue(QStringLiteral("Text to Look Up\tPosting Account"));
    m_lbFil->HasHeader(false);
    m_lbFil->ColumnTypes(QStringLiteral("t,r"));
    m_lbFil->ColumnOrientation(QStringLiteral("l,c"));
    m_lbFil->EditableColumns(QStringLiteral("y,y"));
    m_lbFil->DateFormat(QStringLiteral("dd-mmm-yyyy"));
    m_lbFil->TimeFormat(QStringLiteral("hh:tt:ss"));
    m_lbFil->CurrencyFormat(QStringLiteral("#,###,##0.00\\ ;(#,###,##0.00);"));
    m_lbFil->DoubleFormat(QStringLiteral("#,###,##0.00000;(#,###,##0.00000);"));
    m_lbFil->CheckBoxTrueFalseText(QStringLiteral("Yes,No"));
    m_lbFil->BackgroundColor(QColor(FiltersPalette::ListBackground));
    m_lbFil->AlternateColor(QColor(FiltersPalette::ListAlternate));
    m_lbFil->HighlightColor(QColor(FiltersPalette::ListHighlight));
    m_lbFil->TextColor(QColor(FiltersPalette::ListText));
    m_lbFil->DateColor(QColor(FiltersPalette::ListDate));
    m_lbFil->NumberColor(QColor(FiltersPalette::ListNumber));
    m_lbFil->NegativeColor(QColor(FiltersPalette::ListNegative));
    m_lbFil->CheckBoxTrueColor(QColor(FiltersPalette::CheckBoxTrue));
    m_lbFil->CheckBoxFalseColor(QColor(FiltersPalette::CheckBoxFalse));
    m_lbFil->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lbFil->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    m_lbHead = new ListBoxHeading(m_lbFil);
    m_lbHead->setObjectName(QStringLiteral("lbHead"));
    m_lbHead->BackColorTop(QColor(FiltersPalette::HeadingTop));
    m_lbHead->BackColorBottom(QColor(FiltersPalette::HeadingBottom));
    m_lbHead->GradientFillOrientation(0);
    m_lbHead->OutlineColor(QColor(FiltersPalette::HeadingOutline));
    m_lbHead->TextFont(QStringLiteral("Gill Sans"));
    m_lbHead->TextSize(16);
    m_lbHead->TextColor(QColor(FiltersPalette::HeadingText));

    m_btnPM = new qxPlusMinus(this);
    m_btnPM->setObjectName(QStringLiteral("btnPM"));
    m_btnPM->ButtonType(0);
    m_btnPM->setFixedSize(43, 22);

    connect(m_lbFil, &SpecialLB::DropDownChanged, this, &ccFilters::lbFil_DropDownChanged);
    connect(m_lbFil, &SpecialLB::TextChanged, this, &ccFilters::lbFil_TextChanged);
    connect(m_btnPM, &qxPlusMinus::ClickMinus, this, &ccFilters::btnPM_ClickMinus);
    connect(m_btnPM, &qxPlusMinus::ClickPlus, this, &ccFilters::btnPM_ClickPlus);
}

void ccFilters::Layout()
{
    resize(482, 282);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 10, 20, 13);
    // The gaps are added one by one instead, so that none appears where it is not wanted, such as
    // around the heading strip above the list.
    layout->setSpacing(0);
    layout->addWidget(m_label1);
    layout->addSpacing(12);
    layout->addWidget(m_lbFil, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_btnPM);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

void ccFilters::Update()
{
    ++m_updates;
    UpdateLB(-1);
}

// Returns the filter key that UpdateLB stored as the row's tag. The row must exist, so callers
// check its range or the selection first.
qint64 ccFilters::rowKey(qint64 row) const
{
    return m_lbFil->RowTag(int(row)).toLongLong();
}

// Rebuilds the list from the database. A key of 0 or more selects and centres that filter's row;
// -1 selects nothing and leaves that to the caller.
void ccFilters::UpdateLB(qint64 keyToSelect)
{
    const RecordSetPtr rs = imDB::db ? imDB::db->SQLSelect(SQLStatement(kFilterList)) : nullptr;
    if (!rs && DBRecordSupport::ConnectionLost()) {
        // The rows shown are still the stored ones: an empty list would read as lost data.
        databaseError(connectionError());
        return;
    }
    // Taken right after the select, because it is reported only once the list is cleared and the
    // categories are read.
    const QString failure = rs ? QString() : connectionError();
    m_lbFil->DeleteAllRows();

    // One list of choices serves all rows. Each choice carries its category key, which
    // lbFil_DropDownChanged reads back.
    DropChoices choices;
    for (const Common::struct_KeyList &category : DBModule::CategoryList())
        choices.append(DropChoice{category.Text(), category.Key});

    if (!rs)
        databaseError(failure);
    // Stays -1 when the wanted filter is not among the rows, and ListIndex is then given -1.
    int found = -1;
    while (rs && !rs->AfterLastRow()) {
        m_lbFil->AddRow();
        const int row = m_lbFil->LastIndex();
        const qint64 key = rs->Field(QStringLiteral("mKey")).IntegerValue();
        m_lbFil->RowTag(row, key);
        m_lbFil->CellStringValue(row, 0, rs->Field(QStringLiteral("Contains")).StringValue());
        m_lbFil->CellStringValue(row, 1, rs->Field(QStringLiteral("AcName")).StringValue());
        m_lbFil->DropDownList(row, 1, choices);
        if (key == keyToSelect)
            found = row;
        rs->MoveNext();
    }
    m_lbFil->ColumnResize();
    m_lbHead->Refresh();

    if (keyToSelect >= 0) {
        m_lbFil->ListIndex(found);
        ExtendsLB::CenterSelectedRow(*m_lbFil);
    }
}

// Gives categoryKey to all stored transactions whose payee matches text. Callers save the filter
// beforehand, outside the transaction opened here, so a rollback undoes the transactions'
// categories but not the filter.
void ccFilters::doDBUpdate(const QString &text, qint64 categoryKey)
{
    // An empty text occurs in every payee: applying it would re-categorise the whole register.
    if (text.trimmed().isEmpty())
        return;
    if (!imDB::db) {
        databaseError(connectionError());
        return;
    }
    // Matched as at posting (DBModule::FilterMatches: LIKE wildcards, letter case folded).
    const std::optional<std::vector<qint64>> matching = DBModule::TransMatchingFilter(text);
    // No value means the lookup failed; an empty vector means that nothing matched, which is no
    // error.
    if (!matching) {
        databaseError(connectionError());
        return;
    }
    const std::vector<qint64> &keys = *matching;
    if (keys.empty())
        return;

    // Every matching transaction gets the category, or none does.
    if (!imDB::db->BeginTransaction()) {
        databaseError(connectionError());
        return;
    }
    // The category is given a batch of rows at a time; a short batch repeats its last key, so
    // that every batch runs the same prepared statement.
    static const QString updateText = setCategoryText();
    SQLStatement update(updateText);
    // Bound once for all batches, as the loop rebinds only the key placeholders.
    update.Bind(QStringLiteral("secac"), categoryKey);
    // With 150 keys the batches start at 0, 64 and 128. The last has a count of 22, so k0 to k21
    // take keys 128 to 149 and k22 to k63 repeat key 149, which changes nothing in an IN list.
    for (size_t from = 0; from < keys.size(); from += kKeyBatch) {
        const size_t count = std::min<size_t>(kKeyBatch, keys.size() - from);
        for (int i = 0; i < kKeyBatch; ++i)
            update.Bind(keyNames().at(i), keys[from + std::min<size_t>(size_t(i), count - 1)]);
        imDB::db->SQLExecute(update);
        if (imDB::db->Error()) {
            // Read before the rollback, which runs on the same connection and could replace the
            // message.
            const QString message = imDB::db->ErrorMessage();
            imDB::db->RollbackTransaction();
            databaseError(message);
            return;
        }
    }
    // A commit that fails is handled like a failed batch: message first, then rollback, then
    // report.
    if (!imDB::db->CommitTransaction()) {
        const QString message = imDB::db->ErrorMessage();
        imDB::db->RollbackTransaction();
        databaseError(message);
    }
}

// Saves an edited text and applies it with the category the filter already has. The record is
// loaded by key, so the category comes from the database and not from the cell.
void ccFilters::lbFil_TextChanged(qint64 row, qint64 column, const QString &oldValue, const QString &newValue)
{
    Q_UNUSED(column);
    Q_UNUSED(oldValue);
    if (row < 0 || row >= m_lbFil->ListCount())
        return;
    DBFilters filter;
    filter.mKey(rowKey(row));
    if (!filter.Loaded()) {
        // Removed meanwhile: applying it would hand out a category nobody chose.
        UpdateLB(-1);
        return;
    }
    if (newValue.trimmed().isEmpty()) {
        // An empty text would match every payee, here and at posting.
        Modal::Get().MsgBox(QStringLiteral("The filter text cannot be empty."));
        // Nothing was saved, so the rebuild puts the stored text back into the cell.
        UpdateLB(filter.mKey());
        return;
    }
    // Matching ignores letter case, so "Coffee" stored as "COFFEE" finds the same payees.
    filter.Contains = newValue.toUpper();
    filter.SaveData();
    doDBUpdate(filter.Contains, filter.SecAc);
    // Selected by key, since the list is sorted by text and the new text may have moved the row.
    UpdateLB(filter.mKey());
}

// Saves a newly chosen category for the filter and then applies it to the transactions. The choice
// is checked against the database before anything is written.
void ccFilters::lbFil_DropDownChanged(qint64 row, qint64 column, const QString &oldValue, const QString &newValue)
{
    Q_UNUSED(column);
    Q_UNUSED(oldValue);
    if (row < 0 || row >= m_lbFil->ListCount())
        return;
    // The chosen entry's key, never its name: names may repeat or hold commas.
    const QVariant chosen = m_lbFil->DropDownChosenKey();
    // Without a chosen entry there is no key; going on would turn the invalid value into category
    // 0.
    if (!chosen.isValid())
        return;
    const qint64 categoryKey = chosen.toLongLong();
    // The choices were read when the list was built: the category may have been removed since.
    const std::optional<bool> stored = DBModule::CategoryExists(categoryKey);
    // There are three outcomes: no value when the check itself failed, false when the category is
    // gone, true when it can be used.
    if (!stored) {
        // Nothing is written; the cell shows the choice until the next rebuild.
        databaseError(connectionError());
        return;
    }
    if (!*stored) {
        Modal::Get().MsgBox(QStringLiteral("The category \"") + newValue +
                            QStringLiteral("\" no longer exists; the filter keeps its category. Choose another."));
        // The rebuild restores the stored category in the cell. rowKey is evaluated before
        // UpdateLB deletes the rows and their tags.
        UpdateLB(rowKey(row));
        return;
    }
    DBFilters filter;
    filter.mKey(rowKey(row));
    if (!filter.Loaded()) {
        UpdateLB(-1);
        return;
    }
    filter.SecAc = categoryKey;
    filter.SaveData();
    UpdateLB(-1);
    // The row number can be used again because the list is sorted by text and key, and a new
    // category changes neither.
    m_lbFil->ListIndex(int(row));
    ExtendsLB::CenterSelectedRow(*m_lbFil);
    doDBUpdate(filter.Contains, categoryKey);
}

// Stores the new filter at once and selects its row. No transaction is touched until its text or
// category is edited.
void ccFilters::btnPM_ClickPlus()
{
    DBFilters filter;
    filter.Contains = kNewFilter;
    // The list joins filters to PostAcs, so the new filter is listed only if PostAcs has a row
    // with key 0.
    filter.SecAc = 0;
    filter.SaveData();
    UpdateLB(-1);
    m_lbFil->ListIndex(-1);
    for (int row = 0; row < m_lbFil->ListCount(); ++row)
        m_lbFil->Selected(row, false);
    // The row is looked for by its text, as its place depends on the sort order.
    for (int row = 0; row < m_lbFil->ListCount(); ++row) {
        if (TextEquals(m_lbFil->CellStringValue(row, 0), kNewFilter)) {
            m_lbFil->ListIndex(row);
            ExtendsLB::CenterSelectedRow(*m_lbFil);
            break;
        }
    }
}

// Deletes the selected filter after a confirmation. Categories it has already given to
// transactions are not taken back here.
void ccFilters::btnPM_ClickMinus()
{
    const int row = m_lbFil->ListIndex();
    if (row < 0) {
        Modal::Get().MsgBox(QStringLiteral("There is no Filter selected."));
        return;
    }
    DBFilters filter;
    filter.mKey(rowKey(row));
    if (!filter.Loaded()) {
        UpdateLB(-1);
        return;
    }
    // Shows the text just loaded from the database, so the user confirms the record that will
    // really be deleted.
    if (!qxExtendsOther::YesNoMessageBox(QStringLiteral("Are you sure that you wish to delete this Filter:\n\n") +
                                         filter.Contains + QLatin1Char('?')))
        return;
    // The row above is selected afterwards: deleting row 3 selects row 2, while deleting row 0
    // gives -1 and selects nothing.
    const int above = row - 1;
    filter.Delete();
    UpdateLB(-1);
    if (above >= 0) {
        m_lbFil->ListIndex(above);
        ExtendsLB::CenterSelectedRow(*m_lbFil);
    }
}
