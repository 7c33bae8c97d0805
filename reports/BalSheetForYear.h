#pragma once

#include "platform/Currency.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <utility>
#include <vector>

// The balance sheet's figures, read once at construction: for every account and every year in
// which any transaction is dated, the total of the account's amounts up to 31 December of the
// year (Balance) and within the year (Movement). Opening balances are in neither.
class BalSheetForYear final
{
public:
    struct struct_amounts
    {
        QString acid; // the full account id
        qint64 Year = 0;
        Currency Balance;
        Currency Movement;
    };

    struct struct_bsheet
    {
        QString acName;
        QString acid;
    };

    BalSheetForYear();

    // 0 when the account id (letter case ignored) and year have no entry.
    Currency AccountMovementForYear(const QString &acid, qint64 year) const;
    Currency AccountBalanceForYear(const QString &acid, qint64 year) const;

    // "name|id" per account, by name.
    QStringList AccountList;
    // The same accounts, name and id apart: an id may hold a "|".
    std::vector<struct_bsheet> Accounts;
    // Years with transactions, ascending.
    std::vector<qint64> YearList;

private:
    // From one grouped statement; false (nothing kept) when a stored date is of another form.
    bool readGrouped();
    // Two statements per account and year.
    void readPerAccount();
    // The first entry of an account id and year.
    const struct_amounts *find(const QString &acid, qint64 year) const;

    std::vector<struct_amounts> Amounts;
    QHash<std::pair<QString, qint64>, size_t> m_index;
};
