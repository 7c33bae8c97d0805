/*
 * Serves several register panes with grid settings, checks that a chosen category or account is
 * still stored, and the refilling of a grid while its dates change. DateFollower is the part with
 * state: Follow answers one date change, and a single-shot timer then drives slice through
 * reading, clearing and adding rows. It knows the register only through the Steps callbacks, so
 * the owner keeps the data and the follower keeps the timing.
 */
#include "registers/RegisterGrid.h"

#include "controls/GridPalette.h"
#include "controls/ListBoxHeading.h"
#include "controls/SpecialLB.h"
#include "data/DBModule.h"
#include "data/DBRecordSupport.h"
#include "data/imDB.h"
#include "platform/Clock.h"
#include "platform/Modal.h"
#include "platform/TextUtil.h"
#include "registers/RegistersPalette.h"

#include <QDateEdit>
#include <QElapsedTimer>
#include <QPen>
#include <QSignalBlocker>
#include <QTimer>

namespace RegisterGrid {

void Configure(SpecialLB &grid, const QString &headings, const QString &types, const QString &editable,
               const QString &orientation, const QString &dateFormat)
{
    // Headings with two tabs, as in Date, Payee, Amount, give 3 columns; an empty text still gives
    // one.
    grid.ColumnCount(int(headings.count(QLatin1Char('\t'))) + 1);
    grid.InitialValue(headings);
    grid.HasHeader(false);
    grid.ColumnTypes(types);
    grid.EditableColumns(editable);
    grid.ColumnOrientation(orientation);
    grid.DateFormat(dateFormat);
    grid.CurrencyFormat(kMoneyMask);
    grid.DoubleFormat(QStringLiteral("#,###,##0.00000;(#,###,##0.00000);"));
    grid.TimeFormat(QStringLiteral("hh:tt:ss"));
    grid.CheckBoxTrueFalseText(QStringLiteral("True,False"));
    grid.TextColor(QColor(GridPalette::kText));
    grid.DateColor(QColor(GridPalette::kDate));
    grid.NumberColor(QColor(GridPalette::kNumber));
    grid.NegativeColor(QColor(GridPalette::kNegative));
    grid.HighlightColor(QColor(GridPalette::kHighlight));
    grid.BackgroundColor(QColor(GridPalette::kListBackground));
    grid.AlternateColor(QColor(GridPalette::kListAlternate));
    grid.CheckBoxTrueColor(QColor(GridPalette::kCheckBoxTrue));
    grid.CheckBoxFalseColor(QColor(GridPalette::kCheckBoxFalse));
    grid.DefaultRowHeight(0);
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

ListBoxHeading *AddHeading(SpecialLB &grid)
{
    auto *heading = new ListBoxHeading(&grid);
    heading->TextColor(QColor(RegistersPalette::HeadingText));
    heading->TextSize(16);
    heading->TextFont(QStringLiteral("Gill Sans"));
    heading->OutlineColor(QColor(RegistersPalette::HeadingOutline));
    heading->GradientFillOrientation(0);
    heading->BackColorTop(QColor(RegistersPalette::HeadingTop));
    heading->BackColorBottom(QColor(RegistersPalette::HeadingBottom));
    // Keeps the strip out of the tab order, and a click on it leaves the focus where it was.
    heading->setFocusPolicy(Qt::NoFocus);
    return heading;
}

std::pair<DateTime, DateTime> DefaultRange()
{
    const DateTime today = Clock::Today();
    DateTime from = today;
    from.SetDay(1);
    from.SetMonth(from.Month() - 1);
    return {from, today};
}

qint64 KeyForName(const QStringList &names, const QList<qint64> &keys, const QString &name)
{
    // Stops at the end of the shorter list. The first match wins, so of two entries with the same
    // name the later one cannot be reached by name.
    for (qsizetype i = 0; i < names.size() && i < keys.size(); ++i)
        if (TextEquals(names.at(i), name))
            return keys.at(i);
    return -1;
}

Stored CategoryStored(qint64 key, const QString &name)
{
    const QString which =
        name.isEmpty() ? QStringLiteral("The category chosen") : QStringLiteral("The category \"%1\"").arg(name);
    // The message says the list has been read again, but nothing here reads it: a caller that gets
    // Gone must do so itself.
    return DBRecordSupport::StillStored(
        DBModule::CategoryExists(key),
        which + QStringLiteral(" no longer exists. The list of categories has been read again."));
}

Stored AccountStored(qint64 key, const QString &name)
{
    return DBRecordSupport::StillStored(
        DBModule::AccountExists(key),
        QStringLiteral("The account \"%1\" no longer exists. The list of accounts has been read again.").arg(name));
}

Stored TransferAccountStored(const QString &acctID, const QString &side)
{
    // Stays without a value when there is no database or the query is refused, which keeps "could
    // not ask" apart from false, "not there". An account whose type is no longer one of the four
    // below counts as not there.
    std::optional<bool> stored;
    if (imDB::db) {
        SQLStatement query(QStringLiteral(
            "SELECT Accounts.mKey FROM Accounts WHERE Accounts.AcctID = :id AND (Accounts.AcType = 'CHECKING' OR "
            "Accounts.AcType = 'SAVINGS' OR Accounts.AcType = 'LIABILITY' OR Accounts.AcType = 'ASSET')"));
        query.Bind(QStringLiteral("id"), acctID);
        if (const RecordSetPtr rs = imDB::db->SQLSelect(query))
            stored = !rs->AfterLastRow();
    }
    return DBRecordSupport::StillStored(
        stored, QStringLiteral("The %1 account no longer exists. The lists of accounts have been read "
                               "again.")
                    .arg(side));
}

DateTime DateReader::Read(const SQLValue &value)
{
    const auto *text = std::get_if<QString>(&value);
    if (text == nullptr)
        return DatabaseField(QString(), value).DateValue();
    // Only the row just before counts: dates A, A, B, A are parsed three times. m_read is needed
    // for the first row, as an empty date text would otherwise match the initial m_text and never
    // be parsed.
    if (!m_read || *text != m_text) {
        m_text = *text;
        m_date = DatabaseField(QString(), value).DateValue();
        m_read = true;
    }
    return m_date;
}

namespace {

// How long one slice of a register being filled may keep the date fields waiting; the slice run
// within a date step is shorter, as that step has read the register first.
constexpr qint64 kSliceMs = 20;
constexpr qint64 kFirstSliceMs = 10;
// Rows a register may hold and still be replaced within the date step itself.
constexpr int kFilledAtOnce = 512;
// Where reading the register holds the window longer than kQuickReadMs, it is read only once
// the date has rested for kRestMs: steps that come quicker, as a key held down gives them, are
// answered without waiting for a read.
constexpr qint64 kQuickReadMs = 20;
constexpr int kRestMs = 75;

} // namespace

// The timer belongs to owner, but its callback uses this follower and the grid, so both must live
// as long as the timer can fire.
DateFollower::DateFollower(QObject *owner, SpecialLB &grid, Steps steps)
    : m_grid(grid), m_steps(std::move(steps)), m_timer(new QTimer(owner))
{
    m_timer->setSingleShot(true);
    QObject::connect(m_timer, &QTimer::timeout, owner, [this] { slice(); });
}

void DateFollower::Follow()
{
    // Storing an edit may run the register's change handlers and rebuild the grid, so the state is
    // tested only afterwards.
    m_grid.CommitEdit();
    if (m_steps.filling() || m_pending || m_read || m_grid.ListCount() > kFilledAtOnce) {
        // A long register is read once this step has been answered, and where reading takes
        // long, once the steps have come to rest.
        Stop();
        // Set after Stop, which clears it.
        m_pending = true;
        // After a read of 20 ms the next one starts as soon as the event loop is free; after one
        // of 21 ms it waits for 75 ms without a further step, since each step restarts the timer.
        m_timer->start(m_lastReadMs > kQuickReadMs ? kRestMs : 0);
        return;
    }
    // The short way: read, clear and add rows for 10 ms at once. The timer carries on only when
    // resume leaves rows over; a refused read ends here.
    if (read() && m_steps.begin() && !m_steps.resume(kFirstSliceMs))
        m_timer->start(0);
}

void DateFollower::Stop()
{
    // Goes together with both flags: m_read left set would make the next slice begin a register
    // that is no longer held.
    m_steps.drop();
    m_pending = false;
    m_read = false;
    m_timer->stop();
}

bool DateFollower::Busy() const
{
    return m_pending || m_read || m_steps.filling();
}

bool DateFollower::read()
{
    QElapsedTimer clock;
    clock.start();
    const bool read = m_steps.read();
    // Timed for a refused read too, as it holds the window just as long.
    m_lastReadMs = clock.elapsed();
    return read;
}

// Each timer shot does one stage and starts the timer again only when another is due.
void DateFollower::slice()
{
    if (m_pending) {
        // Cleared before the work, so a refused read leaves the follower idle instead of trying
        // again.
        m_pending = false;
        m_grid.CommitEdit();
        if (m_steps.ready() && read()) {
            m_read = true;
            m_timer->start(0);
        }
        return;
    }
    if (m_read) {
        // The rows shown go in a slice of their own; the new ones follow in the next.
        m_read = false;
        // The timer is started after begin, because begin may call Stop, as beginBuild in
        // ccAcTrans does, and that would cancel the shot.
        if (m_steps.begin())
            m_timer->start(0);
        return;
    }
    // resume must not run without a register held: continueBuild in ccAcTrans dereferences its
    // build.
    if (m_steps.filling() && !m_steps.resume(kSliceMs))
        m_timer->start(0);
}

void KeepShownRange(const DBRecordSupport::LossWatch &watch, const QString &failure, QDateEdit &from, QDateEdit &to,
                    const QDate &shownFrom, const QDate &shownTo)
{
    if (!watch.Lost())
        DBRecordSupport::ReportError(failure);
    // Unblocked, putting the dates back would emit dateChanged and start another read, which might
    // be refused again.
    const QSignalBlocker blockFrom(&from);
    const QSignalBlocker blockTo(&to);
    from.setDate(shownFrom);
    to.setDate(shownTo);
}

} // namespace RegisterGrid
