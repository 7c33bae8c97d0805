/*
 * Fills the database that imDB::db points to, so a test opens one before calling in here. Direct
 * debits go in by plain SQL, which lets a test store rows the application's own record class would
 * not load; accounts and transactions are saved through their record classes.
 */
#pragma once

// Rows for the direct-debit tests, written straight into a test database.
#include "data/DBAccounts.h"
#include "data/DBTrans.h"
#include "data/imDB.h"

#include <QString>

#include <optional>

namespace DDFixtures {

// A DDM row as the import may leave it: any code, either date missing. The key, or -1.
inline qint64 AddDDM(const QString &payee, double amount, const QString &freq, const std::optional<QString> &lastDate,
                     const std::optional<QString> &nextDate, const QString &reference = QString())
{
    SQLStatement insert(QStringLiteral("INSERT INTO DDM (AcName, AcRef, Amount, Freq, LastDate, NextDate) "
                                       "VALUES (:n, :r, :a, :f, :l, :x)"));
    insert.Bind(QStringLiteral("n"), payee);
    insert.Bind(QStringLiteral("r"), reference);
    insert.Bind(QStringLiteral("a"), amount);
    insert.Bind(QStringLiteral("f"), freq);
    // A missing date is bound as a default-built SQLValue, not as an empty string.
    insert.Bind(QStringLiteral("l"), lastDate ? SQLValue(*lastDate) : SQLValue());
    insert.Bind(QStringLiteral("x"), nextDate ? SQLValue(*nextDate) : SQLValue());
    imDB::db->SQLExecute(insert);
    // Checked before LastInsertID is asked, so that a refused insert gives -1 and not the key of
    // some earlier row.
    if (imDB::db->Error())
        return -1;
    return imDB::db->LastInsertID(QStringLiteral("DDM"));
}

inline qint64 AddAccount(const QString &name, const QString &acctID, double opBal, const QString &type,
                         double creditLimit = 0)
{
    DBAccounts a;
    a.AcName = name;
    a.AcctID = acctID;
    a.AcType = type;
    a.OpBal = opBal;
    a.CreditLimit = creditLimit;
    a.SaveData();
    return a.mKey();
}

inline void AddTrans(const QString &acctID, const DateTime &posted, double amount)
{
    DBTrans t;
    t.AcctID = acctID;
    t.DtPosted = posted;
    t.TrnAmt = amount;
    t.SecAc = 1;
    t.SaveData();
}

} // namespace DDFixtures
