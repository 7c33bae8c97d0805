#include "import/ccImportData.h"

#include "controls/ListBoxHeading.h"
#include "controls/PageTitle.h"
#include "controls/SpecialLB.h"
#include "controls/qxExtendsDate.h"
#include "data/DBImportTrans.h"
#include "data/DBModule.h"
#include "data/DBTrans.h"
#include "data/imDB.h"
#include "import/ImportPalette.h"
#include "import/TOFXIn.h"
#include "platform/Modal.h"
#include "platform/QXUtils.h"

#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

const QString kStagedList = QStringLiteral(
    "SELECT Accounts.AcName, ImportTrans.TrnType, ImportTrans.DtPosted, ImportTrans.Payee, ImportTrans.TrnAmt, "
    "ImportTrans.DoesExist FROM ImportTrans INNER JOIN Accounts ON (Accounts.AcctID=ImportTrans.AcctID) "
    "ORDER BY ImportTrans.AcctID, ImportTrans.DtPosted NULLS FIRST");
const QString kDeleteFlagged = QStringLiteral("delete from ImportTrans where DoesExist = 1");
const QString kSelectUnflagged = QStringLiteral("SELECT * FROM ImportTrans WHERE ImportTrans.DoesExist = 0");
const QString kDeleteUnflagged = QStringLiteral("delete from ImportTrans where DoesExist = 0");

const QString kNoConnection = QStringLiteral("There is no database connection.");

QString colourStyle(QRgb colour)
{
    return QStringLiteral("color: #%1;").arg(colour, 6, 16, QLatin1Char('0'));
}

void databaseError(const QString &message)
{
    Modal::Get().MsgBox(QStringLiteral("Database Error.") + QLatin1Char('\n') + message);
}

// A page-of-paper picture with the button's letters, or an arrow into a tray for posting.
QPixmap drawPicture(const QString &kind, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter g(&pixmap);
    g.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const QColor outline(ImportPalette::PictureOutline);
    if (kind == QLatin1String("Process")) {
        g.setPen(QPen(outline, s / 16));
        g.setBrush(QColor(ImportPalette::PictureProcess));
        QPainterPath arrow;
        arrow.moveTo(s * 0.35, s * 0.08);
        arrow.lineTo(s * 0.65, s * 0.08);
        arrow.lineTo(s * 0.65, s * 0.40);
        arrow.lineTo(s * 0.85, s * 0.40);
        arrow.lineTo(s * 0.50, s * 0.75);
        arrow.lineTo(s * 0.15, s * 0.40);
        arrow.lineTo(s * 0.35, s * 0.40);
        arrow.closeSubpath();
        g.drawPath(arrow);
        g.drawRect(QRectF(s * 0.08, s * 0.80, s * 0.84, s * 0.12));
        return pixmap;
    }
    const QColor fill(kind == QLatin1String("OFX") ? ImportPalette::PictureOFX : ImportPalette::PictureQIF);
    g.setPen(QPen(outline, s / 16));
    g.setBrush(fill);
    g.drawRoundedRect(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88), s * 0.12, s * 0.12);
    QFont font = g.font();
    font.setBold(true);
    font.setPixelSize(std::max(5, int(s * 0.34)));
    g.setFont(font);
    g.setPen(QColor(ImportPalette::PictureInk));
    g.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, kind);
    return pixmap;
}

// The pictures are made once, when first needed, and then reused.
QPixmap picture(const QString &name)
{
    static QHash<QString, QPixmap> cache;
    if (const auto it = cache.constFind(name); it != cache.constEnd())
        return it.value();
    const bool large = name.endsWith(QLatin1String("32"));
    const QPixmap made = drawPicture(name.left(name.size() - 2), large ? 32 : 16);
    cache.insert(name, made);
    return made;
}

QIcon buttonIcon(const QString &icon, const QString &highResIcon)
{
    QIcon result;
    result.addPixmap(picture(icon));
    result.addPixmap(picture(highResIcon));
    return result;
}

QToolButton *pictureButton(QWidget *parent, const QString &name, const QString &caption, const QString &icon,
                           const QString &highResIcon)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setIcon(buttonIcon(icon, highResIcon));
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setFixedSize(120, 22);
    button->setEnabled(true);
    return button;
}

} // namespace

ccImportData::ccImportData(QWidget *parent) : QWidget(parent)
{
    CreateControls();
    Layout();
}

ccImportData::~ccImportData() = default;

void ccImportData::CreateControls()
{
    m_label1 = PageTitle::Create(QStringLiteral("Import Data"), this);

    m_btnOFX = pictureButton(this, QStringLiteral("btnOFX"), QStringLiteral("Import OFX"), QStringLiteral("OFX16"),
                             QStringLiteral("OFX32"));
    m_btnQIF = pictureButton(this, QStringLiteral("btnQIF"), QStringLiteral("Import QIF"), QStringLiteral("QIF16"),
                             QStringLiteral("QIF32"));
    m_btnDDM = pictureButton(this, QStringLiteral("btnDDM"), QStringLiteral("Import DDMs"), QStringLiteral("QIF16"),
                             QStringLiteral("QIF32"));
    m_btnProcess = pictureButton(this, QStringLiteral("btnProcess"), QStringLiteral("Process Input"),
                                 QStringLiteral("Process16"), QStringLiteral("Process32"));

    m_label2 = new QLabel(QStringLiteral("Data to Import:"), this);
    m_label2->setObjectName(QStringLiteral("Label2"));
    QFont bold = m_label2->font();
    bold.setBold(true);
    m_label2->setFont(bold);
    m_label2->setStyleSheet(colourStyle(ImportPalette::LabelText));
    m_label2->setFixedSize(120, 20);

    m_lbImp = new SpecialLB(this);
    m_lbImp->setObjectName(QStringLiteral("lbImp"));
    m_lbImp->ColumnCount(6);
    m_lbImp->InitialValue(QStringLiteral("Account\tType\tDate\tPayee\tAmount\tExists"));
    m_lbImp->HasHeader(false);
    m_lbImp->ColumnTypes(QStringLiteral("t,t,d,t,c,b"));
    m_lbImp->ColumnOrientation(QStringLiteral("l,c,c,l,r,c"));
    m_lbImp->EditableColumns(QString());
    m_lbImp->DateFormat(QStringLiteral("dd-mmm-yyyy"));
    m_lbImp->TimeFormat(QStringLiteral("hh:tt:ss"));
    m_lbImp->CurrencyFormat(QStringLiteral("#,###,##0.00\\ ;(#,###,##0.00);"));
    m_lbImp->DoubleFormat(QStringLiteral("#,###,##0.00000;(#,###,##0.00000);"));
    m_lbImp->CheckBoxTrueFalseText(QStringLiteral("Yes,No"));
    m_lbImp->BackgroundColor(QColor(ImportPalette::ListBackground));
    m_lbImp->AlternateColor(QColor(ImportPalette::ListAlternate));
    m_lbImp->HighlightColor(QColor(ImportPalette::ListHighlight));
    m_lbImp->TextColor(QColor(ImportPalette::ListText));
    m_lbImp->DateColor(QColor(ImportPalette::ListDate));
    m_lbImp->NumberColor(QColor(ImportPalette::ListNumber));
    m_lbImp->NegativeColor(QColor(ImportPalette::ListNegative));
    m_lbImp->CheckBoxTrueColor(QColor(ImportPalette::CheckBoxTrue));
    m_lbImp->CheckBoxFalseColor(QColor(ImportPalette::CheckBoxFalse));
    m_lbImp->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lbImp->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    m_lbHead = new ListBoxHeading(m_lbImp);
    m_lbHead->setObjectName(QStringLiteral("lbHead"));
    m_lbHead->BackColorTop(QColor(ImportPalette::HeadingTop));
    m_lbHead->BackColorBottom(QColor(ImportPalette::HeadingBottom));
    m_lbHead->GradientFillOrientation(0);
    m_lbHead->OutlineColor(QColor(ImportPalette::HeadingOutline));
    m_lbHead->TextFont(QStringLiteral("Gill Sans"));
    m_lbHead->TextSize(16);
    m_lbHead->TextColor(QColor(ImportPalette::HeadingText));

    setTabOrder(m_btnOFX, m_btnQIF);
    setTabOrder(m_btnQIF, m_lbImp);
    setTabOrder(m_lbImp, m_btnProcess);
    setTabOrder(m_btnProcess, m_btnDDM);

    connect(m_btnOFX, &QToolButton::clicked, this, &ccImportData::btnOFX_Action);
    connect(m_btnQIF, &QToolButton::clicked, this, &ccImportData::btnQIF_Action);
    connect(m_btnProcess, &QToolButton::clicked, this, &ccImportData::btnProcess_Action);
    connect(m_btnDDM, &QToolButton::clicked, this, &ccImportData::btnDDM_Action);
}

void ccImportData::Layout()
{
    resize(584, 354);
    setAttribute(Qt::WA_TranslucentBackground);
    // 20 points at the sides and bottom, 12 between the rows; "Process Input" keeps to the right.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 10, 20, 20);
    // No spacing of its own: the heading strip takes the place directly above the list.
    layout->setSpacing(0);
    layout->addWidget(m_label1);
    layout->addSpacing(12);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(m_btnOFX);
    buttons->addWidget(m_btnQIF);
    buttons->addWidget(m_btnDDM);
    buttons->addStretch(1);
    buttons->addWidget(m_btnProcess);
    layout->addLayout(buttons);
    layout->addSpacing(12);
    layout->addWidget(m_label2);
    layout->addSpacing(12);
    layout->addWidget(m_lbImp, 1);
}

void ccImportData::Update()
{
    ++m_updates;
    UpdateInput();
}

void ccImportData::btnOFX_Action()
{
    const QStringList files = QXUtils::GetOpenTextDialogMulti(
        QStringLiteral("ofx"), QStringLiteral("Import an OFX Financial File"), QStringLiteral("Select OFX File"), {});
    if (!files.isEmpty())
        ImportOFX(files);
}

void ccImportData::btnQIF_Action()
{
    const QStringList files = QXUtils::GetOpenTextDialogMulti(
        QStringLiteral("qif"), QStringLiteral("Import a QIF Financial File"), QStringLiteral("Select QIF File"), {});
    if (!files.isEmpty())
        ImportQIF(files);
}

void ccImportData::btnProcess_Action()
{
    processInput();
}

void ccImportData::btnDDM_Action()
{
    const QString file = QXUtils::GetOpenTextDialog(QStringLiteral("csv"), QStringLiteral("Import a CSV File of DDMs"),
                                                    QStringLiteral("Select CSV File"), {});
    if (!file.isEmpty())
        ImportDDM(file);
}

void ccImportData::ImportOFX(const QStringList &files)
{
    for (const QString &file : files) {
        TOFXIn reader;
        try {
            reader.Filename(file);
        } catch (const std::exception &) {
            // Unreadable (OFXReadError) or beyond the memory at hand (std::bad_alloc). The other
            // files are still imported; what was staged before stays staged.
            Modal::Get().MsgBox(QStringLiteral("The file could not be read:\n") + file);
            continue;
        }
        for (const OFXModule::TFinTran &tran : reader.FinancialTransactions) {
            DBImportTrans staged;
            staged.AcctID = tran.ACCTID;
            staged.BankOrCredit = tran.BankOrCredit;
            staged.DtPosted = DateTime::FromTotalSeconds(qint64(tran.DTPOSTED));
            staged.FITID = tran.FITID;
            staged.Payee = tran.PAYEE;
            staged.RefNum = tran.REFNUM;
            staged.TrnAmt = tran.TRNAMT;
            staged.TrnType = tran.TRNTYPE;
            StageTransaction(staged);
        }
    }
    UpdateInput();
}

void ccImportData::StageTransaction(DBImportTrans &staged)
{
    // Tested on the amount as read, before the record rounds it to two decimals.
    if (staged.TrnAmt == 0)
        return;
    qxExtendsDate::RemoveHMS(staged.DtPosted);
    staged.DoesExist = DBModule::TransactionExists(staged.AcctID, staged.FITID);
    if (!staged.DoesExist)
        staged.SaveData();
}

void ccImportData::UpdateInput()
{
    m_lbImp->DeleteAllRows();
    // A failed query or a closed connection shows an empty list.
    const RecordSetPtr rs = imDB::db ? imDB::db->SQLSelect(SQLStatement(kStagedList)) : nullptr;
    for (; rs && !rs->AfterLastRow(); rs->MoveNext()) {
        m_lbImp->AddRow();
        const int row = m_lbImp->LastIndex();
        m_lbImp->CellStringValue(row, 0, rs->Field(QStringLiteral("AcName")).StringValue());
        m_lbImp->CellStringValue(row, 1, rs->Field(QStringLiteral("TrnType")).StringValue());
        m_lbImp->CellDateValue(row, 2, rs->Field(QStringLiteral("DtPosted")).DateValue());
        m_lbImp->CellStringValue(row, 3, rs->Field(QStringLiteral("Payee")).StringValue());
        m_lbImp->CellCurrencyValue(row, 4, rs->Field(QStringLiteral("TrnAmt")).CurrencyValue());
        m_lbImp->CellCheckBoxValue(row, 5, rs->Field(QStringLiteral("DoesExist")).BooleanValue());
    }
    m_lbImp->ColumnResize();
    m_lbHead->Refresh();
    m_btnProcess->setEnabled(m_lbImp->ListCount() > 0);
}

void ccImportData::processInput()
{
    // One transaction around the whole posting: either every staged row becomes a Trans row
    // and the staging table is emptied, or nothing changes and the rows wait for another try.
    const std::shared_ptr<imDBInterface> db = imDB::db;
    if (!db) {
        databaseError(kNoConnection);
        UpdateInput();
        return;
    }
    if (!db->BeginTransaction()) {
        databaseError(db->ErrorMessage());
        UpdateInput();
        return;
    }
    const auto fail = [&](bool report) {
        const QString message = db->ErrorMessage();
        db->RollbackTransaction();
        if (report)
            databaseError(message);
        UpdateInput();
    };

    db->SQLExecute(SQLStatement(kDeleteFlagged));
    if (db->Error())
        return fail(true);
    const RecordSetPtr rs = db->SQLSelect(SQLStatement(kSelectUnflagged));
    if (!rs)
        return fail(true);
    for (; !rs->AfterLastRow(); rs->MoveNext()) {
        const Currency amount = rs->Field(QStringLiteral("TrnAmt")).CurrencyValue();
        if (amount == Currency())
            continue;
        DBTrans posted;
        posted.AcctID = rs->Field(QStringLiteral("AcctID")).StringValue();
        posted.BankOrCredit = rs->Field(QStringLiteral("BankOrCredit")).StringValue();
        posted.DtPosted = rs->Field(QStringLiteral("DtPosted")).DateValue();
        posted.FITID = rs->Field(QStringLiteral("FITID")).StringValue();
        posted.Payee = rs->Field(QStringLiteral("Payee")).StringValue();
        posted.RefNum = rs->Field(QStringLiteral("RefNum")).StringValue();
        posted.TrnAmt = amount.ToDouble();
        posted.TrnType = rs->Field(QStringLiteral("TrnType")).StringValue();
        posted.SecAc = DBModule::PostAcFromFilters(posted.Payee);
        posted.SaveData();
        // SaveData has shown "Database Error." already when its insert failed.
        if (posted.mKey() == -1)
            return fail(false);
    }
    db->SQLExecute(SQLStatement(kDeleteUnflagged));
    if (db->Error())
        return fail(true);
    if (!db->CommitTransaction())
        return fail(true);
    UpdateInput();
}
