// The direct-debit list through its real grid: cell edits, the frequency pop-up, the date picker,
// the add and remove pair, and rows whose record cannot be loaded.
#include "directdebits/ccDDM.h"

#include "app/Common.h"
#include "controls/SpecialLB.h"
#include "controls/qxPlusMinus.h"
#include "controls/winDate.h"
#include "data/DBDDM.h"
#include "data/imDB.h"
#include "platform/Clock.h"
#include "platform/ScriptedModal.h"
#include "platform/widgets/ListBoxModel.h"
#include "tests/directdebits/DDFixtures.h"
#include "tests/support/DbTestEngines.h"
#include "tests/support/GridDriving.h"

#include <QAbstractItemModelTester>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QtTest>

#include <memory>

using DDFixtures::AddDDM;

namespace {

// Lets a literal stand beside std::nullopt in the calls of AddDDM, where std::nullopt means that
// the date is missing.
std::optional<QString> d(const char *text)
{
    return QString::fromLatin1(text);
}

// One stored row as text: payee|reference|amount|code|last|next.
QString storedRow(qint64 key)
{
    // Read from the table and not from the grid, so that a test sees what was really saved and not
    // what the cell shows.
    SQLStatement q(QStringLiteral("SELECT AcName, AcRef, Amount, Freq, LastDate, NextDate FROM DDM WHERE mKey = :k"));
    q.Bind(QStringLiteral("k"), key);
    const RecordSetPtr rs = imDB::db->SQLSelect(q);
    // A marker of its own lets a test tell a deleted row from a row with empty fields.
    if (!rs || rs->AfterLastRow())
        return QStringLiteral("<none>");
    QStringList parts;
    for (const char *name : {"AcName", "AcRef", "Amount", "Freq", "LastDate", "NextDate"})
        parts << rs->Field(QLatin1String(name)).StringValue();
    return parts.join(QLatin1Char('|'));
}

int rowCount()
{
    const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(QStringLiteral("SELECT COUNT(*) AS n FROM DDM")));
    // -1 can never equal an expected count, so a failed query does not pass for an empty table.
    return rs ? int(rs->Field(QStringLiteral("n")).IntegerValue()) : -1;
}

// Answers the grid's pop-up menus with the entry of the scripted text; empty: dismissed.
struct MenuScript
{
    // The hook stands in for the user at the pop-up. It holds a pointer to this object, so the
    // object must stay alive and in place for as long as the hook is set.
    MenuScript()
    {
        ListBox::SetPopupMenuHook([this](QMenu &menu, QPoint) -> QAction * {
            // Cleared for each menu, so it holds the entries of the latest one and not a sum of
            // several.
            offered.clear();
            for (QAction *action : menu.actions())
                if (!action->isSeparator())
                    offered << action->data().toString();
            // Compares the entry's data and not its visible text. When nothing matches, the null
            // result below means that the menu was closed without a choice.
            for (QAction *action : menu.actions())
                if (!action->isSeparator() && action->data().toString() == answer)
                    return action;
            return nullptr;
        });
    }
    // Takes the hook out again; otherwise a later pop-up would call into a destroyed object.
    ~MenuScript() { ListBox::SetPopupMenuHook({}); }
    QString answer;
    QStringList offered;
};

} // namespace

// Each test stores rows with AddDDM, calls Update so that the page reads them, then acts on the
// grid with mouse and keys and compares both the table and the list. Columns are 0 payee, 1
// reference, 2 frequency, 3 amount, 4 next date, 5 last date. The tag of a row is the key of its
// record, which is how a test follows a direct debit when sorting moves it. Common::LastDD is
// shared with the page and names the direct debit that a rebuild selects again.
class tst_ccDDM final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();
    void listShowsTheTable();
    void frequencyChoice_data();
    void frequencyChoice();
    void lastDatePicked_data();
    void lastDatePicked();
    void textAndAmountEdits();
    void resortFollowsTheEditedDebit();
    void amountBeyondRangeIsRefused();
    void plusAddsAPlaceholder();
    void minusWithoutSelection();
    void minusAsksAndDeletes_data();
    void minusAsksAndDeletes();
    void unloadableRowIsNotSavedOver();
    void refusedWritesAndQueries();

private:
    void click(int row, int column);
    void editText(int row, int column, const QString &text);
    int rowOfKey(qint64 key) const;
    // The grid belongs to the page, which init builds anew for each test, so the reference is not
    // to be kept beyond one test.
    SpecialLB &grid() const { return *m_page->lbDDM(); }

    std::unique_ptr<ScriptedModal> m_modal;
    std::unique_ptr<ccDDM> m_page;
};

// Every test runs on each engine the suite has (SQLite, and PostgreSQL when a server is set).
void tst_ccDDM::initTestCase_data()
{
    // These rows are global test data: their "engine" column is the index that init fetches for
    // each run.
    AddTestEngineRows();
}

void tst_ccDDM::initTestCase()
{
    // The expected month names and decimal points must not depend on the locale of the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

// The database, the scripted answers and the clock are in place before the page is built, so that
// the page finds no real dialog and no real date.
void tst_ccDDM::init()
{
    QFETCH_GLOBAL(int, engine);
    imDB::db = AvailableTestEngines().at(size_t(engine)).open();
    m_modal = std::make_unique<ScriptedModal>();
    // The new direct debit in plusAddsAPlaceholder takes its two dates from this day.
    Clock::SetFixed(DateTime(2024, 3, 10, 14, 0, 0));
    // This global outlives the page, and a key left by an earlier test could select a row here.
    Common::LastDD = 0;
    m_page = std::make_unique<ccDDM>();
    m_page->resize(900, 400);
    m_page->show();
    // Cell rectangles are needed for the clicks, so the window has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
}

// Undoes init with the page first, while the modal and the connection it may use still exist.
void tst_ccDDM::cleanup()
{
    m_page.reset();
    m_modal.reset();
    Clock::SetFixed(std::nullopt);
    imDB::db.reset();
}

void tst_ccDDM::click(int row, int column)
{
    const QRect rect = grid().CellRect(row, column);
    // A row or column outside the grid, or one not laid out, fails here and no click is sent.
    QVERIFY(rect.isValid());
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

void tst_ccDDM::editText(int row, int column, const QString &text)
{
    // One click is enough to open the editor of a text or amount cell.
    click(row, column);
    auto *editor = qobject_cast<QLineEdit *>(grid().ActiveEditor());
    QVERIFY(editor);
    // Typing then replaces the old text instead of adding to it.
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor may close only when events are processed, so this polls. The short wait after it
    // lets events posted by the commit run before the test reads the grid or the table.
    QTRY_VERIFY(!grid().IsEditing());
    QTest::qWait(20);
}

// Finds a row by its key, since its position changes with the sort order. -1 when the list does
// not show the record.
int tst_ccDDM::rowOfKey(qint64 key) const
{
    for (int row = 0; row < grid().ListCount(); ++row)
        if (grid().RowTag(row).toLongLong() == key)
            return row;
    return -1;
}

void tst_ccDDM::listShowsTheTable()
{
    const qint64 rent = AddDDM(QStringLiteral("Rent"), 500, QStringLiteral("M"), d("2024-02-28"), d("2024-03-28"));
    const qint64 gas = AddDDM(QStringLiteral("Gas"), -45.5, QStringLiteral("Q"), d("2024-01-05"), d("2024-04-05"),
                              QStringLiteral("G-1"));
    const qint64 odd = AddDDM(QStringLiteral("Odd"), 1, QStringLiteral("W"), d("2024-03-01"), d("2024-03-15"));
    const qint64 lower = AddDDM(QStringLiteral("Lower"), 2, QStringLiteral("m"), d("2024-03-01"), d("2024-03-15"));
    const qint64 noNext = AddDDM(QStringLiteral("Zed"), 3, QStringLiteral("Y"), d("2024-01-01"), std::nullopt);
    // Watches the model while Update fills it and reports any breach of the model rules as a
    // failure of this test.
    QAbstractItemModelTester tester(grid().Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    m_page->Update();
    // init set 0, so this shows that Update itself resets the value; without a key to look for,
    // the list comes up with no selection.
    QCOMPARE(Common::LastDD, qint64(-1));
    QCOMPARE(grid().ListCount(), 5);
    // By next date (none first), then payee.
    const QList<qint64> order{noNext, lower, odd, rent, gas};
    for (int row = 0; row < order.size(); ++row)
        QCOMPARE(grid().RowTag(row).toLongLong(), order.at(row));
    QCOMPARE(grid().Cell(0, 4), QString());
    QCOMPARE(grid().Cell(0, 5), QStringLiteral("01-Jan-2024"));
    QCOMPARE(grid().Cell(0, 2), QStringLiteral("Yearly"));
    QCOMPARE(grid().Cell(1, 2), QString()); // "m" has no name in the list
    QCOMPARE(grid().Cell(2, 2), QString());
    QCOMPARE(grid().Cell(4, 0), QStringLiteral("Gas"));
    QCOMPARE(grid().Cell(4, 1), QStringLiteral("G-1"));
    QCOMPARE(grid().Cell(4, 2), QStringLiteral("Quarterly"));
    // A negative amount is shown in brackets, while the value behind the cell keeps its sign.
    QCOMPARE(grid().Cell(4, 3), QStringLiteral("(45.50)"));
    QCOMPARE(grid().CellCurrencyValue(4, 3), Currency::FromDouble(-45.5));
    QCOMPARE(grid().Cell(4, 4), QStringLiteral("05-Apr-2024"));
    QCOMPARE(grid().DropDownChoices(3, 2), QStringLiteral("Yearly,Monthly,4-Weekly,Quarterly,Half-Yearly"));
    QCOMPARE(grid().ListIndex(), -1);
}

void tst_ccDDM::frequencyChoice_data()
{
    // The code in the table before the click; the stored last date is 15 January 2024 in each
    // case, and "next" is counted from it.
    QTest::addColumn<QString>("storedCode");
    QTest::addColumn<QString>("choice"); // empty: the pop-up is dismissed
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("next");

    QTest::newRow("Monthly") << "Y"
                             << "Monthly"
                             << "M"
                             << "2024-02-15";
    QTest::newRow("4-Weekly") << "Y"
                              << "4-Weekly"
                              << "4"
                              << "2024-02-12";
    QTest::newRow("Quarterly") << "Y"
                               << "Quarterly"
                               << "Q"
                               << "2024-04-15";
    QTest::newRow("Half-Yearly") << "M"
                                 << "Half-Yearly"
                                 << "H"
                                 << "2024-07-15";
    QTest::newRow("Yearly") << "M"
                            << "Yearly"
                            << "Y"
                            << "2025-01-15";
    // Closing the pop-up is not without effect: the stored 20 January is replaced by 15 February,
    // one month after the last date.
    QTest::newRow("dismissed recomputes the next date") << "M"
                                                        << ""
                                                        << "M"
                                                        << "2024-02-15";
    QTest::newRow("unknown code, name chosen") << "W"
                                               << "Monthly"
                                               << "M"
                                               << "2024-02-15";
    // W has no step, so the next date falls back to the last date itself.
    QTest::newRow("unknown code, dismissed: next equals last") << "W"
                                                               << ""
                                                               << "W"
                                                               << "2024-01-15";
    QTest::newRow("lower-case code steps alike") << "q"
                                                 << ""
                                                 << "q"
                                                 << "2024-04-15";
}

void tst_ccDDM::frequencyChoice()
{
    QFETCH(QString, storedCode);
    QFETCH(QString, choice);
    QFETCH(QString, code);
    QFETCH(QString, next);

    // This row and Water frame the edited one: Gas starts at index 1, and its new next date
    // decides whether it stays above Water, due on 2 March.
    AddDDM(QStringLiteral("A first"), 1, QStringLiteral("M"), d("2023-01-01"), d("2023-01-02"));
    // An imported next date that does not follow from the last date.
    const qint64 key = AddDDM(QStringLiteral("Gas"), 45.5, storedCode, d("2024-01-15"), d("2024-01-20"));
    AddDDM(QStringLiteral("Water"), 9, QStringLiteral("M"), d("2024-01-31"), d("2024-03-02"));
    m_page->Update();
    QCOMPARE(grid().RowTag(1).toLongLong(), key);

    MenuScript menu;
    // Set before the click, because the hook reads it while the click is being handled.
    menu.answer = choice;
    click(1, 2);
    // The same five entries are offered for a stored code that the list does not know.
    QCOMPARE(menu.offered, (QStringList{QStringLiteral("Yearly"), QStringLiteral("Monthly"), QStringLiteral("4-Weekly"),
                                        QStringLiteral("Quarterly"), QStringLiteral("Half-Yearly")}));
    // The reference is empty, hence the two bars. Payee, amount and last date must come through
    // the change of frequency untouched.
    QCOMPARE(storedRow(key), QStringLiteral("Gas||45.5|") + code + QStringLiteral("|2024-01-15|") + next);
    // Re-sorted by next date; the selection follows the edited direct debit.
    const bool movedPastWater = next > QLatin1String("2024-03-02");
    // SQL dates sort as text in the order of time, so the string comparison above is enough:
    // "2024-04-15" goes below Water, "2024-02-15" does not.
    QCOMPARE(grid().RowTag(movedPastWater ? 2 : 1).toLongLong(), key);
    QCOMPARE(grid().ListIndex(), movedPastWater ? 2 : 1);
    QVERIFY(m_modal->messages.isEmpty());
}

void tst_ccDDM::lastDatePicked_data()
{
    QTest::addColumn<QString>("storedCode");
    QTest::addColumn<QString>("next");

    // The picker sets 10 December 2024. A month later is 10 January 2025; 28 days later is 7
    // January.
    QTest::newRow("monthly over the year end") << "M"
                                               << "2025-01-10";
    QTest::newRow("lower-case monthly") << "m"
                                        << "2025-01-10";
    QTest::newRow("four-weekly") << "4"
                                 << "2025-01-07";
    QTest::newRow("unknown code: next equals last") << "X"
                                                    << "2024-12-10";
}

void tst_ccDDM::lastDatePicked()
{
    QFETCH(QString, storedCode);
    QFETCH(QString, next);

    // Due on 15 February, between Earlier and Later. After the edit its next date is 10 December
    // at the earliest, so in each data row it moves below Later, due on 1 June.
    const qint64 key = AddDDM(QStringLiteral("Gas"), 45.5, storedCode, d("2024-01-15"), d("2024-02-15"));
    AddDDM(QStringLiteral("Later"), 1, QStringLiteral("M"), d("2024-05-01"), d("2024-06-01"));
    AddDDM(QStringLiteral("Earlier"), 1, QStringLiteral("M"), d("2024-01-01"), d("2024-02-01"));
    m_page->Update();
    QCOMPARE(grid().RowTag(1).toLongLong(), key);

    // Queued before the click that opens the picker, since it is run on that window in place of
    // the user.
    m_modal->pickerActions.push_back([](QObject *window) {
        auto *picker = qobject_cast<winDate *>(window);
        QVERIFY(picker);
        picker->cal()->setSelectedDate(QDate(2024, 12, 10));
        picker->btnOK()->click();
    });
    click(1, 5);
    QCOMPARE(storedRow(key), QStringLiteral("Gas||45.5|") + storedCode + QStringLiteral("|2024-12-10|") + next);
    // The date edit leaves the key here, and the rebuild uses it to find the row to select at its
    // new index.
    QCOMPARE(Common::LastDD, key);
    // The edited direct debit is last now, and still selected.
    QCOMPARE(grid().RowTag(2).toLongLong(), key);
    QCOMPARE(grid().ListIndex(), 2);
    QCOMPARE(grid().Cell(2, 5), QStringLiteral("10-Dec-2024"));

    // A later frequency choice selects the direct debit it was made for.
    MenuScript menu;
    // No answer is set, so the pop-up is dismissed; even so LastDD passes from Gas to the direct
    // debit that was clicked.
    click(0, 2);
    QCOMPARE(grid().ListIndex(), 0);
    QCOMPARE(Common::LastDD, grid().RowTag(0).toLongLong());
}

void tst_ccDDM::textAndAmountEdits()
{
    const qint64 b = AddDDM(QStringLiteral("B"), 10, QStringLiteral("M"), d("2024-01-01"), d("2024-02-01"));
    // Both are due on the same day, so A is listed first although it was added second.
    const qint64 a = AddDDM(QStringLiteral("A"), 20, QStringLiteral("M"), d("2024-01-01"), d("2024-02-01"));
    m_page->Update();
    QCOMPARE(grid().RowTag(0).toLongLong(), a);

    editText(0, 0, QStringLiteral("Zebra"));
    QCOMPARE(storedRow(a), QStringLiteral("Zebra||20|M|2024-01-01|2024-02-01"));
    QCOMPARE(grid().RowTag(0).toLongLong(), a); // no re-sort until the next rebuild
    QCOMPARE(grid().ListIndex(), 0);

    editText(0, 1, QStringLiteral("REF 7"));
    QCOMPARE(storedRow(a), QStringLiteral("Zebra|REF 7|20|M|2024-01-01|2024-02-01"));

    // Amounts are rounded to two decimals, a half away from zero: -12.345 is stored as -12.35.
    editText(1, 3, QStringLiteral("-12.345"));
    QCOMPARE(storedRow(b), QStringLiteral("B||-12.35|M|2024-01-01|2024-02-01"));
    QCOMPARE(grid().ListIndex(), 1);

    // Only this rebuild sorts by the new payee, and B now comes before Zebra.
    m_page->Update();
    QCOMPARE(grid().RowTag(0).toLongLong(), b);
    QVERIFY(m_modal->messages.isEmpty());
}

void tst_ccDDM::resortFollowsTheEditedDebit()
{
    // Due on 5 February, five days before the rent, so it starts in the row above.
    const qint64 car =
        AddDDM(QStringLiteral("Car Insurance"), 480, QStringLiteral("M"), d("2024-01-05"), d("2024-02-05"));
    const qint64 rent =
        AddDDM(QStringLiteral("Homestead Lettings"), 1250, QStringLiteral("M"), d("2024-01-10"), d("2024-02-10"));
    m_page->Update();
    QCOMPARE(grid().RowTag(0).toLongLong(), car);

    // Yearly: the car insurance is next due in 2025 and sorts below the rent.
    QVERIFY(GridDriving::chooseFromCellMenu(grid(), 0, 2, QStringLiteral("Yearly")));
    QCOMPARE(storedRow(car), QStringLiteral("Car Insurance||480|Y|2024-01-05|2025-01-05"));
    QCOMPARE(grid().RowTag(1).toLongLong(), car);
    QCOMPARE(grid().ListIndex(), 1);

    // What acts on the selection acts on the car insurance, not on the rent now in its old place.
    m_modal->yesNoAnswers = {false};
    // The two signs share one button, told apart by where it is clicked: x = 32 hits the minus, x
    // = 10 the plus.
    QTest::mouseClick(m_page->btnPM(), Qt::LeftButton, {}, QPoint(32, 10));
    QCOMPARE(m_modal->questions, QStringList{QStringLiteral(
                                     "Are you sure you want to delete this Direct Debit:\n\nCar Insurance, 480.00?")});
    QCOMPARE(storedRow(rent), QStringLiteral("Homestead Lettings||1250|M|2024-01-10|2024-02-10"));

    // The pop-up closed without a choice re-sorts as well: a next date that did not follow from
    // the last date is put right, and the selection goes with the rent.
    imDB::db->SQLExecute(
        SQLStatement(QStringLiteral("UPDATE DDM SET NextDate = '2026-01-01' WHERE AcName = 'Homestead Lettings'")));
    // The update goes past the page, so a refused statement has to show here and not as a puzzling
    // sort order below.
    QVERIFY(!imDB::db->Error());
    m_page->Update();
    QCOMPARE(grid().RowTag(1).toLongLong(), rent);
    // An empty choice closes the pop-up. The next date is counted again from 10 January and
    // becomes 10 February 2024, which brings the rent back above the car insurance of 2025.
    QVERIFY(GridDriving::chooseFromCellMenu(grid(), 1, 2, QString()));
    QCOMPARE(grid().RowTag(0).toLongLong(), rent);
    QCOMPARE(grid().ListIndex(), 0);
    QVERIFY(m_modal->messages.isEmpty());
}

void tst_ccDDM::amountBeyondRangeIsRefused()
{
    const qint64 gas = AddDDM(QStringLiteral("Gas"), 45.5, QStringLiteral("M"), d("2024-01-05"), d("2024-02-05"));
    m_page->Update();
    GridDriving::typeRefusedIntoCell(grid(), 0, 3, QStringLiteral("100000000000"));
    // Comparing the whole list makes sure that the refusal is reported exactly once.
    QCOMPARE(m_modal->messages, QStringList{Currency::OutOfRangeMessage()});
    QCOMPARE(storedRow(gas), QStringLiteral("Gas||45.5|M|2024-01-05|2024-02-05"));
    // The cell must go back to the stored amount, or the list would show a value the table does
    // not have.
    QCOMPARE(grid().CellCurrencyValue(0, 3), Currency::FromDouble(45.5));
}

void tst_ccDDM::plusAddsAPlaceholder()
{
    // Due on 1 March and 1 April, these two leave the place between them to a new row due on 10
    // March.
    AddDDM(QStringLiteral("Before"), 1, QStringLiteral("M"), d("2024-02-01"), d("2024-03-01"));
    AddDDM(QStringLiteral("After"), 1, QStringLiteral("M"), d("2024-03-01"), d("2024-04-01"));
    m_page->Update();
    QTest::mouseClick(m_page->btnPM(), Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(rowCount(), 3);
    QCOMPARE(grid().ListCount(), 3);
    // The new row is selected where sorting puts it, not at the end of the list.
    QCOMPARE(grid().ListIndex(), 1);
    const qint64 key = grid().RowTag(1).toLongLong();
    // Both dates are the fixed today, the amount is zero and the frequency monthly until the user
    // fills them in.
    QCOMPARE(storedRow(key), QStringLiteral("NEW-DDM||0|M|2024-03-10|2024-03-10"));
    QCOMPARE(grid().Cell(1, 2), QStringLiteral("Monthly"));
}

void tst_ccDDM::minusWithoutSelection()
{
    // The table is empty and nothing is selected; the page must say so and not go on to the
    // question.
    m_page->Update();
    QTest::mouseClick(m_page->btnPM(), Qt::LeftButton, {}, QPoint(32, 10));
    QCOMPARE(m_modal->messages, QStringList{QStringLiteral("There is no selected Direct Debit.")});
    QVERIFY(m_modal->questions.isEmpty());
}

void tst_ccDDM::minusAsksAndDeletes_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("lastDateEdited"); // LastDD names the first row
    QTest::addColumn<int>("selectedAfter");

    // After a removal the selection moves one row up, and from index 0 that leaves -1, no
    // selection.
    QTest::newRow("index 3 selects index 2") << 3 << true << false << 2;
    QTest::newRow("index 0 leaves no selection") << 0 << true << false << -1;
    // Here LastDD wins over the move upwards, and the test checks the reselected row instead of
    // the last column.
    QTest::newRow("index 0 keeps the reselected row") << 0 << true << true << -1;
    QTest::newRow("No deletes nothing") << 2 << false << false << 2;
}

void tst_ccDDM::minusAsksAndDeletes()
{
    QFETCH(int, selected);
    QFETCH(bool, answer);
    QFETCH(bool, lastDateEdited);
    QFETCH(int, selectedAfter);

    QList<qint64> keys;
    // The next dates run from 1 to 4 February, so a row's index in the grid is also its index in
    // keys, payees and amounts.
    keys << AddDDM(QStringLiteral("Gas"), 45.5, QStringLiteral("M"), d("2024-01-01"), d("2024-02-01"));
    keys << AddDDM(QStringLiteral("Rent"), -1234.5, QStringLiteral("M"), d("2024-01-01"), d("2024-02-02"));
    keys << AddDDM(QStringLiteral("Water"), 0.004, QStringLiteral("M"), d("2024-01-01"), d("2024-02-03"));
    keys << AddDDM(QStringLiteral("Phone"), 9, QStringLiteral("M"), d("2024-01-01"), d("2024-02-04"));
    m_page->Update();
    // Set after Update, which would reset it to -1.
    if (lastDateEdited)
        Common::LastDD = keys.at(1);
    grid().ListIndex(selected);
    m_modal->yesNoAnswers.push_back(answer);
    QTest::mouseClick(m_page->btnPM(), Qt::LeftButton, {}, QPoint(32, 10));

    // The question writes amounts with two decimals, a minus sign and no thousands separator,
    // unlike the brackets in the grid; 0.004 comes out as 0.00.
    const QStringList amounts{QStringLiteral("45.50"), QStringLiteral("-1234.50"), QStringLiteral("0.00"),
                              QStringLiteral("9.00")};
    const QStringList payees{QStringLiteral("Gas"), QStringLiteral("Rent"), QStringLiteral("Water"),
                             QStringLiteral("Phone")};
    QCOMPARE(m_modal->questions,
             QStringList{QStringLiteral("Are you sure you want to delete this Direct Debit:\n\n") +
                         payees.at(selected) + QStringLiteral(", ") + amounts.at(selected) + QLatin1Char('?')});
    QCOMPARE(rowCount(), answer ? 3 : 4);
    // Looks up the very key that was selected, since the count alone would not show that the right
    // row went.
    QCOMPARE(storedRow(keys.at(selected)) == QLatin1String("<none>"), answer);
    if (lastDateEdited) {
        // The rebuild reselects the direct debit of the last date edit, now at index 0.
        QCOMPARE(grid().ListIndex(), 0);
        QCOMPARE(grid().RowTag(0).toLongLong(), keys.at(1));
    } else {
        QCOMPARE(grid().ListIndex(), selectedAfter);
    }
    QVERIFY(m_modal->messages.isEmpty());
}

void tst_ccDDM::unloadableRowIsNotSavedOver()
{
    // Its next date is the earlier of the two, so it is at index 0, and the list shows it although
    // its record cannot be loaded.
    const qint64 noLast = AddDDM(QStringLiteral("NoLast"), 5, QStringLiteral("M"), std::nullopt, d("2024-01-01"));
    const qint64 gone = AddDDM(QStringLiteral("Gone"), 6, QStringLiteral("M"), d("2024-01-01"), d("2024-02-01"));
    m_page->Update();
    QCOMPARE(grid().RowTag(0).toLongLong(), noLast);
    const QString before = storedRow(noLast);

    // The editor opens as usual; only the save is refused, because writing back a record that was
    // not loaded would replace the stored fields.
    editText(0, 0, QStringLiteral("Changed"));
    QCOMPARE(storedRow(noLast), before);
    QCOMPARE(grid().Cell(0, 0), QStringLiteral("NoLast")); // the list shows the table again
    MenuScript menu;
    menu.answer = QStringLiteral("Yearly");
    // The frequency pop-up takes another path than the text editor and must leave the row alone as
    // well.
    click(0, 2);
    QCOMPARE(storedRow(noLast), before);

    // Removed behind the page's back: nothing is written, nothing is inserted.
    SQLStatement remove(QStringLiteral("DELETE FROM DDM WHERE mKey = :k"));
    remove.Bind(QStringLiteral("k"), gone);
    imDB::db->SQLExecute(remove);
    // No Update has run since the deletion, so the grid still shows the row that is gone from the
    // table.
    const int row = rowOfKey(gone);
    QVERIFY(row >= 0);
    editText(row, 3, QStringLiteral("99"));
    // One row left means that the edit did not bring the deleted record back as a new one; the
    // list is rebuilt to match.
    QCOMPARE(rowCount(), 1);
    QCOMPARE(grid().ListCount(), 1);

    // Removing a row that is already gone asks nothing and deletes nothing.
    const qint64 vanished =
        AddDDM(QStringLiteral("Vanished"), 7, QStringLiteral("M"), d("2024-01-01"), d("2024-02-01"));
    m_page->Update();
    imDB::db->SQLExecute(SQLStatement(QStringLiteral("DELETE FROM DDM WHERE AcName = 'Vanished'")));
    // The row is selected in a list that is out of date; the page has to look the record up again
    // before it asks.
    grid().ListIndex(rowOfKey(vanished));
    QTest::mouseClick(m_page->btnPM(), Qt::LeftButton, {}, QPoint(32, 10));
    QVERIFY(m_modal->questions.isEmpty());
    QCOMPARE(rowCount(), 1);
    QCOMPARE(grid().ListCount(), 1);

    // The row without a last date cannot be edited, but it can be removed after the question.
    DBDDM probe;
    // Setting the key loads the record. Loaded is false both for a row without a last date and for
    // a row that does not exist, and MissingLastDate tells the two apart: the first may still be
    // removed, the second has nothing to remove.
    probe.mKey(noLast);
    QVERIFY(!probe.Loaded());
    QVERIFY(probe.MissingLastDate());
    probe.mKey(vanished);
    QVERIFY(!probe.MissingLastDate());
    grid().ListIndex(0);
    m_modal->yesNoAnswers.push_back(true);
    QTest::mouseClick(m_page->btnPM(), Qt::LeftButton, {}, QPoint(32, 10));
    // The payee and the amount are known for the question even though the record did not load.
    QCOMPARE(m_modal->questions,
             QStringList{QStringLiteral("Are you sure you want to delete this Direct Debit:\n\nNoLast, 5.00?")});
    QCOMPARE(rowCount(), 0);
    QCOMPARE(grid().ListCount(), 0);
    QVERIFY(m_modal->messages.isEmpty());
}

void tst_ccDDM::refusedWritesAndQueries()
{
    // RAISE(ABORT, ...) inside a trigger is SQLite's own syntax.
    if (imDB::db->GetTypeName() != QLatin1String("S"))
        QSKIP("the refusing trigger is written for SQLite");
    // Both rows go in before the triggers exist; refuse_add would stop AddDDM too.
    const qint64 gas = AddDDM(QStringLiteral("Gas"), 1, QStringLiteral("M"), d("2024-01-01"), d("2024-02-01"));
    AddDDM(QStringLiteral("Rent"), 2, QStringLiteral("M"), d("2024-01-01"), d("2024-02-02"));
    imDB::db->SQLExecute(SQLStatement(
        QStringLiteral("CREATE TRIGGER refuse_add BEFORE INSERT ON DDM BEGIN SELECT RAISE(ABORT, 'no adding'); END")));
    imDB::db->SQLExecute(SQLStatement(QStringLiteral(
        "CREATE TRIGGER refuse_remove BEFORE DELETE ON DDM BEGIN SELECT RAISE(ABORT, 'no removing'); END")));
    QVERIFY(!imDB::db->Error());
    m_page->Update();

    // A refused add: the message, a rebuild without a new row, no new selection.
    QTest::mouseClick(m_page->btnPM(), Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(m_modal->messages.size(), 1);
    // Only the opening is compared, as the rest of the text may vary.
    QVERIFY(m_modal->messages.at(0).startsWith(QStringLiteral("Database Error.\n")));
    QCOMPARE(grid().ListCount(), 2);
    QCOMPARE(grid().ListIndex(), -1);

    // A refused remove: the row stays, the selection moves up as after a remove.
    grid().ListIndex(1);
    m_modal->yesNoAnswers.push_back(true);
    QTest::mouseClick(m_page->btnPM(), Qt::LeftButton, {}, QPoint(32, 10));
    // The list still holds the message of the refused add, so two in all means one for the remove.
    QCOMPARE(m_modal->messages.size(), 2);
    QCOMPARE(rowCount(), 2);
    QCOMPARE(grid().ListCount(), 2);
    // Index 1 moves to 0 although Rent is still in the table.
    QCOMPARE(grid().ListIndex(), 0);
    QCOMPARE(grid().RowTag(0).toLongLong(), gas);

    // Without a connection the list is empty and the page goes on.
    imDB::db.reset();
    // Update has to cope with a null imDB::db and clear the rows it showed before.
    m_page->Update();
    QCOMPARE(grid().ListCount(), 0);
}

QTEST_MAIN(tst_ccDDM)
#include "tst_ccDDM.moc"
