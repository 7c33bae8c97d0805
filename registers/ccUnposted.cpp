#include "registers/ccUnposted.h"

#include "controls/ListBoxHeading.h"
#include "controls/SpecialLB.h"
#include "data/DBModule.h"
#include "data/DBRecordSupport.h"
#include "data/DBTrans.h"
#include "data/imDB.h"
#include "platform/DecimalRounding.h"
#include "platform/Modal.h"
#include "platform/TextUtil.h"
#include "registers/RegisterGrid.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// By date, and rows of one date by their key: the same order on every engine.
const QString kUnpostedQuery =
    QStringLiteral("SELECT UnpostedTrans.mKey AS \"mKey\", UnpostedTrans.AcName AS \"FromAc\", "
                   "UnpostedTrans.DtPosted AS \"theDate\", UnpostedTrans.Payee AS \"Payee\", "
                   "UnpostedTrans.TrnAmt AS \"Amount\" FROM UnpostedTrans ORDER BY UnpostedTrans.DtPosted, "
                   "UnpostedTrans.mKey");

} // namespace

ccUnposted::ccUnposted(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 5, 0, 0);
    layout->setSpacing(5);

    m_label1 = new QLabel(QStringLiteral("Currently Unposted Transactions"), this);
    m_label1->setStyleSheet(QStringLiteral("color: #%1;").arg(RegisterGrid::kUnpostedTitle, 6, 16, QLatin1Char('0')));
    m_label1->setMinimumWidth(207);
    m_label1->setFixedHeight(20); // the grid starts at 30, as designed
    layout->addWidget(m_label1);

    m_lbTrans = new SpecialLB(this);
    RegisterGrid::Configure(*m_lbTrans, QStringLiteral("From Account\tDate Posted\tPayee\tAmount\tPost To"),
                            QStringLiteral("t,d,t,c,r"), QStringLiteral("n,n,n,n,y"), QStringLiteral("l,c,l,r,c"),
                            QStringLiteral("dd-mmm-yyyy"));
    m_lbTrans->GridLinesVertical(ListBox::GridLinesNone);
    layout->addWidget(m_lbTrans, 1);
    m_heading = RegisterGrid::AddHeading(*m_lbTrans);

    connect(m_lbTrans, &SpecialLB::DropDownChanged, this, &ccUnposted::lbTrans_DropDownChanged);
}

ccUnposted::~ccUnposted() = default;

void ccUnposted::Update()
{
    const RecordSetPtr rs = imDB::db ? imDB::db->SQLSelect(SQLStatement(kUnpostedQuery)) : nullptr;
    // A refused query is no empty result: say so. The rows shown are still the stored ones, and
    // an empty list would read as lost data.
    if (!rs && imDB::db) {
        DBRecordSupport::ReportError(imDB::db->ErrorMessage());
        return;
    }
    const std::vector<Common::struct_KeyList> categories = DBModule::CategoryList();
    if (imDB::db && imDB::db->Error()) {
        // Without the categories no row could be given one: the choices shown stay.
        DBRecordSupport::ReportError(imDB::db->ErrorMessage());
        return;
    }
    m_lbTrans->DeleteAllRows();
    CatList.clear();
    mKeyList.clear();
    for (const Common::struct_KeyList &entry : categories) {
        CatList << DropChoice{entry.Text(), entry.Key};
        mKeyList << entry.Key;
    }

    if (imDB::db) {
        if (rs) {
            for (; !rs->AfterLastRow(); rs->MoveNext()) {
                m_lbTrans->AddRow();
                const int row = m_lbTrans->LastIndex();
                m_lbTrans->RowTag(row, rs->Field(QStringLiteral("mKey")).IntegerValue());
                m_lbTrans->CellStringValue(row, 0, rs->Field(QStringLiteral("FromAc")).StringValue());
                m_lbTrans->CellDateValue(row, 1, rs->Field(QStringLiteral("theDate")).DateValue());
                m_lbTrans->CellStringValue(row, 2, rs->Field(QStringLiteral("Payee")).StringValue());
                m_lbTrans->CellCurrencyValue(row, 3, CentsOf(rs->Field(QStringLiteral("Amount")).DoubleValue()));
                m_lbTrans->CellStringValue(row, 4, QString());
                m_lbTrans->DropDownList(row, 4, CatList);
            }
        }
    }
    m_lbTrans->ColumnResize();
    m_heading->Refresh();
}

void ccUnposted::lbTrans_DropDownChanged(qint64 row, qint64, const QString &, const QString &newValue)
{
    DBTrans record;
    record.mKey(m_lbTrans->RowTag(int(row)).toLongLong());
    // The chosen entry's key, never its name: names may repeat or hold commas.
    const QVariant chosen = m_lbTrans->DropDownChosenKey();
    if (chosen.isValid()) {
        // A category removed since the choices were read would file the transaction under a dead
        // key and drop it from every list: nothing is written, the choices are read again.
        if (RegisterGrid::CategoryStored(chosen.toLongLong(), newValue) != RegisterGrid::Stored::Yes) {
            Update();
            return;
        }
        record.SecAc = chosen.toLongLong();
    }
    // A transaction removed elsewhere since the list was built has nothing to save; the
    // rebuild below drops its row. A load the engine refused is reported by SaveData.
    const bool vanished = !record.Loaded() && imDB::db && !imDB::db->Error();
    if (!vanished)
        record.SaveData();
    Update();
}
