#pragma once

// Accounts and transactions for the report tests, written straight into a test database.
#include "data/DBAccounts.h"
#include "data/DBTrans.h"
#include "data/imDB.h"

#include <QString>

#include <optional>

namespace ReportFixtures {

inline qint64 AddAccount(const QString &name, const QString &acctID, double opBal,
                         const QString &type = QStringLiteral("CHECKING"))
{
    DBAccounts a;
    a.AcName = name;
    a.AcctID = acctID;
    a.AcType = type;
    a.OpBal = opBal;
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

// A transaction as an import may leave it: any date text (or none), any number of decimals.
inline void AddRawTrans(const QString &acctID, const std::optional<QString> &posted, double amount)
{
    SQLStatement insert(QStringLiteral("INSERT INTO Trans (AcctID, DtPosted, TrnAmt, SecAc) VALUES (:a, :d, :t, 1)"));
    insert.Bind(QStringLiteral("a"), acctID);
    insert.Bind(QStringLiteral("d"), posted ? SQLValue(*posted) : SQLValue());
    insert.Bind(QStringLiteral("t"), amount);
    imDB::db->SQLExecute(insert);
}

} // namespace ReportFixtures
