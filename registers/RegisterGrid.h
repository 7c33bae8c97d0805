#pragma once

#include "data/DBRecordSupport.h"
#include "platform/DateTime.h"
#include "platform/SQLTypes.h"

#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

class ListBoxHeading;
class QDate;
class QDateEdit;
class QObject;
class QTimer;
class SpecialLB;

// The list settings that the category register, the payee search, the unposted list and the
// transfers pane share: palette, formats and the heading strip over each grid; and what the two
// registers share: their default date range, the lookup of a chosen name and the following of
// their date fields.
namespace RegisterGrid {

// Title of the unposted list: red, unlike the other panes' blue labels.
inline constexpr QRgb kUnpostedTitle = 0xFF0000;

// Money as the registers show it: grouped, negatives in parentheses.
inline const QString kMoneyMask = QStringLiteral("#,###,##0.00\\ ;(#,###,##0.00);");

// Applies the shared colours and formats and the pane's own column configuration.
// headings are separated by tab characters; editable may be empty (nothing editable).
void Configure(SpecialLB &grid, const QString &headings, const QString &types, const QString &editable,
               const QString &orientation, const QString &dateFormat);

// A heading strip laid inside the grid; it moves itself above the grid when it opens.
ListBoxHeading *AddHeading(SpecialLB &grid);

// The range a register shows after each refresh: the first day of the previous month up to today.
// The day goes to 1 before the month moves back, so 31 March gives 1 February.
std::pair<DateTime, DateTime> DefaultRange();

// The key beside the first name equal to name, letter case ignored; -1 when none is.
qint64 KeyForName(const QStringList &names, const QList<qint64> &keys, const QString &name);

using Stored = DBRecordSupport::Stored;
// Nothing is written unless the answer is Yes.
Stored CategoryStored(qint64 key, const QString &name);
Stored AccountStored(qint64 key, const QString &name);
// A side of a transfer ("originating", "destination"), held by its account id: one of the four
// kinds of account a transfer lists.
Stored TransferAccountStored(const QString &acctID, const QString &side);

// Reads the dates of a listing: a date text the same as the row before's is not parsed again.
class DateReader
{
public:
    DateTime Read(const SQLValue &value);

private:
    QString m_text;
    DateTime m_date;
    bool m_read = false;
};

// Keeps a register in step with its date fields. A short register is replaced within the step
// that changed a date; a long one, or one still being put together, is read after that step has
// been answered (once the steps have come to rest, where a read takes long) and then put into the
// grid a slice at a time between the user's next steps: reading, clearing the rows shown and
// adding the new ones never share a slice. Only the last dates chosen count: work under way for
// earlier ones is dropped.
class DateFollower
{
public:
    // What the register does for it.
    struct Steps
    {
        // Whether the register can be read now; a pending read is forgotten otherwise.
        std::function<bool()> ready;
        // Reads the range the date fields show and holds it; false when the read was refused.
        std::function<bool()> read;
        // Replaces the rows shown with the beginning of the register read; false when there is
        // nothing more to add.
        std::function<bool()> begin;
        // Adds rows for the time given; true when the register is whole.
        std::function<bool(qint64 budgetMs)> resume;
        // Whether a register is being put together, and dropping it (with a read one held).
        std::function<bool()> filling;
        std::function<void()> drop;
    };

    DateFollower(QObject *owner, SpecialLB &grid, Steps steps);

    // A date field changed. An edit the user made meanwhile is stored first, so that the
    // register read shows it.
    void Follow();
    // Drops the register being put together and any read still to come.
    void Stop();
    // Whether a register for newly chosen dates is still being put together.
    bool Busy() const;

private:
    bool read();
    void slice();

    SpecialLB &m_grid;
    Steps m_steps;
    QTimer *m_timer = nullptr;
    bool m_pending = false;  // dates chosen while a register was being put together: read them next
    bool m_read = false;     // a register read, to replace the rows shown in the next slice
    qint64 m_lastReadMs = 0; // how long the last read held the window
};

// A read of a shown register that was refused, or lost with the connection, keeps the rows shown:
// the failure is told (a loss is told by the watch), and the date fields go back to the range of
// those rows.
void KeepShownRange(const DBRecordSupport::LossWatch &watch, const QString &failure, QDateEdit &from, QDateEdit &to,
                    const QDate &shownFrom, const QDate &shownTo);

// A listing's value as DatabaseField::StringValue reads it, without copying the field.
inline QString TextOf(const SQLValue &value)
{
    if (const auto *text = std::get_if<QString>(&value))
        return *text;
    return DatabaseField(QString(), value).StringValue();
}

} // namespace RegisterGrid
