#pragma once

#include "data/CommonTypes.h"
#include "platform/Currency.h"
#include "platform/DateTime.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// The small queries that several pages share, over imDB::db. None changes data or shows a
// message; a missing connection or a rejected query gives the "nothing found" value.
namespace DBModule {

// Profit and loss of one calendar year.
struct struct_ProfLoss
{
    qint64 Year = 0;
    Currency Revenue;  // total of the positive amounts
    Currency Expense;  // total of the negative amounts (0 or less)
    Currency ProfLoss; // total of all amounts
};

// Closes the connection and empties imDB::db; nothing when there is none.
void CloseDatabase();

// The category of the first filter (by key) whose text occurs in the payee, or UnpostedCategoryKey.
qint64 PostAcFromFilters(const QString &payee);

// A filter's text matches a payee as SQL LIKE matches the pattern "%" + text + "%": a "%" in the
// text stands for any run of characters, a "_" for any one character, every other character for
// itself (no escape character; a backslash is a character like any other). Letter case is
// ignored by full Unicode case folding of both texts ("café" matches "CAFÉ", "STRASSE" matches
// "Straße"); the same on every database engine. An empty filter text matches every payee.
QString FoldForMatch(const QString &text);
bool FilterMatches(const QString &payee, const QString &filterText);

// One filter text made ready for matching many payees.
class FilterPattern final
{
public:
    // A payee made ready for matching against many patterns: its letters are folded once, and
    // only when it holds a character beyond ASCII. It reads the text, which must outlive it.
    class Payee final
    {
    public:
        explicit Payee(QStringView text);

    private:
        friend class FilterPattern;
        QStringView m_text;
        bool m_ascii = true;
        QList<uint> m_folded; // when not m_ascii
    };

    explicit FilterPattern(const QString &filterText);
    bool Matches(QStringView payee) const;
    bool Matches(const Payee &payee) const;

private:
    std::vector<char32_t> m_pattern; // folded, with the "%" at both ends
    bool m_ascii = true;             // no character beyond ASCII once folded
};

// The keys, in key order, of the Trans rows whose payee the filter text matches (a row without a
// payee never does); nullopt when there is no connection or the query is rejected. The engine
// selects the rows (payees in plain ASCII are matched there whole); only payees with other
// letters are folded and matched here.
std::optional<std::vector<qint64>> TransMatchingFilter(const QString &filterText);

// The filters read once, in key order, for matching many payees (posting a whole import).
class FilterSet final
{
public:
    // Reads the filters; false (and no filters) when the query is rejected or there is no connection.
    bool Load();
    // The category of the first filter whose text occurs in the payee, or UnpostedCategoryKey.
    qint64 Category(const QString &payee) const;

private:
    struct Filter
    {
        FilterPattern pattern;
        qint64 category = 0;
    };
    std::vector<Filter> m_filters;
    // Payees come back again and again in a statement: each is matched once.
    mutable QHash<QString, qint64> m_known;
};
// Key of the first category with the name, or -1.
qint64 CatKey(const QString &name);
qint64 CatKeyFromDesc(const QString &name);
// Key of the first account with the name, or -1.
qint64 AccountKey(const QString &name);

// Every category (the reserved row included) / every account, ordered by name.
std::vector<Common::struct_KeyList> CategoryList();
std::vector<Common::struct_KeyList> AccountList();

// Total of the category's amounts from 1 January of the date's year up to the day before the date.
Currency CategoryBalanceAsAt(qint64 categoryKey, const DateTime &asAt);
// Opening balance plus the amounts dated before the date's day, rounded to 2 decimals.
Currency AccountBalanceAsAt(qint64 accountKey, const DateTime &asAt);
// AccountBalanceAsAt of each account, in the same order. A SQLite file of sharedFromFileBytes or
// more is read by a few connections at once; below that, starting them costs more than it saves.
inline constexpr qint64 BalancesSharedFromFileBytes = 48 * 1024 * 1024;
std::vector<Currency> AccountBalancesAsAt(const std::vector<qint64> &accountKeys, const DateTime &asAt,
                                          qint64 sharedFromFileBytes = BalancesSharedFromFileBytes);
// Starts reading every account's balance as at the date on SQLite connections of their own, in
// the background, while the program does other work. The next AccountBalancesAsAt for that date
// takes them, when the program's connection has written nothing since; otherwise it reads anew.
// In the background the connections cost no waiting, only processor time the program leaves idle
// (it waits for the font list meanwhile): they are shared from a much smaller file.
inline constexpr qint64 BalancesPrefetchSharedFromFileBytes = 4 * 1024 * 1024;
void PrefetchAccountBalances(const DateTime &asAt, qint64 sharedFromFileBytes = BalancesPrefetchSharedFromFileBytes);
Currency AccountCreditLimit(qint64 accountKey);

// Whether the category / account with this key is still stored: a choice offered earlier may
// have been removed since. nullopt when the question could not be answered (no connection, a
// rejected read): the caller then knows neither.
std::optional<bool> CategoryExists(qint64 categoryKey);
std::optional<bool> AccountExists(qint64 accountKey);

bool TransExistForAccount(const QString &acctID);
bool TransExistForCategory(qint64 categoryKey);
// A transaction with this account id and transaction id in Trans, else in ImportTrans.
bool TransactionExists(const QString &acctID, const QString &fitID);

struct_ProfLoss ProfitLossForYear(qint64 year);
// ProfitLossForYear of every year ReportQueries::TransactionYears lists, in its order, from one query.
std::vector<struct_ProfLoss> ProfitLossByYear();

} // namespace DBModule
