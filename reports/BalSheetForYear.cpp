#include "reports/BalSheetForYear.h"

#include "data/imDB.h"
#include "reports/ReportQueries.h"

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

} // namespace

BalSheetForYear::BalSheetForYear()
{
    YearList = ReportQueries::TransactionYears();

    std::vector<struct_bsheet> accounts;
    if (const RecordSetPtr rs = imDB::db ? imDB::db->SQLSelect(SQLStatement(kAccounts)) : nullptr) {
        for (; !rs->AfterLastRow(); rs->MoveNext()) {
            struct_bsheet account;
            account.acName = rs->Field(QStringLiteral("AcName")).StringValue();
            account.acid = rs->Field(QStringLiteral("AcctID")).StringValue();
            AccountList << account.acName + QLatin1Char('|') + account.acid;
            accounts.push_back(account);
        }
    }

    for (const qint64 year : YearList) {
        for (const struct_bsheet &account : accounts) {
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
    // The first entry of a pair answers, as a scan from the start would find it.
    for (size_t i = 0; i < Amounts.size(); ++i) {
        const auto key = std::make_pair(foldedId(Amounts[i].acid), Amounts[i].Year);
        if (!m_index.contains(key))
            m_index.insert(key, i);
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
