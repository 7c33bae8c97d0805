/*
 * Lists the transactions posted to one category between two dates, with an opening row, a running
 * balance and a closing row. readListing collects the opening balance and an open record set into
 * a Listing, beginBuild adds the opening row, and continueBuild adds the transactions and the
 * closing row. A category choice or a refresh runs both build steps in one go through showListing,
 * while a changed date field hands the same steps to the DateFollower, which can run them in
 * slices. m_shownKey, m_shownFrom and m_shownTo describe the last register completed, and a
 * refused or lost read falls back on them. continueBuild relies on the m_build that a successful
 * beginBuild leaves behind.
 */
#include "registers/ccCatTrans.h"

#include "controls/ListBoxHeading.h"
#include "controls/Pictures.h"
#include "controls/SpecialLB.h"
#include "controls/dropButton.h"
#include "controls/qxExtendsExcel.h"
#include "data/DBModule.h"
#include "data/DBRecordSupport.h"
#include "data/imDB.h"
#include "platform/CommonGlobals.h"
#include "platform/DecimalRounding.h"
#include "platform/Modal.h"
#include "registers/RegisterGrid.h"
#include "registers/RegistersPalette.h"

#include <QDate>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <optional>

namespace {

// These two names together address the stored category: ddAccount_ItemSelected writes its name
// under them and Update reads it back, so both must use the same pair.
const QString kDefaults = QStringLiteral("Defaults");
const QString kCatTrans = QStringLiteral("CatTrans");

// Amounts are rounded in the program, not by the engine, so every back end lists the same.
const QString kCategoryQuery =
    QStringLiteral("SELECT Trans.mKey AS \"mKey\", Trans.DtPosted AS \"DtPosted\", Trans.RefNum AS \"RefNum\", "
                   "Trans.Payee AS \"Payee\", Trans.TrnType AS \"TrnType\", Trans.TrnAmt AS \"TrnAmt\", "
                   "Accounts.AcName AS \"AcName\" FROM Trans INNER JOIN Accounts ON Accounts.AcctID = Trans.AcctID "
                   "INNER JOIN PostAcs ON PostAcs.mKey = Trans.SecAc WHERE Trans.SecAc = :key AND "
                   "Trans.DtPosted BETWEEN :fromdate AND :todate ORDER BY Trans.DtPosted");

QLabel *blueLabel(const QString &text, QWidget *parent, Qt::Alignment alignment)
{
    auto *label = new QLabel(text, parent);
    // Padding to six hex digits keeps the leading zeros of a colour: 0x0000FF becomes #0000ff,
    // where an unpadded #ff would not be a valid colour.
    label->setStyleSheet(QStringLiteral("color: #%1;").arg(RegistersPalette::LabelText, 6, 16, QLatin1Char('0')));
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

QDateEdit *dateField(QWidget *parent)
{
    // The date is only a starting value; Update sets the real range. It is set before the
    // constructor connects dateChanged, so it starts no read.
    auto *field = new QDateEdit(QDate(2017, 5, 5), parent);
    field->setCalendarPopup(true);
    field->setFixedSize(115, 23);
    return field;
}

} // namespace

ccCatTrans::ccCatTrans(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    m_label1 = blueLabel(QStringLiteral("Category:"), this, Qt::AlignLeft);
    m_label1->setFixedSize(62, 20);
    m_ddAccount = new dropButton(this);
    m_ddAccount->setFixedSize(200, 22);
    m_ddAccount->RoundedCorners(true);
    m_ddAccount->OutlineColor(QColor(RegistersPalette::ButtonOutline));
    m_ddAccount->FillColor(QColor(RegistersPalette::ButtonFill));
    m_ddAccount->ChangeCaptionToSelected(true);
    m_ddAccount->CaptionPosition(0);
    m_ddAccount->TextColor(QColor(RegistersPalette::ButtonText));
    m_ddAccount->setFocusPolicy(Qt::NoFocus);
    m_label2 = blueLabel(QStringLiteral("From"), this, Qt::AlignRight);
    m_label2->setFixedSize(40, 20);
    m_label3 = blueLabel(QStringLiteral("To"), this, Qt::AlignRight);
    m_label3->setFixedSize(40, 20);
    m_fromDate = dateField(this);
    m_toDate = dateField(this);

    // Left edges as designed: Label1 0, ddAccount 74, Label2 290, fromDate 336, Label3 456, toDate 502.
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addWidget(m_label1, 0, Qt::AlignTop);
    // The gaps fill what the fixed widths leave: 62 + 12 = 74 for the button, 74 + 200 + 16 = 290
    // for "From", 290 + 40 + 6 = 336 for its field, 336 + 115 + 5 = 456 and 456 + 40 + 6 = 502.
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

    m_lbTrans = new SpecialLB(this);
    // Each comma list has one entry per heading, eight in all, in the order of the cell indices 0
    // to 7 that beginBuild and continueBuild write. A column added here must be added to the
    // lists, to ElidedColumns and to those indices.
    RegisterGrid::Configure(*m_lbTrans,
                            QStringLiteral("Date\tReference\tPayee\tType\tDebit\tCredit\tBalance\tOriginated From"),
                            QStringLiteral("d,t,t,t,c,c,c,t"), QString(), QStringLiteral("c,c,l,c,d2,d2,d2,l"),
                            QStringLiteral("n, d mmm yyyy"));
    m_lbTrans->ElidedColumns(QStringLiteral("n,n,y,n,n,n,n,y"));
    m_lbHead = RegisterGrid::AddHeading(*m_lbTrans);

    m_btnSaveExcel = new QPushButton(Pictures::ExcelIcon(), QStringLiteral("Save to Excel"), this);
    m_btnSaveExcel->setFocusPolicy(Qt::NoFocus);
    m_btnSaveExcel->setFixedSize(115, 22);

    // Grid from 42 to 436, the button below it at the bottom edge.
    auto *layout = new QVBoxLayout(this);
    // The top margin of 10, the date fields' height of 23 and the spacing of 9 put the grid at 42.
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addSpacing(9);
    layout->addWidget(m_lbTrans, 1);
    layout->addWidget(m_btnSaveExcel, 0, Qt::AlignLeft);

    connect(m_ddAccount, &dropButton::ItemSelected, this, &ccCatTrans::ddAccount_ItemSelected);
    connect(m_fromDate, &QDateEdit::dateChanged, this, &ccCatTrans::fromDate_ValueChanged);
    connect(m_toDate, &QDateEdit::dateChanged, this, &ccCatTrans::toDate_ValueChanged);
    connect(m_btnSaveExcel, &QPushButton::clicked, this, &ccCatTrans::btnSaveExcel_Action);

    // The follower receives the register's work as callbacks: read the range, begin the build,
    // continue it for a time budget, tell whether one is under way, and drop it.
    m_dates = std::make_unique<RegisterGrid::DateFollower>(
        this, *m_lbTrans,
        RegisterGrid::DateFollower::Steps{[] { return true; },
                                          [this] {
                                              // m_read carries the listing from this step to the
                                              // next one. A refused read leaves it empty, and then
                                              // there is nothing to begin.
                                              m_read = readShownRange();
                                              return m_read.has_value();
                                          },
                                          [this] {
                                              if (!m_read)
                                                  return false;
                                              // The listing is moved into a local because
                                              // beginBuild stops the follower, whose last callback
                                              // empties m_read.
                                              const Listing listing = std::move(*m_read);
                                              m_read.reset();
                                              return beginBuild(listing);
                                          },
                                          [this](qint64 budgetMs) { return continueBuild(budgetMs); },
                                          [this] { return m_build != nullptr; },
                                          [this] {
                                              // Dropping covers both a half-added build and a
                                              // listing read but not begun. Rows already in the
                                              // grid stay until beginBuild or another caller
                                              // deletes them.
                                              m_build.reset();
                                              m_read.reset();
                                          }});
}

ccCatTrans::~ccCatTrans() = default;

// Works in two halves: first the category list, the stored choice and its register are read into
// locals, then the page's members and controls are replaced.
void ccCatTrans::Update()
{
    // Everything the refresh shows is read first: while the connection is lost, or a read is
    // refused (a file locked by another program), the page keeps its category, range, rows and
    // balances as they were.
    const DBRecordSupport::LossWatch watch;
    QList<qint64> keys;
    QStringList names;
    for (const Common::struct_KeyList &entry : DBModule::CategoryList()) {
        keys << entry.Key;
        names << entry.Text();
    }
    // An empty list alone does not tell a refused read from a database without categories, so the
    // engine's error is looked at directly after the list, before another read is made.
    std::optional<QString> failure;
    if (imDB::db && imDB::db->Error())
        failure = imDB::db->ErrorMessage();
    QString caption = m_ddAccount->Caption();
    if (!names.isEmpty()) {
        const QString first = names.constFirst();
        // The preference holds a name, not a key. With no preferences, or nothing stored, the
        // first category is taken.
        caption = Common::Prefs ? Common::Prefs->StringValue(kDefaults, kCatTrans, first) : first;
    }
    const qint64 key = RegisterGrid::KeyForName(names, keys, caption);
    const auto [from, today] = RegisterGrid::DefaultRange();
    std::optional<Listing> listing;
    // Noted before the register's own read can also set failure, because the two failures are
    // treated differently below.
    const bool listRefused = failure.has_value();
    if (key >= 0 && !listRefused) {
        listing = readListing(key, DateTime::FromQDate(from.ToQDate()), DateTime::FromQDate(today.ToQDate()));
        if (listing->Refused())
            failure = listing->Failure();
    }
    if (DBRecordSupport::KeepShownOnLoss(watch))
        return;
    // A refused list ends the refresh in any case. A refused register ends it only if a complete
    // one is on show; otherwise the code goes on and beginBuild reports the failure over an empty
    // grid.
    if (listRefused || (failure && m_shownKey >= 0)) {
        // An emptied list would read as "no categories", an emptied register as no transactions.
        DBRecordSupport::ReportError(*failure);
        return;
    }

    // The follower is stopped before the grid is emptied, so that a build under way does not go on
    // adding rows to it.
    m_dates->Stop();
    m_lbTrans->DeleteAllRows();
    m_shownKey = -1;
    mKeyList = keys;
    mSelList = names;
    m_ddAccount->DropList(mSelList.join(QLatin1Char('\t')));
    if (!mSelList.isEmpty())
        m_ddAccount->Caption(caption);

    {
        // The pane sets its own range: one rebuild below, not one per field.
        const QSignalBlocker blockTo(m_toDate);
        const QSignalBlocker blockFrom(m_fromDate);
        m_toDate->setDate(today.ToQDate());
        m_fromDate->setDate(from.ToQDate());
    }

    acKey = SelNumber(m_ddAccount->Caption());
    if (acKey >= 0) {
        // The listing read above is used only if the button's caption still leads to the same key;
        // otherwise the register is read afresh.
        if (listing && acKey == key)
            showListing(*listing);
        else
            UpdateListbox();
    }
}

// Finds the category again by the button's caption, not by its old key, and rebuilds its register
// for the dates in the fields. The old lists stay untouched until the new one has been read.
void ccCatTrans::refreshChoices()
{
    const DBRecordSupport::LossWatch watch;
    const std::vector<Common::struct_KeyList> categories = DBModule::CategoryList();
    // The error is taken straight after the list was read. A false result also means that imDB::db
    // is not null, which the report below depends on.
    const bool read = !(imDB::db && imDB::db->Error());
    if (DBRecordSupport::KeepShownOnLoss(watch))
        return;
    if (!read) {
        DBRecordSupport::ReportError(imDB::db->ErrorMessage());
        return;
    }
    mKeyList.clear();
    mSelList.clear();
    for (const Common::struct_KeyList &entry : categories) {
        mKeyList << entry.Key;
        mSelList << entry.Text();
    }
    m_ddAccount->DropList(mSelList.join(QLatin1Char('\t')));
    acKey = SelNumber(m_ddAccount->Caption());
    if (acKey >= 0) {
        UpdateListbox();
    } else {
        // The category shown is gone: its register lists nothing.
        m_dates->Stop();
        m_lbTrans->DeleteAllRows();
        m_shownKey = -1;
    }
}

// While no complete register is on show m_shownKey is -1, and acKey decides instead. If the key is
// no longer in the list, the caption stays as it is.
void ccCatTrans::showShownCategory()
{
    const qsizetype shown = mKeyList.indexOf(m_shownKey >= 0 ? m_shownKey : acKey);
    if (shown >= 0 && shown < mSelList.size())
        m_ddAccount->Caption(mSelList.at(shown));
}

qint64 ccCatTrans::SelNumber(const QString &name) const
{
    return RegisterGrid::KeyForName(mSelList, mKeyList, name);
}

void ccCatTrans::ddAccount_ItemSelected(const QString &text)
{
    const qint64 key = SelNumber(text);
    if (key >= 0) {
        // A category removed since the list was read would show as an empty register.
        const RegisterGrid::Stored stored = RegisterGrid::CategoryStored(key, text);
        // Any answer but Yes puts the button back to the earlier category; only Gone also reads
        // the list again, since only then is the list known to be out of date.
        if (stored != RegisterGrid::Stored::Yes) {
            showShownCategory();
            if (stored == RegisterGrid::Stored::Gone)
                refreshChoices();
            return;
        }
        // On failure the method ends here, so the stored preference and acKey keep the earlier
        // category.
        if (!showChosen(key))
            return;
    }
    if (Common::Prefs)
        Common::Prefs->SetStringValue(kDefaults, kCatTrans, text);
    acKey = key;
}

// Reads the new register before touching the grid. With a complete register on show, a failed read
// is discarded and false returned; with none, even a failed listing goes to showListing, which
// empties the grid and gives the reason, and the result is true.
bool ccCatTrans::showChosen(qint64 key)
{
    const DBRecordSupport::LossWatch watch;
    const Listing listing =
        readListing(key, DateTime::FromQDate(m_fromDate->date()), DateTime::FromQDate(m_toDate->date()));
    if (m_shownKey >= 0 && (DBRecordSupport::KeepShownOnLoss(watch) || listing.Refused())) {
        // Only a refusal is reported here; a lost connection has already gone through
        // KeepShownOnLoss.
        if (!watch.Lost())
            DBRecordSupport::ReportError(listing.Failure());
        showShownCategory();
        return false;
    }
    acKey = key;
    showListing(listing);
    return true;
}

void ccCatTrans::fromDate_ValueChanged()
{
    followDates();
}

void ccCatTrans::toDate_ValueChanged()
{
    followDates();
}

void ccCatTrans::btnSaveExcel_Action()
{
    qxExtendsExcel::ExcelOutput(*m_lbTrans, QStringLiteral("Category Transactions"));
}

// Both date fields end up here. The follower decides when to call the steps given to it in the
// constructor, so the register need not be complete when this returns.
void ccCatTrans::followDates()
{
    m_dates->Follow();
}

// Returns nullopt only when a complete register is there to fall back on. With none on show, a
// failed listing is returned as it is, and beginBuild reports it.
std::optional<ccCatTrans::Listing> ccCatTrans::readShownRange()
{
    const DBRecordSupport::LossWatch watch;
    Listing listing =
        readListing(acKey, DateTime::FromQDate(m_fromDate->date()), DateTime::FromQDate(m_toDate->date()));
    if (m_shownKey >= 0 && (DBRecordSupport::KeepShownOnLoss(watch) || listing.Refused())) {
        // The fields go back to the range of the rows still in the grid, so that dates and rows
        // agree.
        RegisterGrid::KeepShownRange(watch, listing.Failure(), *m_fromDate, *m_toDate, m_shownFrom, m_shownTo);
        return std::nullopt;
    }
    return listing;
}

// The counterpart of followDates that reads and shows in one call, for callers that need the
// register finished on return.
void ccCatTrans::UpdateListbox()
{
    const std::optional<Listing> listing = readShownRange();
    if (!listing)
        return;
    showListing(*listing);
}

// Shows and reports nothing itself: failures are recorded in the listing, so that the caller can
// choose between keeping the old register and showing the reason.
ccCatTrans::Listing ccCatTrans::readListing(qint64 key, const DateTime &from, const DateTime &to)
{
    Listing listing;
    listing.key = key;
    listing.from = from;
    listing.to = to;
    listing.opening = DBModule::CategoryBalanceAsAt(key, from);
    // Without an opening balance no running balance can be right, so the transactions are not even
    // queried.
    if (imDB::db && imDB::db->Error()) {
        listing.openingFailed = true;
        listing.openingFailure = imDB::db->ErrorMessage();
        return listing;
    }
    if (imDB::db) {
        SQLStatement query(kCategoryQuery);
        query.Bind(QStringLiteral("key"), key);
        // BETWEEN includes both ends, so transactions dated on either bound are listed.
        query.Bind(QStringLiteral("fromdate"), from.SQLDate());
        query.Bind(QStringLiteral("todate"), to.SQLDate());
        // Rows are put into the grid as the engine reads them; the listing is never held twice.
        listing.queried = true;
        // A null result with queried set means a refusal; without a database queried stays unset
        // and beginBuild goes on. As the rows are streamed, reading can still fail later, which is
        // why continueBuild checks the set after its loop.
        listing.rows = imDB::db->SQLSelectStream(query);
        if (!listing.rows)
            listing.rowsFailure = imDB::db->ErrorMessage();
    }
    return listing;
}

// The budget of -1 means no time limit, so the register is finished before this returns.
void ccCatTrans::showListing(const Listing &listing)
{
    if (beginBuild(listing))
        continueBuild(-1);
}

// Runs once the rows are in place, not after each slice, and also after beginBuild has given up,
// so that columns and heading suit what the grid then holds.
void ccCatTrans::finishBuild()
{
    m_lbTrans->ColumnResize();
    m_lbHead->Refresh();
}

// Returns true only with m_build set, ready for continueBuild. False means that the failure has
// been reported and the grid is empty.
bool ccCatTrans::beginBuild(const Listing &listing)
{
    m_dates->Stop();
    m_lbTrans->DeleteAllRows();
    // Stays -1 until the closing row is in, so a half-built register is not taken for one to fall
    // back on.
    m_shownKey = -1;
    // Balances built on a refused query would be wrong figures: show none, and say why.
    if (listing.openingFailed) {
        DBRecordSupport::ReportError(listing.openingFailure);
        finishBuild();
        return false;
    }
    m_lbTrans->AddRow();
    const int row = m_lbTrans->LastIndex();
    // The tag -1 marks a computed row, which has no transaction key.
    m_lbTrans->RowTag(row, qint64(-1));
    m_lbTrans->CellDateValue(row, 0, listing.from);
    m_lbTrans->CellStringValue(row, 2, QStringLiteral("Opening Balance"));
    m_lbTrans->CellCurrencyValue(row, 6, listing.opening);
    if (listing.queried && !listing.rows) {
        // Takes out the opening row added just above, as an opening balance alone would look like
        // a category without transactions.
        m_lbTrans->DeleteAllRows();
        DBRecordSupport::ReportError(listing.rowsFailure);
        finishBuild();
        return false;
    }
    m_build = std::make_unique<Build>();
    Build &build = *m_build;
    // The build keeps its own copy because the caller's listing may be a local that is gone before
    // the next slice runs.
    build.listing = listing;
    build.balance = listing.opening;
    if (const RecordSetPtr &rs = listing.rows) {
        // Field positions are looked up once here, by the aliases in kCategoryQuery, instead of
        // for each row.
        build.fKey = rs->FieldIndex(QStringLiteral("mKey"));
        build.fDate = rs->FieldIndex(QStringLiteral("DtPosted"));
        build.fRef = rs->FieldIndex(QStringLiteral("RefNum"));
        build.fPayee = rs->FieldIndex(QStringLiteral("Payee"));
        build.fType = rs->FieldIndex(QStringLiteral("TrnType"));
        build.fAmount = rs->FieldIndex(QStringLiteral("TrnAmt"));
        build.fAccount = rs->FieldIndex(QStringLiteral("AcName"));
    }
    return true;
}

// Needs a build in m_build. Returns false when the time ran out with rows left, and the next call
// then resumes from the record set's position and the saved balance.
bool ccCatTrans::continueBuild(qint64 budgetMs)
{
    Build &build = *m_build;
    Currency balance = build.balance;
    if (const RecordSetPtr &rs = build.listing.rows) {
        QElapsedTimer clock;
        clock.start();
        // Starts from zero in each slice. With a budget the clock is first read on pass 512,
        // before that row is added, so a slice adds at least 511 rows if that many are left. A
        // negative budget skips the check altogether.
        int added = 0;
        for (; !rs->AfterLastRow(); rs->MoveNext()) {
            // The clock is read seldom: a short list is always built in one go.
            if (budgetMs >= 0 && ++added % 512 == 0 && clock.elapsed() >= budgetMs) {
                // MoveNext has not run for the current record, so the next slice starts with it
                // and no row is lost or doubled.
                build.balance = balance;
                return false;
            }
            const double amount = rs->IdxField(build.fAmount).DoubleValue();
            // The sign is removed before rounding, so equal debits and credits round alike. An
            // amount of -12.5 gives a debit of 12.50 and takes a balance of 100.00 to 87.50; 12.5
            // gives a credit and 112.50; zero fills neither side.
            const Currency debit = amount < 0.0 ? CentsOf(-amount) : Currency();
            const Currency credit = amount > 0.0 ? CentsOf(amount) : Currency();
            // The balance is summed from the rounded figures, so the debits and credits in the
            // grid add up to the balance beside them.
            balance += credit;
            balance -= debit;
            m_lbTrans->AddRow();
            const int row = m_lbTrans->LastIndex();
            m_lbTrans->RowTag(row, rs->IdxField(build.fKey).IntegerValue());
            m_lbTrans->CellDateValue(row, 0, build.dates.Read(rs->IdxValue(build.fDate)));
            m_lbTrans->CellStringValue(row, 1, rs->TakeText(build.fRef));
            m_lbTrans->CellStringValue(row, 2, rs->TakeText(build.fPayee));
            m_lbTrans->CellStringValue(row, 3, rs->TakeText(build.fType));
            m_lbTrans->CellCurrencyValue(row, 4, debit);
            m_lbTrans->CellCurrencyValue(row, 5, credit);
            m_lbTrans->CellCurrencyValue(row, 6, balance);
            m_lbTrans->CellStringValue(row, 7, rs->TakeText(build.fAccount));
        }
        // A listing the engine broke off would give a wrong closing balance.
        if (rs->Failed()) {
            m_build.reset();
            m_lbTrans->DeleteAllRows();
            DBRecordSupport::ReportError(rs->FailureMessage());
            finishBuild();
            return true;
        }
    }
    // Moving the build out leaves m_build null, so the follower's callback no longer reports one
    // under way, while done keeps the listing alive for the lines below.
    const std::unique_ptr<Build> done = std::move(m_build);
    m_lbTrans->AddRow();
    const int row = m_lbTrans->LastIndex();
    m_lbTrans->RowTag(row, qint64(-1));
    m_lbTrans->CellDateValue(row, 0, done->listing.to);
    m_lbTrans->CellStringValue(row, 2, QStringLiteral("Closing Balance"));
    // With no transactions the closing balance equals the opening one.
    m_lbTrans->CellCurrencyValue(row, 6, balance);
    // Only now is the register complete, so its key and range become the state that a later failed
    // read returns to.
    m_shownKey = done->listing.key;
    m_shownFrom = done->listing.from.ToQDate();
    m_shownTo = done->listing.to.ToQDate();
    finishBuild();
    return true;
}
