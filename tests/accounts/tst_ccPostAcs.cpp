/*
 * Edits the category list the way a user does, by typing into a cell, choosing from a cell's menu
 * and pressing plus or minus, and then compares the stored rows, the list and the messages. Each
 * test builds a Pane over a fresh database, with a ScriptedModal that hands out queued yes/no
 * answers and keeps the questions and messages. Row numbers shift whenever the list is rebuilt in
 * name order, so stored rows are looked up by the keys kept in the Pane. SQLite triggers make
 * chosen writes fail.
 */
#include "accounts/ccPostAcs.h"
#include "controls/ListBoxHeading.h"
#include "data/DBConstants.h"
#include "platform/ScriptedModal.h"
#include "tests/accounts/AccountsTestSupport.h"

#include <QAbstractItemModelTester>

using namespace AccountsTest;

namespace {

// Both texts name Food, which stands at row 0 of a new Pane, the row that minusRules selects.
const QString kClosing = QStringLiteral("Category 'Food' deleted.\n\nAll Transactions affected are now flagged as "
                                        "UnPosted.\nAll Filters that used the category have been removed.");
const QString kQuestion = QStringLiteral("Transactions exist for this Category, Food\n\n"
                                         "Are you sure you wish to remove the Category?");

// A shown pane over a fresh database with the categories Food, Salary and fuel (by name: Food,
// Salary, fuel: capitals sort first).
struct Pane
{
    Pane()
    {
        OpenFreshDatabase();
        // Added in an order that differs from the name order, so a list left in key order would
        // fail the comparisons. Queries sorted by mKey give fuel, Food, Salary.
        fuel = AddCategory(QStringLiteral("fuel"), QStringLiteral("Expense"));
        food = AddCategory(QStringLiteral("Food"), QStringLiteral("Expense"));
        salary = AddCategory(QStringLiteral("Salary"), QStringLiteral("Income"));
        pane.resize(300, 300);
        pane.show();
        // Attached before the first Update, so that the filling of the list is checked too. In its
        // default mode the tester reports a broken model as a test failure.
        tester = std::make_unique<QAbstractItemModelTester>(pane.lbActs()->model());
        pane.Update();
    }
    SpecialLB &grid() { return *pane.lbActs(); }

    ScriptedModal modal;
    ccPostAcs pane;
    // Declared after the pane and so destroyed before it, while the model it watches still exists.
    std::unique_ptr<QAbstractItemModelTester> tester;
    qint64 fuel = -1;
    qint64 food = -1;
    qint64 salary = -1;
};

} // namespace

class tst_ccPostAcs final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void listLeavesOutReservedRow();
    void renameSelectsTheRenamedCategory();
    void typeChange_data();
    void typeChange();
    void plusTwiceSelectsFirstNew();
    void editOfRemovedCategoryIsNotWritten_data();
    void editOfRemovedCategoryIsNotWritten();
    void failedSaveStillRebuilds();
    void minusRules_data();
    void minusRules();
    void failedRemovalChangesNothing_data();
    void failedRemovalChangesNothing();
};

void tst_ccPostAcs::cleanup()
{
    imDB::db.reset();
}

void tst_ccPostAcs::listLeavesOutReservedRow()
{
    Pane p;
    QCOMPARE(ColumnTexts(p.grid(), 0), (QStringList{"Food", "Salary", "fuel"}));
    QCOMPARE(ColumnTexts(p.grid(), 1), (QStringList{"Expense", "Income", "Expense"}));
    // The row tag holds the category's mKey, which ties a row to its record even when names repeat
    // or the order changes.
    QCOMPARE(p.grid().RowTag(1).toLongLong(), p.salary);
    QCOMPARE(p.grid().DropDownChoices(2, 1), QStringLiteral("Expense,Income"));
    QCOMPARE(p.grid().ListIndex(), -1);
    QVERIFY(p.pane.lbHead()->IsOpened());
    QCOMPARE(p.pane.lbHead()->HeadingTitles(), (QStringList{"Category Name", "Account Type"}));

    // With no database, Update has to empty the list and not keep the old rows. The local variable
    // holds the connection meanwhile, so that it can be put back afterwards.
    auto db = std::exchange(imDB::db, nullptr);
    p.pane.Update();
    QCOMPARE(p.grid().ListCount(), 0);
    imDB::db = db;
}

void tst_ccPostAcs::renameSelectsTheRenamedCategory()
{
    Pane p;
    GridDriving::typeIntoCell(p.grid(), 0, 0, QStringLiteral("Zoo"));
    QCOMPARE(Value(QStringLiteral("SELECT AcName || '/' || AcType FROM PostAcs WHERE mKey = :k"), p.food),
             QStringLiteral("Zoo/Expense"));
    // Zoo moves from row 0 to row 1, as capitals sort before small letters: S (83), Z (90), f
    // (102).
    QCOMPARE(ColumnTexts(p.grid(), 0), (QStringList{"Salary", "Zoo", "fuel"}));
    // The renamed category stays selected in its new place.
    QCOMPARE(p.grid().ListIndex(), 1);
    QCOMPARE(p.grid().RowTag(1).toLongLong(), p.food);
    // So the minus button removes it, and not Salary, which now stands at its old place.
    ClickMinus(*p.pane.btnPM());
    // The one message is the closing one; no transaction uses Zoo, so no question comes first.
    QCOMPARE(p.modal.messages.size(), 1);
    QVERIFY(p.modal.messages.first().startsWith(QStringLiteral("Category 'Zoo' deleted.")));
    QCOMPARE(ColumnTexts(p.grid(), 0), (QStringList{"Salary", "fuel"}));
    // Emptied so that the check at the end sees just what the next rename causes.
    p.modal.messages.clear();

    // An empty name and a duplicate are both taken.
    GridDriving::typeIntoCell(p.grid(), 1, 0, QStringLiteral("Salary"));
    // Row 1 is fuel by now, so this rename leaves two categories called Salary, told apart by
    // their keys.
    QCOMPARE(ColumnTexts(p.grid(), 0), (QStringList{"Salary", "Salary"}));
    QVERIFY(p.modal.messages.isEmpty());
}

void tst_ccPostAcs::typeChange_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("stored");
    QTest::newRow("chosen") << QStringLiteral("Income") << QStringLiteral("Income");
    // A null answer plays the user closing the menu without choosing; fuel then keeps its Expense.
    QTest::newRow("closed without a choice") << QString() << QStringLiteral("Expense");
}

void tst_ccPostAcs::typeChange()
{
    QFETCH(QString, answer);
    QFETCH(QString, stored);
    Pane p;
    // Has to exist before the click, because the click is what opens the menu.
    MenuChoice menu(answer);
    GridDriving::clickCell(p.grid(), 2, 1);
    QCOMPARE(menu.shown, 1);
    QCOMPARE(menu.offered, (QStringList{"Expense", "Income"}));
    QCOMPARE(Value(QStringLiteral("SELECT AcName || '/' || AcType FROM PostAcs WHERE mKey = :k"), p.fuel),
             QStringLiteral("fuel/") + stored);
    QCOMPARE(p.grid().CellStringValue(2, 1), stored);
    // The clicked row is the selected one afterwards, whether or not a type was chosen.
    QCOMPARE(p.grid().ListIndex(), 2);
}

void tst_ccPostAcs::plusTwiceSelectsFirstNew()
{
    Pane p;
    // Differs from the name of a new category just in case and has the other type. It must neither
    // count as the same name nor take the selection.
    Execute(QStringLiteral("INSERT INTO PostAcs (AcName, AcType) VALUES ('new-category', 'Income')"));
    ClickPlus(*p.pane.btnPM());
    ClickPlus(*p.pane.btnPM());
    QCOMPARE(Column(QStringLiteral("SELECT AcType FROM PostAcs WHERE AcName = 'NEW-CATEGORY'")),
             (QStringList{"Expense", "Expense"}));
    QCOMPARE(ColumnTexts(p.grid(), 0),
             (QStringList{"Food", "NEW-CATEGORY", "NEW-CATEGORY", "Salary", "fuel", "new-category"}));
    // The second press adds another row of the same name, and the selection goes to the first of
    // the two, row 1. Byte order gives N (78) before S (83), f (102) and n (110), so the
    // small-letter name ends at row 5.
    QCOMPARE(p.grid().ListIndex(), 1);
}

void tst_ccPostAcs::failedSaveStillRebuilds()
{
    Pane p;
    // The trigger aborts every insert into PostAcs with the text "full", which must reach the user
    // in the message.
    Execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON PostAcs BEGIN SELECT RAISE(ABORT, 'full'); END"));
    // A row is selected first, so that the -1 at the end shows that the list was rebuilt and the
    // selection dropped.
    p.grid().ListIndex(1);
    ClickPlus(*p.pane.btnPM());
    QCOMPARE(p.modal.messages, QStringList{QStringLiteral("Database Error.\nfull")});
    QCOMPARE(ColumnTexts(p.grid(), 0), (QStringList{"Food", "Salary", "fuel"}));
    QCOMPARE(p.grid().ListIndex(), -1);
}

void tst_ccPostAcs::minusRules_data()
{
    QTest::addColumn<bool>("select");
    QTest::addColumn<bool>("withTrans");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("removed");

    // Transactions exist and a yes is waiting, yet without a selection nothing is asked and
    // nothing is removed.
    QTest::newRow("nothing selected") << false << true << QList<bool>{true} << QStringList{}
                                      << QStringList{"There is no Category selected."} << false;
    // The waiting answer is no, so if a question were asked after all, the category would stay and
    // the row would fail.
    QTest::newRow("no transactions: no question")
        << true << false << QList<bool>{false} << QStringList{} << QStringList{kClosing} << true;
    QTest::newRow("answer no") << true << true << QList<bool>{false} << QStringList{kQuestion} << QStringList{}
                               << false;
    QTest::newRow("answer yes") << true << true << QList<bool>{true} << QStringList{kQuestion} << QStringList{kClosing}
                                << true;
}

void tst_ccPostAcs::minusRules()
{
    QFETCH(bool, select);
    QFETCH(bool, withTrans);
    QFETCH(QList<bool>, answers);
    QFETCH(QStringList, questions);
    QFETCH(QStringList, messages);
    QFETCH(bool, removed);
    Pane p;
    if (withTrans) {
        // Two transactions, so that moving just the first one would be noticed.
        AddTrans(QStringLiteral("111"), DateTime(2024, 1, 1), -5, p.food);
        AddTrans(QStringLiteral("111"), DateTime(2024, 1, 2), -6, p.food);
    }
    // Salary's transaction and filter must come through every case unchanged; they show that a
    // removal keeps to its own category.
    AddTrans(QStringLiteral("111"), DateTime(2024, 1, 3), -7, p.salary);
    AddFilter(QStringLiteral("TESCO"), p.food);
    AddFilter(QStringLiteral("ACME"), p.salary);
    if (select)
        p.grid().ListIndex(0);
    // Queued before the click, since the question is asked and answered while the click is
    // handled.
    for (bool answer : answers)
        p.modal.yesNoAnswers.push_back(answer);
    ClickMinus(*p.pane.btnPM());

    QCOMPARE(p.modal.questions, questions);
    QCOMPARE(p.modal.messages, messages);
    const QStringList transBefore =
        withTrans ? QStringList{QString::number(p.food), QString::number(p.food)} : QStringList{};
    const QString unposted = QString::number(UnpostedCategoryKey);
    const QStringList foodTrans = withTrans ? QStringList{unposted, unposted} : QStringList{};
    // If Food had key 2 and Salary key 3, the column would read 2, 2, 3 before a removal;
    // afterwards the first two hold the unposted key and the 3 stays.
    QCOMPARE(Column(QStringLiteral("SELECT SecAc FROM Trans ORDER BY mKey")),
             (removed ? foodTrans : transBefore) + QStringList{QString::number(p.salary)});
    const QStringList filters = removed ? QStringList{"ACME"} : QStringList{"TESCO", "ACME"};
    QCOMPARE(Column(QStringLiteral("SELECT Contains FROM Filters ORDER BY mKey")), filters);
    // By key, the reserved Transfer row comes first and the others follow in the order Pane added
    // them.
    const QStringList categories =
        removed ? QStringList{"Transfer", "fuel", "Salary"} : QStringList{"Transfer", "fuel", "Food", "Salary"};
    QCOMPARE(Column(QStringLiteral("SELECT AcName FROM PostAcs ORDER BY mKey")), categories);
    if (removed) {
        QCOMPARE(ColumnTexts(p.grid(), 0), (QStringList{"Salary", "fuel"}));
        // Nothing is selected after a removal, so a second press of minus would not take the
        // category that moved up to row 0.
        QCOMPARE(p.grid().ListIndex(), -1);
    }
}

// Each case blocks one of the two deletes that make up a removal, so a failure at either must undo
// what the other steps did.
void tst_ccPostAcs::failedRemovalChangesNothing_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("message");
    QTest::newRow("category row") << QStringLiteral("BEFORE DELETE ON PostAcs")
                                  << QStringLiteral("Database Error.\nkept");
    QTest::newRow("filters") << QStringLiteral("BEFORE DELETE ON Filters") << QStringLiteral("Database Error.\nkept");
}

void tst_ccPostAcs::failedRemovalChangesNothing()
{
    QFETCH(QString, trigger);
    QFETCH(QString, message);
    Pane p;
    AddTrans(QStringLiteral("111"), DateTime(2024, 1, 1), -5, p.food);
    // SQLite fires the trigger once for each deleted row, so without a filter on Food the filters
    // case would not fail at all.
    AddFilter(QStringLiteral("TESCO"), p.food);
    Execute(QStringLiteral("CREATE TRIGGER refuse ") + trigger +
            QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    p.grid().ListIndex(0);
    // Food has a transaction, so the question must be answered with yes before a delete is tried.
    p.modal.yesNoAnswers.push_back(true);
    ClickMinus(*p.pane.btnPM());
    // All or nothing: the transactions keep their category, the filter and the category stay.
    QCOMPARE(p.modal.messages, QStringList{message});
    QCOMPARE(Column(QStringLiteral("SELECT SecAc FROM Trans")), QStringList{QString::number(p.food)});
    QCOMPARE(Column(QStringLiteral("SELECT Contains FROM Filters")), QStringList{"TESCO"});
    QCOMPARE(ColumnTexts(p.grid(), 0), (QStringList{"Food", "Salary", "fuel"}));
}

void tst_ccPostAcs::editOfRemovedCategoryIsNotWritten_data()
{
    QTest::addColumn<bool>("typeChoice"); // else a rename
    QTest::newRow("type chosen") << true;
    QTest::newRow("renamed") << false;
}

// The pane still shows Salary at row 1 while its record is gone. The edit must notice that, add no
// new record, name the category as it was listed (Salary, not the typed Wages) and fill the list
// again.
void tst_ccPostAcs::editOfRemovedCategoryIsNotWritten()
{
    QFETCH(bool, typeChoice);
    Pane p;
    // Removed elsewhere after the list was filled.
    Execute(QStringLiteral("DELETE FROM PostAcs WHERE AcName = 'Salary'"));
    if (typeChoice)
        QVERIFY(GridDriving::chooseFromCellMenu(p.grid(), 1, 1, QStringLiteral("Expense")));
    else
        GridDriving::typeIntoCell(p.grid(), 1, 0, QStringLiteral("Wages"));
    QCOMPARE(p.modal.messages, QStringList{QStringLiteral("The category \"Salary\" no longer exists.\n\n"
                                                          "The list now shows the categories as they are stored.")});
    // Nothing stored in its place, and the choices offered are the stored ones.
    QCOMPARE(Column(QStringLiteral("SELECT AcName || '/' || AcType FROM PostAcs WHERE mKey <> 0 ORDER BY AcName")),
             (QStringList{"Food/Expense", "fuel/Expense"}));
    QCOMPARE(ColumnTexts(p.grid(), 0), (QStringList{"Food", "fuel"}));
}

QTEST_MAIN(tst_ccPostAcs)
#include "tst_ccPostAcs.moc"
