/*
 * Gives page tests short calls to set up rows, query them back and drive grids, buttons and pop-up
 * menus. The database helpers work on the shared imDB::db, so OpenFreshDatabase has to run before
 * them. The Add functions each save one new record and return its key, which later calls can take
 * as a category or as the key of a query.
 */
#pragma once

// Shared by the Accounts page suites: a fresh SQLite database per test, rows written through the
// record classes, values read back by query, and the grid and button gestures.
#include "controls/SpecialLB.h"
#include "controls/qxPlusMinus.h"
#include "data/DBAccounts.h"
#include "data/DBFilters.h"
#include "data/DBPostAcs.h"
#include "data/DBTrans.h"
#include "data/imDB.h"
#include "data/qxDatabaseExtends.h"
#include "platform/widgets/ListBox.h"
#include "tests/support/DbTestEngines.h"
#include "tests/support/GridDriving.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

namespace AccountsTest {

// A fresh database at schema generation 2 as imDB::db.
inline void OpenFreshDatabase()
{
    AvailableTestEngines().front().open();
}

inline qint64 AddAccount(const QString &name, const QString &acctID, const QString &type, double opBal,
                         double limit = 0, const QString &notes = {})
{
    DBAccounts account;
    account.AcName = name;
    account.AcctID = acctID;
    account.AcType = type;
    account.OpBal = opBal;
    account.CreditLimit = limit;
    account.Notes = notes;
    account.SaveData();
    return account.mKey();
}

inline qint64 AddTrans(const QString &acctID, const DateTime &date, double amount, qint64 category = 0)
{
    DBTrans trans;
    trans.AcctID = acctID;
    trans.DtPosted = date;
    trans.TrnAmt = amount;
    trans.SecAc = category;
    trans.Payee = QStringLiteral("Payee");
    trans.SaveData();
    return trans.mKey();
}

inline qint64 AddCategory(const QString &name, const QString &type)
{
    DBPostAcs category;
    category.AcName = name;
    category.AcType = type;
    category.SaveData();
    return category.mKey();
}

inline qint64 AddFilter(const QString &contains, qint64 category)
{
    DBFilters filter;
    filter.Contains = contains;
    filter.SecAc = category;
    filter.SaveData();
    return filter.mKey();
}

inline void Execute(const QString &text)
{
    imDB::db->SQLExecute(SQLStatement(text));
    // QVERIFY2 returns from this helper only: the test is marked failed, but the caller goes on
    // running.
    QVERIFY2(!imDB::db->Error(), qPrintable(imDB::db->ErrorMessage()));
}

// The first column of every row of a query, as text.
inline QStringList Column(const QString &text, qint64 key = -1)
{
    // A key of -1 means the text has no parameter; another key is bound to k, which the text must
    // then contain.
    SQLStatement query(text);
    if (key != -1)
        qxDatabaseExtends::ParamByName(query, QStringLiteral("k"), key);
    QStringList values;
    const RecordSetPtr rs = imDB::db->SQLSelect(query);
    if (!rs)
        return {QStringLiteral("<query failed>")};
    for (; !rs->AfterLastRow(); rs->MoveNext())
        values << rs->IdxField(1).StringValue();
    return values;
}

// An empty result, a failed query and a stored empty text stay distinct: the first two come back
// as marker texts in angle brackets.
inline QString Value(const QString &text, qint64 key = -1)
{
    const QStringList values = Column(text, key);
    return values.isEmpty() ? QStringLiteral("<no row>") : values.first();
}

// Column texts of every row of a grid.
inline QStringList ColumnTexts(const SpecialLB &grid, int column)
{
    QStringList texts;
    for (int r = 0; r < grid.ListCount(); ++r)
        texts << grid.CellStringValue(r, column);
    return texts;
}

// Pop-up menus answer with the entry of this text (an empty text: closed without a choice).
struct MenuChoice
{
    explicit MenuChoice(QString answer) : answer(std::move(answer))
    {
        // The hook captures this, so copying is deleted and the object must stay alive while menus
        // may open. The destructor clears the hook rather than restoring an earlier one, so with
        // two nested objects the outer loses its hook when the inner ends.
        ListBox::SetPopupMenuHook([this](QMenu &menu, QPoint) -> QAction * {
            ++shown;
            // Holds the entries of the latest menu only, while shown keeps counting from menu to
            // menu.
            offered.clear();
            QAction *chosen = nullptr;
            for (QAction *action : menu.actions()) {
                if (action->isSeparator())
                    continue;
                offered << action->data().toString();
                // Compares the action's data, not its visible text; the first match wins, and
                // without a match null is returned.
                if (!chosen && !this->answer.isEmpty() && action->data().toString() == this->answer)
                    chosen = action;
            }
            return chosen;
        });
    }
    ~MenuChoice() { ListBox::SetPopupMenuHook({}); }
    MenuChoice(const MenuChoice &) = delete;
    MenuChoice &operator=(const MenuChoice &) = delete;

    QString answer;
    int shown = 0;
    QStringList offered;
};

// Clicks 5 pixels in from the left edge, at half height; ClickMinus does the same from the right
// edge.
inline void ClickPlus(qxPlusMinus &pair)
{
    QTest::mouseClick(&pair, Qt::LeftButton, Qt::NoModifier, QPoint(5, pair.height() / 2));
}

inline void ClickMinus(qxPlusMinus &pair)
{
    QTest::mouseClick(&pair, Qt::LeftButton, Qt::NoModifier, QPoint(pair.width() - 5, pair.height() / 2));
}

} // namespace AccountsTest
