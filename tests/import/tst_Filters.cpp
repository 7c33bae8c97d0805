/*
 * Checks ccFilters, the page that edits text filters and posts matching transactions to a
 * category, against a real database. init() opens the engine named by the global data row, stores
 * the categories Food and Fuel, then shows a page; cleanup() takes it all down again. A test
 * stores rows through the helper functions, calls Update() so that the list picks them up, acts
 * through the mouse, the keyboard or a direct slot call, and then reads the database afresh.
 * Messages and questions land in m_modal, so a scripted answer must be queued before the action
 * that asks for it.
 */
#include "controls/ListBoxHeading.h"
#include "controls/SpecialLB.h"
#include "controls/qxPlusMinus.h"
#include "data/DBConstants.h"
#include "data/DBFilters.h"
#include "data/DBPostAcs.h"
#include "data/DBTrans.h"
#include "data/imDB.h"
#include "import/ccFilters.h"
#include "platform/ScriptedModal.h"
#include "tests/support/DbTestEngines.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

namespace {

void exec(const QString &sql)
{
    // The error is checked at once, so a statement that fails shows here with the engine's own
    // text and not later as a puzzling mismatch.
    imDB::db->SQLExecute(SQLStatement(sql));
    QVERIFY2(!imDB::db->Error(), qPrintable(imDB::db->ErrorMessage()));
}

qint64 addCategory(const QString &name)
{
    DBPostAcs category;
    category.AcName = name;
    category.AcType = QStringLiteral("Expense");
    category.SaveData();
    // The key is read after SaveData(), because the tests use it to find the stored row again.
    return category.mKey();
}

// Date, amount and account are the same for each transaction; the tests tell them apart by payee
// and by the category key in SecAc.
qint64 addTrans(const QString &payee, qint64 secAc)
{
    DBTrans trans;
    trans.AcctID = QStringLiteral("A1");
    trans.DtPosted = DateTime(2024, 1, 2);
    trans.Payee = payee;
    trans.TrnAmt = -5;
    trans.SecAc = secAc;
    trans.SaveData();
    return trans.mKey();
}

qint64 addFilter(const QString &text, qint64 secAc)
{
    DBFilters filter;
    filter.Contains = text;
    filter.SecAc = secAc;
    filter.SaveData();
    return filter.mKey();
}

// Loads the transaction into a new object by its key, so the result is what the database holds now
// and not what the page or an earlier object remembers.
qint64 secAcOf(qint64 transKey)
{
    DBTrans trans;
    trans.mKey(transKey);
    return trans.SecAc;
}

// Reads the texts as the list shows them, top to bottom, so a comparison covers both the content
// and the sort order.
QStringList column0(const SpecialLB &grid)
{
    QStringList texts;
    for (int row = 0; row < grid.ListCount(); ++row)
        texts << grid.CellStringValue(row, 0);
    return texts;
}

// Chooses the menu entry with this text when a pop-up cell opens.
struct MenuChoice
{
    explicit MenuChoice(const QString &answer)
    {
        // The hook is set on the ListBox class, not on one grid, and it matches the data() of an
        // action, not its visible text. The answer is captured by value because the hook runs long
        // after the constructor has returned.
        ListBox::SetPopupMenuHook([answer](QMenu &menu, QPoint) -> QAction * {
            for (QAction *action : menu.actions())
                if (!action->isSeparator() && action->data().toString() == answer)
                    return action;
            return nullptr;
        });
    }
    // The hook would otherwise stay in place for later pop-ups, which is why the tests keep a
    // MenuChoice in a small block around the click.
    ~MenuChoice() { ListBox::SetPopupMenuHook({}); }
};

} // namespace

class tst_Filters final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();
    void emptyTable();
    void listsSortedWithCategories();
    void editTextAppliesFilter_data();
    void editTextAppliesFilter();
    void changedTextKeepsOldMatches();
    void emptyTextIsRefused();
    void chooseCategory();
    void unknownCategoryChangesNothing();
    void removedCategoryIsNotWritten_data();
    void removedCategoryIsNotWritten();
    void plusAddsNewFilter();
    void plusWithoutReservedCategory();
    void minusRemoves_data();
    void minusRemoves();
    void minusWithoutSelection();
    void failedRepostChangesNothing();
    void removedElsewhereIsNotApplied();

private:
    void edit(int row, const QString &text);
    int rowOfKey(qint64 key) const;

    // Members are destroyed in reverse order, so the tester goes before the page whose model it
    // watches, and the page before the modal script. cleanup() follows the same order.
    std::unique_ptr<ScriptedModal> m_modal;
    std::unique_ptr<ccFilters> m_page;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    // Keys of the two categories that init() stores anew for each test; -1 until then.
    qint64 m_food = -1;
    qint64 m_fuel = -1;
};

// Every test runs on each engine: SQLite always, PostgreSQL where a test server is set.
void tst_Filters::initTestCase_data()
{
    AddTestEngineRows();
}

void tst_Filters::init()
{
    QFETCH_GLOBAL(int, engine);
    // The database comes first: the helpers and the page all work through imDB::db. The tests also
    // rely on starting without filters, as emptyTable() expects no rows.
    AvailableTestEngines().at(size_t(engine)).open();
    m_modal = std::make_unique<ScriptedModal>();
    m_food = addCategory(QStringLiteral("Food"));
    m_fuel = addCategory(QStringLiteral("Fuel"));
    m_page = std::make_unique<ccFilters>();
    m_page->resize(482, 282);
    m_page->show();
    // The tests click at real cell positions, so the window has to be on screen before any of them
    // starts.
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    // From here on the tester watches the signals of the list's model, so an inconsistent insert,
    // removal or reset fails whichever test caused it.
    m_tester = std::make_unique<QAbstractItemModelTester>(m_page->lbFil()->model());
}

void tst_Filters::cleanup()
{
    // Undoes init() backwards: the tester lets go of the model before the page deletes it, and the
    // page goes while the modal script and the database still exist.
    m_tester.reset();
    m_page.reset();
    m_modal.reset();
    imDB::db.reset();
}

// Changes the text of a row the way a user does: click the cell, clear the editor, type, press
// Return. It returns once the editor has closed, so callers can check the outcome directly. After
// a re-sort the row number may belong to another filter.
void tst_Filters::edit(int row, const QString &text)
{
    SpecialLB &grid = *m_page->lbFil();
    const QRect rect = grid.CellRect(row, 0);
    QVERIFY(rect.isValid());
    // The click goes to the viewport because that is the widget CellRect() coordinates refer to;
    // it also makes the cell's editor the active one.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    auto *editor = qobject_cast<QLineEdit *>(grid.ActiveEditor());
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    // Letters beyond ASCII have no key to click: they arrive as an input method commits them.
    bool ascii = true;
    // One character at 0x80 or above sends the whole text through insert(). In "café" the last
    // letter is 0xE9, so none of it is typed key by key.
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        QTest::keyClicks(editor, text);
    else
        editor->insert(text);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!grid.IsEditing());
    // Runs the event loop a little longer, so that work queued while the editor closed can finish
    // before the caller looks at the results.
    QTest::qWait(10);
}

int tst_Filters::rowOfKey(qint64 key) const
{
    // The row tag holds the filter's key, which finds a filter again after sorting has moved it. A
    // key that is not listed gives -1, the same value ListIndex() has when nothing is selected.
    for (int row = 0; row < m_page->lbFil()->ListCount(); ++row)
        if (m_page->lbFil()->RowTag(row).toLongLong() == key)
            return row;
    return -1;
}

void tst_Filters::emptyTable()
{
    m_page->Update();
    // One explicit Update() gives a count of 1, so showing the page in init() must not have
    // counted as an update.
    QCOMPARE(m_page->UpdateCount(), 1);
    QCOMPARE(m_page->lbFil()->ListCount(), 0);
    QCOMPARE(m_page->lbFil()->ListIndex(), -1);
    // The heading may open only after the event loop has run, hence the retrying check before its
    // titles are read.
    QTRY_VERIFY(m_page->lbHead()->IsOpened());
    QCOMPARE(m_page->lbHead()->HeadingTitles(), (QStringList{"Text to Look Up", "Posting Account"}));
    QVERIFY(m_modal->messages.isEmpty());
    // The layout's places: the title, the list (its heading strip at its top) and the buttons below it.
    QCOMPARE(m_page->Label1()->geometry(), QRect(20, 10, 442, 20));
    QCOMPARE(m_page->lbHead()->geometry().top(), 42);
    // QRect::bottom() is top + height - 1. A list area from 42 with height 205 ends at 246, and
    // the buttons start right below it at 247.
    QCOMPARE(m_page->lbFil()->geometry().bottom(), 42 + 205 - 1);
    QCOMPARE(m_page->btnPM()->geometry(), QRect(20, 247, 43, 22));
}

void tst_Filters::listsSortedWithCategories()
{
    addFilter(QStringLiteral("tesco"), m_food);
    // This key is kept to prove that the row tag follows the record through sorting: SHELL is
    // stored second and must be listed at row 1, between ALDI and tesco.
    const qint64 shell = addFilter(QStringLiteral("SHELL"), m_fuel);
    addFilter(QStringLiteral("ALDI"), m_food);
    addFilter(QStringLiteral("ORPHAN"), 4242); // names no category: not listed
    m_page->Update();
    SpecialLB &grid = *m_page->lbFil();
    QCOMPARE(column0(grid), (QStringList{"ALDI", "SHELL", "tesco"}));
    QCOMPARE(grid.CellStringValue(1, 1), QStringLiteral("Fuel"));
    QCOMPARE(grid.RowTag(1).toLongLong(), shell);
    // Every category is a choice, the reserved row included, by name.
    QCOMPARE(grid.DropDownChoices(0, 1), QStringLiteral("Food,Fuel,Transfer"));
    QCOMPARE(grid.ListIndex(), -1);
}

void tst_Filters::editTextAppliesFilter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // Each row gives the text typed, the upper-case form expected in the database, and the payees
    // that must change category. Payees not named in the last column must keep what they had.
    QTest::addColumn<QList<int>>("matched"); // indexes into the payees below

    QTest::newRow("words") << "corner shop"
                           << "CORNER SHOP" << QList<int>{0, 1};
    // "_" stands for any one character and "%" for any run of them, as in SQL LIKE.
    QTest::newRow("underscore wildcard") << "a_c"
                                         << "A_C" << QList<int>{3, 7};
    QTest::newRow("percent wildcard") << "city%12"
                                      << "CITY%12" << QList<int>{4, 8};
    QTest::newRow("stored wildcard") << "tesco%express"
                                     << "TESCO%EXPRESS" << QList<int>{11};
    // Letter case folded in full, the same on every engine.
    QTest::newRow("accented letters") << "café"
                                      << "CAFÉ" << QList<int>{9};
    // The upper-case form of "ß" is "SS", so "Hauptstraße 5" folds to "HAUPTSTRASSE 5" and
    // contains the filter text. Folding letter by letter would miss it.
    QTest::newRow("sharp s") << "strasse"
                             << "STRASSE" << QList<int>{10};
    // The C++ literal is k, one backslash, s. It has to match the backslash in payee 5 as an
    // ordinary character and not act as an escape in the pattern.
    QTest::newRow("backslash literal") << "k\\s"
                                       << "K\\S" << QList<int>{5};
    QTest::newRow("quote") << "o'neil"
                           << "O'NEIL" << QList<int>{6};
    QTest::newRow("nothing") << "zzz"
                             << "ZZZ" << QList<int>{};
}

void tst_Filters::editTextAppliesFilter()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QList<int>, matched);

    const QStringList payees{"CORNER SHOP 12", "Corner Shop Deli", "CITY GARAGE",   "xABCx",
                             "CITY HALL 12",   "BACK\\SLASH",      "O'Neil's",      "PAY A_C LTD",
                             "CITY%12 SALE",   "Café Nero",        "Hauptstraße 5", "TESCO METRO EXPRESS"};
    QList<qint64> keys;
    // Unposted, another category, the reserved key: all take the filter's category.
    const qint64 starts[] = {UnpostedCategoryKey,
                             m_fuel,
                             UnpostedCategoryKey,
                             0,
                             m_fuel,
                             UnpostedCategoryKey,
                             m_fuel,
                             UnpostedCategoryKey,
                             m_fuel,
                             UnpostedCategoryKey,
                             m_fuel,
                             UnpostedCategoryKey};
    for (int i = 0; i < payees.size(); ++i)
        keys << addTrans(payees.at(i), starts[i]);
    // Written in plain SQL because the payee must be NULL rather than an empty text. Its category
    // 5 belongs to none of the other rows, so any change to it would show.
    exec(QStringLiteral(
        "insert into Trans(AcctID, DtPosted, Payee, TrnAmt, SecAc) values ('A1', '2024-01-01', NULL, 1, 5)"));
    // The neighbours put MMM at row 1 and give the edited filter something to move past. They post
    // to m_fuel, so applying one of them by mistake would not look like the expected result.
    addFilter(QStringLiteral("AAA"), m_fuel);
    const qint64 key = addFilter(QStringLiteral("MMM"), m_food);
    addFilter(QStringLiteral("ZZZZ"), m_fuel);
    m_page->Update();
    QCOMPARE(rowOfKey(key), 1);

    edit(1, typed);
    DBFilters filter;
    filter.mKey(key);
    QCOMPARE(filter.Contains, stored);
    QCOMPARE(filter.SecAc, m_food);
    // Both sides are checked: matched payees must have m_food, all others their starting value.
    for (int i = 0; i < payees.size(); ++i)
        QCOMPARE(secAcOf(keys.at(i)), matched.contains(i) ? m_food : starts[i]);
    // The NULL payee never matches.
    const RecordSetPtr rs =
        imDB::db->SQLSelect(SQLStatement(QStringLiteral("SELECT SecAc FROM Trans WHERE Payee IS NULL")));
    QCOMPARE(rs->Field(QStringLiteral("SecAc")).IntegerValue(), 5);
    // Re-sorted; the edited filter stays selected.
    SpecialLB &grid = *m_page->lbFil();
    QStringList sorted = column0(grid);
    // The expected order compares lower-case forms, and that matters for "A_C": "_" sorts before
    // "a" but after "A", so "a_c" comes before "aaa" and the edited filter moves to row 0.
    std::sort(sorted.begin(), sorted.end(),
              [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
    QCOMPARE(column0(grid), sorted);
    QCOMPARE(grid.ListIndex(), rowOfKey(key));
    QCOMPARE(grid.CellStringValue(grid.ListIndex(), 0), stored);
    QVERIFY(m_modal->messages.isEmpty());
}

void tst_Filters::changedTextKeepsOldMatches()
{
    const qint64 corner = addTrans(QStringLiteral("CORNER SHOP"), UnpostedCategoryKey);
    const qint64 garage = addTrans(QStringLiteral("GARAGE 1"), UnpostedCategoryKey);
    addFilter(QStringLiteral("X"), m_food);
    m_page->Update();
    edit(0, QStringLiteral("CORNER"));
    QCOMPARE(secAcOf(corner), m_food);
    // The second edit posts GARAGE 1 but must not undo the first: CORNER SHOP no longer matches
    // the filter and still keeps Food.
    edit(0, QStringLiteral("GARAGE"));
    QCOMPARE(secAcOf(garage), m_food);
    QCOMPARE(secAcOf(corner), m_food);
}

void tst_Filters::emptyTextIsRefused()
{
    const qint64 trans = addTrans(QStringLiteral("ANY"), UnpostedCategoryKey);
    const qint64 key = addFilter(QStringLiteral("KEEP"), m_food);
    m_page->Update();
    // Three blanks count as empty text. The edit must leave the stored filter, the transaction and
    // the text shown in the cell as they were.
    edit(0, QStringLiteral("   "));
    QCOMPARE(m_modal->messages, QStringList{QStringLiteral("The filter text cannot be empty.")});
    DBFilters filter;
    filter.mKey(key);
    QCOMPARE(filter.Contains, QStringLiteral("KEEP"));
    QCOMPARE(secAcOf(trans), UnpostedCategoryKey);
    QCOMPARE(m_page->lbFil()->CellStringValue(0, 0), QStringLiteral("KEEP"));
}

void tst_Filters::chooseCategory()
{
    // The payee is in lower case while the filter is CORNER, so this also needs matching that
    // ignores case. It starts in Food, which makes the move to Fuel visible.
    const qint64 shop = addTrans(QStringLiteral("corner shop"), m_food);
    const qint64 other = addTrans(QStringLiteral("OTHER"), UnpostedCategoryKey);
    addFilter(QStringLiteral("AAA"), m_food);
    const qint64 key = addFilter(QStringLiteral("CORNER"), m_food);
    m_page->Update();
    SpecialLB &grid = *m_page->lbFil();
    {
        MenuChoice choice(QStringLiteral("Fuel"));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, grid.CellRect(1, 1).center());
    }
    // The posting may happen after the click has returned, so the check retries until the category
    // arrives; the checks after it can then be plain ones.
    QTRY_COMPARE(secAcOf(shop), m_fuel);
    DBFilters filter;
    filter.mKey(key);
    QCOMPARE(filter.SecAc, m_fuel);
    QCOMPARE(secAcOf(other), UnpostedCategoryKey);
    QCOMPARE(grid.ListIndex(), 1);
    QCOMPARE(grid.CellStringValue(1, 1), QStringLiteral("Fuel"));

    // The same category again re-applies the filter.
    exec(QStringLiteral("update Trans set SecAc = 999999999"));
    {
        MenuChoice choice(QStringLiteral("Fuel"));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, grid.CellRect(1, 1).center());
    }
    QTRY_COMPARE(secAcOf(shop), m_fuel);
    QCOMPARE(secAcOf(other), UnpostedCategoryKey);
}

void tst_Filters::unknownCategoryChangesNothing()
{
    const qint64 shop = addTrans(QStringLiteral("SHOP"), UnpostedCategoryKey);
    const qint64 key = addFilter(QStringLiteral("SHOP"), m_food);
    m_page->Update();
    // The slot is called directly because a menu built from existing categories has no such entry
    // to click. Neither the filter nor the matching transaction may change.
    m_page->lbFil_DropDownChanged(0, 1, QStringLiteral("Food"), QStringLiteral("No Such Category"));
    DBFilters filter;
    filter.mKey(key);
    QCOMPARE(filter.SecAc, m_food);
    QCOMPARE(secAcOf(shop), UnpostedCategoryKey);
}

void tst_Filters::removedCategoryIsNotWritten_data()
{
    QTest::addColumn<QString>("meanwhile"); // run after the list was built
    QTest::addColumn<QString>("message");   // how the message begins
    QTest::addColumn<QString>("choices");   // the category choices afterwards

    QTest::newRow("removed") << "delete from PostAcs where AcName = 'Fuel'"
                             << "The category \"Fuel\" no longer exists"
                             << "Food,Transfer";
    // The categories cannot be read: nobody can tell whether the choice still stands.
    QTest::newRow("cannot tell") << "alter table PostAcs rename to PostAcsGone"
                                 << "Database Error.\n"
                                 << "Food,Fuel,Transfer";
}

// A category removed on the Accounts page after the list was built is refused when chosen.
void tst_Filters::removedCategoryIsNotWritten()
{
    QFETCH(QString, meanwhile);
    QFETCH(QString, message);
    QFETCH(QString, choices);

    const qint64 shop = addTrans(QStringLiteral("SHOP"), UnpostedCategoryKey);
    const qint64 key = addFilter(QStringLiteral("SHOP"), m_food);
    m_page->Update();
    SpecialLB &grid = *m_page->lbFil();
    QCOMPARE(grid.DropDownChoices(0, 1), QStringLiteral("Food,Fuel,Transfer"));
    // Runs between building the list and choosing, so the menu still offers Fuel although the
    // database no longer confirms it.
    exec(meanwhile);
    {
        MenuChoice choice(QStringLiteral("Fuel"));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, grid.CellRect(0, 1).center());
    }
    QTRY_COMPARE(m_modal->messages.size(), 1);
    // Only the beginning is compared, since the data rows give no more than the start of each
    // message.
    QVERIFY2(m_modal->messages.first().startsWith(message), qPrintable(m_modal->messages.first()));
    QCOMPARE(grid.DropDownChoices(0, 1), choices);
    if (meanwhile.startsWith(QLatin1String("alter")))
        exec(QStringLiteral("alter table PostAcsGone rename to PostAcs"));
    DBFilters filter;
    filter.mKey(key);
    QCOMPARE(filter.SecAc, m_food);
    QCOMPARE(secAcOf(shop), UnpostedCategoryKey);
    // Counted once more at the end: the refused choice must produce a single message, not a second
    // one from a later step.
    QCOMPARE(m_modal->messages.size(), 1);
}

void tst_Filters::plusAddsNewFilter()
{
    // The payee contains the text a new filter starts with, so applying the filter as soon as it
    // is added would change this transaction.
    const qint64 trans = addTrans(QStringLiteral("NEW-FILTER SHOP"), UnpostedCategoryKey);
    addFilter(QStringLiteral("ZEBRA"), m_food);
    addFilter(QStringLiteral("APPLE"), m_food);
    m_page->Update();
    m_page->btnPM_ClickPlus();
    m_page->btnPM_ClickPlus();
    SpecialLB &grid = *m_page->lbFil();
    QCOMPARE(column0(grid), (QStringList{"APPLE", "NEW-FILTER", "NEW-FILTER", "ZEBRA"}));
    // Two filters now share one text, at rows 1 and 2. The selection belongs on the first of them
    // alone.
    QCOMPARE(grid.ListIndex(), 1);
    QCOMPARE(grid.CellStringValue(1, 1), QStringLiteral("Transfer"));
    QVERIFY(!grid.Selected(2));
    // Not applied until edited.
    QCOMPARE(secAcOf(trans), UnpostedCategoryKey);
    // Through the real control.
    QTest::mouseClick(m_page->btnPM(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 11));
    QCOMPARE(grid.ListCount(), 5);
}

void tst_Filters::plusWithoutReservedCategory()
{
    // A new filter gets the category with key 0, shown as Transfer. Without that row the filter is
    // still saved, so the table counts 1, but the list leaves out filters whose category does not
    // exist and selects nothing.
    exec(QStringLiteral("delete from PostAcs where mKey = 0"));
    m_page->Update();
    m_page->btnPM_ClickPlus();
    QCOMPARE(m_page->lbFil()->ListCount(), 0);
    QCOMPARE(m_page->lbFil()->ListIndex(), -1);
    const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(QStringLiteral("SELECT COUNT(*) AS n FROM Filters")));
    QCOMPARE(rs->Field(QStringLiteral("n")).IntegerValue(), 1);
}

void tst_Filters::minusRemoves_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("selected");

    // After a removal the row above is selected: removing row 3 selects row 2, and removing row 0
    // gives -1, no selection. Answering no leaves both the list and the selection alone.
    QTest::newRow("row 3") << 3 << true << QStringList{"A", "B", "C"} << 2;
    QTest::newRow("first row") << 0 << true << QStringList{"B", "C", "D"} << -1;
    QTest::newRow("answer no") << 2 << false << QStringList{"A", "B", "C", "D"} << 2;
}

void tst_Filters::minusRemoves()
{
    QFETCH(int, row);
    QFETCH(bool, answer);
    QFETCH(QStringList, left);
    QFETCH(int, selected);

    // This payee contains the text of all four filters but is posted to Food while they post to
    // Fuel, so any re-posting during a removal would show.
    const qint64 trans = addTrans(QStringLiteral("A B C D"), m_food);
    // Stored out of order on purpose; the list sorts them, so row 0 is A and row 3 is D. The
    // expected question relies on this when it builds the letter from 'A' + row.
    for (const char *text : {"D", "B", "A", "C"})
        addFilter(QString::fromLatin1(text), m_fuel);
    m_page->Update();
    m_page->lbFil()->ListIndex(row);
    m_modal->yesNoAnswers.push_back(answer);
    QTest::mouseClick(m_page->btnPM(), Qt::LeftButton, Qt::NoModifier, QPoint(32, 11));
    QCOMPARE(m_modal->questions, QStringList{QStringLiteral("Are you sure that you wish to delete this Filter:\n\n") +
                                             QChar(QLatin1Char(char('A' + row))) + QLatin1Char('?')});
    QCOMPARE(column0(*m_page->lbFil()), left);
    QCOMPARE(m_page->lbFil()->ListIndex(), selected);
    QCOMPARE(secAcOf(trans), m_food);
}

void tst_Filters::minusWithoutSelection()
{
    addFilter(QStringLiteral("A"), m_food);
    m_page->Update();
    // Update() leaves nothing selected, so the minus has no filter to work on: it gives a message
    // and never gets as far as the question.
    m_page->btnPM_ClickMinus();
    QCOMPARE(m_modal->messages, QStringList{QStringLiteral("There is no Filter selected.")});
    QVERIFY(m_modal->questions.isEmpty());
    QCOMPARE(m_page->lbFil()->ListCount(), 1);
}

void tst_Filters::failedRepostChangesNothing()
{
    const qint64 first = addTrans(QStringLiteral("CITY ONE"), UnpostedCategoryKey);
    const qint64 second = addTrans(QStringLiteral("CITY TWO"), UnpostedCategoryKey);
    // Both branches make the database refuse an update of CITY TWO. SQLite takes condition and
    // body within the trigger, while PostgreSQL needs a function first and then a trigger that
    // calls it for each row.
    if (imDB::db->GetTypeName() == QLatin1String("S")) {
        exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Trans WHEN NEW.Payee = 'CITY TWO' "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    } else {
        exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN IF NEW.Payee = 'CITY TWO' THEN "
                            "RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"));
        exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Trans FOR EACH ROW EXECUTE FUNCTION refuse()"));
    }
    addFilter(QStringLiteral("X"), m_food);
    m_page->Update();
    edit(0, QStringLiteral("CITY"));
    QCOMPARE(m_modal->messages.size(), 1);
    QVERIFY(m_modal->messages.first().startsWith(QStringLiteral("Database Error.\n")));
    // CITY ONE matches too and is not refused itself, so it shows whether the posting is all or
    // nothing: one refused row must leave both unposted.
    QCOMPARE(secAcOf(first), UnpostedCategoryKey);
    QCOMPARE(secAcOf(second), UnpostedCategoryKey);
    // The filter itself was saved before the re-posting.
    QCOMPARE(m_page->lbFil()->CellStringValue(0, 0), QStringLiteral("CITY"));
}

void tst_Filters::removedElsewhereIsNotApplied()
{
    const qint64 trans = addTrans(QStringLiteral("SHOP"), UnpostedCategoryKey);
    addFilter(QStringLiteral("X"), m_food);
    m_page->Update();
    // Empties the table behind the page's back while the list still shows the filter. The edit
    // then has no record to save to, so it must post nothing and leave the list empty.
    exec(QStringLiteral("delete from Filters"));
    edit(0, QStringLiteral("SHOP"));
    QCOMPARE(secAcOf(trans), UnpostedCategoryKey);
    QCOMPARE(m_page->lbFil()->ListCount(), 0);
    // Row 0 is gone by now, so this hands the slot a row that is past the end of the list. It must
    // do nothing with it.
    m_page->lbFil_DropDownChanged(0, 1, QStringLiteral("Food"), QStringLiteral("Fuel"));
    QCOMPARE(secAcOf(trans), UnpostedCategoryKey);
}

QTEST_MAIN(tst_Filters)
#include "tst_Filters.moc"
