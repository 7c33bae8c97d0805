/*
 * Lets the user pick one posting account in a modal dialog and hands its key back to the caller.
 * DoChangeCategory fills the list from PostAcs, runs the dialog and returns m_returnedCategory,
 * which the button handlers set before they close the dialog. Each row carries its key as the row
 * tag, so the name serves only for display and messages. OK asks the database about the choice
 * once more, and a category that is gone refills the list instead of closing the dialog.
 */
#include "registers/ChangeCat.h"

#include "data/DBRecordSupport.h"
#include "data/imDB.h"
#include "platform/Modal.h"
#include "platform/widgets/ListBox.h"
#include "platform/widgets/Shell.h"
#include "registers/RegisterGrid.h"
#include "registers/RegistersPalette.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Called while the QDialog base is still being built, so it is a free function that touches no
// part of the picker.
QWidget *PickerParent(QWidget *parent)
{
    if (parent)
        return parent;
    return Shell::MainWindow();
}

} // namespace

ChangeCat::ChangeCat(QWidget *parent) : QDialog(PickerParent(parent))
{
    setObjectName(QStringLiteral("ChangeCat"));
    setWindowTitle(QStringLiteral("Change Category"));
    setWindowModality(Qt::WindowModal);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    resize(457, 400);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);

    m_btnOK = new QPushButton(QStringLiteral("OK"), this);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnOK->setDefault(true);
    m_btnOK->setAutoDefault(true);
    m_btnOK->setFixedSize(80, 20);
    m_btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnCancel->setAutoDefault(false);
    m_btnCancel->setFixedSize(80, 20);

    m_label1 = new QLabel(QStringLiteral("Select the new category"), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = m_label1->font();
    bold.setBold(true);
    m_label1->setFont(bold);
    m_label1->setFixedHeight(20);
    // Padded to six hex digits: LabelText 0x0000FF gives #0000ff, where an unpadded #ff would be
    // no valid colour.
    m_label1->setStyleSheet(QStringLiteral("color: #%1;").arg(RegistersPalette::LabelText, 6, 16, QLatin1Char('0')));

    m_lbCats = new ListBox(this);
    m_lbCats->setObjectName(QStringLiteral("lbCats"));
    m_lbCats->ColumnCount(2);
    m_lbCats->InitialValue(QStringLiteral("Posting Account Name\tType"));
    m_lbCats->HasHeader(true);
    m_lbCats->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lbCats->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    setTabOrder(m_btnOK, m_btnCancel);
    setTabOrder(m_btnCancel, m_lbCats);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnOK);
    buttons->addSpacing(12);
    buttons->addWidget(m_btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    layout->addWidget(m_label1);
    layout->addWidget(m_lbCats, 1);
    layout->addLayout(buttons);

    connect(m_btnOK, &QPushButton::clicked, this, &ChangeCat::btnOK_Pressed);
    connect(m_btnCancel, &QPushButton::clicked, this, &ChangeCat::btnCancel_Pressed);
    connect(m_lbCats, &ListBox::DoubleClick, this, &ChangeCat::lbCats_DoubleClicked);
}

ChangeCat::~ChangeCat() = default;

qint64 ChangeCat::DoChangeCategory()
{
    // Reset first, so a way out that sets no key, such as closing the window by its title bar,
    // returns -1.
    m_returnedCategory = -1;
    if (!fillList())
        return -1;
    Modal::Get().RunPicker(this);
    return m_returnedCategory;
}

bool ChangeCat::fillList()
{
    // No database and a refused query both end as a null record set, so one test covers the two.
    const RecordSetPtr rs =
        imDB::db ? imDB::db->SQLSelect(SQLStatement(QStringLiteral("SELECT * FROM PostAcs ORDER BY PostAcs.AcName")))
                 : nullptr;
    if (!rs) {
        // Nothing to choose from: say why (once while the connection is lost) instead of showing
        // an empty list; what the list held stays.
        DBRecordSupport::ReportError(imDB::db ? imDB::db->ErrorMessage() : QString());
        return false;
    }
    m_lbCats->DeleteAllRows();
    while (!rs->AfterLastRow()) {
        m_lbCats->AddRow();
        const int row = m_lbCats->LastIndex();
        m_lbCats->Cell(row, 0, rs->Field(QStringLiteral("AcName")).StringValue());
        m_lbCats->Cell(row, 1, rs->Field(QStringLiteral("AcType")).StringValue());
        m_lbCats->RowTag(row, rs->Field(QStringLiteral("mKey")).IntegerValue());
        rs->MoveNext();
    }
    m_lbCats->ColumnAlignment(1, ListBox::AlignCenter);
    m_lbCats->ColumnWidths(QStringLiteral("70%,30%"));
    // No row is preselected: OK pressed straight away returns -1, just as Cancel does.
    m_lbCats->ListIndex(-1);
    return true;
}

void ChangeCat::btnOK_Pressed()
{
    const int row = m_lbCats->ListIndex();
    if (row >= 0) {
        const qint64 key = m_lbCats->RowTag(row).toLongLong();
        // A category removed while the picker was open is not handed on: the picker stays open
        // with the categories read again.
        const RegisterGrid::Stored stored = RegisterGrid::CategoryStored(key, m_lbCats->Cell(row, 0));
        // Only Gone reads the list again. Any answer but Yes leaves the picker open with no key
        // handed on.
        if (stored == RegisterGrid::Stored::Gone)
            fillList();
        if (stored != RegisterGrid::Stored::Yes)
            return;
    }
    // The row number still fits the list here, because the refill above happens only on a path
    // that returns.
    m_returnedCategory = row < 0 ? -1 : m_lbCats->RowTag(row).toLongLong();
    accept();
}

void ChangeCat::btnCancel_Pressed()
{
    m_returnedCategory = -1;
    reject();
}

void ChangeCat::lbCats_DoubleClicked()
{
    // Shares the path of OK, so a double click goes through the same check against the database.
    btnOK_Pressed();
}

void ChangeCat::keyPressEvent(QKeyEvent *event)
{
    // Escape is not bound to Cancel: the picker stays open.
    if (event->key() == Qt::Key_Escape) {
        // QDialog's own handler would reject the dialog on this key; accepting the event also
        // keeps it from travelling on to the parent widget.
        event->accept();
        return;
    }
    // Return and Enter reach the default button OK through the base class.
    QDialog::keyPressEvent(event);
}
