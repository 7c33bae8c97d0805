/*
 * Shows one account's transactions between two dates with a running balance and writes cell edits
 * to the database. Rows are shown in one way: readListing gathers the figures and an open record
 * set, beginBuild clears the grid and writes the opening row, and continueBuild adds the
 * transactions and the closing row. showListing does this in one go, m_dates in slices after a
 * date change. m_acKey is the chosen account; m_shownKey is the one whose complete register is in
 * the grid, and a failed read keeps the rows only while it is set.
 */
#include "registers/ccAcTrans.h"

#include "controls/ListBoxHeading.h"
#include "controls/Pictures.h"
#include "controls/SpecialLB.h"
#include "controls/dropButton.h"
#include "controls/qxExtendsDate.h"
#include "controls/qxExtendsExcel.h"
#include "controls/qxPlusMinus.h"
#include "data/DBAccounts.h"
#include "data/DBConstants.h"
#include "data/DBModule.h"
#include "data/DBRecordSupport.h"
#include "data/DBTrans.h"
#include "data/imDB.h"
#include "data/qxDatabaseExtends.h"
#include "platform/Clock.h"
#include "platform/CommonGlobals.h"
#include "platform/DecimalRounding.h"
#include "platform/Format.h"
#include "platform/Modal.h"
#include "registers/RegisterGrid.h"
#include "registers/RegistersPalette.h"

#include <QDateEdit>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <optional>

namespace {

// Group and entry of the preference holding the name of the account last chosen, from which Update
// starts.
const QString kDefaults = QStringLiteral("Defaults");
const QString kAcTrans = QStringLiteral("AcTrans");

// The register of one account between two dates. Debit and credit are worked out from the
// amount in code, so both engines round alike.
const QString kListing = QStringLiteral(
    "SELECT Trans.mKey AS \"mKey\", Trans.DtPosted AS \"DtPosted\", Trans.RefNum AS \"RefNum\", "
    "Trans.Payee AS \"Payee\", Trans.TrnType AS \"TrnType\", Trans.TrnAmt AS \"TrnAmt\", PostAcs.AcName AS \"AcName\" "
    "FROM Trans INNER JOIN Accounts ON Accounts.AcctID = Trans.AcctID "
    "LEFT OUTER JOIN PostAcs ON PostAcs.mKey = Trans.SecAc "
    "WHERE Accounts.mKey = :k AND Trans.DtPosted BETWEEN :fromdate AND :todate "
    "ORDER BY Trans.DtPosted, Trans.mKey");

QString ColourStyle(QRgb colour)
{
    // Zero padding keeps six digits: 0x008000 gives #008000, not #8000.
    return QStringLiteral("color: #%1;").arg(colour, 6, 16, QLatin1Char('0'));
}

QLabel *NewLabel(QWidget *parent, const char *name, const QString &text, Qt::Alignment alignment)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setStyleSheet(ColourStyle(RegistersPalette::LabelText));
    return label;
}

QDateEdit *NewDateField(QWidget *parent, const char *name)
{
    auto *field = new QDateEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setCalendarPopup(true);
    field->setFixedSize(115, 23);
    return field;
}

// The time of day is taken off, so that dates compare by day alone when btnPM_ClickPlus sets the
// To date against today.
DateTime AtMidnight(const QDate &date)
{
    DateTime d = DateTime::FromQDate(date);
    qxExtendsDate::RemoveHMS(d);
    return d;
}

void ReportDatabaseError()
{
    DBRecordSupport::ReportError(imDB::db ? imDB::db->ErrorMessage() : QString());
}

} // namespace

ccAcTrans::ccAcTrans(QWidget *parent) : QWidget(parent)
{
    resize(738, 458);

    m_label1 = NewLabel(this, "Label1", QStringLiteral("Account:"), Qt::AlignLeft);
    m_label1->setFixedSize(62, 20);

    m_ddAccount = new dropButton(this);
    m_ddAccount->setObjectName(QStringLiteral("ddAccount"));
    m_ddAccount->setFixedSize(200, 22);
    m_ddAccount->ChangeCaptionToSelected(true);
    m_ddAccount->RoundedCorners(true);
    m_ddAccount->FillColor(QColor(RegistersPalette::ButtonFill));
    m_ddAccount->OutlineColor(QColor(RegistersPalette::ButtonOutline));
    m_ddAccount->TextColor(QColor(RegistersPalette::ButtonText));
    m_ddAccount->TextFont(QStringLiteral("System"));
    m_ddAccount->CaptionPosition(0);

    m_lbTrans = new SpecialLB(this);
    m_lbTrans->setObjectName(QStringLiteral("lbTrans"));
    m_lbTrans->ColumnCount(9);
    m_lbTrans->HasHeader(false);
    m_lbTrans->InitialValue(
        QStringLiteral("Date\tReference\tPayee\tType\tDebit\tCredit\tBalance\tAvailable\tPosted To"));
    // Types, editable flags, orientation and eliding match the nine headings by position, so a new
    // column needs an entry in each text. The two n flags in the editable text lock Balance and
    // Available, which are worked out from the other rows.
    m_lbTrans->ColumnTypes(QStringLiteral("d,t,t,t,c,c,c,c,r"));
    m_lbTrans->EditableColumns(QStringLiteral("y,y,y,y,y,y,n,n,y"));
    m_lbTrans->ColumnOrientation(QStringLiteral("c,c,l,c,d2,d2,d2,d2,l"));
    m_lbTrans->ElidedColumns(QStringLiteral("n,n,y,n,n,n,n,n,y"));
    m_lbTrans->DateFormat(QStringLiteral("n, d mmm yyyy"));
    m_lbTrans->CurrencyFormat(QStringLiteral("#,###,##0.00\\ ;(#,###,##0.00);"));
    m_lbTrans->DoubleFormat(QStringLiteral("#,###,##0.00000;(#,###,##0.00000);"));
    m_lbTrans->TimeFormat(QStringLiteral("hh:tt:ss"));
    m_lbTrans->TextColor(QColor(0x0000FF));
    m_lbTrans->DateColor(QColor(0x0000FF));
    m_lbTrans->NumberColor(QColor(0x008000));
    m_lbTrans->NegativeColor(QColor(0xFF0000));
    m_lbTrans->HighlightColor(QColor(0x008000));
    m_lbTrans->BackgroundColor(QColor(RegistersPalette::ListBackground));
    m_lbTrans->AlternateColor(QColor(RegistersPalette::ListAlternate));
    m_lbTrans->DefaultRowHeight(0);
    m_lbTrans->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lbTrans->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    m_label2 = NewLabel(this, "Label2", QStringLiteral("From"), Qt::AlignRight);
    m_label2->setFixedSize(40, 20);
    m_label3 = NewLabel(this, "Label3", QStringLiteral("To"), Qt::AlignRight);
    m_label3->setFixedSize(40, 20);
    m_fromDate = NewDateField(this, "fromDate");
    m_toDate = NewDateField(this, "toDate");
    // Starting values only. They cause no read, as the dateChanged signals are connected further
    // down, and a successful Update puts the default range in their place.
    m_fromDate->setDate(QDate(2017, 5, 5));
    m_toDate->setDate(QDate(2017, 5, 5));

    m_btnPM = new qxPlusMinus(this);
    m_btnPM->setObjectName(QStringLiteral("btnPM"));
    m_btnPM->ButtonType(0);
    m_btnPM->setFixedSize(43, 22);

    m_btnExcel = new QPushButton(Pictures::ExcelIcon(), QStringLiteral("Save to Excel"), this);
    m_btnExcel->setObjectName(QStringLiteral("btnExcel"));
    m_btnExcel->setFixedHeight(22);
    m_btnExcel->setMinimumWidth(113);

    // Gaps as designed: Label1 0, ddAccount 74, Label2 290, fromDate 336, Label3 456, toDate 502.
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addWidget(m_label1, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addWidget(m_ddAccount, 0, Qt::AlignTop);
    top->addSpacing(16);
    top->addWidget(m_label2, 0, Qt::AlignTop);
    top->addSpacing(6);
    top->addWidget(m_fromDate, 0, Qt::AlignTop);
    top->addSpacing(5);
    top->addWidget(m_label3, 0, Qt::AlignTop);
    top->addSpacing(6);
    top->addWidget(m_toDate, 0, Qt::AlignTop);
    top->addStretch(1);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(m_btnExcel);
    bottom->addStretch(1);
    bottom->addWidget(m_btnPM);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addSpacing(9);
    layout->addWidget(m_lbTrans, 1);
    layout->addLayout(bottom);

    // Created inside the grid; when it opens it takes the layout place above the grid.
    m_lbHead = new ListBoxHeading(m_lbTrans);
    m_lbHead->setObjectName(QStringLiteral("lbHead"));
    m_lbHead->TextFont(QStringLiteral("Gill Sans"));
    m_lbHead->TextSize(16);
    m_lbHead->TextColor(QColor(RegistersPalette::HeadingText));
    m_lbHead->BackColorTop(QColor(RegistersPalette::HeadingTop));
    m_lbHead->BackColorBottom(QColor(RegistersPalette::HeadingBottom));
    m_lbHead->GradientFillOrientation(0);
    m_lbHead->OutlineColor(QColor(RegistersPalette::HeadingOutline));

    connect(m_ddAccount, &dropButton::ItemSelected, this, &ccAcTrans::ddAccount_ItemSelected);
    connect(m_lbTrans, &SpecialLB::DropDownChanged, this, &ccAcTrans::lbTrans_DropDownChanged);
    connect(m_lbTrans, &SpecialLB::DateChanged, this, &ccAcTrans::lbTrans_DateChanged);
    connect(m_lbTrans, &SpecialLB::TextChanged, this, &ccAcTrans::lbTrans_TextChanged);
    connect(m_lbTrans, &SpecialLB::CurrencyChanged, this, &ccAcTrans::lbTrans_CurrencyChanged);
    connect(m_fromDate, &QDateEdit::dateChanged, this, &ccAcTrans::fromDate_ValueChanged);
    connect(m_toDate, &QDateEdit::dateChanged, this, &ccAcTrans::toDate_ValueChanged);
    connect(m_btnPM, &qxPlusMinus::ClickMinus, this, &ccAcTrans::btnPM_ClickMinus);
    connect(m_btnPM, &qxPlusMinus::ClickPlus, this, &ccAcTrans::btnPM_ClickPlus);
    connect(m_btnExcel, &QPushButton::clicked, this, &ccAcTrans::btnExcel_Action);

    // The callbacks tie the follower to m_read and m_build: read fills m_read, begin turns it into
    // m_build, and resume works m_build off. m_read holds a listing only between a read and the
    // slice that begins its rows.
    m_dates = std::make_unique<RegisterGrid::DateFollower>(
        this, *m_lbTrans,
        RegisterGrid::DateFollower::Steps{[this] { return m_acKey >= 0 && imDB::db; },
                                          [this] {
                                              m_read = readShownRange();
                                              return m_read.has_value();
                                          },
                                          [this] {
                                              if (!m_read)
                                                  return false;
                                              // Moved into a local first, because beginBuild calls
                                              // m_dates->Stop, whose drop step clears m_read while
                                              // the listing is still in use.
                                              const Listing listing = std::move(*m_read);
                                              m_read.reset();
                                              return beginBuild(listing);
                                          },
                                          [this](qint64 budgetMs) { return continueBuild(budgetMs); },
                                          [this] { return m_build != nullptr; },
                                          [this] {
                                              // Neither stage may survive: a build left behind
                                              // would go on adding rows of an earlier range.
                                              m_build.reset();
                                              m_read.reset();
                                          }});
}

ccAcTrans::~ccAcTrans() = default;

void ccAcTrans::Update()
{
    // Everything the refresh shows is read first: while the connection is lost, or a read is
    // refused (a file locked by another program), the page keeps its account, range, rows and
    // balances as they were.
    const DBRecordSupport::LossWatch watch;
    std::optional<QString> failure;
    // Keeps the first failure; a later one does not replace its message.
    const auto noteFailure = [&failure] {
        if (!failure && imDB::db && imDB::db->Error())
            failure = imDB::db->ErrorMessage();
    };
    const std::vector<Common::struct_KeyList> accounts = DBModule::AccountList();
    noteFailure();
    const std::vector<Common::struct_KeyList> categories = DBModule::CategoryList();
    noteFailure();

    QList<qint64> keys;
    QStringList names;
    for (const Common::struct_KeyList &entry : accounts) {
        keys.append(entry.Key);
        names.append(entry.Text());
    }
    // The button's present caption stands when there are no accounts. Otherwise the remembered
    // name is used, with the first account as the fallback.
    QString caption = m_ddAccount->Caption();
    if (!names.isEmpty())
        caption = Common::Prefs ? Common::Prefs->StringValue(kDefaults, kAcTrans, names.first()) : names.first();
    // -1 when the remembered account is no longer listed; no register is read for it then.
    const qint64 key = RegisterGrid::KeyForName(names, keys, caption);

    // The range is reset at every refresh.
    const auto [from, today] = RegisterGrid::DefaultRange();
    std::optional<Listing> listing;
    // Noted before the register is read, as failure is used again for that read and the two cases
    // are treated differently below.
    const bool listsRefused = failure.has_value();
    if (key >= 0 && imDB::db && !listsRefused) {
        // Uses the range about to be set; the date fields still show the old one at this point.
        listing = readListing(key, AtMidnight(from.ToQDate()), AtMidnight(today.ToQDate()));
        failure = listing->failure;
    }
    if (DBRecordSupport::KeepShownOnLoss(watch))
        return;
    // A refused list always keeps the page. A refused register keeps it only when one is shown;
    // with nothing to keep, the lists are still filled and beginBuild reports the failure.
    if (listsRefused || (failure && m_shownKey >= 0)) {
        // Emptied lists would read as "no accounts", an emptied register as no transactions.
        DBRecordSupport::ReportError(*failure);
        return;
    }

    // Rows and m_shownKey are cleared together: a key left set over an empty grid would make a
    // later failed read keep that empty grid as if it were a register.
    m_lbTrans->DeleteAllRows();
    m_shownKey = -1;
    mKeyList = keys;
    mSelList = names;
    CatList.clear();
    m_ddAccount->DropList(names.join(QLatin1Char('\t')));
    if (!names.isEmpty())
        m_ddAccount->Caption(caption);

    for (const Common::struct_KeyList &entry : categories)
        CatList.append(DropChoice{entry.Text(), entry.Key});

    {
        // Setting the range is no user change: the register is built once below.
        const QSignalBlocker blockFrom(m_fromDate);
        const QSignalBlocker blockTo(m_toDate);
        m_toDate->setDate(today.ToQDate());
        m_fromDate->setDate(from.ToQDate());
    }

    // Asked of the button again, as its caption is what the user sees. Should it name another
    // account than key, the listing read above does not belong to it and UpdateListbox reads the
    // right one.
    m_acKey = SelNumber(m_ddAccount->Caption());
    if (m_acKey >= 0) {
        if (listing && m_acKey == key)
            showListing(*listing);
        else
            UpdateListbox();
    } else {
        // A build still under way would go on adding rows to the grid just emptied.
        m_dates->Stop();
    }
}

// Reads accounts and categories again once a choice has turned out to be gone. Unlike Update it
// leaves the range alone. Both lists are read and checked before either is replaced, so a refusal
// leaves the old pair whole.
void ccAcTrans::refreshChoices()
{
    const DBRecordSupport::LossWatch watch;
    const std::vector<Common::struct_KeyList> accounts = DBModule::AccountList();
    const bool accountsRead = !(imDB::db && imDB::db->Error());
    const std::vector<Common::struct_KeyList> categories = DBModule::CategoryList();
    const bool categoriesRead = !(imDB::db && imDB::db->Error());
    if (DBRecordSupport::KeepShownOnLoss(watch))
        return;
    if (!accountsRead || !categoriesRead) {
        ReportDatabaseError();
        return;
    }
    mKeyList.clear();
    mSelList.clear();
    for (const Common::struct_KeyList &entry : accounts) {
        mKeyList.append(entry.Key);
        mSelList.append(entry.Text());
    }
    CatList.clear();
    for (const Common::struct_KeyList &entry : categories)
        CatList.append(DropChoice{entry.Text(), entry.Key});
    m_ddAccount->DropList(mSelList.join(QLatin1Char('\t')));
    // Looked up by the caption's name, so an account renamed meanwhile counts as gone as well.
    m_acKey = SelNumber(m_ddAccount->Caption());
    if (m_acKey >= 0) {
        // The rebuild also hands the new CatList to each transaction row.
        UpdateListbox();
    } else {
        // The account shown is gone: its register lists nothing.
        m_dates->Stop();
        m_lbTrans->DeleteAllRows();
        m_shownKey = -1;
    }
}

// Undoes a refused choice: ddAccount changes its own caption on a selection, so the name of the
// account in the grid has to be put back. While no complete register is shown the chosen account
// is used, and a key missing from the list leaves the caption as it is.
void ccAcTrans::showShownAccount()
{
    const qsizetype shown = mKeyList.indexOf(m_shownKey >= 0 ? m_shownKey : m_acKey);
    if (shown >= 0 && shown < mSelList.size())
        m_ddAccount->Caption(mSelList.at(shown));
}

qint64 ccAcTrans::SelNumber(const QString &name) const
{
    return RegisterGrid::KeyForName(mSelList, mKeyList, name);
}

void ccAcTrans::ddAccount_ItemSelected(const QString &item)
{
    const qint64 key = SelNumber(item);
    if (key >= 0) {
        // An account removed since the list was read would show as an empty register.
        const RegisterGrid::Stored stored = RegisterGrid::AccountStored(key, item);
        if (stored != RegisterGrid::Stored::Yes) {
            // Put back before refreshChoices, which finds the account to show by this caption;
            // with the refused name still there it would find the wrong one or none.
            showShownAccount();
            if (stored == RegisterGrid::Stored::Gone)
                refreshChoices();
            return;
        }
        if (!showChosen(key))
            return;
    }
    // Written only after the account could be shown, so a refused choice is not remembered for the
    // next Update.
    if (Common::Prefs)
        Common::Prefs->SetStringValue(kDefaults, kAcTrans, item);
    m_acKey = key;
}

// Shows another account over the range in the date fields. False means the old register and its
// caption stay; true means the grid now belongs to key, even when it ended up empty.
bool ccAcTrans::showChosen(qint64 key)
{
    const DBRecordSupport::LossWatch watch;
    const std::optional<Listing> listing =
        imDB::db ? std::optional(readListing(key, AtMidnight(m_fromDate->date()), AtMidnight(m_toDate->date())))
                 : std::nullopt;
    // With no register shown there is nothing to keep, so a failed listing goes on to beginBuild,
    // which leaves the grid empty and reports the failure.
    if (m_shownKey >= 0 && (DBRecordSupport::KeepShownOnLoss(watch) || (listing && listing->failure))) {
        if (!watch.Lost())
            DBRecordSupport::ReportError(*listing->failure);
        showShownAccount();
        return false;
    }
    m_acKey = key;
    if (listing) {
        showListing(*listing);
    } else {
        m_dates->Stop();
        m_lbTrans->DeleteAllRows();
    }
    return true;
}

void ccAcTrans::fromDate_ValueChanged()
{
    followDates();
}

void ccAcTrans::toDate_ValueChanged()
{
    followDates();
}

void ccAcTrans::followDates()
{
    // Dates set without an account take effect later, as showChosen reads them from the fields.
    if (m_acKey < 0)
        return;
    if (!imDB::db) {
        m_dates->Stop();
        m_lbTrans->DeleteAllRows();
        return;
    }
    m_dates->Follow();
}

// Reads the chosen account over the range in the date fields. Nothing is returned only when a
// shown register is kept; the failure has then been told and the fields put back. With no register
// shown, the listing comes back with its failure inside, for beginBuild to report.
std::optional<ccAcTrans::Listing> ccAcTrans::readShownRange()
{
    const DBRecordSupport::LossWatch watch;
    Listing listing = readListing(m_acKey, AtMidnight(m_fromDate->date()), AtMidnight(m_toDate->date()));
    if (m_shownKey >= 0 && (DBRecordSupport::KeepShownOnLoss(watch) || listing.failure)) {
        RegisterGrid::KeepShownRange(watch, listing.failure.value_or(QString()), *m_fromDate, *m_toDate, m_shownFrom,
                                     m_shownTo);
        return std::nullopt;
    }
    return listing;
}

// Builds the register again in one go. False means the old rows still stand, which
// lbTrans_CurrencyChanged needs to know to put a cell back; true also covers a grid that was
// emptied.
bool ccAcTrans::UpdateListbox()
{
    if (!imDB::db) {
        m_dates->Stop();
        m_lbTrans->DeleteAllRows();
        return true;
    }
    const std::optional<Listing> listing = readShownRange();
    if (!listing)
        return false;
    showListing(*listing);
    return true;
}

// Touches neither the grid nor the date fields, so the caller can still decide to keep what is
// shown. imDB::db must exist, which the callers test first. Whenever failure is set, rows is null.
ccAcTrans::Listing ccAcTrans::readListing(qint64 key, const DateTime &from, const DateTime &to) const
{
    Listing listing;
    listing.key = key;
    listing.from = from;
    listing.to = to;
    const auto noteFailure = [&listing] {
        if (!listing.failure && imDB::db && imDB::db->Error())
            listing.failure = imDB::db->ErrorMessage();
    };
    // BETWEEN in the listing takes in both end dates, so transactions of the From day itself are
    // added on top of this balance.
    listing.opening = DBModule::AccountBalanceAsAt(key, from);
    noteFailure();
    DBAccounts account;
    // Setting the key reads the record, hence the failure check right after it.
    account.mKey(key);
    noteFailure();
    listing.limit = CentsOf(account.CreditLimit);

    SQLStatement query(kListing);
    qxDatabaseExtends::ParamByName(query, QStringLiteral("k"), key);
    qxDatabaseExtends::ParamByName(query, QStringLiteral("fromdate"), from.SQLDate());
    qxDatabaseExtends::ParamByName(query, QStringLiteral("todate"), to.SQLDate());
    // Rows are put into the grid as the engine reads them; the listing is never held twice.
    if (!listing.failure) {
        listing.rows = imDB::db->SQLSelectStream(query);
        if (!listing.rows)
            noteFailure();
    }
    return listing;
}

void ccAcTrans::showListing(const Listing &listing)
{
    // A negative budget means no time limit, so the register is whole, or has failed, on return.
    if (beginBuild(listing))
        continueBuild(-1);
}

// Clears the grid, writes the opening row and sets up m_build for continueBuild; false when there
// are no rows to go on with. The listing passed must not be the one held in m_read, since the
// first step drops that.
bool ccAcTrans::beginBuild(const Listing &listing)
{
    // Drops an unfinished build or a waiting read, so two registers never mix in one grid.
    m_dates->Stop();
    SpecialLB &lb = *m_lbTrans;
    lb.DeleteAllRows();
    // Stays -1 until the closing row is in: a register half built does not count as shown, and a
    // read that fails meanwhile does not keep it.
    m_shownKey = -1;
    const Currency b = listing.opening;

    lb.AddRow();
    const int row = lb.LastIndex();
    // -1 marks a row without a transaction, and the edit and delete handlers turn away from it.
    lb.RowTag(row, qint64(-1));
    lb.CellDateValue(row, colDate, listing.from);
    lb.CellStringValue(row, colPayee, QStringLiteral("Opening Balance"));
    lb.CellCurrencyValue(row, colBalance, b);
    // An opening balance of 100.00 with a limit of 500.00 shows 600.00 as available.
    lb.CellCurrencyValue(row, colAvailable, b + listing.limit);

    const RecordSetPtr &rs = listing.rows;
    if (!rs || listing.failure) {
        // A register without its transactions would show wrong balances: keep it empty.
        lb.DeleteAllRows();
        DBRecordSupport::ReportError(listing.failure.value_or(QString()));
        return false;
    }
    m_build = std::make_unique<Build>();
    Build &build = *m_build;
    build.listing = listing;
    // Carries the running balance from one slice to the next.
    build.balance = b;
    // Positions hold for the whole record set, so they are looked up once and rows are then read
    // by index.
    build.fKey = rs->FieldIndex(QStringLiteral("mKey"));
    build.fDate = rs->FieldIndex(QStringLiteral("DtPosted"));
    build.fRef = rs->FieldIndex(QStringLiteral("RefNum"));
    build.fPayee = rs->FieldIndex(QStringLiteral("Payee"));
    build.fType = rs->FieldIndex(QStringLiteral("TrnType"));
    build.fAmount = rs->FieldIndex(QStringLiteral("TrnAmt"));
    build.fPostedTo = rs->FieldIndex(QStringLiteral("AcName"));
    return true;
}

// Adds rows until the record set ends or the budget is used up, and needs the m_build that
// beginBuild made. False means rows are left and m_build is kept; true means the build is over,
// whole or failed, and m_build is empty.
bool ccAcTrans::continueBuild(qint64 budgetMs)
{
    SpecialLB &lb = *m_lbTrans;
    Build &build = *m_build;
    const RecordSetPtr &rs = build.listing.rows;
    const Currency limit = build.listing.limit;
    Currency b = build.balance;
    QElapsedTimer clock;
    clock.start();
    int row = 0;
    // Counts within this slice only. The clock is first read when the 512th row comes up, so even
    // a tiny budget adds 511 rows if that many are left.
    int added = 0;
    for (; !rs->AfterLastRow(); rs->MoveNext()) {
        // The clock is read seldom: a short register is always built in one go.
        if (budgetMs >= 0 && ++added % 512 == 0 && clock.elapsed() >= budgetMs) {
            // The current row has not been read yet and returning skips MoveNext, so the next
            // slice starts with this very row: none is lost or shown twice.
            build.balance = b;
            return false;
        }
        // One signed amount feeds two columns. From a balance of 100.00, an amount of -25.50 gives
        // a debit of 25.50 and a balance of 74.50; 40.00 after it gives a credit of 40.00 and
        // 114.50. An amount of 0 leaves both columns at zero.
        const double amount = rs->IdxField(build.fAmount).DoubleValue();
        const Currency debit = amount < 0.0 ? CentsOf(-amount) : Currency();
        const Currency credit = amount > 0.0 ? CentsOf(amount) : Currency();
        b += credit - debit;

        lb.AddRow();
        row = lb.LastIndex();
        lb.RowTag(row, rs->IdxField(build.fKey).IntegerValue());
        // The reader lives in the build and the rows come in date order, so transactions of one
        // day share one parsing of a date text, across slices too.
        lb.CellDateValue(row, colDate, build.dates.Read(rs->IdxValue(build.fDate)));
        lb.CellStringValue(row, colReference, rs->TakeText(build.fRef));
        lb.CellStringValue(row, colPayee, rs->TakeText(build.fPayee));
        lb.CellStringValue(row, colType, rs->TakeText(build.fType));
        lb.CellCurrencyValue(row, colDebit, debit);
        lb.CellCurrencyValue(row, colCredit, credit);
        lb.CellCurrencyValue(row, colBalance, b);
        lb.CellCurrencyValue(row, colAvailable, b + limit);
        lb.CellStringValue(row, colPostedTo, rs->TakeText(build.fPostedTo));
        lb.DropDownList(row, colPostedTo, CatList);
    }
    // Emptied before the failure check, so no build is left behind either way. done keeps the
    // object alive, because rs still refers into it and the closing row needs its listing.
    const std::unique_ptr<Build> done = std::move(m_build);
    // A stream that breaks off ends the loop just as a finished one does. The rows so far would
    // then pass for the whole register and close on a wrong balance.
    if (rs->Failed()) {
        lb.DeleteAllRows();
        DBRecordSupport::ReportError(rs->FailureMessage());
        return true;
    }

    lb.AddRow();
    row = lb.LastIndex();
    lb.RowTag(row, qint64(-1));
    lb.CellDateValue(row, colDate, done->listing.to);
    lb.CellStringValue(row, colPayee, QStringLiteral("Closing Balance"));
    // With no transactions in the range this equals the opening balance.
    lb.CellCurrencyValue(row, colBalance, b);
    lb.CellCurrencyValue(row, colAvailable, b + limit);
    // Only now is the register whole. Key and range are noted so that a later read that fails can
    // put the caption and date fields back to these rows.
    m_shownKey = done->listing.key;
    m_shownFrom = done->listing.from.ToQDate();
    m_shownTo = done->listing.to.ToQDate();

    lb.ColumnResize();
    m_lbHead->Refresh();
    return true;
}

// Gives -1 for an index outside the grid, for a row without a tag and for the opening and closing
// rows alike, so callers need a single test.
qint64 ccAcTrans::rowKey(qint64 row) const
{
    if (row < 0 || row >= m_lbTrans->ListCount())
        return -1;
    const QVariant tag = m_lbTrans->RowTag(int(row));
    return tag.isValid() ? tag.toLongLong() : -1;
}

// Finds a transaction again after a rebuild, when its row number may have changed. A key outside
// the range shown leaves the selection alone. Pass a real key: -1 would match the opening row.
void ccAcTrans::selectKey(qint64 key)
{
    for (int r = 0; r < m_lbTrans->ListCount(); ++r) {
        if (rowKey(r) == key) {
            m_lbTrans->ListIndex(r);
            return;
        }
    }
}

// Writes one column of one transaction. The column name becomes part of the statement's text, as a
// parameter cannot stand for a name, so pass only fixed names; value and key are bound.
void ccAcTrans::updateColumn(const QString &column, qint64 key, const SQLValue &value)
{
    if (!imDB::db)
        return;
    SQLStatement statement(QStringLiteral("UPDATE Trans SET %1 = :v WHERE mKey = :k").arg(column));
    statement.Bind(QStringLiteral("v"), value);
    statement.Bind(QStringLiteral("k"), key);
    imDB::db->SQLExecute(statement);
    // The grid already shows the new value: say when the database did not take it.
    if (imDB::db->Error())
        ReportDatabaseError();
}

void ccAcTrans::lbTrans_DropDownChanged(qint64 row, qint64 column, const QString &oldText, const QString &newText)
{
    Q_UNUSED(column)
    const qint64 key = rowKey(row);
    if (key == -1)
        return;
    // The chosen entry's key, never its name: names may repeat. A dismissed list writes nothing.
    const QVariant chosen = m_lbTrans->DropDownChosenKey();
    if (!chosen.isValid())
        return;
    const qint64 category = chosen.toLongLong();
    // A category removed since the choices were read would file the transaction under a dead key.
    switch (RegisterGrid::CategoryStored(category, newText)) {
    case RegisterGrid::Stored::Yes:
        // Only the key is written; the cell already shows the chosen name.
        updateColumn(QStringLiteral("SecAc"), key, category);
        break;
    case RegisterGrid::Stored::Gone:
        // When the lists can be read, this also rebuilds the register, so the cell shows the
        // stored category again.
        refreshChoices();
        break;
    case RegisterGrid::Stored::Unknown:
        // The check could not be made and nothing was written, so the cell goes back to its former
        // text.
        m_lbTrans->CellStringValue(row, colPostedTo, oldText);
        break;
    }
}

void ccAcTrans::lbTrans_DateChanged(qint64 row, qint64 column, const DateTime &oldDate, const DateTime &newDate)
{
    Q_UNUSED(column)
    Q_UNUSED(oldDate)
    const qint64 key = rowKey(row);
    if (key == -1)
        return;
    // The row keeps its place for now; the order by date applies when the register is next read.
    updateColumn(QStringLiteral("DtPosted"), key, newDate.SQLDate());
}

void ccAcTrans::lbTrans_TextChanged(qint64 row, qint64 column, const QString &oldValue, const QString &newValue)
{
    Q_UNUSED(oldValue)
    const qint64 key = rowKey(row);
    if (key == -1)
        return;
    switch (column) {
    case colReference:
        updateColumn(QStringLiteral("RefNum"), key, newValue);
        break;
    case colPayee:
        updateColumn(QStringLiteral("Payee"), key, newValue);
        break;
    case colType:
        // Stored in capitals: "debit" is written as "DEBIT".
        updateColumn(QStringLiteral("TrnType"), key, newValue.toUpper());
        break;
    default:
        break;
    }
}

void ccAcTrans::lbTrans_CurrencyChanged(qint64 row, qint64 column, Currency oldValue, Currency newValue)
{
    const qint64 key = rowKey(row);
    if (key == -1)
        return;
    // An edit that ended without a change must not rewrite the amount: on the empty side of a
    // row (the 0 under "Debit" of a credit) it would set the amount to 0.
    if (oldValue == newValue)
        return;
    if (column != colDebit && column != colCredit)
        return;

    // A new amount changes the balance of this row and of those after it, so the register is built
    // again instead of one column being written.
    DBTrans trans;
    trans.mKey(key);
    if (!trans.Loaded()) {
        // Nothing was saved: a register kept while the connection is lost shows the stored amount.
        if (!UpdateListbox())
            m_lbTrans->CellCurrencyValue(row, column, oldValue);
        return;
    }
    // Both columns write the same signed amount: 30.00 typed under Debit is stored as -30.00,
    // under Credit as 30.00. Typing 30.00 under Debit on a credit of 50.00 therefore turns it into
    // a debit of 30.00.
    trans.TrnAmt = column == colDebit ? (-newValue).ToDouble() : newValue.ToDouble();
    const bool saved = trans.SaveData();
    // With the rebuild refused the old rows remain. The edited cell is right if the save went
    // through and goes back to its old amount if it did not.
    if (!UpdateListbox()) {
        if (!saved)
            m_lbTrans->CellCurrencyValue(row, column, oldValue);
        return;
    }
    // The rows have been replaced, so the transaction is found by key, not by its old row number.
    selectKey(trans.mKey());
}

void ccAcTrans::btnPM_ClickMinus()
{
    const int selected = m_lbTrans->ListIndex();
    if (selected == -1) {
        Modal::Get().MsgBox(QStringLiteral("There is no transaction selected."));
        return;
    }
    // The opening and closing rows give -1 and cannot be deleted.
    const qint64 key = rowKey(selected);
    if (key == -1)
        return;

    const DBRecordSupport::LossWatch watch;
    DBTrans trans;
    // Read from the database again, so the question names what is stored now and not what the
    // cells show.
    trans.mKey(key);
    if (!trans.Loaded()) {
        // Not read because the connection is lost: said once, the register stays.
        DBRecordSupport::KeepShownOnLoss(watch);
        return;
    }
    const QString question = QStringLiteral("Are you sure you wish to delete this transaction:") +
                             QStringLiteral("\n\n") + qxDatabaseExtends::DateText(trans.DtPosted) +
                             QStringLiteral(", ") + trans.Payee + QStringLiteral(", ") +
                             Format(trans.TrnAmt, QStringLiteral("-#0.00")) + QStringLiteral("?");
    if (!Modal::Get().AskYesNo(question))
        return;
    trans.Delete();
    // The fresh read decides what is shown: the row disappears only if the database no longer has
    // it.
    UpdateListbox();
}

void ccAcTrans::btnPM_ClickPlus()
{
    if (m_acKey < 0)
        return;

    // The new transaction gets the earlier of the To date and today. On 10 May, a To date of 31
    // May gives 10 May and one of 30 April gives 30 April. A date after To would put the new row
    // outside the range shown.
    DateTime date = AtMidnight(m_toDate->date());
    DateTime today = Clock::Today();
    // date may take this value, and the date stored is to carry no time of day.
    qxExtendsDate::RemoveHMS(today);
    if (today < date)
        date = today;

    const DBRecordSupport::LossWatch watch;
    DBAccounts account;
    account.mKey(m_acKey);
    // An account removed since the last refresh: a transaction without one would be lost. Not
    // read because the connection is lost: said once, the register stays.
    if (!account.Loaded()) {
        DBRecordSupport::KeepShownOnLoss(watch);
        return;
    }

    DBTrans trans;
    // Transactions point to their account by AcctID, not mKey. kListing joins on it, so a
    // transaction without a matching one would not be listed.
    trans.AcctID = account.AcctID;
    trans.DtPosted = date;
    trans.Payee = QStringLiteral("PAYEE");
    trans.TrnAmt = 0.0;
    // Stands until the user picks a category under Posted To.
    trans.SecAc = UnpostedCategoryKey;
    trans.SaveData();

    // The new row has to be in the grid before it can be selected. A key still at -1 is skipped
    // below, as it would select the opening row.
    UpdateListbox();
    if (trans.mKey() != -1)
        selectKey(trans.mKey());
}

void ccAcTrans::btnExcel_Action()
{
    // The grid itself is the source, so the output follows the rows shown and no new read is made
    // here.
    qxExtendsExcel::ExcelOutput(*m_lbTrans, QStringLiteral("Account Transactions"));
}
