#include "import/ccImportData.h"

#include "controls/ListBoxHeading.h"
#include "controls/PageTitle.h"
#include "controls/SpecialLB.h"
#include "controls/qxExtendsDate.h"
#include "data/DBImportTrans.h"
#include "data/DBModule.h"
#include "data/DBRecordSupport.h"
#include "data/DBTrans.h"
#include "data/imDB.h"
#include "data/qxDatabaseExtends.h"
#include "import/ImportPalette.h"
#include "import/TOFXIn.h"
#include "platform/Modal.h"
#include "platform/QXUtils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProgressDialog>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>

using qxDatabaseExtends::ParamByName;

namespace {

const QString kStagedList = QStringLiteral(
    "SELECT Accounts.AcName, ImportTrans.TrnType, ImportTrans.DtPosted, ImportTrans.Payee, ImportTrans.TrnAmt, "
    "ImportTrans.DoesExist FROM ImportTrans INNER JOIN Accounts ON (Accounts.AcctID=ImportTrans.AcctID) "
    "ORDER BY ImportTrans.AcctID, ImportTrans.DtPosted NULLS FIRST");
const QString kDeleteFlagged = QStringLiteral("delete from ImportTrans where DoesExist = 1");
const QString kSelectUnflagged =
    QStringLiteral("SELECT ImportTrans.AcctID, ImportTrans.BankOrCredit, ImportTrans.DtPosted, ImportTrans.FITID, "
                   "ImportTrans.Payee, ImportTrans.RefNum, ImportTrans.TrnAmt, ImportTrans.TrnType FROM ImportTrans "
                   "WHERE ImportTrans.DoesExist = 0");
const QString kDeleteUnflagged = QStringLiteral("delete from ImportTrans where DoesExist = 0");
// Whether a row is left that the deletion of the unflagged rows would keep.
const QString kAnyOtherRow = QStringLiteral(
    "SELECT 1 FROM ImportTrans WHERE ImportTrans.DoesExist IS NULL OR ImportTrans.DoesExist <> 0 LIMIT 1");
// The same deletion when no such row is left: the engine empties the table at once.
const QString kDeleteAll = QStringLiteral("delete from ImportTrans");
const QString kInsertTrans =
    QStringLiteral("insert into Trans(BankOrCredit, AcctID, FITID, TrnType, DtPosted, RefNum, Payee, "
                   "TrnAmt, SecAc) values (:BankOrCredit, :AcctID, :FITID, :TrnType, :DtPosted, "
                   ":RefNum, :Payee, :TrnAmt, :SecAc);");

const QString kNoConnection = QStringLiteral("There is no database connection.");
// Texts of a file's lines kept to be shared at most (a file whose payees all differ keeps no more).
constexpr qsizetype kSharedTexts = 65536;

// A quick hash of a few dozen bytes (ids, payees), eight at a time: the sets of one import are
// asked once or twice per line.
size_t quickHash(const void *data, size_t size)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    quint64 h = 0x9E3779B97F4A7C15ULL ^ (quint64(size) * 0xC2B2AE3D27D4EB4FULL);
    const auto mix = [&h](quint64 word) {
        h = (h ^ word) * 0xBF58476D1CE4E5B9ULL;
        h ^= h >> 31;
    };
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, bytes + i, 8);
        mix(word);
    }
    if (i < size) {
        quint64 word = 0;
        std::memcpy(&word, bytes + i, size - i);
        mix(word);
    }
    h = (h ^ (h >> 29)) * 0x94D049BB133111EBULL;
    return size_t(h ^ (h >> 32));
}

// Not noexcept: the standard sets then keep each element's hash beside it and compare hashes
// before texts.
struct QuickStringHash
{
    size_t operator()(const QString &text) const
    {
        return quickHash(text.constData(), size_t(text.size()) * sizeof(QChar));
    }
};

struct QuickBytesHash
{
    size_t operator()(const QByteArray &bytes) const { return quickHash(bytes.constData(), size_t(bytes.size())); }
};

QString colourStyle(QRgb colour)
{
    return QStringLiteral("color: #%1;").arg(colour, 6, 16, QLatin1Char('0'));
}

void databaseError(const QString &message)
{
    DBRecordSupport::ReportError(message);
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

ccImportData::ImportRun::ImportRun(ccImportData &page, qsizetype fileCount) : files(std::max<qsizetype>(fileCount, 1))
{
    // One window for the whole import, its bar a thousand steps per file; it shows once the work
    // has taken the page's delay, and the window keeps being drawn meanwhile.
    progress = std::make_unique<QProgressDialog>(QStringLiteral("Staging…"), QStringLiteral("Cancel"), 0,
                                                 int(std::min<qsizetype>(files, INT_MAX / 1000) * 1000), page.window());
    progress->setWindowTitle(QStringLiteral("Import"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(page.m_progressDelay);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    // The window starts its own clock when it is made: it would show itself over a message box
    // shown before the first file is staged.
    progress->reset();
}

ccImportData::ImportRun::~ImportRun() = default;

void ccImportData::importFiles(const QStringList &files,
                               const std::function<void(const QString &, ImportRun &)> &stageFile)
{
    ImportRun run(*this, files.size());
    for (const QString &file : files) {
        stageFile(file, run);
        if (!run.cancelledFile.isEmpty())
            break;
        ++run.fileIndex;
    }
    run.progress.reset();
    ReportImport(run);
    UpdateInput();
}

void ccImportData::ImportOFX(const QStringList &files)
{
    importFiles(files, [this](const QString &file, ImportRun &run) { importOFXFile(file, run); });
}

bool ccImportData::StageOFXFile(const QString &file)
{
    ImportRun run(*this, 1);
    return importOFXFile(file, run);
}

bool ccImportData::importOFXFile(const QString &file, ImportRun &run)
{
    std::vector<DBImportTrans> lines;
    try {
        TOFXIn reader;
        reader.Filename(file);
        lines.resize(reader.FinancialTransactions.size());
        // Account ids, kinds, types and payees repeat from line to line: each text is made once
        // and shared by the lines that have it, found by the stored bytes it is made from.
        using Texts = OFXModule::TransactionTexts;
        std::unordered_map<QByteArray, QString, QuickBytesHash> shared;
        QByteArray key;
        const auto sharedText = [&shared, &key](char tag, std::initializer_list<QByteArrayView> parts,
                                                const auto &make) -> QString {
            key.resize(0);
            key += tag;
            for (const QByteArrayView part : parts) {
                key += char(part.size() & 0xFF);
                key += char((part.size() >> 8) & 0xFF);
                key += part;
            }
            if (const auto found = shared.find(key); found != shared.end())
                return found->second;
            QString text = make();
            if (qsizetype(shared.size()) < kSharedTexts)
                shared.emplace(key, text);
            return text;
        };
        for (size_t i = 0; i < lines.size(); ++i) {
            const OFXModule::TFinTran &tran = reader.FinancialTransactions[i];
            DBImportTrans &staged = lines[i];
            const char kind = tran.Texts.Kind();
            staged.AcctID = sharedText('A', {tran.Texts.Utf8(Texts::kACCTID)}, [&] { return tran.ACCTID(); });
            staged.BankOrCredit = sharedText('K', {QByteArrayView(&kind, 1)}, [&] { return tran.BankOrCredit(); });
            staged.DtPosted = DateTime::FromTotalSeconds(qint64(tran.DTPOSTED));
            staged.FITID = tran.FITID();
            staged.Payee = sharedText(
                'P', {tran.Texts.Utf8(Texts::kNAME), tran.Texts.Utf8(Texts::kPAYEE), tran.Texts.Utf8(Texts::kMEMO)},
                [&] { return tran.PAYEE(); });
            staged.RefNum = tran.REFNUM();
            staged.TrnAmt = tran.TRNAMT;
            staged.TrnType = sharedText('T', {tran.Texts.Utf8(Texts::kTRNTYPE)}, [&] { return tran.TRNTYPE(); });
        }
    } catch (const OFXReadError &e) {
        // The other files are still imported; what was staged before stays staged.
        Modal::Get().MsgBox(QStringLiteral("The file could not be read:\n") + file + QLatin1Char('\n') + e.Reason());
        return false;
    } catch (const std::exception &) {
        // Beyond the memory at hand (std::bad_alloc).
        Modal::Get().MsgBox(QStringLiteral("The file could not be read:\n") + file);
        return false;
    }
    return StageFile(file, lines, run);
}

namespace {

// The ids of a file that Trans or ImportTrans already hold under its account id, looked up a
// batch at a time through the (AcctID, FITID) indexes: the cost follows the file, not the book.
// A short batch repeats its last id, so that every batch runs the same prepared statement.
constexpr int kIdBatch = 64;

QString idLookupText()
{
    QString ids;
    for (int i = 0; i < kIdBatch; ++i)
        ids += (i == 0 ? QStringLiteral(":f") : QStringLiteral(", :f")) + QString::number(i);
    return QStringLiteral("SELECT Trans.FITID FROM Trans WHERE Trans.AcctID = :acctid AND Trans.FITID IN (") + ids +
           QStringLiteral(") UNION ALL SELECT ImportTrans.FITID FROM ImportTrans WHERE ImportTrans.AcctID = :acctid "
                          "AND ImportTrans.FITID IN (") +
           ids + QLatin1Char(')');
}

const QString kAccountIds = QStringLiteral("SELECT Accounts.AcctID FROM Accounts");
const QString kInsertStaged =
    QStringLiteral("insert into ImportTrans(BankOrCredit, AcctID, FITID, TrnType, DtPosted, RefNum, "
                   "Payee, TrnAmt, DoesExist) values (:BankOrCredit, :AcctID, :FITID, :TrnType, "
                   ":DtPosted, :RefNum, :Payee, :TrnAmt, :DoesExist);");

using IdSet = std::unordered_set<QString, QuickStringHash>;

// What the duplicate test knows of one account id of the file: the file's ids that the tables
// hold already, the ids of the file met so far, and how many lines were staged or found known.
struct KnownIds
{
    IdSet stored;
    IdSet seen;
    std::vector<QString> asked; // the file's ids under this account id, each once
    qint64 staged = 0;
    qint64 known = 0;
};

// Fills stored with those of asked that the tables hold; false when a query is rejected.
bool lookUpStoredIds(imDBInterface &db, const QString &acctID, KnownIds &ids)
{
    static const QString text = idLookupText();
    static const QStringList names = [] {
        QStringList list;
        for (int i = 0; i < kIdBatch; ++i)
            list << QStringLiteral("f") + QString::number(i);
        return list;
    }();
    SQLStatement statement(text);
    statement.Bind(QStringLiteral("acctid"), acctID);
    for (size_t from = 0; from < ids.asked.size(); from += kIdBatch) {
        const size_t count = std::min<size_t>(kIdBatch, ids.asked.size() - from);
        for (int i = 0; i < kIdBatch; ++i)
            statement.Bind(names.at(i), ids.asked[from + std::min<size_t>(size_t(i), count - 1)]);
        const RecordSetPtr rs = db.SQLSelect(statement);
        if (!rs)
            return false;
        for (; !rs->AfterLastRow(); rs->MoveNext())
            ids.stored.insert(rs->IdxField(1).StringValue());
    }
    return true;
}

QString fileFailure(const QString &file, const QString &reason)
{
    return QStringLiteral("The file could not be staged; nothing of it was staged:\n") + file + QLatin1Char('\n') +
           reason;
}

} // namespace

bool ccImportData::StageFile(const QString &file, std::vector<DBImportTrans> &lines, ImportRun &run)
{
    const std::shared_ptr<imDBInterface> db = imDB::db;
    if (!db) {
        Modal::Get().MsgBox(fileFailure(file, kNoConnection));
        return false;
    }
    QProgressDialog &progress = *run.progress;
    const QString name = QFileInfo(file).fileName();
    const QString ofFiles = run.files > 1
                                ? QStringLiteral(" (file ") + QString::number(run.fileIndex + 1) +
                                      QStringLiteral(" of ") + QString::number(run.files) + QStringLiteral(")")
                                : QString();
    const int firstStep = int(std::min<qsizetype>(run.fileIndex, INT_MAX / 1000) * 1000);
    // Shows where the file stands, lets the window be drawn and the Cancel button be clicked;
    // true when the user cancelled.
    const auto tick = [&](size_t done) {
        progress.setLabelText(QStringLiteral("Staging ") + name + ofFiles + QStringLiteral(": ") +
                              QString::number(done) + QStringLiteral(" of ") + QString::number(lines.size()) +
                              QStringLiteral(" transactions"));
        progress.setValue(firstStep + (lines.empty() ? 0 : int(qint64(done) * 999 / qint64(lines.size()))));
        // While the window is not shown, the page's own buttons must not be pressed meanwhile.
        if (progress.isVisible())
            QCoreApplication::processEvents();
        return progress.wasCanceled();
    };
    const auto cancelled = [&] {
        run.cancelledFile = file;
        return false;
    };
    // Between files, and under a message box, a window not shown yet stops its clock.
    struct Settle
    {
        QProgressDialog &progress;
        ~Settle()
        {
            if (!progress.isVisible())
                progress.reset();
        }
    } settle{progress};
    if (tick(0))
        return cancelled();

    if (!db->BeginTransaction()) {
        if (!progress.isVisible())
            progress.reset();
        Modal::Get().MsgBox(fileFailure(file, db->ErrorMessage()));
        return false;
    }
    const auto fail = [&](const QString &reason) {
        db->RollbackTransaction();
        if (!progress.isVisible())
            progress.reset();
        Modal::Get().MsgBox(fileFailure(file, reason));
        return false;
    };

    // The duplicate test asks the tables about the file's own ids only, once per account id;
    // each stored line counts at once for the lines after it. A file's lines mostly share one
    // account id: the last one's entry is kept at hand.
    std::unordered_map<QString, KnownIds, QuickStringHash> known;
    {
        KnownIds *ids = nullptr;
        const QString *idsAccount = nullptr;
        for (const DBImportTrans &line : lines) {
            if (line.TrnAmt == 0)
                continue;
            if (ids == nullptr || line.AcctID != *idsAccount) {
                const auto it = known.try_emplace(line.AcctID).first;
                ids = &it->second;
                idsAccount = &it->first;
            }
            if (ids->seen.insert(line.FITID).second)
                ids->asked.push_back(line.FITID);
        }
        for (auto &[account, ids] : known) {
            if (!lookUpStoredIds(*db, account, ids))
                return fail(db->ErrorMessage());
            ids.seen.clear();
            ids.asked = {};
        }
    }

    KnownIds *ids = nullptr;
    QString idsAccount;
    SQLStatement insert(kInsertStaged);
    QHash<qint64, QString> dayTexts;
    // The progress is shown about twenty times a second (a modal progress window handles events
    // at every update).
    QElapsedTimer sinceShown;
    sinceShown.start();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i % 256 == 0 && i > 0 && sinceShown.elapsed() >= 50) {
            sinceShown.restart();
            if (tick(i)) {
                db->RollbackTransaction();
                return cancelled();
            }
        }
        DBImportTrans &line = lines[i];
        // Tested on the amount as read, before the record rounds it to two decimals.
        if (line.TrnAmt == 0)
            continue;
        qxExtendsDate::RemoveHMS(line.DtPosted);
        if (ids == nullptr || line.AcctID != idsAccount) {
            ids = &known[line.AcctID];
            idsAccount = line.AcctID;
        }
        // Stored already, or met before in the file.
        line.DoesExist = ids->stored.contains(line.FITID) || !ids->seen.insert(line.FITID).second;
        if (line.DoesExist) {
            ++ids->known;
            continue;
        }
        ParamByName(insert, QStringLiteral("bankorcredit"), line.BankOrCredit);
        ParamByName(insert, QStringLiteral("acctid"), line.AcctID);
        ParamByName(insert, QStringLiteral("fitid"), line.FITID);
        ParamByName(insert, QStringLiteral("trntype"), line.TrnType);
        // The day's text made once per day of the file (as ParamByName writes a date).
        auto dayText = dayTexts.constFind(line.DtPosted.TotalSeconds());
        if (dayText == dayTexts.constEnd())
            dayText = dayTexts.insert(line.DtPosted.TotalSeconds(), qxDatabaseExtends::DateText(line.DtPosted));
        insert.Bind(QStringLiteral("dtposted"), dayText.value());
        ParamByName(insert, QStringLiteral("refnum"), line.RefNum);
        ParamByName(insert, QStringLiteral("payee"), line.Payee);
        ParamByName(insert, QStringLiteral("trnamt"), 2, line.TrnAmt);
        ParamByName(insert, QStringLiteral("doesexist"), false);
        db->SQLExecute(insert);
        if (db->Error())
            return fail(db->ErrorMessage());
        ++ids->staged;
    }
    // A click on Cancel while the last lines were stored still counts.
    if (tick(lines.size())) {
        db->RollbackTransaction();
        return cancelled();
    }
    if (!db->CommitTransaction())
        return fail(db->ErrorMessage());
    run.stagedFiles << file;
    qint64 staged = 0;
    qint64 knownLines = 0;
    for (const auto &[account, counted] : known) {
        if (counted.staged > 0)
            run.stagedPerAccount[account] += counted.staged;
        staged += counted.staged;
        knownLines += counted.known;
    }
    // Without a word the user could not tell a statement already in from one that failed.
    if (staged == 0 && knownLines > 0)
        run.notes << QStringLiteral("No new transactions: ") + QString::number(knownLines) + QStringLiteral(" of ") +
                         file + (knownLines == 1 ? QStringLiteral(" was") : QStringLiteral(" were")) +
                         QStringLiteral(" already imported.");
    if (QString note = UndatedNote(file, lines); !note.isEmpty())
        run.notes << note;
    return true;
}

void ccImportData::ReportImport(ImportRun &run)
{
    QStringList notes;
    if (!run.cancelledFile.isEmpty()) {
        notes << QStringLiteral("The import was cancelled. Nothing of this file was staged, nor of the files after "
                                "it:\n") +
                     run.cancelledFile + QStringLiteral("\n\n") +
                     (run.stagedFiles.isEmpty()
                          ? QStringLiteral("No file was staged before the cancel.")
                          : QStringLiteral("Staged before the cancel:\n") + run.stagedFiles.join(QLatin1Char('\n')));
    }
    notes << run.notes;
    const QHash<QString, qint64> &perAccount = run.stagedPerAccount;
    // Lines of account ids that no account has are not listed until an account has the id.
    if (!perAccount.isEmpty() && imDB::db) {
        QSet<QString> accounts;
        const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(kAccountIds));
        for (; rs && !rs->AfterLastRow(); rs->MoveNext())
            accounts.insert(rs->IdxField(1).StringValue());
        if (rs) {
            QStringList unknown;
            qint64 count = 0;
            for (auto it = perAccount.cbegin(); it != perAccount.cend(); ++it) {
                if (!accounts.contains(it.key())) {
                    unknown << it.key();
                    count += it.value();
                }
            }
            if (!unknown.isEmpty()) {
                std::sort(unknown.begin(), unknown.end());
                for (QString &id : unknown)
                    id = QLatin1Char('"') + id + QLatin1Char('"');
                notes << QString::number(count) +
                             (count == 1 ? QStringLiteral(" staged transaction belongs")
                                         : QStringLiteral(" staged transactions belong")) +
                             QStringLiteral(" to account ids that no account has: ") +
                             unknown.join(QStringLiteral(", ")) +
                             QStringLiteral(".\nThey are not listed until an account has that id: give an account that "
                                            "id on the Accounts page to see and post them. (\"Process Input\" "
                                            "posts every staged transaction, listed or not.)");
            }
        }
    }
    if (!notes.isEmpty())
        Modal::Get().MsgBox(notes.join(QStringLiteral("\n\n")));
}

void ccImportData::UpdateInput()
{
    const DBRecordSupport::LossWatch watch;
    const RecordSetPtr rs = imDB::db ? imDB::db->SQLSelect(SQLStatement(kStagedList)) : nullptr;
    // While the connection is lost the staged lines shown stay (told once); otherwise a failed
    // query or a closed connection shows an empty list.
    if (DBRecordSupport::KeepShownOnLoss(watch))
        return;
    m_lbImp->DeleteAllRows();
    // Account names, types and payees repeat from row to row: the cells of one text share one
    // string, which also makes the list quick to empty again.
    QHash<QString, QString> texts;
    const auto shared = [&texts](const QString &text) {
        auto it = texts.constFind(text);
        if (it == texts.constEnd())
            it = texts.insert(text, text);
        return it.value();
    };
    for (; rs && !rs->AfterLastRow(); rs->MoveNext()) {
        m_lbImp->AddRow();
        const int row = m_lbImp->LastIndex();
        m_lbImp->CellStringValue(row, 0, shared(rs->IdxField(1).StringValue()));
        m_lbImp->CellStringValue(row, 1, shared(rs->IdxField(2).StringValue()));
        m_lbImp->CellDateValue(row, 2, rs->IdxField(3).DateValue());
        m_lbImp->CellStringValue(row, 3, shared(rs->IdxField(4).StringValue()));
        m_lbImp->CellCurrencyValue(row, 4, rs->IdxField(5).CurrencyValue());
        m_lbImp->CellCheckBoxValue(row, 5, rs->IdxField(6).BooleanValue());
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
    // Each row is read as it is posted (an engine that can hands them over one at a time); the
    // reading ends before a rollback.
    RecordSetPtr rs;
    const auto fail = [&](bool report) {
        const QString message = db->ErrorMessage();
        rs.reset();
        db->RollbackTransaction();
        if (report)
            databaseError(message);
        UpdateInput();
    };

    db->SQLExecute(SQLStatement(kDeleteFlagged));
    if (db->Error())
        return fail(true);
    // The filters are read once for the whole posting.
    DBModule::FilterSet filters;
    if (!filters.Load())
        return fail(true);
    rs = db->SQLSelectStream(SQLStatement(kSelectUnflagged));
    if (!rs)
        return fail(true);
    SQLStatement insert(kInsertTrans);
    // The text of a column of the current row (as DatabaseField::StringValue gives it).
    const auto text = [&rs](int column) -> QString {
        const SQLValue &value = rs->IdxValue(column);
        if (const auto *t = std::get_if<QString>(&value))
            return *t;
        return DatabaseField(QString(), value).StringValue();
    };
    // A day's text as ParamByName writes it, worked out once per stored text (a file has a
    // dozen or so rows a day).
    std::unordered_map<QString, QString, QuickStringHash> dayTexts;
    for (; !rs->AfterLastRow(); rs->MoveNext()) {
        const Currency amount = rs->IdxField(7).CurrencyValue();
        if (amount == Currency())
            continue;
        // One new row of Trans, as DBTrans.SaveData writes it (the amount with two decimals, the
        // date as a day), through one statement bound anew for every row.
        const QString payeeText = text(5);
        ParamByName(insert, QStringLiteral("bankorcredit"), text(2));
        ParamByName(insert, QStringLiteral("acctid"), text(1));
        ParamByName(insert, QStringLiteral("fitid"), text(4));
        ParamByName(insert, QStringLiteral("trntype"), text(8));
        if (const auto *stored = std::get_if<QString>(&rs->IdxValue(3))) {
            auto day = dayTexts.find(*stored);
            if (day == dayTexts.end())
                day = dayTexts.emplace(*stored, qxDatabaseExtends::DateText(rs->IdxField(3).DateValue())).first;
            insert.Bind(QStringLiteral("dtposted"), day->second);
        } else {
            ParamByName(insert, QStringLiteral("dtposted"), rs->IdxField(3).DateValue());
        }
        ParamByName(insert, QStringLiteral("refnum"), text(6));
        ParamByName(insert, QStringLiteral("payee"), payeeText);
        ParamByName(insert, QStringLiteral("trnamt"), 2, amount.ToDouble());
        ParamByName(insert, QStringLiteral("secac"), filters.Category(payeeText));
        db->SQLExecute(insert);
        if (db->Error())
            return fail(true);
    }
    if (rs->Failed()) {
        const QString message = rs->FailureMessage();
        rs.reset();
        db->RollbackTransaction();
        databaseError(message);
        UpdateInput();
        return;
    }
    rs.reset();
    const RecordSetPtr other = db->SQLSelect(SQLStatement(kAnyOtherRow));
    if (!other)
        return fail(true);
    db->SQLExecute(SQLStatement(other->AfterLastRow() ? kDeleteAll : kDeleteUnflagged));
    if (db->Error())
        return fail(true);
    if (!db->CommitTransaction())
        return fail(true);
    UpdateInput();
}
