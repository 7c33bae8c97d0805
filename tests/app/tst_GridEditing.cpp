#include "accounts/ccAccountNote.h"
#include "accounts/ccAccounts.h"
#include "accounts/ccMainAccounts.h"
#include "app/Common.h"
#include "app/Main.h"
#include "app/MainMenuBar.h"
#include "app/QuitOnSignal.h"
#include "controls/ListBoxHeading.h"
#include "controls/SideBarControl.h"
#include "controls/SpecialLB.h"
#include "controls/dropButton.h"
#include "controls/iTunesMenuBar.h"
#include "controls/qxPlusMinus.h"
#include "controls/winDate.h"
#include "data/DBAccounts.h"
#include "data/DBDDM.h"
#include "data/DBFilters.h"
#include "data/DBModule.h"
#include "data/DBPostAcs.h"
#include "data/DBTrans.h"
#include "data/imDB.h"
#include "data/qxDatabaseExtends.h"
#include "directdebits/ccDDM.h"
#include "directdebits/ccRegPay.h"
#include "import/ccFilters.h"
#include "platform/Clock.h"
#include "platform/ScriptedModal.h"
#include "platform/widgets/QtModal.h"
#include "platform/xFolders.h"
#include "registers/ccAcTrans.h"
#include "registers/ccTransactions.h"
#include "tests/support/DbTestEngines.h"
#include "tests/support/GridDriving.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <memory>
#include <optional>

// Editing in the lists of the real main window, driven as a person drives it: real clicks on
// cells and on the drawn controls, typing into the in-place editor, pop-up menus and pickers that
// run their own event loop while they are open. Each test starts the window on a fresh database.
namespace {

using GridDriving::chooseFromDropButton;
using GridDriving::clickCell;
using GridDriving::turnWheel;

QString text(const QString &sql, qint64 key)
{
    SQLStatement query(sql);
    qxDatabaseExtends::ParamByName(query, QStringLiteral("k"), key);
    const RecordSetPtr rs = imDB::db->SQLSelect(query);
    return rs && !rs->AfterLastRow() ? rs->IdxField(1).StringValue() : QStringLiteral("<none>");
}

QString accountName(qint64 key)
{
    return text(QStringLiteral("SELECT AcName FROM Accounts WHERE mKey = :k"), key);
}

QString accountType(qint64 key)
{
    return text(QStringLiteral("SELECT AcType FROM Accounts WHERE mKey = :k"), key);
}

// Saves the account straight to the database, so call it before startWindow. The returned key is
// what finds the row again once sorting has moved it.
qint64 addAccount(const QString &name, const QString &acctID, const QString &type, const QString &notes = {})
{
    DBAccounts account;
    account.AcName = name;
    account.AcctID = acctID;
    account.AcType = type;
    account.Notes = notes;
    account.SaveData();
    return account.mKey();
}

qint64 addCategory(const QString &name)
{
    DBPostAcs category;
    category.AcName = name;
    category.AcType = QStringLiteral("Expense");
    category.SaveData();
    return category.mKey();
}

qint64 addFilter(const QString &contains, qint64 category)
{
    DBFilters filter;
    filter.Contains = contains;
    filter.SecAc = category;
    filter.SaveData();
    return filter.mKey();
}

// The transaction is tied to account "111", so the test also has to add an account with that
// AcctID. A category of 0 is passed where the category does not matter.
qint64 addTrans(const QString &payee, qint64 category)
{
    DBTrans trans;
    trans.AcctID = QStringLiteral("111");
    trans.DtPosted = DateTime(2026, 12, 1);
    trans.TrnAmt = -10;
    trans.Payee = payee;
    trans.SecAc = category;
    trans.SaveData();
    return trans.mKey();
}

// Like addTrans, but the date and amount are chosen by the test. The tests edit a positive amount
// such as 5.0 in the Credit column.
qint64 addTransOn(const QDate &posted, double amount, const QString &payee)
{
    DBTrans trans;
    trans.AcctID = QStringLiteral("111");
    trans.DtPosted = DateTime::FromQDate(posted);
    trans.TrnAmt = amount;
    trans.Payee = payee;
    trans.SaveData();
    return trans.mKey();
}

double storedAmount(qint64 key)
{
    return text(QStringLiteral("SELECT TrnAmt FROM Trans WHERE mKey = :k"), key).toDouble();
}

// Row numbers hold only until the list sorts or reloads, so look the row up again after each
// stored edit. The result is -1 when the key is not listed, which one test expects after the date
// range has moved.
int rowOfKey(const ListBox &grid, qint64 key)
{
    for (int r = 0; r < grid.ListCount(); ++r)
        if (grid.RowTag(r).toLongLong() == key)
            return r;
    return -1;
}

void clickAt(QWidget *widget, QPoint at)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

// Click, then replace the cell's text; the edit stays open (no Return).
void typeWithoutReturn(SpecialLB &grid, int row, int column, const QString &typed)
{
    GridDriving::replaceCellText(grid, row, column, typed);
    // QVERIFY leaves only this helper when it fails, not the test that called it, and it needs a
    // function returning void.
    QVERIFY(grid.IsEditing());
}

// Answers the next pop-up menu as a person does: only after the menu has been open for a while,
// its own event loop running whatever was posted before it opened, as on screen.
class MenuAnswer final : public QObject
{
public:
    // Create the object before the click that opens the menu: the click may not return until the
    // menu's own event loop has ended, and only a timer already running can act inside that loop.
    explicit MenuAnswer(QString answer) : m_answer(std::move(answer))
    {
        QTimer::singleShot(150, this, &MenuAnswer::answer);
    }
    // Stays false if no menu appeared or no entry matched, so the waiting test fails instead of
    // passing on an untouched value.
    bool answered = false;

private:
    // Looks for an open menu and tries again every 20 ms while there is none. The counter allows
    // 50 looks: the first after 150 ms, then 49 more, so it gives up after about 1.1 seconds.
    void answer()
    {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) {
            if (++m_tries < 50)
                QTimer::singleShot(20, this, &MenuAnswer::answer);
            return;
        }
        for (QAction *action : menu->actions()) {
            // Entries are matched by the data they carry, not by the label on display.
            if (!action->isSeparator() && action->data().toString() == m_answer) {
                answered = true;
                // Making the entry active and pressing Return takes the menu's own keyboard path,
                // so the menu closes with this action as its choice. Triggering the action
                // directly would leave the menu open.
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        // No entry matched. Closing the menu ends its event loop, so the test goes on to fail
        // instead of hanging.
        menu->close();
    }
    QString m_answer;
    int m_tries = 0;
};

} // namespace

// Qt Test runs the slots in the order they are declared, with init and cleanup around each data
// row, so no window, database or setting is meant to pass from one row to the next. The order of
// the declarations matters for the last test.
class tst_GridEditing final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void popUpChoiceAfterOpenEditGoesToClickedAccount_data();
    void popUpChoiceAfterOpenEditGoesToClickedAccount();
    void categoryChoiceAfterOpenEditGoesToClickedFilter();
    void clickOnDrawnControlStoresOpenEdit_data();
    void clickOnDrawnControlStoresOpenEdit();
    void regularPaymentPlusKeepsTypedPayee();
    void dropButtonStoresOpenEdit();
    void buttonActsOnStoredEdit();
    void escapeInDatePickerLeavesLastDate_data();
    void escapeInDatePickerLeavesLastDate();
    void clickOnEditableCellSelectsItsRow();
    void wheelOverDateFieldStoresOpenEdit_data();
    void wheelOverDateFieldStoresOpenEdit();
    void refusedAmountIsSaidAndLeftToCorrect_data();
    void refusedAmountIsSaidAndLeftToCorrect();
    // Last: Quit ends the application's event loop, after which no modal loop runs in this process.
    void closingWindowStoresOpenEdit_data();
    void closingWindowStoresOpenEdit();

private:
    // Dereferences the existing window without a check, so it may be used only after startWindow.
    Main &window() { return *Main::Existing(); }
    void startWindow();
    void showPage(int index);
    ccAccounts &accounts() { return *window().Accounts()->Accts(); }

    // Held as optional so that init can build a new one for each data row and cleanup can remove
    // it at a chosen moment.
    std::optional<TestDataHome> m_home;
    std::optional<QTemporaryDir> m_prefs;
    // Records the messages shown and hands out the file names queued for file dialogs. One test
    // swaps it for real dialogs and has to put it back.
    std::unique_ptr<ScriptedModal> m_modal;
};

void tst_GridEditing::initTestCase()
{
    // The date tests rely on this day: the register's range ends "today", so a transaction dated
    // 17 December 2026 sits exactly on its upper edge.
    Clock::SetFixed(DateTime(2026, 12, 17, 9, 0, 0));
    xFolders::SetExecutableNameOverride(QStringLiteral("Ostrel"));
}

void tst_GridEditing::cleanupTestCase()
{
    xFolders::SetExecutableNameOverride(QString());
    Clock::SetFixed(std::nullopt);
}

// The temporary home is set up before the database is opened. The window is not started here,
// because the tests first have to add the rows it will show.
void tst_GridEditing::init()
{
    m_home.emplace();
    m_prefs.emplace();
    QVERIFY(m_home->WithoutUpdateCheck());
    m_modal = std::make_unique<ScriptedModal>();
    QVERIFY(imDB::OpenJSONDb());
}

// Takes things down in reverse: the window goes while preferences, database and dialogs still
// exist, then the database is closed, and the temporary folders go last. Deleting a null window is
// harmless, so this also works when a test stopped before startWindow.
void tst_GridEditing::cleanup()
{
    delete Main::Existing();
    Common::Prefs.reset();
    // The database can already be closed here, for instance if the closing test stopped before
    // opening it again.
    if (imDB::db)
        DBModule::CloseDatabase();
    ListBox::SetPopupMenuHook({});
    m_modal.reset();
    m_home.reset();
    m_prefs.reset();
}

void tst_GridEditing::startWindow()
{
    // The preferences are in place before the window is created, and they are given the temporary
    // folder, so settings do not carry over between tests.
    Common::Prefs = std::make_unique<PellixPrefs>(QStringLiteral("Ostrel"), m_prefs->path());
    Main &w = Main::Instance();
    // Simulated clicks need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
}

void tst_GridEditing::showPage(int index)
{
    // Pages are chosen through the side bar, and the check confirms that the page stack followed.
    // The tests use 1 for the register, 3 for the filters and 4 for the regular payments.
    window().sBar()->ItemIndex(index);
    QCOMPARE(window().ppMain()->currentIndex(), index);
}

void tst_GridEditing::popUpChoiceAfterOpenEditGoesToClickedAccount_data()
{
    // Holds a Qt key code, or 0 when no key is pressed and the click itself has to end the edit.
    QTest::addColumn<int>("ending");
    // How the rename ends before the type cell of another account is clicked.
    QTest::newRow("click on the other cell") << 0;
    QTest::newRow("Tab") << int(Qt::Key_Tab);
    QTest::newRow("Return") << int(Qt::Key_Return);
}

// Storing the new name sorts the list again while the type menu of another row is opening. The
// choice has to follow the account that was clicked, not the row number it had.
void tst_GridEditing::popUpChoiceAfterOpenEditGoesToClickedAccount()
{
    QFETCH(int, ending);
    const qint64 bank = addAccount(QStringLiteral("Bank"), QStringLiteral("111"), QStringLiteral("CHECKING"));
    const qint64 card = addAccount(QStringLiteral("Card"), QStringLiteral("222"), QStringLiteral("CCARD"));
    const qint64 house = addAccount(QStringLiteral("House"), QStringLiteral("333"), QStringLiteral("ASSET"));
    startWindow();
    SpecialLB &grid = *accounts().lbAccounts();
    QCOMPARE(rowOfKey(grid, bank), 0);

    // "Bank" becomes "Zed", which sorts last: Card and House move up one row each.
    typeWithoutReturn(grid, rowOfKey(grid, bank), 0, QStringLiteral("Zed"));
    // Taken while the edit is still open, so it is the row the user sees: Bank 0, Card 1, House 2.
    // Once Zed is sorted in, the order is Card 0, House 1, Zed 2, and row 1 means House.
    const int cardRow = rowOfKey(grid, card);
    if (ending != 0)
        QTest::keyClick(grid.ActiveEditor(), Qt::Key(ending));
    MenuAnswer answer(QStringLiteral("LIABILITY"));
    clickCell(grid, cardRow, 2);
    QTRY_VERIFY(answer.answered);
    QTRY_VERIFY(!grid.IsEditing());

    QCOMPARE(accountName(bank), QStringLiteral("Zed"));
    // All three types are compared, because a choice that went by row number would land on House,
    // and one that went by the edited row would land on Bank.
    QCOMPARE(accountType(card), QStringLiteral("LIABILITY"));
    QCOMPARE(accountType(house), QStringLiteral("ASSET"));
    QCOMPARE(accountType(bank), QStringLiteral("CHECKING"));
    QCOMPARE(grid.CellStringValue(rowOfKey(grid, card), 2), QStringLiteral("LIABILITY"));
    QCOMPARE(grid.CellStringValue(rowOfKey(grid, house), 2), QStringLiteral("ASSET"));
    QVERIFY2(m_modal->messages.isEmpty(), qPrintable(m_modal->messages.join(QLatin1Char('|'))));
}

// The same hazard in the filter list, with one more effect: a filter's new category must also
// reach the transactions it matches, and no others.
void tst_GridEditing::categoryChoiceAfterOpenEditGoesToClickedFilter()
{
    addAccount(QStringLiteral("Bank"), QStringLiteral("111"), QStringLiteral("CHECKING"));
    const qint64 food = addCategory(QStringLiteral("Food"));
    const qint64 rent = addCategory(QStringLiteral("Rent"));
    const qint64 alpha = addFilter(QStringLiteral("ALPHA"), food);
    const qint64 beta = addFilter(QStringLiteral("BETA"), food);
    const qint64 gamma = addFilter(QStringLiteral("GAMMA"), food);
    const qint64 betaTrans = addTrans(QStringLiteral("BETA SHOP"), food);
    const qint64 gammaTrans = addTrans(QStringLiteral("GAMMA SHOP"), food);
    startWindow();
    showPage(3);
    SpecialLB &grid = *window().Filters()->lbFil();
    QCOMPARE(rowOfKey(grid, alpha), 0);

    // "ALPHA" becomes "ZULU", which sorts last; then the category of BETA is chosen.
    typeWithoutReturn(grid, rowOfKey(grid, alpha), 0, QStringLiteral("ZULU"));
    MenuAnswer answer(QStringLiteral("Rent"));
    clickCell(grid, rowOfKey(grid, beta), 1);
    QTRY_VERIFY(answer.answered);
    QTRY_VERIFY(!grid.IsEditing());

    const QString filterCategory = QStringLiteral("SELECT SecAc FROM Filters WHERE mKey = :k");
    const QString transCategory = QStringLiteral("SELECT SecAc FROM Trans WHERE mKey = :k");
    QCOMPARE(text(QStringLiteral("SELECT Contains FROM Filters WHERE mKey = :k"), alpha), QStringLiteral("ZULU"));
    // SecAc holds the key of the category, so it is compared with a key written as text, not with
    // the name "Rent".
    QCOMPARE(text(filterCategory, beta), QString::number(rent));
    QCOMPARE(text(filterCategory, gamma), QString::number(food));
    QCOMPARE(text(filterCategory, alpha), QString::number(food));
    // "BETA SHOP" contains the filter's text and moves to Rent with it, while "GAMMA SHOP" belongs
    // to the untouched filter and stays on Food.
    QCOMPARE(text(transCategory, betaTrans), QString::number(rent));
    QCOMPARE(text(transCategory, gammaTrans), QString::number(food));
    QVERIFY2(m_modal->messages.isEmpty(), qPrintable(m_modal->messages.join(QLatin1Char('|'))));
}

void tst_GridEditing::clickOnDrawnControlStoresOpenEdit_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("add/remove pair") << QStringLiteral("plus");
    QTest::newRow("tab strip") << QStringLiteral("tabs");
    QTest::newRow("side bar") << QStringLiteral("sidebar");
    QTest::newRow("heading strip") << QStringLiteral("heading");
}

// Where the control has an effect that can be seen, the branch waits for it, which proves that the
// click landed. For the heading only the stored edit is checked.
void tst_GridEditing::clickOnDrawnControlStoresOpenEdit()
{
    QFETCH(QString, control);
    const qint64 bank = addAccount(QStringLiteral("Bank"), QStringLiteral("111"), QStringLiteral("CHECKING"));
    addAccount(QStringLiteral("Card"), QStringLiteral("222"), QStringLiteral("CCARD"));
    startWindow();
    SpecialLB &grid = *accounts().lbAccounts();
    typeWithoutReturn(grid, rowOfKey(grid, bank), 0, QStringLiteral("Barclays"));

    if (control == QLatin1String("plus")) {
        qxPlusMinus &pair = *accounts().btnPM();
        // Five pixels from the left edge hits the plus half of the pair. The list grows from three
        // rows, two accounts and the total, to four.
        clickAt(&pair, QPoint(5, pair.height() / 2));
        QTRY_COMPARE(grid.ListCount(), 4); // Barclays, Card, the new account, the total
    } else if (control == QLatin1String("tabs")) {
        iTunesMenuBar &strip = *window().Accounts()->mBar();
        const auto layout = strip.ItemLayout();
        QVERIFY(layout.size() >= 2);
        // The position comes from the strip's own layout, four pixels inside its second item, so
        // it stays right if the item widths change.
        clickAt(&strip, QPoint(int(layout.at(1).ItemLeft + 4), strip.height() / 2));
        QTRY_COMPARE(window().Accounts()->ppAccounts()->currentIndex(), 1);
    } else if (control == QLatin1String("sidebar")) {
        // The first item of the bar: the Accounts page is chosen again and refreshed.
        const int updates = window().Accounts()->UpdateCount();
        // The Accounts page is already showing, so its index could not reveal the click. The
        // update counter, read beforehand, can.
        clickAt(window().sBar(), QPoint(3, 3));
        QTRY_COMPARE(window().Accounts()->UpdateCount(), updates + 1);
    } else {
        ListBoxHeading &heading = *accounts().lbHead();
        clickAt(&heading, heading.rect().center());
    }
    QTRY_VERIFY(!grid.IsEditing());
    QCOMPARE(accountName(bank), QStringLiteral("Barclays"));
    QVERIFY2(m_modal->messages.isEmpty(), qPrintable(m_modal->messages.join(QLatin1Char('|'))));
}

// Adding a payment changes the list while the payee of the first one is still being typed. The
// typed name has to be in the database and also in the grid after the new row has appeared.
void tst_GridEditing::regularPaymentPlusKeepsTypedPayee()
{
    DBDDM gas;
    gas.AcName = QStringLiteral("Gas");
    gas.AcRef = QStringLiteral("G-1");
    gas.Amount = 40;
    gas.Freq = QStringLiteral("Monthly");
    gas.NextDate = DateTime(2027, 1, 5);
    gas.LastDate = DateTime(2027, 12, 5);
    gas.SaveData();
    startWindow();
    showPage(4);
    ccDDM &page = *window().RegPay()->DDM();
    SpecialLB &grid = *page.lbDDM();
    QCOMPARE(grid.ListCount(), 1);

    typeWithoutReturn(grid, 0, 0, QStringLiteral("British Gas"));
    qxPlusMinus &pair = *page.btnPM();
    clickAt(&pair, QPoint(5, pair.height() / 2));
    QTRY_COMPARE(grid.ListCount(), 2);
    QCOMPARE(text(QStringLiteral("SELECT AcName FROM DDM WHERE mKey = :k"), gas.mKey()), QStringLiteral("British Gas"));
    QCOMPARE(grid.CellStringValue(rowOfKey(grid, gas.mKey()), 0), QStringLiteral("British Gas"));
}

// Choosing another account replaces the rows of the register under the open editor. The edited
// transaction belongs to Bank and the register then shows Card, so the result is checked in the
// database only.
void tst_GridEditing::dropButtonStoresOpenEdit()
{
    addAccount(QStringLiteral("Bank"), QStringLiteral("111"), QStringLiteral("CHECKING"));
    addAccount(QStringLiteral("Card"), QStringLiteral("222"), QStringLiteral("CCARD"));
    const qint64 trans = addTrans(QStringLiteral("TESCO"), 0);
    startWindow();
    showPage(1);
    ccAcTrans &page = *window().Transactions()->AcTrans();
    // Bank is chosen first so that the transaction is listed and can be edited.
    QVERIFY(chooseFromDropButton(*page.ddAccount(), QStringLiteral("Bank"), 50));
    SpecialLB &grid = *page.lbTrans();
    QVERIFY(rowOfKey(grid, trans) >= 0);

    // The payee is retyped; the account button is pressed before Return.
    typeWithoutReturn(grid, rowOfKey(grid, trans), ccAcTrans::colPayee, QStringLiteral("Tesco Metro"));
    QVERIFY(chooseFromDropButton(*page.ddAccount(), QStringLiteral("Card"), 50));
    QCOMPARE(text(QStringLiteral("SELECT Payee FROM Trans WHERE mKey = :k"), trans), QStringLiteral("Tesco Metro"));
}

void tst_GridEditing::buttonActsOnStoredEdit()
{
    // A button takes the focus at the press and acts at the release: the edit that the press
    // ended is stored before the button acts, however quickly the release follows.
    const qint64 bank = addAccount(QStringLiteral("Bank"), QStringLiteral("111"), QStringLiteral("CHECKING"));
    startWindow();
    SpecialLB &grid = *accounts().lbAccounts();
    typeWithoutReturn(grid, rowOfKey(grid, bank), 0, QStringLiteral("Barclays"));

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("accounts.xlsx"));
    // Queued before the click, because the button asks for the file name while it is handling that
    // click.
    m_modal->fileAnswers.push_back({file});
    // Press and release are sent back to back with no wait between them, so the edit cannot count
    // on the event loop running before the button acts.
    QTest::mouseClick(accounts().btnSaveExcel(), Qt::LeftButton);
    QTRY_VERIFY(!grid.IsEditing());
    QCOMPARE(accountName(bank), QStringLiteral("Barclays"));
    QCOMPARE(m_modal->fileRequests.size(), 1);
    // An .xlsx file is a zip archive, and "unzip -p" writes the named part to standard output. The
    // test needs that program on the path; without it waitForFinished returns false and the check
    // fails.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QStringLiteral("xl/worksheets/sheet1.xml")});
    QVERIFY(unzip.waitForFinished(30000));
    const QByteArray sheet = unzip.readAllStandardOutput();
    // The new name must be in the exported sheet and the old one must not, which shows that the
    // export read the list after the edit was stored. The tags are part of the search so that only
    // a whole cell text counts.
    QVERIFY2(sheet.contains("<t>Barclays</t>"), sheet.constData());
    QVERIFY(!sheet.contains("<t>Bank</t>"));
}

void tst_GridEditing::closingWindowStoresOpenEdit_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("close button") << QStringLiteral("close");
    QTest::newRow("Quit") << QStringLiteral("quit");
    QTest::newRow("SIGTERM") << QStringLiteral("sigterm");
}

// Each way of ending the program must store the open edit before the database is closed.
void tst_GridEditing::closingWindowStoresOpenEdit()
{
    QFETCH(QString, how);
    const qint64 bank = addAccount(QStringLiteral("Bank"), QStringLiteral("111"), QStringLiteral("CHECKING"));
    startWindow();
    SpecialLB &grid = *accounts().lbAccounts();
    typeWithoutReturn(grid, rowOfKey(grid, bank), 0, QStringLiteral("Barclays"));

    // Declared outside the branches so that the handler lives until the window has closed. The
    // trailing underscore avoids Qt's "signals" macro.
    std::optional<QuitOnSignal> signals_;
    if (how == QLatin1String("close")) {
        window().close();
    } else if (how == QLatin1String("quit")) {
        window().Menus()->FileQuit->trigger();
    } else {
        // The handler must exist before the signal is raised, since SIGTERM by default ends the
        // process at once.
        signals_.emplace();
        std::raise(SIGTERM);
    }
    QTRY_VERIFY(window().IsClosed());
    // The program must have closed the database itself. It is then opened again from the same
    // temporary home, so the name read below is what was really saved, not something left in
    // memory.
    QVERIFY(!imDB::db);

    QVERIFY(imDB::OpenJSONDb());
    QCOMPARE(accountName(bank), QStringLiteral("Barclays"));
}

void tst_GridEditing::escapeInDatePickerLeavesLastDate_data()
{
    QTest::addColumn<bool>("closeBox"); // else Escape
    QTest::newRow("Escape") << false;
    QTest::newRow("close box") << true;
}

// Browsing in the picker moves the selected day without choosing it. Leaving by Escape or the
// close box must keep the old date on screen, in the cell's value and in the database.
void tst_GridEditing::escapeInDatePickerLeavesLastDate()
{
    QFETCH(bool, closeBox);
    DBDDM gas;
    gas.AcName = QStringLiteral("Gas");
    gas.Freq = QStringLiteral("Monthly");
    gas.NextDate = DateTime(2027, 1, 5);
    gas.LastDate = DateTime(2027, 12, 15);
    gas.SaveData();
    startWindow();
    showPage(4);
    SpecialLB &grid = *window().RegPay()->DDM()->lbDDM();
    const int lastDate = 5;
    const QString shown = grid.Cell(0, lastDate);

    // The real picker in its own event loop: the user browses three days on, then leaves by Escape
    // or by the window's close box.
    QtModal real;
    // The scripted dialogs would answer without showing a picker. This replacement is a local
    // object, so the scripted one is set again straight after the click.
    Modal::Set(&real);
    bool browsed = false;
    // Started before the click, which does not return until the picker has closed; the lambda runs
    // inside the picker's event loop. A failed check in it leaves only the lambda, and "browsed"
    // then stays false and fails the test.
    QTimer::singleShot(50, this, [&] {
        auto *picker = qobject_cast<winDate *>(QApplication::activeModalWidget());
        QVERIFY(picker);
        auto *days = picker->cal()->findChild<QTableView *>();
        QVERIFY(days);
        days->setFocus();
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(days, Qt::Key_Right);
        // Three days on from 15 December is the 18th. Without this check the test would also pass
        // if the keys had never reached the calendar, as the date would be unchanged anyway.
        browsed = picker->cal()->selectedDate() == QDate(2027, 12, 18);
        if (closeBox)
            picker->close(); // the window's close box: a close event while the loop runs
        else
            QTest::keyClick(days, Qt::Key_Escape);
    });
    clickCell(grid, 0, lastDate);
    Modal::Set(m_modal.get());
    QVERIFY(browsed);

    QCOMPARE(grid.Cell(0, lastDate), shown);
    QCOMPARE(grid.CellDateValue(0, lastDate), DateTime(2027, 12, 15));
    // Only the first ten characters, the date part of the stored text, are compared.
    QCOMPARE(text(QStringLiteral("SELECT LastDate FROM DDM WHERE mKey = :k"), gas.mKey()).left(10),
             QStringLiteral("2027-12-15"));
}

// Opening an editor by a click must also select the row, since other parts of the page follow the
// selection.
void tst_GridEditing::clickOnEditableCellSelectsItsRow()
{
    // The two notes differ, so seeing "card note" proves that the note belongs to the clicked row
    // and not to the first one.
    addAccount(QStringLiteral("Bank"), QStringLiteral("111"), QStringLiteral("CHECKING"), QStringLiteral("bank note"));
    const qint64 card =
        addAccount(QStringLiteral("Card"), QStringLiteral("222"), QStringLiteral("CCARD"), QStringLiteral("card note"));
    const qint64 food = addCategory(QStringLiteral("Food"));
    addFilter(QStringLiteral("ALPHA"), food);
    const qint64 beta = addFilter(QStringLiteral("BETA"), food);
    startWindow();

    // Accounts: the note follows a click on the account's name.
    SpecialLB &grid = *accounts().lbAccounts();
    clickCell(grid, rowOfKey(grid, card), 0);
    QVERIFY(grid.IsEditing());
    QCOMPARE(grid.ListIndex(), rowOfKey(grid, card));
    QCOMPARE(accounts().acNote()->ta()->toPlainText(), QStringLiteral("card note"));
    // Ends the edit without a change before the page is switched.
    QTest::keyClick(grid.ActiveEditor(), Qt::Key_Escape);
    QTRY_VERIFY(!grid.IsEditing());

    // Filters: a click on the filter's text selects it without touching its category.
    showPage(3);
    SpecialLB &filters = *window().Filters()->lbFil();
    // Nothing is selected at first, so the selection found after the click must come from it.
    QCOMPARE(filters.ListIndex(), -1);
    clickCell(filters, rowOfKey(filters, beta), 0);
    QVERIFY(filters.IsEditing());
    QCOMPARE(filters.ListIndex(), rowOfKey(filters, beta));
}

void tst_GridEditing::wheelOverDateFieldStoresOpenEdit_data()
{
    QTest::addColumn<QString>("field");
    // The sign gives the direction: positive turns the wheel up, negative down. A From date after
    // 1 November, or a To date before 17 December, leaves the row outside the range.
    QTest::addColumn<int>("notches");
    QTest::addColumn<QDate>("posted");
    // The range starts on 1 November and ends today, 17 December: one notch moves it past the row.
    QTest::newRow("From, up") << QStringLiteral("from") << 1 << QDate(2026, 11, 1);
    QTest::newRow("To, down") << QStringLiteral("to") << -1 << QDate(2026, 12, 17);
}

// Turning the wheel over a date changes the range and reloads the register without a click or a
// key in the grid. The open amount must be stored before its row disappears.
void tst_GridEditing::wheelOverDateFieldStoresOpenEdit()
{
    QFETCH(QString, field);
    QFETCH(int, notches);
    QFETCH(QDate, posted);
    addAccount(QStringLiteral("Bank"), QStringLiteral("111"), QStringLiteral("CHECKING"));
    const qint64 trans = addTransOn(posted, 5.0, QStringLiteral("SHOP"));
    startWindow();
    showPage(1);
    ccAcTrans &page = *window().Transactions()->AcTrans();
    SpecialLB &grid = *page.lbTrans();
    QVERIFY(rowOfKey(grid, trans) >= 0);

    // 99 typed into the Credit cell; the editor stays open while the wheel turns over a date.
    typeWithoutReturn(grid, rowOfKey(grid, trans), ccAcTrans::colCredit, QStringLiteral("99"));
    QCOMPARE(qobject_cast<QLineEdit *>(grid.ActiveEditor())->text(), QStringLiteral("99"));
    QDateEdit *dates = field == QLatin1String("from") ? page.fromDate() : page.toDate();
    const QDate before = dates->date();
    turnWheel(dates, dates->rect().center(), notches);
    // The wheel must really have moved the date; otherwise the checks that follow would say
    // nothing about the reload.
    QTRY_VERIFY(dates->date() != before);
    QTRY_VERIFY(!grid.IsEditing());

    // Read from the database, because the row is no longer in the grid.
    QCOMPARE(storedAmount(trans), 99.0);
    QCOMPARE(rowOfKey(grid, trans), -1); // the register shows the new range
    QVERIFY2(m_modal->messages.isEmpty(), qPrintable(m_modal->messages.join(QLatin1Char('|'))));
}

void tst_GridEditing::refusedAmountIsSaidAndLeftToCorrect_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byReturn"); // else a click on another row's payee ends the edit
    // A text that is not a number is quoted back in curly quotes. A number that is too large, such
    // as 1e20, is answered with the limit instead, so these rows look for a different part of the
    // message.
    QTest::addColumn<QString>("says");
    QTest::newRow("decimal comma, Return") << QStringLiteral("60,50") << true << QStringLiteral("\u201C60,50\u201D");
    QTest::newRow("stray letter, Return") << QStringLiteral("54.2x") << true << QStringLiteral("\u201C54.2x\u201D");
    QTest::newRow("beyond money, Return") << QStringLiteral("1e20") << true << QStringLiteral("99,999,999,999.99");
    QTest::newRow("stray letter, click") << QStringLiteral("54.2x") << false << QStringLiteral("\u201C54.2x\u201D");
    QTest::newRow("beyond money, click") << QStringLiteral("-1e20") << false << QStringLiteral("99,999,999,999.99");
}

// A refused amount must leave the stored value alone and be reported once. After Return the editor
// stays open for correction; after a click elsewhere the edit is dropped and the cell shows its
// old text.
void tst_GridEditing::refusedAmountIsSaidAndLeftToCorrect()
{
    QFETCH(QString, typed);
    QFETCH(bool, byReturn);
    QFETCH(QString, says);
    addAccount(QStringLiteral("Bank"), QStringLiteral("111"), QStringLiteral("CHECKING"));
    const qint64 trans = addTransOn(QDate(2026, 12, 10), 5.0, QStringLiteral("SHOP"));
    const qint64 other = addTransOn(QDate(2026, 12, 11), -3.0, QStringLiteral("CAFE"));
    startWindow();
    showPage(1);
    SpecialLB &grid = *window().Transactions()->AcTrans()->lbTrans();
    const QString shown = grid.Cell(rowOfKey(grid, trans), ccAcTrans::colCredit);

    typeWithoutReturn(grid, rowOfKey(grid, trans), ccAcTrans::colCredit, typed);
    if (byReturn)
        QTest::keyClick(grid.ActiveEditor(), Qt::Key_Return);
    else
        clickCell(grid, rowOfKey(grid, other), ccAcTrans::colPayee);
    // Lets posted events run first, so that a second message for the same refusal would be counted
    // below.
    QTest::qWait(20);
    QCOMPARE(m_modal->messages.size(), 1);
    QVERIFY2(m_modal->messages.first().contains(says), qPrintable(m_modal->messages.first()));
    QCOMPARE(storedAmount(trans), 5.0);
    if (!byReturn) {
        QCOMPARE(grid.Cell(rowOfKey(grid, trans), ccAcTrans::colCredit), shown);
        return;
    }
    // The editor is still there with the text; what is typed next lands in it and corrects it.
    QVERIFY(grid.IsEditing());
    auto *editor = qobject_cast<QLineEdit *>(grid.ActiveEditor());
    QCOMPARE(editor->text(), typed);
    QCOMPARE(QApplication::focusWidget(), editor);
    // No key clears the field first, so the refused text has to be replaced by the typing itself.
    // If it were kept, "60,50" would become something like "60,5060.50" and be refused again.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("60.50"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!grid.IsEditing());
    QTest::qWait(20);
    QCOMPARE(storedAmount(trans), 60.5);
    // Still the one message from the refusal: the corrected amount was accepted without another.
    QCOMPARE(m_modal->messages.size(), 1);
}

// Supplies main() with a QApplication and runs the slots. The .moc file is included because the
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_GridEditing)
#include "tst_GridEditing.moc"
