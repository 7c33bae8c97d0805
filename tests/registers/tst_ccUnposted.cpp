/*
 * Drives the pane of unposted transactions through its grid and checks both what the grid shows
 * and what the tables hold. Tests write accounts, categories and transactions first and then call
 * Update, because the grid lists what was stored when it was last filled. A choice is made by
 * clicking column 4 while a hook answers the pop-up, so no menu waits for a user. The database,
 * the pane and the model tester are rebuilt around each test.
 */
#include "PaneTestData.h"

#include "controls/SpecialLB.h"
#include "data/DBConstants.h"
#include "platform/ScriptedModal.h"
#include "platform/widgets/ListBoxModel.h"
#include "registers/ccUnposted.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QMenu>
#include <QTest>

using namespace PaneTestData;

namespace {

// Answers the grid's pop-up with the entry of that text; an empty answer dismisses it.
struct MenuAnswer
{
    // The hook captures this, so the object must stay where it is and outlive every click it
    // answers. Entries are matched on their data with a case-sensitive comparison: with FOOD
    // listed before food, the answer "food" passes over the first and returns the second.
    explicit MenuAnswer(QString text) : answer(std::move(text))
    {
        ListBox::SetPopupMenuHook([this](QMenu &menu, QPoint) -> QAction * {
            // Cleared on each pop-up, so offered describes the last menu only.
            offered.clear();
            for (QAction *action : menu.actions())
                offered << (action->isSeparator() ? QStringLiteral("-") : action->data().toString());
            for (QAction *action : menu.actions())
                if (!action->isSeparator() && action->data().toString() == answer)
                    return action;
            // An answer that matches no entry ends here, and the null action stands for a menu
            // closed without a choice.
            return nullptr;
        });
    }
    // Without this the hook would keep a pointer to a destroyed object and use it at the next
    // pop-up.
    ~MenuAnswer() { ListBox::SetPopupMenuHook({}); }
    QString answer;
    QStringList offered;
};

// QVERIFY returns from this helper only. After an invalid rectangle the calling test goes on
// without a click, though it is already marked as failed.
void clickCell(SpecialLB &grid, int row, int column)
{
    const QRect rect = grid.CellRect(row, column);
    QVERIFY(rect.isValid());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

// Reads column 2 from top to bottom, so comparing the result checks the order of the rows as well
// as their presence.
QStringList payees(const SpecialLB &grid)
{
    QStringList out;
    for (int r = 0; r < grid.ListCount(); ++r)
        out << grid.CellStringValue(r, 2);
    return out;
}

} // namespace

class tst_ccUnposted final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameOrderOnEveryEngine();
    void init();
    void cleanup();
    void emptyList();
    void listsUnpostedByDate();
    void choosingPostsAndRemovesRow_data();
    void choosingPostsAndRemovesRow();
    void vanishedTransactionIsDropped();
    void failedSaveKeepsRowUnposted();

private:
    // Members are destroyed in reverse order, so the tester goes before the pane that owns the
    // grid, and the database last, as in cleanup.
    std::shared_ptr<imDBInterface> m_db;
    std::unique_ptr<ccUnposted> m_pane;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void tst_ccUnposted::init()
{
    m_db = OpenFresh();
    m_pane = std::make_unique<ccUnposted>();
    // The tester watches the grid's model from here on and fails the running test if a fill or a
    // row removal breaks the rules of Qt's item models.
    m_tester = std::make_unique<QAbstractItemModelTester>(m_pane->lbTrans()->Model());
    // clickCell needs a valid rectangle for the last column, hence a fixed size and a shown pane.
    m_pane->resize(700, 300);
    m_pane->show();
}

void tst_ccUnposted::cleanup()
{
    m_tester.reset();
    m_pane.reset();
    // Both handles are dropped so that nothing carries over to the next test. Resetting an empty
    // pointer does nothing, which lets sameOrderOnEveryEngine call cleanup itself before Qt Test
    // calls it again.
    imDB::db.reset();
    m_db.reset();
}

void tst_ccUnposted::emptyList()
{
    AddAccount(QStringLiteral("111"), QStringLiteral("Main"), QStringLiteral("CHECKING"));
    // The category 0 is not UnpostedCategoryKey, so this row must stay off the list.
    AddTrans(QStringLiteral("111"), QStringLiteral("2024-01-02"), QStringLiteral("Posted"), -5, 0);
    m_pane->Update();
    QCOMPARE(m_pane->lbTrans()->ListCount(), 0);
    // The columns have to be set up even when there is no row to show.
    QVERIFY(!m_pane->lbTrans()->ColumnWidths().isEmpty());
}

void tst_ccUnposted::listsUnpostedByDate()
{
    AddAccount(QStringLiteral("111"), QStringLiteral("Main"), QStringLiteral("CHECKING"));
    AddCategory(QStringLiteral("Zoo"));
    AddCategory(QStringLiteral("Food"));
    // Stored before the earlier transaction, so neither insertion order nor key order can pass for
    // date order.
    const qint64 late = AddTrans(QStringLiteral("111"), QStringLiteral("2024-03-05"), QStringLiteral("Late"), 12.5,
                                 UnpostedCategoryKey);
    const qint64 early = AddTrans(QStringLiteral("111"), QStringLiteral("2024-01-02"), QStringLiteral("Early"), -1234.5,
                                  UnpostedCategoryKey);
    AddTrans(QStringLiteral("111"), QStringLiteral("2024-02-01"), QStringLiteral("Posted"), -5, 0);
    // An account id that names no account is still unposted and listed.
    AddTrans(QStringLiteral("999"), QStringLiteral("2024-02-10"), QStringLiteral("Orphan"), -1, UnpostedCategoryKey);

    m_pane->Update();
    SpecialLB &grid = *m_pane->lbTrans();
    QCOMPARE(payees(grid), (QStringList{"Early", "Orphan", "Late"}));
    // The row tag carries the transaction's key, which ties a grid row to its record.
    QCOMPARE(grid.RowTag(0).toLongLong(), early);
    QCOMPARE(grid.RowTag(2).toLongLong(), late);
    QCOMPARE(grid.CellStringValue(0, 0), QStringLiteral("Main"));
    QCOMPARE(grid.CellStringValue(1, 0), QString());
    QCOMPARE(grid.Cell(0, 1), QStringLiteral("02-Jan-2024"));
    QCOMPARE(grid.CellCurrencyValue(0, 3), Currency::FromDouble(-1234.5));
    // A negative amount is shown in brackets; a positive one ends in a space where the closing
    // bracket would be.
    QCOMPARE(grid.Cell(0, 3), QStringLiteral("(1,234.50)"));
    QCOMPARE(grid.Cell(2, 3), QStringLiteral("12.50 "));
    QCOMPARE(grid.CellStringValue(0, 4), QString());
    // Every row offers every category in name order, the reserved one among them.
    for (int r = 0; r < grid.ListCount(); ++r)
        QCOMPARE(grid.DropDownChoices(r, 4), QStringLiteral("Food,Transfer,Zoo"));
}

void tst_ccUnposted::choosingPostsAndRemovesRow_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("postedTo"); // name of the category the transaction gets; empty: stays unposted

    QTest::newRow("category") << "Zoo"
                              << "Zoo";
    QTest::newRow("reserved category") << "Transfer"
                                       << "Transfer";
    // Names equal but for case: the entry chosen wins, not the first of the name.
    QTest::newRow("case twin") << "food"
                               << "food";
    QTest::newRow("dismissed") << ""
                               << "";
}

void tst_ccUnposted::choosingPostsAndRemovesRow()
{
    QFETCH(QString, answer);
    QFETCH(QString, postedTo);

    AddAccount(QStringLiteral("111"), QStringLiteral("Main"), QStringLiteral("CHECKING"));
    AddCategory(QStringLiteral("Zoo"));
    AddCategory(QStringLiteral("food"));
    AddCategory(QStringLiteral("FOOD"));
    AddTrans(QStringLiteral("111"), QStringLiteral("2024-01-01"), QStringLiteral("First"), -1, UnpostedCategoryKey);
    const qint64 key = AddTrans(QStringLiteral("111"), QStringLiteral("2024-01-02"), QStringLiteral("Second"), -2,
                                UnpostedCategoryKey);
    AddTrans(QStringLiteral("111"), QStringLiteral("2024-01-03"), QStringLiteral("Third"), -3, UnpostedCategoryKey);
    m_pane->Update();

    ScriptedModal modal;
    MenuAnswer menu(answer);
    clickCell(*m_pane->lbTrans(), 1, 4);
    // The order is by character code, capitals before small letters, which puts food after Zoo and
    // away from FOOD.
    QCOMPARE(menu.offered, (QStringList{"FOOD", "Transfer", "Zoo", "food"}));
    QVERIFY(modal.messages.isEmpty());

    // Read from the table rather than the pane, so the test sees what was really saved.
    const QString secAc = Scalar(QStringLiteral("SELECT SecAc FROM Trans WHERE mKey = %1").arg(key));
    if (postedTo.isEmpty()) {
        QCOMPARE(secAc.toLongLong(), UnpostedCategoryKey);
        QCOMPARE(payees(*m_pane->lbTrans()), (QStringList{"First", "Second", "Third"}));
        return;
    }
    // Looks the name up by the stored key; the comparison minds letter case, so a posting to FOOD
    // would fail the "case twin" row.
    QCOMPARE(Scalar(QStringLiteral("SELECT AcName FROM PostAcs WHERE mKey = %1").arg(secAc)), postedTo);
    QCOMPARE(payees(*m_pane->lbTrans()), (QStringList{"First", "Third"}));
}

void tst_ccUnposted::vanishedTransactionIsDropped()
{
    AddAccount(QStringLiteral("111"), QStringLiteral("Main"), QStringLiteral("CHECKING"));
    AddCategory(QStringLiteral("Zoo"));
    const qint64 key =
        AddTrans(QStringLiteral("111"), QStringLiteral("2024-01-02"), QStringLiteral("Gone"), -2, UnpostedCategoryKey);
    m_pane->Update();
    // Deleted after Update, so the grid still shows a row whose record is gone when the click
    // comes.
    Exec(SQLStatement(QStringLiteral("DELETE FROM Trans WHERE mKey = %1").arg(key)));

    ScriptedModal modal;
    MenuAnswer menu(QStringLiteral("Zoo"));
    clickCell(*m_pane->lbTrans(), 0, 4);
    QVERIFY(modal.messages.isEmpty());
    QCOMPARE(m_pane->lbTrans()->ListCount(), 0);
    // Shows that choosing a category did not write the deleted transaction back.
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM Trans")), QStringLiteral("0"));
}

void tst_ccUnposted::failedSaveKeepsRowUnposted()
{
    AddAccount(QStringLiteral("111"), QStringLiteral("Main"), QStringLiteral("CHECKING"));
    AddCategory(QStringLiteral("Zoo"));
    AddTrans(QStringLiteral("111"), QStringLiteral("2024-01-02"), QStringLiteral("Stuck"), -2, UnpostedCategoryKey);
    // The trigger stops updates only, so the row above could still be inserted. RAISE(ABORT) is
    // SQLite syntax, which ties this test to that engine.
    Exec(SQLStatement(
        QStringLiteral("CREATE TRIGGER no_update BEFORE UPDATE ON Trans BEGIN SELECT RAISE(ABORT, 'read only'); END")));
    m_pane->Update();

    ScriptedModal modal;
    MenuAnswer menu(QStringLiteral("Zoo"));
    clickCell(*m_pane->lbTrans(), 0, 4);
    QCOMPARE(modal.messages.size(), 1);
    QVERIFY(modal.messages.at(0).startsWith(QStringLiteral("Database Error.\n")));
    QCOMPARE(payees(*m_pane->lbTrans()), QStringList{QStringLiteral("Stuck")});
}

// Rows of one date come by key on every engine, also after an edit (PostgreSQL then keeps the
// row's new version at the end of its table).
void tst_ccUnposted::sameOrderOnEveryEngine()
{
    // init has already opened a pane and a database; they go before the loop opens its own.
    cleanup();
    for (const TestEngine &engine : AvailableTestEngines()) {
        m_db = engine.open();
        AddAccount(QStringLiteral("111"), QStringLiteral("Main"), QStringLiteral("CHECKING"));
        QList<qint64> keys;
        keys << AddTrans(QStringLiteral("111"), QStringLiteral("2024-01-01"), QStringLiteral("early"), -1,
                         UnpostedCategoryKey);
        for (const char *payee : {"same day a", "same day b", "same day c"})
            keys << AddTrans(QStringLiteral("111"), QStringLiteral("2024-02-01"), QString::fromLatin1(payee), -1,
                             UnpostedCategoryKey);
        // Edits the first of the three rows of one day. With keys 1 to 4, an engine listing ties
        // by storage position could return 1, 3, 4, 2 instead of 1, 2, 3, 4.
        SQLStatement edit(QStringLiteral("UPDATE Trans SET TrnAmt = -5 WHERE mKey = :k"));
        edit.Bind(QStringLiteral("k"), keys.at(1));
        Exec(edit);
        ccUnposted pane;
        pane.Update();
        QList<qint64> listed;
        for (int r = 0; r < pane.lbTrans()->ListCount(); ++r)
            listed << pane.lbTrans()->RowTag(r).toLongLong();
        QVERIFY2(listed == keys, qPrintable(engine.name));
        imDB::db.reset();
        m_db.reset();
    }
}

QTEST_MAIN(tst_ccUnposted)
#include "tst_ccUnposted.moc"
