// The Regular Payments page: its tab strip and refreshes, and the balance forecast pane.
#include "directdebits/ccRegPay.h"

#include "app/Common.h"
#include "controls/SpecialLB.h"
#include "controls/dropButton.h"
#include "controls/iTunesMenuBar.h"
#include "data/imDB.h"
#include "directdebits/ccDDM.h"
#include "directdebits/ccForecast.h"
#include "platform/Clock.h"
#include "platform/ScriptedModal.h"
#include "platform/widgets/ListBoxModel.h"
#include "tests/directdebits/DDFixtures.h"
#include "tests/support/DbTestEngines.h"
#include "tests/support/GridDriving.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QMenu>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace DDFixtures;

namespace {

// Wraps a date text in the optional string that AddDDM takes for its two dates. The result holds a
// value even for an empty text, so it cannot stand for a missing date.
std::optional<QString> d(const char *text)
{
    return QString::fromLatin1(text);
}

using GridDriving::rowsOf;

} // namespace

// Each test runs against its own freshly opened database, a fixed clock and a page that is really
// shown, so rows, dates and mouse clicks do not depend on the test before. A test adds its
// accounts and debits first and then calls Update, since the panes are filled by a refresh and not
// by the inserts.
class tst_ccRegPay final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();
    void updateRefreshesBothPanes();
    void forecastFigures();
    void accountChoiceIsNotRemembered();
    void removedAccountIsNotForecast();
    void tabClicksRefreshTheirPane();
    void noCheckingAccount();
    void noDirectDebits();

private:
    void clickTab(int index);
    void chooseAccount(const QString &name);
    // The reference belongs to the page's forecast pane and is valid only until cleanup resets
    // m_page.
    SpecialLB &forecastGrid() const { return *m_page->Forecast()->lbFor(); }

    // Declared before m_page so that it outlives the page if members are destroyed without cleanup
    // having run.
    std::unique_ptr<ScriptedModal> m_modal;
    std::unique_ptr<ccRegPay> m_page;
};

// Every test runs on each engine the suite has (SQLite, and PostgreSQL when a server is set).
void tst_ccRegPay::initTestCase_data()
{
    AddTestEngineRows();
}

void tst_ccRegPay::initTestCase()
{
    // The expected rows hold English month names and comma-grouped amounts, so the default locale
    // is pinned before any page is built.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

void tst_ccRegPay::init()
{
    // The global data row carries an index into AvailableTestEngines(), so the rows and that list
    // must keep the same order.
    QFETCH_GLOBAL(int, engine);
    imDB::db = AvailableTestEngines().at(size_t(engine)).open();
    m_modal = std::make_unique<ScriptedModal>();
    // Fixed before the page exists. Every expected forecast opens on this day, 10-Mar-2024.
    Clock::SetFixed(DateTime(2024, 3, 10, 9, 15, 0));
    m_page = std::make_unique<ccRegPay>();
    m_page->resize(768, 494);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
}

void tst_ccRegPay::cleanup()
{
    // The page goes first, while the database and the modal script it may use are still there.
    m_page.reset();
    // A message nobody expected fails the test. A test that provokes one must compare it and clear
    // the list itself, as removedAccountIsNotForecast does.
    QVERIFY(m_modal->messages.isEmpty());
    m_modal.reset();
    Clock::SetFixed(std::nullopt);
    imDB::db.reset();
}

void tst_ccRegPay::clickTab(int index)
{
    // The position comes from the bar's own layout, so the click follows the tab if its width
    // changes. An item at left 100 with width 60 is clicked at x = 130, halfway down the bar.
    const auto items = m_page->mBar()->ItemLayout();
    QVERIFY(index < items.size());
    const auto &item = items.at(index);
    QTest::mouseClick(m_page->mBar(), Qt::LeftButton, {},
                      QPoint(int(item.ItemLeft + item.ItemWidth / 2), m_page->mBar()->height() / 2));
}

// Opens the drop button's menu with a real click and picks the entry of that name.
void tst_ccRegPay::chooseAccount(const QString &name)
{
    QVERIFY(GridDriving::chooseFromDropButton(*m_page->Forecast()->ddSelect(), name));
}

void tst_ccRegPay::updateRefreshesBothPanes()
{
    // Beta is added before Alpha, so the expected "Alpha\tBeta" shows that the list is sorted by
    // name and not by insertion. Card is not of type CHECKING and must not be offered.
    AddAccount(QStringLiteral("Beta"), QStringLiteral("B-1"), 0, QStringLiteral("CHECKING"));
    AddAccount(QStringLiteral("Alpha"), QStringLiteral("A-1"), 0, QStringLiteral("CHECKING"));
    AddAccount(QStringLiteral("Card"), QStringLiteral("C-1"), 0, QStringLiteral("CCARD"));
    AddDDM(QStringLiteral("Rent"), 500, QStringLiteral("M"), d("2024-02-28"), d("2024-03-28"));
    // Watches the grid's model while the refresh below changes it and reports a broken model rule
    // as a test failure.
    QAbstractItemModelTester tester(forecastGrid().Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    // Both panes stay empty until the first refresh.
    QCOMPARE(m_page->ppRegPay()->currentIndex(), 0);
    QCOMPARE(m_page->DDM()->lbDDM()->ListCount(), 0);
    QCOMPARE(forecastGrid().ListCount(), 0);

    // Set to something other than -1, so the check after Update proves that Update wrote the
    // value.
    Common::LastDD = 0;
    m_page->Update();
    QCOMPARE(m_page->UpdateCount(), 1);
    QCOMPARE(Common::LastDD, qint64(-1));
    QCOMPARE(m_page->DDM()->lbDDM()->ListCount(), 1);
    QCOMPARE(m_page->Forecast()->ddSelect()->DropList(), QStringLiteral("Alpha\tBeta"));
    QCOMPARE(m_page->Forecast()->ddSelect()->Caption(), QStringLiteral("Alpha"));
    // The opening balance and the one Rent payment, due on 28 March.
    QCOMPARE(forecastGrid().ListCount(), 2);
    QCOMPARE(forecastGrid().Cell(1, 1), QStringLiteral("Rent"));
}

void tst_ccRegPay::forecastFigures()
{
    // The opening balance is 100 - 20 = 80. The last argument, 500, only feeds the last column,
    // which is the running balance plus 500: after Gym 60 and 560.
    AddAccount(QStringLiteral("Current"), QStringLiteral("CUR"), 100, QStringLiteral("CHECKING"), 500);
    AddTrans(QStringLiteral("CUR"), DateTime(2024, 3, 9), -20);
    AddTrans(QStringLiteral("CUR"), DateTime(2024, 3, 10), -1000); // today: not in the opening balance
    AddTrans(QStringLiteral("OTHER"), DateTime(2024, 3, 1), 7);
    // A positive debit lowers the balance and a negative one raises it, so Salary at -1000 shows
    // as 1,000.00.
    AddDDM(QStringLiteral("Rent"), 500, QStringLiteral("M"), d("2024-02-28"), d("2024-03-28"));
    AddDDM(QStringLiteral("Salary"), -1000, QStringLiteral("M"), d("2024-02-25"), d("2024-03-25"));
    // Both stored dates fall in the forecast, the last date because it is today, so Gym appears
    // twice, 28 days apart.
    AddDDM(QStringLiteral("Gym"), 20, QStringLiteral("4"), d("2024-03-10"), d("2024-04-07"));
    // Dated inside the forecast, yet it gives no row because its amount is zero.
    AddDDM(QStringLiteral("Nothing"), 0, QStringLiteral("M"), d("2024-03-10"), d("2024-04-10"));
    // Due exactly one month after today and still included. The next Salary, on 25 April, is
    // already outside.
    AddDDM(QStringLiteral("Insurance"), 700, QStringLiteral("Y"), d("2023-04-10"), d("2024-04-10"));

    m_page->Update();
    QCOMPARE(rowsOf(forecastGrid()), (QStringList{
                                         QStringLiteral("10-Mar-2024|Opening Balance|80.00 |80.00 |"),
                                         QStringLiteral("10-Mar-2024|Gym|(20.00)|60.00 |560.00 "),
                                         QStringLiteral("25-Mar-2024|Salary|1,000.00 |1,060.00 |1,560.00 "),
                                         QStringLiteral("28-Mar-2024|Rent|(500.00)|560.00 |1,060.00 "),
                                         QStringLiteral("07-Apr-2024|Gym|(20.00)|540.00 |1,040.00 "),
                                         QStringLiteral("10-Apr-2024|Insurance|(700.00)|(160.00)|340.00 "),
                                     }));
    QCOMPARE(forecastGrid().CellCurrencyValue(5, 3), Currency::FromInt(-160));
    QCOMPARE(forecastGrid().RowTag(0), QVariant());
    // Read-only: a click only selects.
    const QRect rect = forecastGrid().CellRect(2, 1);
    QTest::mouseClick(forecastGrid().viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(forecastGrid().ListIndex(), 2);
    QVERIFY(!forecastGrid().IsEditing());
}

void tst_ccRegPay::accountChoiceIsNotRemembered()
{
    AddAccount(QStringLiteral("Alpha"), QStringLiteral("A-1"), 100, QStringLiteral("CHECKING"));
    AddAccount(QStringLiteral("Beta"), QStringLiteral("B-1"), 10, QStringLiteral("CHECKING"), 25);
    AddDDM(QStringLiteral("Rent"), 50, QStringLiteral("M"), d("2024-02-28"), d("2024-03-28"));
    m_page->Update();
    // The drop button sits on the forecast pane, which must be the visible one before
    // chooseAccount can click it.
    clickTab(1);
    QCOMPARE(m_page->ppRegPay()->currentIndex(), 1);
    QCOMPARE(rowsOf(forecastGrid()).at(1), QStringLiteral("28-Mar-2024|Rent|(50.00)|50.00 |50.00 "));

    // Beta opens at 10, so Rent takes it to 10 - 50 = -40, and its extra 25 makes the last column
    // -15.
    chooseAccount(QStringLiteral("Beta"));
    QCOMPARE(m_page->Forecast()->ddSelect()->Caption(), QStringLiteral("Beta"));
    // The same payments, Beta's balances.
    QCOMPARE(rowsOf(forecastGrid()), (QStringList{QStringLiteral("10-Mar-2024|Opening Balance|10.00 |10.00 |"),
                                                  QStringLiteral("28-Mar-2024|Rent|(50.00)|(40.00)|(15.00)")}));

    // A full refresh goes back to the first name in the list, whatever was chosen before.
    m_page->Update();
    QCOMPARE(m_page->Forecast()->ddSelect()->Caption(), QStringLiteral("Alpha"));
    QCOMPARE(rowsOf(forecastGrid()).at(0), QStringLiteral("10-Mar-2024|Opening Balance|100.00 |100.00 |"));
}

void tst_ccRegPay::removedAccountIsNotForecast()
{
    AddAccount(QStringLiteral("Alpha"), QStringLiteral("A-1"), 100, QStringLiteral("CHECKING"));
    AddAccount(QStringLiteral("Beta"), QStringLiteral("B-1"), 10, QStringLiteral("CHECKING"));
    AddDDM(QStringLiteral("Rent"), 50, QStringLiteral("M"), d("2024-02-28"), d("2024-03-28"));
    // The list has to be filled and the tab clicked before the delete below, because a later
    // refresh could take Beta out of the choices.
    m_page->Update();
    clickTab(1);
    // Removed on the Accounts page after this page was filled.
    imDB::db->SQLExecute(SQLStatement(QStringLiteral("DELETE FROM Accounts WHERE AcName = 'Beta'")));
    QVERIFY(!imDB::db->Error());

    chooseAccount(QStringLiteral("Beta"));
    QCOMPARE(m_modal->messages, QStringList{QStringLiteral("The account \"Beta\" no longer exists.\n\n"
                                                           "The list now offers the accounts as they are stored.")});
    // Cleared because cleanup fails on any message left over.
    m_modal->messages.clear();
    // No forecast from zero under a name that is gone: the choices are the stored accounts.
    QCOMPARE(m_page->Forecast()->ddSelect()->DropList(), QStringLiteral("Alpha"));
    QCOMPARE(m_page->Forecast()->ddSelect()->Caption(), QStringLiteral("Alpha"));
    QCOMPARE(rowsOf(forecastGrid()).at(0), QStringLiteral("10-Mar-2024|Opening Balance|100.00 |100.00 |"));
}

void tst_ccRegPay::tabClicksRefreshTheirPane()
{
    AddAccount(QStringLiteral("Alpha"), QStringLiteral("A-1"), 0, QStringLiteral("CHECKING"));
    AddDDM(QStringLiteral("Rent"), 50, QStringLiteral("M"), d("2024-02-28"), d("2024-03-28"));
    m_page->Update();
    SpecialLB &list = *m_page->DDM()->lbDDM();
    list.ListIndex(0);

    // A change made elsewhere shows on the tab that is clicked, not on the other.
    AddDDM(QStringLiteral("Water"), 10, QStringLiteral("M"), d("2024-02-20"), d("2024-03-20"));
    clickTab(1);
    QCOMPARE(m_page->ppRegPay()->currentIndex(), 1);
    // Opening balance, Water on 20 March and Rent on 28 March. The debit list keeps its single row
    // until its own tab is clicked.
    QCOMPARE(forecastGrid().ListCount(), 3);
    QCOMPARE(list.ListCount(), 1);

    AddDDM(QStringLiteral("Phone"), 10, QStringLiteral("M"), d("2024-02-21"), d("2024-03-21"));
    clickTab(0);
    QCOMPARE(m_page->ppRegPay()->currentIndex(), 0);
    QCOMPARE(list.ListCount(), 3);
    // Still three rows: Phone was added after the forecast was last refreshed.
    QCOMPARE(forecastGrid().ListCount(), 3);

    // Clicking the tab already shown rebuilds the list with no row selected.
    list.ListIndex(1);
    clickTab(0);
    QCOMPARE(list.ListIndex(), -1);
    // Tab clicks refresh one pane without counting as an Update, so only the explicit call above
    // is counted.
    QCOMPARE(m_page->UpdateCount(), 1);
}

void tst_ccRegPay::noCheckingAccount()
{
    AddAccount(QStringLiteral("Savings"), QStringLiteral("S-1"), 0, QStringLiteral("SAVINGS"));
    AddDDM(QStringLiteral("Rent"), 50, QStringLiteral("M"), d("2024-02-28"), d("2024-03-28"));
    m_page->Update();
    QCOMPARE(m_page->Forecast()->ddSelect()->DropList(), QString());
    QCOMPARE(m_page->Forecast()->ddSelect()->Caption(), QString());
    // With no account to forecast there is not even an opening balance row, although a debit
    // exists.
    QCOMPARE(forecastGrid().ListCount(), 0);

    // An account that was shown: the grid keeps its forecast when no checking account is left.
    AddAccount(QStringLiteral("Alpha"), QStringLiteral("A-1"), 0, QStringLiteral("CHECKING"));
    m_page->Update();
    QCOMPARE(forecastGrid().ListCount(), 2);
    // Changes every account, so the next Update finds no choices while the caption and the grid
    // still show Alpha.
    imDB::db->SQLExecute(SQLStatement(QStringLiteral("UPDATE Accounts SET AcType = 'SAVINGS'")));
    m_page->Update();
    QCOMPARE(m_page->Forecast()->ddSelect()->DropList(), QString());
    QCOMPARE(m_page->Forecast()->ddSelect()->Caption(), QStringLiteral("Alpha"));
    QCOMPARE(forecastGrid().ListCount(), 2);
}

void tst_ccRegPay::noDirectDebits()
{
    AddAccount(QStringLiteral("Alpha"), QStringLiteral("A-1"), -12.5, QStringLiteral("CHECKING"));
    m_page->Update();
    // The opening row appears without any debits, shows a negative balance in brackets and leaves
    // the last column empty.
    QCOMPARE(rowsOf(forecastGrid()), QStringList{QStringLiteral("10-Mar-2024|Opening Balance|(12.50)|(12.50)|")});
}

// The .moc include below is needed because the Q_OBJECT class is defined in this .cpp and not in a
// header.
QTEST_MAIN(tst_ccRegPay)
#include "tst_ccRegPay.moc"
