/*
 * Opens a database for a test and fills it with accounts, categories and transactions. The writers
 * and the reader all work through the global imDB::db, so a database must be open before one of
 * them runs. Each writer returns the key of its new record, for the test to find it by later.
 */
#pragma once

// A fresh SQLite database per test and small writers of the rows the panes list.

#include "data/imDB.h"
#include "tests/support/DbTestEngines.h"

#include <QString>
#include <QTest>

#include <memory>

namespace PaneTestData {

// SQLite, or the engine named by OSTREL_PANE_ENGINE ("PostgreSQL") when that one is available.
inline std::shared_ptr<imDBInterface> OpenFresh()
{
    const std::vector<TestEngine> engines = AvailableTestEngines();
    const QString wanted = qEnvironmentVariable("OSTREL_PANE_ENGINE");
    for (const TestEngine &engine : engines)
        if (!wanted.isEmpty() && engine.name == wanted)
            return engine.open();
    // Reached when the variable is unset or names an engine that is not in the list, which must
    // hold at least one.
    return engines.front().open();
}

inline void Exec(const SQLStatement &statement)
{
    imDB::db->SQLExecute(statement);
    // qFatal ends the process, so no writer goes on to read a key after a failed insert.
    if (imDB::db->Error())
        qFatal("test statement failed: %s", qPrintable(imDB::db->ErrorMessage()));
}

inline qint64 AddAccount(const QString &acctID, const QString &name, const QString &type, double opBal = 0.0)
{
    SQLStatement s(QStringLiteral("INSERT INTO Accounts (AcctID, AcName, AcType, OpBal, CreditLimit) "
                                  "VALUES (:id, :name, :type, :opbal, 0)"));
    s.Bind(QStringLiteral("id"), acctID);
    s.Bind(QStringLiteral("name"), name);
    s.Bind(QStringLiteral("type"), type);
    s.Bind(QStringLiteral("opbal"), opBal);
    Exec(s);
    return imDB::db->LastInsertID(QStringLiteral("Accounts"));
}

// A negative key leaves the numbering to the database; a key from 0 up is stored and returned as
// given.
inline qint64 AddCategory(const QString &name, const QString &type = QStringLiteral("Expense"), qint64 key = -1)
{
    SQLStatement s(key < 0 ? QStringLiteral("INSERT INTO PostAcs (AcName, AcType) VALUES (:name, :type)")
                           : QStringLiteral("INSERT INTO PostAcs (mKey, AcName, AcType) VALUES (:key, :name, :type)"));
    s.Bind(QStringLiteral("name"), name);
    s.Bind(QStringLiteral("type"), type);
    // Only the second statement has a :key to bind.
    if (key >= 0)
        s.Bind(QStringLiteral("key"), key);
    Exec(s);
    return key >= 0 ? key : imDB::db->LastInsertID(QStringLiteral("PostAcs"));
}

inline qint64 AddTrans(const QString &acctID, const QString &date, const QString &payee, double amount, qint64 secAc,
                       const QString &type = QStringLiteral("DEBIT"), const QString &ref = QString())
{
    SQLStatement s(QStringLiteral("INSERT INTO Trans (BankOrCredit, AcctID, FITID, TrnType, DtPosted, RefNum, Payee, "
                                  "TrnAmt, SecAc) VALUES ('B', :id, '', :type, :date, :ref, :payee, :amt, :sec)"));
    s.Bind(QStringLiteral("id"), acctID);
    s.Bind(QStringLiteral("type"), type);
    s.Bind(QStringLiteral("date"), date);
    s.Bind(QStringLiteral("ref"), ref);
    s.Bind(QStringLiteral("payee"), payee);
    s.Bind(QStringLiteral("amt"), amount);
    s.Bind(QStringLiteral("sec"), secAc);
    Exec(s);
    return imDB::db->LastInsertID(QStringLiteral("Trans"));
}

// One column of a query's first row, as text.
inline QString Scalar(const QString &sql)
{
    const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(sql));
    // A failed query and one without rows both give a null string.
    if (!rs || rs->AfterLastRow())
        return QString();
    // IdxField counts columns from 1.
    return rs->IdxField(1).StringValue();
}

} // namespace PaneTestData
