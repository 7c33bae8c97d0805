#include "registers/ccSearch.h"

#include "controls/ListBoxHeading.h"
#include "controls/Pictures.h"
#include "controls/SpecialLB.h"
#include "controls/qxExtendsExcel.h"
#include "data/DBRecordSupport.h"
#include "data/DBTrans.h"
#include "data/imDB.h"
#include "platform/DecimalRounding.h"
#include "platform/Modal.h"
#include "platform/SystemLog.h"
#include "registers/ChangeCat.h"
#include "registers/RegisterGrid.h"
#include "registers/RegistersPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The pattern is "%", the search text, "%". "%" and "_" in the search text keep their pattern
// meaning; only the escape character itself is made literal, so both engines read the pattern
// alike. lower() on both sides because PostgreSQL's LIKE heeds letter case. Ordered by the key, so
// both engines list the same rows in the same order.
const QString kSearchQuery = QStringLiteral(
    "SELECT Trans.mKey AS \"mKey\", Accounts.AcName AS \"FromAccount\", Trans.DtPosted AS \"DatePosted\", "
    "Trans.TrnType AS \"Type\", Trans.Payee AS \"Payee\", Trans.TrnAmt AS \"Amount\", PostAcs.AcName AS "
    "\"PostedTo\" FROM Trans INNER JOIN Accounts ON Accounts.AcctID = Trans.AcctID INNER JOIN PostAcs ON "
    "PostAcs.mKey = Trans.SecAc WHERE lower(Trans.Payee) LIKE lower(:search) ESCAPE '\\' ORDER BY Trans.mKey");

void reportDatabaseError(const QString &message)
{
    DBRecordSupport::ReportError(message);
}

} // namespace

ccSearch::ccSearch(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    m_txtSearch = new QLineEdit(this);
    m_txtSearch->setClearButtonEnabled(true);
    m_txtSearch->setFixedSize(186, 22);
    m_label1 = new QLabel(QStringLiteral("Search for"), this);
    m_label1->setFixedSize(70, 20);
    m_label1->setStyleSheet(QStringLiteral("color: #%1;").arg(RegistersPalette::LabelText, 6, 16, QLatin1Char('0')));
    m_lbTrans = new SpecialLB(this);
    RegisterGrid::Configure(*m_lbTrans, QStringLiteral("From Account\tDate Posted\tType\tPayee\tAmount\tPosted To"),
                            QStringLiteral("t,d,t,t,c,t"), QString(), QStringLiteral("l,c,c,l,r,l"),
                            QStringLiteral("dd-mmm-yyyy"));
    m_lbTrans->GridLinesVertical(ListBox::GridLinesNone);
    m_heading = RegisterGrid::AddHeading(*m_lbTrans);
    m_btnExcel = new QPushButton(Pictures::ExcelIcon(), QStringLiteral("Save to Excel"), this);
    m_btnExcel->setFocusPolicy(Qt::NoFocus);
    m_btnExcel->setFixedSize(116, 22);
    m_btnChangeCat = new QPushButton(QStringLiteral("Change Category"), this);
    m_btnChangeCat->setFocusPolicy(Qt::NoFocus);
    m_btnChangeCat->setFixedSize(143, 22);
    m_btnChangeCat->setEnabled(false);

    // As designed: Label1 at 0, the field at 75, "Change Category" 13 from the right edge;
    // the grid from 32 down to the export button along the bottom.
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 13, 0);
    top->setSpacing(0);
    top->addWidget(m_label1, 0, Qt::AlignTop);
    top->addSpacing(5);
    top->addWidget(m_txtSearch, 0, Qt::AlignTop);
    top->addStretch(1);
    top->addWidget(m_btnChangeCat, 0, Qt::AlignTop);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 5, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addSpacing(5);
    layout->addWidget(m_lbTrans, 1);
    layout->addWidget(m_btnExcel, 0, Qt::AlignLeft);

    connect(m_txtSearch, &QLineEdit::returnPressed, this, &ccSearch::txtSearch_Search);
    connect(m_btnExcel, &QPushButton::clicked, this, &ccSearch::btnExcel_Action);
    connect(m_btnChangeCat, &QPushButton::clicked, this, &ccSearch::btnChangeCat_Action);
}

ccSearch::~ccSearch() = default;

void ccSearch::Update()
{
    m_lbTrans->DeleteAllRows();
    m_txtSearch->clear();
    m_btnChangeCat->setEnabled(false);
}

void ccSearch::txtSearch_Search()
{
    const QString text = m_txtSearch->text();
    m_btnChangeCat->setEnabled(false);
    if (text.length() > 2)
        DoListbox(text);
}

void ccSearch::DoListbox(const QString &text)
{
    RecordSetPtr rs;
    if (imDB::db) {
        SQLStatement query(kSearchQuery);
        QString escaped = text;
        escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        query.Bind(QStringLiteral("search"), QLatin1Char('%') + escaped + QLatin1Char('%'));
        const DBRecordSupport::LossWatch watch;
        // Rows are put into the grid as the engine reads them; the listing is never held twice.
        rs = imDB::db->SQLSelectStream(query);
        // While the connection is lost the rows found last stay: an empty list would read as
        // "nothing found".
        if (DBRecordSupport::KeepShownOnLoss(watch))
            return;
    }
    m_lbTrans->DeleteAllRows();
    if (imDB::db) {
        // A refused query is no empty result: say so.
        if (!rs)
            reportDatabaseError(imDB::db->ErrorMessage());
        if (rs) {
            const int fKey = rs->FieldIndex(QStringLiteral("mKey"));
            const int fAccount = rs->FieldIndex(QStringLiteral("FromAccount"));
            const int fDate = rs->FieldIndex(QStringLiteral("DatePosted"));
            const int fType = rs->FieldIndex(QStringLiteral("Type"));
            const int fPayee = rs->FieldIndex(QStringLiteral("Payee"));
            const int fAmount = rs->FieldIndex(QStringLiteral("Amount"));
            const int fPostedTo = rs->FieldIndex(QStringLiteral("PostedTo"));
            RegisterGrid::DateReader dates;
            for (; !rs->AfterLastRow(); rs->MoveNext()) {
                m_lbTrans->AddRow();
                const int row = m_lbTrans->LastIndex();
                m_lbTrans->RowTag(row, rs->IdxField(fKey).IntegerValue());
                m_lbTrans->CellStringValue(row, 0, rs->TakeText(fAccount));
                m_lbTrans->CellDateValue(row, 1, dates.Read(rs->IdxValue(fDate)));
                m_lbTrans->CellStringValue(row, 2, rs->TakeText(fType));
                m_lbTrans->CellStringValue(row, 3, rs->TakeText(fPayee));
                m_lbTrans->CellCurrencyValue(row, 4, CentsOf(rs->IdxField(fAmount).DoubleValue()));
                m_lbTrans->CellStringValue(row, 5, rs->TakeText(fPostedTo));
            }
            // Half a list would pass for the whole result: show none, and say why.
            if (rs->Failed()) {
                m_lbTrans->DeleteAllRows();
                reportDatabaseError(rs->FailureMessage());
            }
        }
    }
    m_lbTrans->ColumnResize();
    m_heading->Refresh();
    if (m_lbTrans->ListCount() > 0)
        m_btnChangeCat->setEnabled(true);
}

void ccSearch::btnExcel_Action()
{
    qxExtendsExcel::ExcelOutput(*m_lbTrans, QStringLiteral("Searched Transactions"));
}

void ccSearch::btnChangeCat_Action()
{
    qint64 category = -1;
    {
        ChangeCat picker;
        category = picker.DoChangeCategory();
    }
    if (category == -1)
        return;
    // The picker reads its choices afresh, but a category may go while it is open.
    if (RegisterGrid::CategoryStored(category, QString()) != RegisterGrid::Stored::Yes)
        return;
    SystemLog::Write(QStringLiteral("rval = ") + QString::number(category));
    ChangeListedCategories(category);
    DoListbox(m_txtSearch->text());
}

bool ccSearch::ChangeListedCategories(qint64 category)
{
    if (m_lbTrans->ListCount() == 0)
        return true;
    if (!imDB::db) {
        reportDatabaseError(QStringLiteral("There is no database connection."));
        return false;
    }
    // One category for the whole list, or none: a half-changed list could not be told apart.
    if (!imDB::db->BeginTransaction()) {
        reportDatabaseError(imDB::db->ErrorMessage());
        return false;
    }
    for (int row = 0; row < m_lbTrans->ListCount(); ++row) {
        DBTrans record;
        record.mKey(m_lbTrans->RowTag(row).toLongLong());
        // Removed elsewhere since the search: nothing to change. A load the engine refused is
        // not skipped: SaveData reports it and the whole change is rolled back.
        if (!record.Loaded() && !imDB::db->Error())
            continue;
        record.SecAc = category;
        record.SaveData(); // reports its own failure
        if (imDB::db->Error()) {
            imDB::db->RollbackTransaction();
            return false;
        }
    }
    if (!imDB::db->CommitTransaction()) {
        const QString message = imDB::db->ErrorMessage();
        imDB::db->RollbackTransaction();
        reportDatabaseError(message);
        return false;
    }
    return true;
}
