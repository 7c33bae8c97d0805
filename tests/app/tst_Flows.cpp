/*
 * Plays clicks, keystrokes and menu choices into the main window, then compares what the grids
 * show, and in places what SQL reads from the database, with fixed expected figures. Small helpers
 * find rows, read whole columns as text and answer pop-up menus, while one scripted modal object
 * answers and records the dialogs. The window, database, preferences and that record are shared by
 * the slots, so sums carry over: the current account goes from 1000 to 3334.25 by the import, to
 * 3329.25 by a correction and to 3029.25 by a transfer. Changing an amount in an early slot
 * therefore changes the figures expected in later ones.
 */
#include "accounts/ccAccountNote.h"
#include "accounts/ccAccounts.h"
#include "accounts/ccMainAccounts.h"
#include "accounts/ccPostAcs.h"
#include "app/Common.h"
#include "app/Main.h"
#include "controls/SideBarControl.h"
#include "controls/SpecialLB.h"
#include "controls/dropButton.h"
#include "controls/iTunesMenuBar.h"
#include "controls/qxPlusMinus.h"
#include "data/DBModule.h"
#include "data/imDB.h"
#include "directdebits/ccDDM.h"
#include "directdebits/ccForecast.h"
#include "directdebits/ccRegPay.h"
#include "import/ccFilters.h"
#include "import/ccImportData.h"
#include "platform/Clock.h"
#include "platform/ScriptedModal.h"
#include "platform/widgets/ListBox.h"
#include "platform/xFolders.h"
#include "registers/ccAcTrans.h"
#include "registers/ccCatTrans.h"
#include "registers/ccSearch.h"
#include "registers/ccTransVals.h"
#include "registers/ccTransactions.h"
#include "registers/ccTransfers.h"
#include "registers/ccUnposted.h"
#include "reports/ccAcMove.h"
#include "reports/ccBalSht.h"
#include "reports/ccInfo.h"
#include "reports/ccPandL.h"
#include "tests/support/DbTestEngines.h"
#include "tests/support/GridDriving.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <optional>

// A household's first weeks with the program, through the real main window on a fresh database:
// each slot is one journey and builds on the ones before it, so they run in the order declared.
namespace {

using GridDriving::chooseFromDropButton;
using GridDriving::clickCell;
using GridDriving::typeIntoCell;

// The statement's account: the bank id followed by the account id.
const QString kCurrentID = QStringLiteral("4012345678");
// Not an id from the statement: the imported lines all belong to the current account. It comes
// back inside payee texts, such as "Transfer to SAV-1".
const QString kSavingsID = QStringLiteral("SAV-1");

QString sample(const char *name)
{
    // The folder is joined to the slash at compile time, so OSTREL_TEST_SAMPLES has to be defined
    // as a string literal.
    return QStringLiteral(OSTREL_TEST_SAMPLES "/") + QLatin1String(name);
}

// Expected amounts go through the same Currency formatting as the cells, so the checks compare
// equal texts and not floating-point numbers.
QString money(double value)
{
    return Currency::FromDouble(value).ToString();
}

// One column of every row, money cells as their value.
QStringList moneyColumn(const SpecialLB &grid, int column)
{
    QStringList out;
    // Goes over the whole list, including opening, closing and total rows; callers cut those off
    // with mid() where they are not wanted.
    for (int r = 0; r < grid.ListCount(); ++r)
        out << grid.CellCurrencyValue(r, column).ToString();
    return out;
}

QStringList textColumn(const SpecialLB &grid, int column)
{
    QStringList out;
    for (int r = 0; r < grid.ListCount(); ++r)
        out << grid.CellStringValue(r, column);
    return out;
}

// Gives the first row whose text matches exactly, capitals included, or -1. Callers search again
// after typing a name because a list may reorder its rows: the filter ELECTRIC ends up above
// GROCER, which was added earlier.
int rowOfText(const SpecialLB &grid, int column, const QString &text)
{
    for (int r = 0; r < grid.ListCount(); ++r)
        if (grid.CellStringValue(r, column) == text)
            return r;
    return -1;
}

QString text(const QString &sql)
{
    const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(sql));
    return rs && !rs->AfterLastRow() ? rs->IdxField(1).StringValue() : QStringLiteral("<none>");
}

// Meant for counts: -1 stands for a failed query or no row, a value that no count can have.
qint64 scalar(const QString &sql)
{
    const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(sql));
    return rs && !rs->AfterLastRow() ? rs->IdxField(1).IntegerValue() : -1;
}

// Opens a pop-up cell and picks the entry of that text.
void chooseInCell(SpecialLB &grid, int row, int column, const QString &answer)
{
    bool offered = false;
    // The hook has to be in place before the click, since it answers the menu which that click
    // opens. It returns the action to pick, or null when the wanted entry is missing.
    ListBox::SetPopupMenuHook([&](QMenu &menu, QPoint) -> QAction * {
        // Entries are compared by the string in their data, not by their visible label, and
        // separators are passed over.
        for (QAction *action : menu.actions())
            if (!action->isSeparator() && action->data().toString() == answer) {
                offered = true;
                return action;
            }
        return nullptr;
    });
    clickCell(grid, row, column);
    // The hook refers to locals of this function, so it must be removed before they go out of
    // scope; a later pop-up would otherwise call into dead variables.
    ListBox::SetPopupMenuHook({});
    // Without this check a missing entry would only show up later, as a wrong cell value. The
    // check leaves this helper alone: QTest records the failure while the calling slot goes on.
    QVERIFY2(offered, qPrintable(answer + QStringLiteral(" not offered")));
}

void clickPlus(qxPlusMinus &pair)
{
    // Both buttons are parts of one widget, so the position decides which is pressed: 5 pixels in
    // from the left edge for plus, 5 pixels in from the right edge for minus.
    QTest::mouseClick(&pair, Qt::LeftButton, Qt::NoModifier, QPoint(5, pair.height() / 2));
}

void clickMinus(qxPlusMinus &pair)
{
    QTest::mouseClick(&pair, Qt::LeftButton, Qt::NoModifier, QPoint(pair.width() - 5, pair.height() / 2));
}

} // namespace

// Only the once-per-run functions initTestCase and cleanupTestCase are defined, so nothing is
// reset between slots, and a later slot run by itself lacks the data it expects. A slot that
// provokes a message must check it and clear the list, because later slots require that list to be
// empty.
class tst_Flows final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void accountsAndCategories();
    void noteTakesWhatIsTyped_data();
    void noteTakesWhatIsTyped();
    void filterForOnePayee();
    void importStatement();
    void registersAfterImport();
    void transferBetweenAccounts();
    void laterFilterPostsWaitingTransaction();
    void regularPayment();
    void resortedDirectDebitStaysSelected();
    void information();
    void accountIdChangeTakesItsTransactions();
    void restartKeepsEverything();

private:
    // Looks the window up on each call instead of keeping a pointer, so that after the restart
    // slot has deleted the first window it gives the second. It may be called only while a window
    // exists.
    Main &window() { return *Main::Existing(); }
    void showPage(int index);

    // Optional, so that the folder is made in initTestCase and removed at a chosen point in
    // cleanupTestCase, after the database in it has been closed.
    std::optional<TestDataHome> m_home;
    // Holds the preferences apart from the data home. The folder must outlive each PellixPrefs
    // object made on it, and the restart slot opens it a second time.
    std::optional<QTemporaryDir> m_prefs;
    // Takes the place of the user at dialogs: answers are queued in fileAnswers and yesNoAnswers
    // before the click that needs them, and what was shown or asked is read afterwards from
    // messages, questions and fileRequests.
    std::unique_ptr<ScriptedModal> m_modal;
};

void tst_Flows::initTestCase()
{
    // Today is fixed so that the registers' default range (first of last month to today) holds
    // the statement.
    Clock::SetFixed(DateTime(2026, 12, 17, 9, 0, 0));
    m_home.emplace();
    m_prefs.emplace();
    xFolders::SetExecutableNameOverride(QStringLiteral("Ostrel"));
    QVERIFY(m_home->WithoutUpdateCheck());
    m_modal = std::make_unique<ScriptedModal>();
    QVERIFY(imDB::OpenJSONDb());
    // Both the database and the preferences are set up before Main::Instance() makes the window.
    // Their order between themselves is not fixed: the restart slot creates the preferences first.
    Common::Prefs = std::make_unique<PellixPrefs>(QStringLiteral("Ostrel"), m_prefs->path());
    Main &w = Main::Instance();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A complaint raised during start-up has been recorded by now, and it fails here instead of in
    // the first journey.
    QVERIFY(m_modal->messages.isEmpty());
}

void tst_Flows::cleanupTestCase()
{
    // Taken down from the user inwards: the window first, then the preferences and the database it
    // works with, and the temporary folders only after nothing uses their files. If no window was
    // made, deleting a null pointer does nothing.
    delete Main::Existing();
    Common::Prefs.reset();
    DBModule::CloseDatabase();
    m_modal.reset();
    xFolders::SetExecutableNameOverride(QString());
    m_home.reset();
    m_prefs.reset();
    Clock::SetFixed(std::nullopt);
}

void tst_Flows::showPage(int index)
{
    // Goes through the side bar as a user would and then checks that the stack of pages followed.
    // The indexes are 0 accounts, 1 transactions, 2 import, 3 filters, 4 regular payments and 5
    // information.
    window().sBar()->ItemIndex(index);
    QCOMPARE(window().ppMain()->currentIndex(), index);
}

void tst_Flows::accountsAndCategories()
{
    showPage(0);
    ccAccounts &accounts = *window().Accounts()->Accts();
    SpecialLB &grid = *accounts.lbAccounts();
    QCOMPARE(grid.ListCount(), 1); // the total row only

    // The current account, named and numbered as the bank's statement has it.
    clickPlus(*accounts.btnPM());
    // The plus button leaves its new row selected, so the list index tells where it went.
    int row = grid.ListIndex();
    QCOMPARE(grid.CellStringValue(row, 0), QStringLiteral("NEW-ACCOUNT-NAME"));
    typeIntoCell(grid, row, 0, QStringLiteral("Current"));
    row = rowOfText(grid, 0, QStringLiteral("Current"));
    QVERIFY(row >= 0);
    // Has to equal the id in the sample statement, since that is how the imported lines find their
    // way to the account named Current.
    typeIntoCell(grid, row, 1, kCurrentID);
    chooseInCell(grid, row, 2, QStringLiteral("CHECKING"));
    // The opening balance, from which the current account's later balances are counted.
    typeIntoCell(grid, row, 3, QStringLiteral("1000"));

    // A savings account for the transfers.
    clickPlus(*accounts.btnPM());
    row = grid.ListIndex();
    typeIntoCell(grid, row, 0, QStringLiteral("Savings"));
    row = rowOfText(grid, 0, QStringLiteral("Savings"));
    QVERIFY(row >= 0);
    typeIntoCell(grid, row, 1, kSavingsID);
    chooseInCell(grid, row, 2, QStringLiteral("SAVINGS"));

    accounts.Update();
    QCOMPARE(textColumn(grid, 0), (QStringList{"Current", "Savings", "Current Balance"}));
    QCOMPARE(textColumn(grid, 1).mid(0, 2), (QStringList{kCurrentID, kSavingsID}));
    QCOMPARE(textColumn(grid, 2).mid(0, 2), (QStringList{"CHECKING", "SAVINGS"}));
    QCOMPARE(moneyColumn(grid, 3).mid(0, 2), (QStringList{money(1000), money(0)}));
    // Column 3 holds the opening balance and column 5 the present one. With no transactions yet
    // they agree, and the last row adds them up: 1000 + 0 = 1000.
    QCOMPARE(moneyColumn(grid, 5), (QStringList{money(1000), money(0), money(1000)}));

    // Two categories, a spending one and an earning one.
    window().Accounts()->mBar()->SelectItem(1, true);
    ccPostAcs &categories = *window().Accounts()->PostAcs();
    // The cast is needed because QCOMPARE wants both sides to have the same type, and
    // currentWidget() gives a plain QWidget pointer.
    QCOMPARE(window().Accounts()->ppAccounts()->currentWidget(), static_cast<QWidget *>(&categories));
    SpecialLB &cats = *categories.lbActs();
    clickPlus(*categories.btnPM());
    typeIntoCell(cats, cats.ListIndex(), 0, QStringLiteral("Groceries"));
    clickPlus(*categories.btnPM());
    row = rowOfText(cats, 0, QStringLiteral("NEW-CATEGORY"));
    QVERIFY(row >= 0);
    typeIntoCell(cats, row, 0, QStringLiteral("Salary"));
    row = rowOfText(cats, 0, QStringLiteral("Salary"));
    chooseInCell(cats, row, 1, QStringLiteral("Income"));

    window().Accounts()->mBar()->SelectItem(1, true);
    // The reserved transfer category is not listed.
    QCOMPARE(textColumn(cats, 0), (QStringList{"Groceries", "Salary"}));
    // Groceries was never given a type, so this also pins down that a new category starts as an
    // expense; only Salary was changed.
    QCOMPARE(textColumn(cats, 1), (QStringList{"Expense", "Income"}));
    window().Accounts()->mBar()->SelectItem(0, true);
    // An unexpected dialog does not stop the run, it is only recorded; this check turns it into a
    // failure and prints the texts, parted by a bar.
    QVERIFY2(m_modal->messages.isEmpty(), qPrintable(m_modal->messages.join(QLatin1Char('|'))));
}

// Each row runs the slot once on the same account, so the note grows: from an empty one it becomes
// "Shared with Sam, joint since May (no overdraft)". Column 2 is left out because it is filled
// from a menu and not by typing.
void tst_Flows::noteTakesWhatIsTyped_data()
{
    // The cell whose editor is open when the note is clicked: each one's edit ends with the click.
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::newRow("name") << 0 << QStringLiteral("Shared with Sam");
    QTest::newRow("account id") << 1 << QStringLiteral(", joint");
    QTest::newRow("opening balance") << 3 << QStringLiteral(" since May");
    QTest::newRow("credit limit") << 4 << QStringLiteral(" (no overdraft)");
}

void tst_Flows::noteTakesWhatIsTyped()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    showPage(0);
    window().activateWindow();
    // Keyboard focus is given only within the active window; without this wait focusWidget() below
    // could be null.
    QVERIFY(QTest::qWaitForWindowActive(&window()));
    ccAccounts &accounts = *window().Accounts()->Accts();
    SpecialLB &grid = *accounts.lbAccounts();
    const QString stored = QStringLiteral("SELECT COALESCE(Notes, '') FROM Accounts WHERE AcName = 'Current'");
    // Taken from the database before the click, so that the checks hold whatever earlier rows have
    // added to the note.
    const QString before = text(stored);

    const int row = rowOfText(grid, 0, QStringLiteral("Current"));
    QVERIFY(row >= 0);
    clickCell(grid, row, column);
    QVERIFY(grid.IsEditing());
    // Into the note, below its last line: the caret goes to the end of the text.
    QPlainTextEdit *note = accounts.acNote()->ta();
    QTest::mouseClick(note->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(note->viewport()->width() - 10, note->viewport()->height() - 10));
    // The click outside the cell must have closed its editor, or the keys would still go into the
    // grid.
    QVERIFY(!grid.IsEditing());
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    // The keys go to whichever widget really has the focus, not straight to the note. Sending them
    // to the note would hide the case where the click leaves the focus somewhere else.
    QTest::keyClicks(focus, typed);

    QCOMPARE(focus, static_cast<QWidget *>(note));
    QCOMPARE(note->toPlainText(), before + typed);
    // Read while the note still has the focus: the text must reach the database as it is typed,
    // not only when the note is left.
    QCOMPARE(text(stored), before + typed);
    // No key pressed a button: no save dialog was asked for.
    QVERIFY(m_modal->fileRequests.isEmpty());
    QVERIFY2(m_modal->messages.isEmpty(), qPrintable(m_modal->messages.join(QLatin1Char('|'))));
}

void tst_Flows::filterForOnePayee()
{
    showPage(3);
    ccFilters &page = *window().Filters();
    SpecialLB &grid = *page.lbFil();
    QCOMPARE(grid.ListCount(), 0);
    clickPlus(*page.btnPM());
    QCOMPARE(grid.ListCount(), 1);
    // Only a part of the payee "GROCER LTD". The filter must exist before the import slot runs, as
    // the register is later expected to show that line already posted to Groceries.
    typeIntoCell(grid, 0, 0, QStringLiteral("GROCER"));
    chooseInCell(grid, 0, 1, QStringLiteral("Groceries"));

    page.Update();
    QCOMPARE(textColumn(grid, 0), QStringList{"GROCER"});
    QCOMPARE(textColumn(grid, 1), QStringList{"Groceries"});
    QVERIFY2(m_modal->messages.isEmpty(), qPrintable(m_modal->messages.join(QLatin1Char('|'))));
}

void tst_Flows::importStatement()
{
    showPage(2);
    ccImportData &page = *window().ImportData();
    SpecialLB &grid = *page.lbImp();
    QCOMPARE(grid.ListCount(), 0);
    QVERIFY(!page.btnProcess()->isEnabled());

    // Four lines; the one of no amount is not staged.
    m_modal->fileAnswers.push_back({sample("flow_statement.ofx")});
    // The click asks for a file and gets the answer queued just before it; the queue must be
    // filled first.
    page.btnOFX()->click();
    QVERIFY2(m_modal->messages.isEmpty(), qPrintable(m_modal->messages.join(QLatin1Char('|'))));
    QCOMPARE(grid.ListCount(), 3);
    QCOMPARE(textColumn(grid, 0), (QStringList{"Current", "Current", "Current"}));
    QCOMPARE(textColumn(grid, 3), (QStringList{"GROCER LTD", "SALARY ACME", "ELECTRIC CO"}));
    // The sign carries the direction: money spent is negative here, while the register later shows
    // the same amounts unsigned in separate debit and credit columns.
    QCOMPARE(moneyColumn(grid, 4), (QStringList{money(-45.5), money(2500), money(-120.25)}));
    QCOMPARE(grid.CellDateValue(0, 2), DateTime(2026, 11, 5));
    QCOMPARE(grid.CellDateValue(2, 2), DateTime(2026, 12, 2));
    for (int r = 0; r < grid.ListCount(); ++r)
        QVERIFY(!grid.CellCheckBoxValue(r, 5));
    QVERIFY(page.btnProcess()->isEnabled());

    page.btnProcess()->click();
    QCOMPARE(grid.ListCount(), 0);
    QVERIFY(!page.btnProcess()->isEnabled());
    // Processing moves the staged lines into the register: the import list is empty afterwards and
    // Trans holds all three.
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM Trans")), qint64(3));

    // The same statement again: everything in it is already in the register.
    m_modal->fileAnswers.push_back({sample("flow_statement.ofx")});
    page.btnOFX()->click();
    QCOMPARE(grid.ListCount(), 0);
    QVERIFY(!page.btnProcess()->isEnabled());
    // ImportTrans is the staging table. Checking it beside the list shows that the repeated lines
    // were not stored there unseen, and the count of Trans shows that none was entered twice.
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM ImportTrans")), qint64(0));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM Trans")), qint64(3));
    // Said in words: a list that stays empty does not tell a statement already in from a failure.
    QCOMPARE(m_modal->messages, QStringList{QStringLiteral("No new transactions: 3 of ") +
                                            sample("flow_statement.ofx") + QStringLiteral(" were already imported.")});
    m_modal->messages.clear();
}

void tst_Flows::registersAfterImport()
{
    showPage(1);
    ccTransactions &page = *window().Transactions();
    ccAcTrans &register_ = *page.AcTrans();
    SpecialLB &reg = *register_.lbTrans();
    QCOMPARE(register_.ddAccount()->Caption(), QStringLiteral("Current"));
    QCOMPARE(register_.fromDate()->date(), QDate(2026, 11, 1));
    QCOMPARE(register_.toDate()->date(), QDate(2026, 12, 17));

    // Opening, the three lines, closing; balances run from the opening balance.
    QCOMPARE(reg.ListCount(), 5);
    QCOMPARE(reg.CellStringValue(0, ccAcTrans::colPayee), QStringLiteral("Opening Balance"));
    QCOMPARE(reg.CellStringValue(4, ccAcTrans::colPayee), QStringLiteral("Closing Balance"));
    QCOMPARE(textColumn(reg, ccAcTrans::colPayee).mid(1, 3), (QStringList{"GROCER LTD", "SALARY ACME", "ELECTRIC CO"}));
    // Traced: 1000 - 45.50 = 954.50, + 2500 = 3454.50, - 120.25 = 3334.25. The closing row repeats
    // the last balance.
    QCOMPARE(moneyColumn(reg, ccAcTrans::colBalance),
             (QStringList{money(1000), money(954.5), money(3454.5), money(3334.25), money(3334.25)}));
    QCOMPARE(moneyColumn(reg, ccAcTrans::colDebit).mid(1, 3), (QStringList{money(45.5), money(0), money(120.25)}));
    QCOMPARE(moneyColumn(reg, ccAcTrans::colCredit).mid(1, 3), (QStringList{money(0), money(2500), money(0)}));
    // The filter's payee was posted; the others wait.
    QCOMPARE(textColumn(reg, ccAcTrans::colPostedTo).mid(1, 3), (QStringList{"Groceries", "", ""}));

    // Unposted: the two lines no filter matched.
    page.mBar()->SelectItem(4, true);
    ccUnposted &unposted = *page.Unposted();
    SpecialLB &waiting = *unposted.lbTrans();
    QCOMPARE(textColumn(waiting, 2), (QStringList{"SALARY ACME", "ELECTRIC CO"}));
    QCOMPARE(moneyColumn(waiting, 3), (QStringList{money(2500), money(-120.25)}));
    // Giving a waiting line a category posts it, which takes it off this list at once; the page is
    // then chosen again to see that it stays off.
    chooseInCell(waiting, 0, 4, QStringLiteral("Salary"));
    QCOMPARE(textColumn(waiting, 2), QStringList{"ELECTRIC CO"});
    page.mBar()->SelectItem(4, true);
    QCOMPARE(textColumn(waiting, 2), QStringList{"ELECTRIC CO"});

    // The category register shows the salary against its account.
    page.mBar()->SelectItem(1, true);
    ccCatTrans &byCategory = *page.CatTrans();
    QCOMPARE(byCategory.ddAccount()->Caption(), QStringLiteral("Groceries"));
    QCOMPARE(textColumn(*byCategory.lbTrans(), 2), (QStringList{"Opening Balance", "GROCER LTD", "Closing Balance"}));
    QCOMPARE(byCategory.lbTrans()->CellCurrencyValue(1, 4).ToString(), money(45.5));
    QVERIFY2(chooseFromDropButton(*byCategory.ddAccount(), QStringLiteral("Salary")), "entry not offered");
    QCOMPARE(byCategory.ddAccount()->Caption(), QStringLiteral("Salary"));
    SpecialLB &cat = *byCategory.lbTrans();
    QCOMPARE(textColumn(cat, 2), (QStringList{"Opening Balance", "SALARY ACME", "Closing Balance"}));
    QCOMPARE(cat.CellCurrencyValue(1, 5).ToString(), money(2500));
    // A category has no opening balance of its own, so its running total starts at 0 and not at an
    // account's 1000.
    QCOMPARE(moneyColumn(cat, 6), (QStringList{money(0), money(2500), money(2500)}));
    QCOMPARE(cat.CellStringValue(1, 7), QStringLiteral("Current"));

    page.mBar()->SelectItem(0, true);
    QCOMPARE(reg.CellStringValue(2, ccAcTrans::colPostedTo), QStringLiteral("Salary"));

    // The electricity bill was 5 more than the bank said: corrected in place, the balances follow.
    typeIntoCell(reg, 3, ccAcTrans::colDebit, QStringLiteral("125.25"));
    // Typed as a positive debit, the amount is stored with a minus sign.
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM Trans WHERE TrnAmt = -125.25")), qint64(1));
    // Only the balances from the corrected row on change: 3454.50 - 125.25 = 3329.25.
    QCOMPARE(moneyColumn(reg, ccAcTrans::colBalance),
             (QStringList{money(1000), money(954.5), money(3454.5), money(3329.25), money(3329.25)}));
    showPage(0);
    QCOMPARE(moneyColumn(*window().Accounts()->Accts()->lbAccounts(), 5),
             (QStringList{money(3329.25), money(0), money(3329.25)}));
    showPage(1);
    QVERIFY2(m_modal->messages.isEmpty(), qPrintable(m_modal->messages.join(QLatin1Char('|'))));
}

void tst_Flows::transferBetweenAccounts()
{
    showPage(1);
    ccTransactions &page = *window().Transactions();
    page.mBar()->SelectItem(2, true);
    ccTransfers &transfers = *page.Transfers();
    // Finds an account by the id in its row tag. The visible text will not do, because it contains
    // the balance, which changes with each transaction.
    const auto rowOf = [](const SpecialLB &grid, const QString &acctID) {
        for (int r = 0; r < grid.ListCount(); ++r)
            if (grid.RowTag(r).toString() == acctID)
                return r;
        return -1;
    };
    QCOMPARE(textColumn(*transfers.lbOrig(), 0), (QStringList{"Current, Balance: 3329.25", "Savings, Balance: 0.00"}));
    transfers.lbOrig()->ListIndex(rowOf(*transfers.lbOrig(), kCurrentID));
    transfers.lbDest()->ListIndex(rowOf(*transfers.lbDest(), kSavingsID));
    QVERIFY(transfers.TranVal()->isEnabled());
    transfers.TranVal()->txtAmt()->setText(QStringLiteral("300"));
    QTest::mouseClick(transfers.TranVal()->btnTransfer(), Qt::LeftButton);
    QCOMPARE(m_modal->messages, QStringList{QStringLiteral("Transfer made.")});
    m_modal->messages.clear();
    // The page is chosen again before the lists are read: 3329.25 - 300 = 3029.25 on one side, 0 +
    // 300 = 300 on the other.
    page.mBar()->SelectItem(2, true);
    QCOMPARE(textColumn(*transfers.lbOrig(), 0),
             (QStringList{"Current, Balance: 3029.25", "Savings, Balance: 300.00"}));

    // A transfer is posted to its own category: nothing new waits.
    page.mBar()->SelectItem(4, true);
    QCOMPARE(textColumn(*page.Unposted()->lbTrans(), 2), QStringList{"ELECTRIC CO"});

    // Both registers show their side, dated today.
    page.mBar()->SelectItem(0, true);
    ccAcTrans &register_ = *page.AcTrans();
    SpecialLB &reg = *register_.lbTrans();
    QCOMPARE(register_.ddAccount()->Caption(), QStringLiteral("Current"));
    QCOMPARE(reg.ListCount(), 6);
    // The payee names the other account by its id, not by its name.
    QCOMPARE(reg.CellStringValue(4, ccAcTrans::colPayee), QStringLiteral("Transfer to ") + kSavingsID);
    QCOMPARE(reg.CellDateValue(4, ccAcTrans::colDate), DateTime(2026, 12, 17));
    QCOMPARE(reg.CellCurrencyValue(4, ccAcTrans::colDebit).ToString(), money(300));
    QCOMPARE(reg.CellStringValue(4, ccAcTrans::colPostedTo), QStringLiteral("Transfer"));
    QCOMPARE(moneyColumn(reg, ccAcTrans::colBalance).mid(3),
             (QStringList{money(3329.25), money(3029.25), money(3029.25)}));

    QVERIFY2(chooseFromDropButton(*register_.ddAccount(), QStringLiteral("Savings")), "entry not offered");
    QCOMPARE(reg.ListCount(), 3);
    QCOMPARE(reg.CellStringValue(1, ccAcTrans::colPayee), QStringLiteral("Transfer from ") + kCurrentID);
    QCOMPARE(reg.CellCurrencyValue(1, ccAcTrans::colCredit).ToString(), money(300));
    QCOMPARE(moneyColumn(reg, ccAcTrans::colBalance), (QStringList{money(0), money(300), money(300)}));
    // Puts the register back on the current account. The next slot reads it without choosing an
    // account and would otherwise find the savings rows.
    QVERIFY2(chooseFromDropButton(*register_.ddAccount(), QStringLiteral("Current")), "entry not offered");

    // The accounts list agrees, and so does its total.
    showPage(0);
    SpecialLB &accounts = *window().Accounts()->Accts()->lbAccounts();
    QCOMPARE(textColumn(accounts, 0), (QStringList{"Current", "Savings", "Current Balance"}));
    // The transfer moves money between the two accounts, so the total stays at 3329.25.
    QCOMPARE(moneyColumn(accounts, 5), (QStringList{money(3029.25), money(300), money(3329.25)}));
    // The total row carries a tag of its own in place of an account id, which is how it can be
    // told from a real account.
    QCOMPARE(accounts.RowTag(2).toLongLong(), ccAccounts::kTotalRowTag);
}

void tst_Flows::laterFilterPostsWaitingTransaction()
{
    showPage(0);
    window().Accounts()->mBar()->SelectItem(1, true);
    ccPostAcs &categories = *window().Accounts()->PostAcs();
    clickPlus(*categories.btnPM());
    typeIntoCell(*categories.lbActs(), categories.lbActs()->ListIndex(), 0, QStringLiteral("Utilities"));
    window().Accounts()->mBar()->SelectItem(0, true);

    // A filter made after the import posts the transaction still waiting.
    showPage(3);
    ccFilters &filters = *window().Filters();
    SpecialLB &grid = *filters.lbFil();
    clickPlus(*filters.btnPM());
    int row = rowOfText(grid, 0, QStringLiteral("NEW-FILTER"));
    QVERIFY(row >= 0);
    typeIntoCell(grid, row, 0, QStringLiteral("electric"));
    // The row search respects capitals, so the typed "electric" has to be looked up in its stored
    // form.
    row = rowOfText(grid, 0, QStringLiteral("ELECTRIC")); // filter texts are kept in capitals
    QVERIFY(row >= 0);
    chooseInCell(grid, row, 1, QStringLiteral("Utilities"));
    filters.Update();
    QCOMPARE(textColumn(grid, 0), (QStringList{"ELECTRIC", "GROCER"}));
    QCOMPARE(textColumn(grid, 1), (QStringList{"Utilities", "Groceries"}));

    showPage(1);
    ccTransactions &page = *window().Transactions();
    page.mBar()->SelectItem(4, true);
    // ELECTRIC CO was the last line waiting; giving the filter its category was enough to post it,
    // with no new import.
    QCOMPARE(page.Unposted()->lbTrans()->ListCount(), 0);
    page.mBar()->SelectItem(0, true);
    QCOMPARE(textColumn(*page.AcTrans()->lbTrans(), ccAcTrans::colPostedTo).mid(1, 4),
             (QStringList{"Groceries", "Salary", "Utilities", "Transfer"}));

    // The payee search finds both sides of the transfer, each in its account.
    page.mBar()->SelectItem(3, true);
    ccSearch &search = *page.SearchPayee();
    search.txtSearch()->setText(QStringLiteral("transfer"));
    search.txtSearch()->setFocus();
    QTest::keyClick(search.txtSearch(), Qt::Key_Return);
    SpecialLB &found = *search.lbTrans();
    QCOMPARE(found.ListCount(), 2);
    // Compared as sets because both sides of the transfer have the same date, so the order of the
    // two rows is left open.
    QCOMPARE(QSet<QString>({found.CellStringValue(0, 0), found.CellStringValue(1, 0)}),
             QSet<QString>({QStringLiteral("Current"), QStringLiteral("Savings")}));
    QCOMPARE(QSet<QString>({found.CellCurrencyValue(0, 4).ToString(), found.CellCurrencyValue(1, 4).ToString()}),
             QSet<QString>({money(-300), money(300)}));
    QCOMPARE(textColumn(found, 5), (QStringList{"Transfer", "Transfer"}));
    page.mBar()->SelectItem(0, true);
    QVERIFY2(m_modal->messages.isEmpty(), qPrintable(m_modal->messages.join(QLatin1Char('|'))));
}

void tst_Flows::regularPayment()
{
    showPage(4);
    ccRegPay &page = *window().RegPay();
    ccDDM &debits = *page.DDM();
    SpecialLB &grid = *debits.lbDDM();
    QCOMPARE(grid.ListCount(), 0);

    clickPlus(*debits.btnPM());
    QCOMPARE(grid.ListCount(), 1);
    QCOMPARE(grid.CellStringValue(0, 0), QStringLiteral("NEW-DDM"));
    typeIntoCell(grid, 0, 0, QStringLiteral("Council Tax"));
    typeIntoCell(grid, 0, 3, QStringLiteral("85"));
    chooseInCell(grid, 0, 2, QStringLiteral("4-Weekly"));

    debits.Update();
    QCOMPARE(grid.ListCount(), 1);
    QCOMPARE(grid.CellStringValue(0, 0), QStringLiteral("Council Tax"));
    QCOMPARE(grid.Cell(0, 2), QStringLiteral("4-Weekly"));
    QCOMPARE(grid.CellCurrencyValue(0, 3).ToString(), money(85));
    QCOMPARE(grid.CellDateValue(0, 5), DateTime(2026, 12, 17)); // last
    // 17 December plus 28 days is 14 January, as December has 31 days.
    QCOMPARE(grid.CellDateValue(0, 4), DateTime(2027, 1, 14));  // next: four weeks on

    // The forecast up to a month ahead: from the balance before today, both payments of the month.
    page.mBar()->SelectItem(1, true);
    ccForecast &forecast = *page.Forecast();
    QCOMPARE(forecast.ddSelect()->DropList(), QStringLiteral("Current")); // checking accounts only
    QCOMPARE(forecast.ddSelect()->Caption(), QStringLiteral("Current"));
    SpecialLB &lines = *forecast.lbFor();
    QCOMPARE(textColumn(lines, 1), (QStringList{"Opening Balance", "Council Tax", "Council Tax"}));
    QCOMPARE(lines.Cell(1, 0), QStringLiteral("17-Dec-2026"));
    QCOMPARE(lines.Cell(2, 0), QStringLiteral("14-Jan-2027"));
    QCOMPARE(moneyColumn(lines, 2).mid(1), (QStringList{money(-85), money(-85)}));
    // Starts at 3329.25, not 3029.25, because today's transfer of 300 is not part of the balance
    // before today. Each payment then takes off 85: 3244.25, 3159.25. The following one, on 11
    // February, lies beyond the month and is absent.
    QCOMPARE(moneyColumn(lines, 3), (QStringList{money(3329.25), money(3244.25), money(3159.25)}));
    page.mBar()->SelectItem(0, true);
    QVERIFY2(m_modal->messages.isEmpty(), qPrintable(m_modal->messages.join(QLatin1Char('|'))));
}

void tst_Flows::resortedDirectDebitStaysSelected()
{
    showPage(4);
    ccDDM &debits = *window().RegPay()->DDM();
    SpecialLB &grid = *debits.lbDDM();
    // A new one is due today, before the council tax.
    clickPlus(*debits.btnPM());
    QCOMPARE(grid.ListIndex(), 0);
    typeIntoCell(grid, 0, 0, QStringLiteral("Car Insurance"));
    typeIntoCell(grid, 0, 3, QStringLiteral("480"));
    // Yearly, it is next due in a year and sorts below the council tax; it stays selected.
    QVERIFY(GridDriving::chooseFromCellMenu(grid, 0, 2, QStringLiteral("Yearly")));
    QCOMPARE(textColumn(grid, 0), (QStringList{"Council Tax", "Car Insurance"}));
    // The selection has to follow the record and not the row number; the record moved from row 0
    // to row 1 when its next date became a year away.
    QCOMPARE(grid.ListIndex(), 1);

    // The minus button acts on it, not on the council tax now at its old place.
    m_modal->yesNoAnswers = {true};
    clickMinus(*debits.btnPM());
    // The question names the record about to go, so a selection left on the wrong row would show
    // here before the tables are looked at.
    QCOMPARE(m_modal->questions, QStringList{QStringLiteral(
                                     "Are you sure you want to delete this Direct Debit:\n\nCar Insurance, 480.00?")});
    m_modal->questions.clear();
    QCOMPARE(textColumn(grid, 0), QStringList{"Council Tax"});
    // Looks in the database as well: the remaining debit must still have its own name and amount,
    // untouched by the edits made to the other one.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM DDM WHERE AcName = 'Council Tax' AND Amount = 85")),
             qint64(1));
    QVERIFY2(m_modal->messages.isEmpty(), qPrintable(m_modal->messages.join(QLatin1Char('|'))));
}

void tst_Flows::information()
{
    showPage(5);
    ccInfo &page = *window().Info();

    // One year of movements on the current account: 2500 in, 45.50 + 125.25 + 300 out.
    QCOMPARE(page.AcMove()->btnSelect()->Caption(), QStringLiteral("Current"));
    SpecialLB &moves = *page.AcMove()->lbMove();
    QCOMPARE(moves.ListCount(), 1);
    QCOMPARE(moves.CellIntegerValue(0, 0), qint64(2026));
    // 2500 - 45.50 - 125.25 - 300 = 2029.25. The transfer counts as a movement of this account,
    // and with the opening 1000 it gives the 3029.25 checked in the last column.
    QCOMPARE(moves.CellCurrencyValue(0, 1).ToString(), money(2029.25));
    QCOMPARE(moves.CellCurrencyValue(0, 2).ToString(), money(0));
    QCOMPARE(moves.CellCurrencyValue(0, 3).ToString(), money(3029.25));

    QVERIFY2(chooseFromDropButton(*page.AcMove()->btnSelect(), QStringLiteral("Savings")), "entry not offered");
    QCOMPARE(moves.ListCount(), 1);
    QCOMPARE(moves.CellCurrencyValue(0, 1).ToString(), money(300));
    QCOMPARE(moves.CellCurrencyValue(0, 3).ToString(), money(300));

    // Profit and loss: the transfer counts on both sides and cancels out.
    page.mBar()->SelectItem(1, true);
    SpecialLB &pl = *page.PandL()->lbPL();
    QCOMPARE(pl.ListCount(), 1);
    QCOMPARE(pl.CellIntegerValue(0, 0), qint64(2026));
    // Income is 2500 + 300 = 2800 and spending is 45.50 + 125.25 + 300 = 470.75. The 300 is in
    // both, so the difference of 2329.25 is the same as without the transfer.
    QCOMPARE(pl.CellCurrencyValue(0, 1).ToString(), money(2800));
    QCOMPARE(pl.CellCurrencyValue(0, 2).ToString(), money(-470.75));
    QCOMPARE(pl.CellCurrencyValue(0, 3).ToString(), money(2329.25));

    // The balance sheet: the year's movements of each account and their total.
    page.mBar()->SelectItem(2, true);
    // With a single year of data both lists must show the same thing: one column of names and one
    // of amounts, where 2029.25 + 300 = 2329.25.
    for (SpecialLB *grid : {page.BalSht()->lbB(), page.BalSht()->lbBM()}) {
        QCOMPARE(grid->ColumnCount(), 2);
        QCOMPARE(textColumn(*grid, 0), (QStringList{"Current", "Savings", "Totals"}));
        QCOMPARE(moneyColumn(*grid, 1), (QStringList{money(2029.25), money(300), money(2329.25)}));
    }
    page.mBar()->SelectItem(0, true);
    QVERIFY2(m_modal->messages.isEmpty(), qPrintable(m_modal->messages.join(QLatin1Char('|'))));
}

void tst_Flows::accountIdChangeTakesItsTransactions()
{
    // The bank's statements carry a longer id: the account takes it, and its history with it.
    const QString longID = QStringLiteral("99") + kCurrentID;
    // Counted before the change: the three imported lines and this account's side of the transfer
    // make four.
    const qint64 count =
        scalar(QStringLiteral("SELECT COUNT(*) FROM Trans WHERE AcctID = '") + kCurrentID + QLatin1Char('\''));
    // With a count of 0 the comparisons below would hold even if nothing had been moved.
    QVERIFY(count > 0);
    showPage(0);
    ccAccounts &accounts = *window().Accounts()->Accts();
    SpecialLB &grid = *accounts.lbAccounts();
    // From here on kCurrentID belongs to no account, so the steps that follow find the account by
    // its name.
    typeIntoCell(grid, rowOfText(grid, 0, QStringLiteral("Current")), 1, longID);

    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM Trans WHERE AcctID = '") + kCurrentID + QLatin1Char('\'')),
             qint64(0));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM Trans WHERE AcctID = '") + longID + QLatin1Char('\'')), count);
    QCOMPARE(m_modal->messages.size(), 1);
    QVERIFY(m_modal->messages.first().contains(QString::number(count) + QStringLiteral(" transactions")));
    m_modal->messages.clear();
    // Balances must not move: transactions left behind under the old id would drop out of the
    // account's sum.
    QCOMPARE(moneyColumn(grid, 5), (QStringList{money(3029.25), money(300), money(3329.25)}));

    // The register still shows them.
    showPage(1);
    ccAcTrans &register_ = *window().Transactions()->AcTrans();
    QVERIFY2(chooseFromDropButton(*register_.ddAccount(), QStringLiteral("Current")), "entry not offered");
    QCOMPARE(moneyColumn(*register_.lbTrans(), ccAcTrans::colBalance),
             (QStringList{money(1000), money(954.5), money(3454.5), money(3329.25), money(3029.25), money(3029.25)}));
    QVERIFY2(m_modal->messages.isEmpty(), qPrintable(m_modal->messages.join(QLatin1Char('|'))));
}

void tst_Flows::restartKeepsEverything()
{
    // The register's account is remembered.
    showPage(1);
    // Savings is chosen on purpose: a first start shows Current, so only a remembered choice can
    // bring Savings back after the restart.
    QVERIFY2(chooseFromDropButton(*window().Transactions()->AcTrans()->ddAccount(), QStringLiteral("Savings")),
             "entry not offered");

    const QString prefsFolder = m_prefs->path();
    window().close(); // stores the preferences and closes the database
    delete Main::Existing();
    // A database still open here would let the second start read from the old connection instead
    // of from the file.
    QVERIFY(!imDB::db);
    // A new object on the same folder, so the remembered account has to come from what was stored
    // there and not from memory.
    Common::Prefs = std::make_unique<PellixPrefs>(QStringLiteral("Ostrel"), prefsFolder);
    QVERIFY(imDB::OpenJSONDb());
    Main &w = Main::Instance();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // Taken from the new window; references to widgets of the first one became invalid when it was
    // deleted.
    SpecialLB &accounts = *w.Accounts()->Accts()->lbAccounts();
    QCOMPARE(textColumn(accounts, 0), (QStringList{"Current", "Savings", "Current Balance"}));
    QCOMPARE(moneyColumn(accounts, 5), (QStringList{money(3029.25), money(300), money(3329.25)}));

    // The Transactions page, filled when it is first shown.
    showPage(1);
    ccAcTrans &register_ = *w.Transactions()->AcTrans();
    QCOMPARE(register_.ddAccount()->Caption(), QStringLiteral("Savings"));
    QCOMPARE(moneyColumn(*register_.lbTrans(), ccAcTrans::colBalance), (QStringList{money(0), money(300), money(300)}));
    QVERIFY2(chooseFromDropButton(*register_.ddAccount(), QStringLiteral("Current")), "entry not offered");
    // The full history under the changed id, the corrected 125.25 and today's transfer included,
    // has to come back from disk with the same running balances.
    QCOMPARE(moneyColumn(*register_.lbTrans(), ccAcTrans::colBalance),
             (QStringList{money(1000), money(954.5), money(3454.5), money(3329.25), money(3029.25), money(3029.25)}));

    showPage(3);
    QCOMPARE(textColumn(*w.Filters()->lbFil(), 0), (QStringList{"ELECTRIC", "GROCER"}));
    showPage(4);
    QCOMPARE(textColumn(*w.RegPay()->DDM()->lbDDM(), 0), QStringList{"Council Tax"});
    QVERIFY2(m_modal->messages.isEmpty(), qPrintable(m_modal->messages.join(QLatin1Char('|'))));
}

// Supplies main() with the QApplication that widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_Flows)
#include "tst_Flows.moc"
