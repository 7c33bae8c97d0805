/*
 * Shows table DDM as an editable grid and writes each edit back to its record straight away. Every
 * row carries its record's key as a tag; an edit handler loads the record through that key,
 * changes the field, and saves. Edits that move the next date rebuild the whole grid, because the
 * rows are sorted by it, while text and amount edits leave the rows where they are. Common::LastDD
 * holds the key to select again after a rebuild, so it has to be set before UpdateLB runs.
 */
#include "directdebits/ccDDM.h"

#include "controls/ListBoxHeading.h"
#include "controls/SpecialLB.h"
#include "controls/qxExtendsDate.h"
#include "controls/qxPlusMinus.h"
#include "data/DBDDM.h"
#include "data/DBRecordSupport.h"
#include "data/imDB.h"
#include "directdebits/DDFrequency.h"
#include "directdebits/RegPayPalette.h"
#include "platform/Clock.h"
#include "platform/CommonGlobals.h"
#include "platform/Format.h"
#include "platform/Modal.h"
#include "platform/SystemLog.h"
#include "platform/qxExtendsOther.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

const QString kMoneyMask = QStringLiteral("#,###,##0.00\\ ;(#,###,##0.00);");

// Frequency names by the exact code; rows with a NULL next date first, as SQLite orders them.
const QString kListQuery =
    QStringLiteral("SELECT DDM.mKey, DDM.AcName, DDM.AcRef, DDM.Amount, "
                   "CASE DDM.Freq WHEN 'Y' THEN 'Yearly' WHEN 'M' THEN 'Monthly' WHEN '4' THEN '4-Weekly' "
                   "WHEN 'Q' THEN 'Quarterly' WHEN 'H' THEN 'Half-Yearly' ELSE NULL END AS \"Frequency\", "
                   "DDM.LastDate, DDM.NextDate FROM DDM "
                   "ORDER BY DDM.NextDate NULLS FIRST, DDM.AcName NULLS FIRST");

// Grid positions, which must match the order of the tab-separated titles and the type, edit and
// orientation lists in the constructor. The query returns its fields in another order, which does
// no harm because they are read by name.
constexpr int kPayee = 0;
constexpr int kReference = 1;
constexpr int kFrequency = 2;
constexpr int kAmount = 3;
constexpr int kNextDate = 4;
constexpr int kLastDate = 5;

} // namespace

ccDDM::ccDDM(QWidget *parent) : QWidget(parent)
{
    m_lbDDM = new SpecialLB(this);
    m_lbDDM->setObjectName(QStringLiteral("lbDDM"));
    m_lbDDM->ColumnCount(6);
    m_lbDDM->InitialValue(QStringLiteral("Payee\tReference\tFrequency\tAmount\tNext Date\tLast Date"));
    m_lbDDM->ColumnTypes(QStringLiteral("t,t,r,c,d,d"));
    // The fifth column, Next Date, is closed to editing because its value is worked out from the
    // last date and the frequency.
    m_lbDDM->EditableColumns(QStringLiteral("y,y,y,y,n,y"));
    m_lbDDM->ColumnOrientation(QStringLiteral("l,l,c,r,c,c"));
    m_lbDDM->HasHeader(false);
    m_lbDDM->DateFormat(QStringLiteral("dd-mmm-yyyy"));
    m_lbDDM->CurrencyFormat(kMoneyMask);
    m_lbDDM->BackgroundColor(QColor(RegPayPalette::ListRows));
    m_lbDDM->AlternateColor(QColor(RegPayPalette::ListAlternate));
    m_lbDDM->HighlightColor(QColor(RegPayPalette::ListHighlight));
    m_lbDDM->TextColor(QColor(RegPayPalette::ListText));
    m_lbDDM->DateColor(QColor(RegPayPalette::ListText));
    m_lbDDM->NumberColor(QColor(RegPayPalette::ListNumber));
    m_lbDDM->NegativeColor(QColor(RegPayPalette::ListNegative));
    m_lbDDM->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_lbDDM->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_lbHead = new ListBoxHeading(m_lbDDM);
    m_lbHead->setObjectName(QStringLiteral("lbHead"));
    m_lbHead->TextFont(QStringLiteral("Gill Sans"));
    m_lbHead->TextSize(16);
    m_lbHead->TextColor(QColor(RegPayPalette::HeadingText));
    m_lbHead->BackColorTop(QColor(RegPayPalette::HeadingTop));
    m_lbHead->BackColorBottom(QColor(RegPayPalette::HeadingBottom));
    m_lbHead->GradientFillOrientation(0);
    m_lbHead->OutlineColor(QColor(RegPayPalette::HeadingOutline));

    m_btnPM = new qxPlusMinus(this);
    m_btnPM->setObjectName(QStringLiteral("btnPM"));
    m_btnPM->ButtonType(0);
    m_btnPM->setFixedSize(43, 22);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    column->addWidget(m_lbDDM, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(m_btnPM);
    buttons->addStretch(1);
    column->addLayout(buttons);

    // Each signal stands for one kind of cell. Only text has two editable columns, payee and
    // reference, so lbDDM_TextChanged is the one handler that looks at the column number.
    connect(m_lbDDM, &SpecialLB::CurrencyChanged, this, &ccDDM::lbDDM_CurrencyChanged);
    connect(m_lbDDM, &SpecialLB::TextChanged, this, &ccDDM::lbDDM_TextChanged);
    connect(m_lbDDM, &SpecialLB::DropDownChanged, this, &ccDDM::lbDDM_DropDownChanged);
    connect(m_lbDDM, &SpecialLB::DateChanged, this, &ccDDM::lbDDM_DateChanged);
    connect(m_btnPM, &qxPlusMinus::ClickMinus, this, &ccDDM::btnPM_ClickMinus);
    connect(m_btnPM, &qxPlusMinus::ClickPlus, this, &ccDDM::btnPM_ClickPlus);
}

namespace {

// Loads the record of a grid row. A row that no longer exists, or whose stored last date is
// missing, must not be written over: false then, and the list is rebuilt to show the table.
// For a remove, a row without its last date still counts as loaded: otherwise it could never go.
bool loadRow(SpecialLB &grid, qint64 row, DBDDM &record, bool forRemove = false)
{
    bool ok = false;
    // The tag is the key that UpdateLB stored with the row. A tag that is no number gives false
    // without a log entry, since there is no record to name.
    const qint64 key = grid.RowTag(int(row)).toLongLong(&ok);
    if (!ok)
        return false;
    // Setting the key comes first: the two checks below ask about the record it selects.
    record.mKey(key);
    if (record.Loaded() || (forRemove && record.MissingLastDate()))
        return true;
    SystemLog::Write(QStringLiteral("Direct debit ") + QString::number(key) +
                     QStringLiteral(" could not be loaded; it was left unchanged."));
    return false;
}

} // namespace

void ccDDM::Update()
{
    // -1 stands for no remembered key, and UpdateLB then leaves out its reselection.
    Common::LastDD = -1;
    UpdateLB();
}

void ccDDM::UpdateLB()
{
    const RecordSetPtr rs = imDB::db ? imDB::db->SQLSelect(SQLStatement(kListQuery)) : nullptr;
    if (!rs && DBRecordSupport::ConnectionLost()) {
        // The rows shown are still the stored ones: an empty list would read as lost data.
        DBRecordSupport::ReportError(imDB::db->ErrorMessage());
        return;
    }
    // Reached with a null record set too, when the query failed although the connection holds. The
    // grid is then left empty, unlike the case above, which keeps the old rows.
    m_lbDDM->DeleteAllRows();
    const QStringList choices = DDFrequency::Names();
    if (!rs)
        return;
    // Stays -1 when the remembered key is no longer among the rows, for instance after its direct
    // debit was deleted.
    int reselect = -1;
    for (; !rs->AfterLastRow(); rs->MoveNext()) {
        m_lbDDM->AddRow();
        const int row = m_lbDDM->LastIndex();
        const qint64 key = rs->Field(QStringLiteral("mKey")).IntegerValue();
        m_lbDDM->RowTag(row, key);
        if (key == Common::LastDD)
            reselect = row;
        m_lbDDM->CellStringValue(row, kPayee, rs->Field(QStringLiteral("AcName")).StringValue());
        m_lbDDM->CellStringValue(row, kReference, rs->Field(QStringLiteral("AcRef")).StringValue());
        m_lbDDM->CellCurrencyValue(row, kAmount, rs->Field(QStringLiteral("Amount")).CurrencyValue());
        m_lbDDM->CellStringValue(row, kFrequency, rs->Field(QStringLiteral("Frequency")).StringValue());
        m_lbDDM->DropDownList(row, kFrequency, choices);
        // A date that is missing or unreadable leaves its cell empty.
        if (const DatabaseField next = rs->Field(QStringLiteral("NextDate")); next.IsDate())
            m_lbDDM->CellDateValue(row, kNextDate, next.DateValue());
        if (const DatabaseField last = rs->Field(QStringLiteral("LastDate")); last.IsDate())
            m_lbDDM->CellDateValue(row, kLastDate, last.DateValue());
    }
    m_lbDDM->ColumnResize();
    if (Common::LastDD != -1)
        m_lbDDM->ListIndex(reselect);
    m_lbHead->Refresh();
}

// Saves a changed payee or reference. The grid is not rebuilt on success, so a renamed payee keeps
// its place until a later rebuild sorts it by name among the rows with the same next date.
void ccDDM::lbDDM_TextChanged(qint64 row, qint64 column, const QString &, const QString &newValue)
{
    DBDDM record;
    if (!loadRow(*m_lbDDM, row, record)) {
        UpdateLB();
        return;
    }
    if (column == kPayee)
        record.AcName = newValue;
    else if (column == kReference)
        record.AcRef = newValue;
    record.SaveData();
    m_lbDDM->ListIndex(int(row));
}

// Saves a changed amount. Neither date depends on it and the sort order does not use it, so the
// row can stay where it is.
void ccDDM::lbDDM_CurrencyChanged(qint64 row, qint64, Currency, Currency newValue)
{
    DBDDM record;
    if (!loadRow(*m_lbDDM, row, record)) {
        UpdateLB();
        return;
    }
    record.Amount = newValue.ToDouble();
    record.SaveData();
    m_lbDDM->ListIndex(int(row));
}

void ccDDM::lbDDM_DropDownChanged(qint64 row, qint64, const QString &, const QString &newValue)
{
    DBDDM record;
    if (!loadRow(*m_lbDDM, row, record)) {
        UpdateLB();
        return;
    }
    // A text that names no frequency leaves the stored code as it was, and the next date is still
    // worked out from that code. With last date 10 March, Monthly gives 10 April and Yearly gives
    // 10 March of the following year.
    if (const auto code = DDFrequency::CodeOfName(newValue))
        record.Freq = *code;
    record.NextDate = DDFrequency::NextDueDate(record.LastDate, record.Freq);
    record.SaveData();
    // The list is re-sorted by the next date: the selection follows the edited direct debit, so
    // the next edit goes to it and not to whichever one now stands at its old place.
    Common::LastDD = record.mKey();
    UpdateLB();
}

void ccDDM::lbDDM_DateChanged(qint64 row, qint64, const DateTime &, const DateTime &newValue)
{
    DBDDM record;
    if (!loadRow(*m_lbDDM, row, record)) {
        UpdateLB();
        return;
    }
    // The last date has to be set before the next date is derived from it. For a 4-Weekly direct
    // debit, a new last date of 1 March gives 29 March; a code without a step makes both dates
    // equal.
    record.LastDate = newValue;
    record.NextDate = DDFrequency::NextDueDate(record.LastDate, record.Freq);
    record.SaveData();
    Common::LastDD = record.mKey();
    UpdateLB();
}

// Stores a placeholder direct debit, monthly with amount 0, for the user to fill in through the
// grid. Both dates are set to today, so the next date is not yet one step on; it becomes so once
// the frequency or the last date is edited.
void ccDDM::btnPM_ClickPlus()
{
    DBDDM record;
    record.AcName = QStringLiteral("NEW-DDM");
    record.AcRef = QString();
    record.Amount = 0;
    record.Freq = QStringLiteral("M");
    DateTime today = Clock::Now();
    qxExtendsDate::RemoveHMS(today);
    record.LastDate = today;
    record.NextDate = today;
    record.SaveData();
    UpdateLB();
    // The key is read after SaveData, and -1 is taken to mean that no row was stored. The
    // selection is then left as UpdateLB made it.
    const qint64 key = record.mKey();
    if (key == -1)
        return;
    // Later rebuilds keep the new direct debit selected, as they keep an edited one.
    Common::LastDD = key;
    // The new row can stand anywhere, as its place depends on its next date and payee, so it is
    // looked up by key.
    for (int row = 0; row < m_lbDDM->ListCount(); ++row) {
        if (m_lbDDM->RowTag(row).toLongLong() == key) {
            m_lbDDM->ListIndex(row);
            break;
        }
    }
}

// Deletes the selected direct debit after a confirmation. The record is loaded before the question
// so that the text names what is stored, and a row that cannot be loaded is never asked about.
void ccDDM::btnPM_ClickMinus()
{
    if (m_lbDDM->ListIndex() < 0) {
        Modal::Get().MsgBox(QStringLiteral("There is no selected Direct Debit."));
        return;
    }
    DBDDM record;
    if (!loadRow(*m_lbDDM, m_lbDDM->ListIndex(), record, true)) {
        UpdateLB();
        return;
    }
    const QString question = QStringLiteral("Are you sure you want to delete this Direct Debit:\n\n") + record.AcName +
                             QStringLiteral(", ") + Format(record.Amount, QStringLiteral("-#0.00")) + QLatin1Char('?');
    if (!qxExtendsOther::YesNoMessageBox(question))
        return;
    // Taken before the rebuild, which empties the grid and may select another row. Deleting row 3
    // then selects row 2; after deleting row 0 the selection is left to UpdateLB.
    const int index = m_lbDDM->ListIndex();
    record.Delete();
    UpdateLB();
    if (index >= 1)
        m_lbDDM->ListIndex(index - 1);
}
