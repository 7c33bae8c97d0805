#include "reports/BalSheetForYear.h"

#include "data/imDB.h"
#include "reports/ReportQueries.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace {

const QString kAccounts = QStringLiteral(
    "SELECT Accounts.AcName, Accounts.AcctID FROM Accounts ORDER BY Accounts.AcName NULLS FIRST, Accounts.mKey");
// Stored date text compared as text: everything before 1 January of the next year, so that a
// transaction stored with a time of day on 31 December counts too.
const QString kBalance = QStringLiteral("SELECT COALESCE(SUM(Trans.TrnAmt), 0) AS \"Tot\" FROM Trans "
                                        "WHERE Trans.AcctID = :acid AND Trans.DtPosted < :nextyear");
const QString kMovement = QStringLiteral("SELECT COALESCE(SUM(Trans.TrnAmt), 0) AS \"Tot\" FROM Trans "
                                         "WHERE Trans.AcctID = :acid AND substr(Trans.DtPosted, 1, 4) = :year");

// Each account's total per stored year text in one pass, years in the order TransactionYears gives
// them. "Early" marks a group holding text that sorts before 1 January of its own year.
const QString kByYear = QStringLiteral(
    "SELECT Trans.AcctID AS \"AcctID\", substr(Trans.DtPosted, 1, 4) AS \"Yr\", "
    "COALESCE(SUM(Trans.TrnAmt), 0) AS \"Tot\", "
    "CASE WHEN MIN(Trans.DtPosted) < substr(Trans.DtPosted, 1, 4) || '-01-01' THEN 1 ELSE 0 END AS \"Early\" "
    "FROM Trans GROUP BY Trans.AcctID, substr(Trans.DtPosted, 1, 4) "
    "ORDER BY substr(Trans.DtPosted, 1, 4) NULLS FIRST");

// The "Tot" of the first row, when the query gave one.
std::optional<Currency> total(const SQLStatement &statement)
{
    const RecordSetPtr rs = imDB::db ? imDB::db->SQLSelect(statement) : nullptr;
    if (!rs || rs->AfterLastRow())
        return std::nullopt;
    return rs->Field(QStringLiteral("Tot")).CurrencyValue();
}

QString foldedId(const QString &acid)
{
    return acid.toCaseFolded();
}

// A stored year "1000" to "9998" that reads back as its own number and whose next year's
// "YYYY-01-01" sorts after all of it: a year's balance is then the sum of the years up to it.
bool isPlainYear(const QString &text)
{
    if (text.size() != 4)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    const int year = text.toInt();
    return year >= 1000 && year <= 9998;
}

// Sums added with the lost low-order parts carried along, so the order of the terms does not show.
class Sum final
{
public:
    void Add(double value)
    {
        const double t = m_sum + value;
        m_carry += std::abs(m_sum) >= std::abs(value) ? (m_sum - t) + value : (value - t) + m_sum;
        m_sum = t;
    }
    double Value() const { return m_sum + m_carry; }

private:
    double m_sum = 0;
    double m_carry = 0;
};

} // namespace

BalSheetForYear::BalSheetForYear()
{
    if (const RecordSetPtr rs = imDB::db ? imDB::db->SQLSelect(SQLStatement(kAccounts)) : nullptr) {
        for (; !rs->AfterLastRow(); rs->MoveNext()) {
            struct_bsheet account;
            account.acName = rs->Field(QStringLiteral("AcName")).StringValue();
            account.acid = rs->Field(QStringLiteral("AcctID")).StringValue();
            AccountList << account.acName + QLatin1Char('|') + account.acid;
            Accounts.push_back(account);
        }
    }
    if (!readGrouped())
        readPerAccount();
    // The first entry of a pair answers, as a scan from the start would find it.
    for (size_t i = 0; i < Amounts.size(); ++i) {
        const auto key = std::make_pair(foldedId(Amounts[i].acid), Amounts[i].Year);
        if (!m_index.contains(key))
            m_index.insert(key, i);
    }
}

bool BalSheetForYear::readGrouped()
{
    const RecordSetPtr rs = imDB::db ? imDB::db->SQLSelect(SQLStatement(kByYear)) : nullptr;
    if (!rs)
        return false;
    // Per account id as stored (the engine matches ids exactly), the total of each year.
    QHash<QString, std::map<qint64, double>> totals;
    for (; !rs->AfterLastRow(); rs->MoveNext()) {
        const DatabaseField yearField = rs->Field(QStringLiteral("Yr"));
        const QString yearText = yearField.StringValue();
        if (yearField.IsNull() || !isPlainYear(yearText) || rs->Field(QStringLiteral("Early")).IntegerValue() != 0)
            return false; // text of another form: the statements per account and year answer
        const qint64 year = yearText.toInt();
        if (YearList.empty() || YearList.back() != year)
            YearList.push_back(year);
        const DatabaseField id = rs->Field(QStringLiteral("AcctID"));
        if (!id.IsNull()) // a bound id never matches a missing one
            totals[id.StringValue()][year] = rs->Field(QStringLiteral("Tot")).DoubleValue();
    }
    if (!std::is_sorted(YearList.begin(), YearList.end()) ||
        std::adjacent_find(YearList.begin(), YearList.end()) != YearList.end())
        return false;

    Amounts.reserve(YearList.size() * Accounts.size());
    for (const qint64 year : YearList) {
        for (const struct_bsheet &account : Accounts) {
            struct_amounts entry;
            entry.acid = account.acid;
            entry.Year = year;
            const auto found = totals.constFind(account.acid);
            if (found != totals.constEnd()) {
                Sum balance;
                for (const auto &[y, total] : *found) {
                    if (y > year)
                        break;
                    balance.Add(total);
                }
                entry.Balance = Currency::FromDouble(balance.Value());
                const auto movement = found->find(year);
                if (movement != found->end())
                    entry.Movement = Currency::FromDouble(movement->second);
            }
            Amounts.push_back(entry);
        }
    }
    return true;
}

void BalSheetForYear::readPerAccount()
{
    YearList = ReportQueries::TransactionYears();
    Amounts.clear();
    for (const qint64 year : YearList) {
        for (const struct_bsheet &account : Accounts) {
            struct_amounts entry;
            entry.acid = account.acid;
            entry.Year = year;
            SQLStatement statement(kBalance);
            statement.Bind(QStringLiteral("acid"), account.acid);
            statement.Bind(QStringLiteral("nextyear"), QString::number(year + 1) + QStringLiteral("-01-01"));
            if (const auto balance = total(statement))
                entry.Balance = *balance;
            Amounts.push_back(entry);
        }
    }
    for (struct_amounts &entry : Amounts) {
        SQLStatement statement(kMovement);
        statement.Bind(QStringLiteral("acid"), entry.acid);
        statement.Bind(QStringLiteral("year"), QString::number(entry.Year));
        if (const auto movement = total(statement))
            entry.Movement = *movement;
    }
}

const BalSheetForYear::struct_amounts *BalSheetForYear::find(const QString &acid, qint64 year) const
{
    const auto it = m_index.constFind(std::make_pair(foldedId(acid), year));
    return it == m_index.constEnd() ? nullptr : &Amounts[*it];
}

Currency BalSheetForYear::AccountMovementForYear(const QString &acid, qint64 year) const
{
    const struct_amounts *entry = find(acid, year);
    return entry ? entry->Movement : Currency();
}

Currency BalSheetForYear::AccountBalanceForYear(const QString &acid, qint64 year) const
{
    const struct_amounts *entry = find(acid, year);
    return entry ? entry->Balance : Currency();
}
