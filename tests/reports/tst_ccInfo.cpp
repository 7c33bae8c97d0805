// The Information page: which report is refreshed when, and the three reports through their grids.
#include "reports/ccInfo.h"

#include "controls/SpecialLB.h"
#include "controls/dropButton.h"
#include "controls/iTunesMenuBar.h"
#include "data/imDB.h"
#include "platform/ScriptedModal.h"
#include "platform/widgets/ListBoxModel.h"
#include "reports/ccAcMove.h"
#include "reports/ccBalSht.h"
#include "reports/ccPandL.h"
#include "tests/reports/ReportFixtures.h"
#include "tests/support/DbTestEngines.h"
#include "tests/support/GridDriving.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QMenu>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace ReportFixtures;

namespace {

using GridDriving::rowsOf;

// Headings come from InitialValue, one for each tab-separated part. The split keeps empty parts,
// so a blank heading would still take its place in the comparison.
QStringList headingsOf(const SpecialLB &grid)
{
    return grid.InitialValue().split(QLatin1Char('\t'));
}

} // namespace

// Each test gets its own database, modal script and shown page from init, adds accounts and
// transactions, and then calls Update or clicks a tab to have a report built. Data added after
// that is not in a grid until the report is built again, so the order of adding and refreshing is
// part of what is tested.
class tst_ccInfo final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();
    void firstShowing();
    void accountMovements();
    void accountMovementsEdges();
    void accountChoiceIsNotRemembered();
    void profitAndLoss();
    void balanceSheet();
    void balanceSheetWithoutData();
    void balanceSheetAccountIdWithBar();
    void updateRebuildsOnlyAccountMovements();

private:
    void clickTab(iTunesMenuBar &bar, int index);
    void chooseAccount(const QString &name);
    // Dereferences m_page, so it may be called only between init and cleanup.
    SpecialLB &moves() const { return *m_page->AcMove()->lbMove(); }

    // Declared before m_page so that it is destroyed after it, the same order cleanup follows.
    std::unique_ptr<ScriptedModal> m_modal;
    std::unique_ptr<ccInfo> m_page;
};

// Every test runs on each engine the suite has (SQLite, and PostgreSQL when a server is set).
void tst_ccInfo::initTestCase_data()
{
    AddTestEngineRows();
}

void tst_ccInfo::initTestCase()
{
    // Text formatted through the default locale must not follow the machine's settings: the
    // expected figures use a comma for thousands and a point for decimals.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

void tst_ccInfo::init()
{
    QFETCH_GLOBAL(int, engine);
    // The global row holds an index into AvailableTestEngines(), the list that AddTestEngineRows
    // numbered. Both calls must give the engines in the same order, or a run would open another
    // engine than the one it is named after.
    imDB::db = AvailableTestEngines().at(size_t(engine)).open();
    m_modal = std::make_unique<ScriptedModal>();
    m_page = std::make_unique<ccInfo>();
    m_page->resize(900, 500);
    m_page->show();
    // The tests click at positions taken from the tab strip and the grid cells, so the window has
    // to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
}

void tst_ccInfo::cleanup()
{
    // The page goes first, while the modal script and the database it works with still exist.
    // Messages are checked after that, so one recorded while the page is destroyed fails the test
    // too.
    m_page.reset();
    QVERIFY(m_modal->messages.isEmpty());
    m_modal.reset();
    imDB::db.reset();
}

// Clicks the middle of a tab: an item 80 wide that starts at 100 is clicked at x = 140. A failed
// QVERIFY returns from this helper only, and the calling test runs on although it is already
// marked as failed.
void tst_ccInfo::clickTab(iTunesMenuBar &bar, int index)
{
    const auto items = bar.ItemLayout();
    QVERIFY(index < items.size());
    const auto &item = items.at(index);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(int(item.ItemLeft + item.ItemWidth / 2), bar.height() / 2));
}

void tst_ccInfo::chooseAccount(const QString &name)
{
    // False means that the open menu had no entry of that name, so this also checks that the
    // account is on offer.
    QVERIFY(GridDriving::chooseFromDropButton(*m_page->AcMove()->btnSelect(), name));
}

void tst_ccInfo::firstShowing()
{
    AddAccount(QStringLiteral("Current"), QStringLiteral("CUR"), 0);
    AddTrans(QStringLiteral("CUR"), DateTime(2020, 5, 5), 10);
    QCOMPARE(m_page->mBar()->ItemPressed(), qint64(0));
    QCOMPARE(m_page->ppInfo()->currentIndex(), 0);

    m_page->Update();
    // The page was already shown in init, so a count of 1 means that showing it is not counted as
    // an update.
    QCOMPARE(m_page->UpdateCount(), 1);
    QCOMPARE(moves().ListCount(), 1);
    QCOMPARE(m_page->PandL()->lbPL()->ListCount(), 0);
    QCOMPARE(m_page->BalSht()->lbB()->ListCount(), 0);
    // The year columns are added when the balance sheet is built; until then there is just the
    // name column.
    QCOMPARE(m_page->BalSht()->lbB()->ColumnCount(), 1);
}

void tst_ccInfo::accountMovements()
{
    // The closing balance starts from the opening 100: 100 + 70 - 20 gives 150.00 for 2018, less
    // 80 gives 70.00 for 2019, and 1,234.50 more gives 1,304.50 for 2021. A year's net figure goes
    // under Debit when positive and under Credit when negative, so 70 and -20 show as 50.00 in
    // Debit.
    AddAccount(QStringLiteral("Current"), QStringLiteral("CUR"), 100);
    AddTrans(QStringLiteral("CUR"), DateTime(2018, 2, 1), 70);
    AddTrans(QStringLiteral("CUR"), DateTime(2018, 7, 1), -20);
    AddTrans(QStringLiteral("CUR"), DateTime(2019, 7, 1), -80);
    AddTrans(QStringLiteral("CUR"), DateTime(2021, 1, 1), 1234.5); // 2020 has no row
    AddTrans(QStringLiteral("CUR"), DateTime(2022, 1, 1), 5);
    // Cancels the 5 above. 2022 still gets a row because it has transactions, with both movement
    // cells blank and the balance carried over.
    AddTrans(QStringLiteral("CUR"), DateTime(2022, 6, 1), -5);
    // Attached before Update so that the model's signals are checked during the rebuild as well.
    QAbstractItemModelTester tester(moves().Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    m_page->Update();
    QCOMPARE(m_page->AcMove()->btnSelect()->Caption(), QStringLiteral("Current"));
    // Zero figures show empty: the money mask has an empty zero section.
    QCOMPARE(rowsOf(moves()), (QStringList{
                                  QStringLiteral("2018|50.00 ||150.00 "),
                                  QStringLiteral("2019||(80.00)|70.00 "),
                                  QStringLiteral("2021|1,234.50 ||1,304.50 "),
                                  QStringLiteral("2022|||1,304.50 "),
                              }));
    // The cell shows (80.00) but its value keeps the sign.
    QCOMPARE(moves().CellCurrencyValue(1, 2), Currency::FromInt(-80));
    QCOMPARE(moves().CellCurrencyValue(1, 1), Currency());
    QCOMPARE(moves().CellIntegerValue(0, 0), qint64(2018));
    QCOMPARE(headingsOf(moves()), (QStringList{QStringLiteral("Movement Year"), QStringLiteral("Debit"),
                                               QStringLiteral("Credit"), QStringLiteral("Closing Balance")}));
    QCOMPARE(moves().RowTag(0), QVariant());
}

void tst_ccInfo::accountMovementsEdges()
{
    // A and B share one id, so the same transactions count for both, each on top of its own
    // opening balance: 10.01 for A and 1,000.01 for B.
    AddAccount(QStringLiteral("A"), QStringLiteral("SHARED"), 10);
    AddAccount(QStringLiteral("B"), QStringLiteral("SHARED"), 1000);
    AddAccount(QStringLiteral("C"), QStringLiteral("EMPTY"), 5);
    // Rounded one by one, 0.004 and 0.002 would both vanish; the year is added up first. The two
    // dates, one with a time and one without, must fall in the same year.
    AddRawTrans(QStringLiteral("SHARED"), QStringLiteral("2019-03-01"), 0.004);
    AddRawTrans(QStringLiteral("SHARED"), QStringLiteral("2019-04-01 12:00:00"), 0.002);
    m_page->Update();
    // Rounded to cents per year: 0.006 is 0.01.
    QCOMPARE(rowsOf(moves()), QStringList{QStringLiteral("2019|0.01 ||10.01 ")});

    chooseAccount(QStringLiteral("B"));
    QCOMPARE(rowsOf(moves()), QStringList{QStringLiteral("2019|0.01 ||1,000.01 ")});
    chooseAccount(QStringLiteral("C"));
    // Without transactions there are no years to list, so the opening balance of 5 does not
    // appear.
    QCOMPARE(moves().ListCount(), 0);

    // A name that no longer names an account: an empty report.
    imDB::db->SQLExecute(SQLStatement(QStringLiteral("DELETE FROM Accounts WHERE AcName = 'A'")));
    // No Update has run since the deletion, so the menu still offers A.
    chooseAccount(QStringLiteral("A"));
    QCOMPARE(moves().ListCount(), 0);

    // A click on any cell only selects.
    chooseAccount(QStringLiteral("B"));
    QTest::mouseClick(moves().viewport(), Qt::LeftButton, {}, moves().CellRect(0, 3).center());
    QCOMPARE(moves().ListIndex(), 0);
    QVERIFY(!moves().IsEditing());
}

void tst_ccInfo::accountChoiceIsNotRemembered()
{
    // Added out of order to show that the list is sorted by name. Update goes back to its first
    // entry, so the figure changes from Beta's 2 + 1 = 3.00 to Alpha's 1 + 1 = 2.00.
    AddAccount(QStringLiteral("Beta"), QStringLiteral("B"), 2);
    AddAccount(QStringLiteral("Alpha"), QStringLiteral("A"), 1);
    AddTrans(QStringLiteral("A"), DateTime(2020, 1, 1), 1);
    AddTrans(QStringLiteral("B"), DateTime(2020, 1, 1), 1);
    m_page->Update();
    QCOMPARE(m_page->AcMove()->btnSelect()->DropList(), QStringLiteral("Alpha\tBeta"));
    chooseAccount(QStringLiteral("Beta"));
    QCOMPARE(rowsOf(moves()), QStringList{QStringLiteral("2020|1.00 ||3.00 ")});
    m_page->Update();
    QCOMPARE(m_page->AcMove()->btnSelect()->Caption(), QStringLiteral("Alpha"));
    QCOMPARE(rowsOf(moves()), QStringList{QStringLiteral("2020|1.00 ||2.00 ")});
}

void tst_ccInfo::profitAndLoss()
{
    // The opening 5,000 must not show up as revenue: 2017 has just its 300.00.
    AddAccount(QStringLiteral("Current"), QStringLiteral("CUR"), 5000);
    AddAccount(QStringLiteral("Savings"), QStringLiteral("SAV"), 0);
    AddTrans(QStringLiteral("CUR"), DateTime(2017, 1, 1), 300);
    AddTrans(QStringLiteral("CUR"), DateTime(2019, 1, 1), 100);
    // Transactions are split by sign here, not netted per year: 2019 has revenue 100 + 100 =
    // 200.00 and expense -250.50 - 100 = -350.50, which leaves -150.50.
    AddTrans(QStringLiteral("CUR"), DateTime(2019, 2, 1), -250.5);
    // A transfer between own accounts: in both Revenue and Expense, nothing in the result.
    AddTrans(QStringLiteral("CUR"), DateTime(2019, 3, 1), -100);
    AddTrans(QStringLiteral("SAV"), DateTime(2019, 3, 1), 100);
    SpecialLB &grid = *m_page->PandL()->lbPL();
    QAbstractItemModelTester tester(grid.Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    clickTab(*m_page->mBar(), 1);
    QCOMPARE(m_page->ppInfo()->currentIndex(), 1);
    const QStringList expected{QStringLiteral("2017|300.00 ||300.00 "),
                               QStringLiteral("2019|200.00 |(350.50)|(150.50)")};
    QCOMPARE(rowsOf(grid), expected);
    QCOMPARE(grid.CellCurrencyValue(1, 3), Currency::FromDouble(-150.5));
    QCOMPARE(headingsOf(grid), (QStringList{QStringLiteral("Year"), QStringLiteral("Revenue"),
                                            QStringLiteral("Expense"), QStringLiteral("Profit (Loss)")}));
    QVERIFY(grid.ColumnPixelWidth(3) > 0);

    // The pressed tab clicked again rebuilds the report, without duplicates.
    AddTrans(QStringLiteral("SAV"), DateTime(2020, 1, 1), 1);
    clickTab(*m_page->mBar(), 1);
    QCOMPARE(rowsOf(grid), expected + QStringList{QStringLiteral("2020|1.00 ||1.00 ")});

    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(0, 1).center());
    QVERIFY(!grid.IsEditing());
}

void tst_ccInfo::balanceSheet()
{
    AddAccount(QStringLiteral("Current"), QStringLiteral("CUR"), 1000);
    // The bar belongs to the name. Since rowsOf joins cells with the same character, this row
    // reads as if it had one cell more.
    AddAccount(QStringLiteral("Card|Visa"), QStringLiteral("CC"), 0);
    // No transactions: the account keeps its row in both grids, with blank figures, and its
    // opening 75 is not shown.
    AddAccount(QStringLiteral("Idle"), QStringLiteral("IDLE"), 75);
    AddTrans(QStringLiteral("CUR"), DateTime(2018, 6, 1), 1500.6);
    AddTrans(QStringLiteral("CC"), DateTime(2018, 6, 1), -200.4);
    AddTrans(QStringLiteral("CUR"), DateTime(2020, 6, 1), -2000);
    // Less than half a unit, so the movement cell for 2020 is blank, yet it still counts: the
    // total is -2,000 + 0.40 = -1,999.60, and the card's balance becomes exactly -200.
    AddTrans(QStringLiteral("CC"), DateTime(2020, 6, 1), 0.4);
    SpecialLB &balances = *m_page->BalSht()->lbB();
    SpecialLB &movements = *m_page->BalSht()->lbBM();
    QAbstractItemModelTester tester(balances.Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    clickTab(*m_page->mBar(), 2);
    QCOMPARE(m_page->ppInfo()->currentIndex(), 2);
    for (SpecialLB *grid : {&balances, &movements}) {
        QCOMPARE(grid->ColumnCount(), 3);
        QCOMPARE(headingsOf(*grid),
                 (QStringList{QStringLiteral("Account Name"), QStringLiteral("2018"), QStringLiteral("2020")}));
        QVERIFY(grid->HasHeader());
    }
    // Whole units shown, exact figures kept and added.
    QCOMPARE(rowsOf(balances),
             (QStringList{QStringLiteral("Card|Visa|(200)|(200)"), QStringLiteral("Current|1,501 |(499)"),
                          QStringLiteral("Idle||"), QStringLiteral("Totals|1,300 |(699)")}));
    // Totals add the exact figures: 1,500.60 - 200.40 = 1,300.20 shows as 1,300, where the rounded
    // cells would add up to 1,301.
    QCOMPARE(balances.CellCurrencyValue(3, 1), Currency::FromDouble(1300.2));
    QCOMPARE(balances.CellCurrencyValue(0, 2), Currency::FromDouble(-200));
    QCOMPARE(rowsOf(movements),
             (QStringList{QStringLiteral("Card|Visa|(200)|"), QStringLiteral("Current|1,501 |(2,000)"),
                          QStringLiteral("Idle||"), QStringLiteral("Totals|1,300 |(2,000)")}));
    QCOMPARE(movements.CellCurrencyValue(3, 2), Currency::FromDouble(-1999.6));

    // The inner strip only switches pages; a refresh gives the same rows again.
    clickTab(*m_page->BalSht()->mBar(), 1);
    QCOMPARE(m_page->BalSht()->ppBS()->currentIndex(), 1);
    clickTab(*m_page->mBar(), 2);
    // Three accounts and the Totals row; a rebuild that did not empty the grids first would leave
    // more.
    QCOMPARE(balances.ListCount(), 4);
    QCOMPARE(movements.ListCount(), 4);
    QCOMPARE(m_page->BalSht()->ppBS()->currentIndex(), 1);

    // No cell opens an editor.
    QTest::mouseClick(movements.viewport(), Qt::LeftButton, {}, movements.CellRect(1, 2).center());
    QCOMPARE(movements.ListIndex(), 1);
    QVERIFY(!movements.IsEditing());
    QCOMPARE(movements.CellCurrencyValue(1, 2), Currency::FromInt(-2000));
}

void tst_ccInfo::balanceSheetWithoutData()
{
    SpecialLB &balances = *m_page->BalSht()->lbB();
    AddAccount(QStringLiteral("Current"), QStringLiteral("CUR"), 1000);
    clickTab(*m_page->mBar(), 2);
    QCOMPARE(balances.ColumnCount(), 1);
    QCOMPARE(rowsOf(balances), (QStringList{QStringLiteral("Current"), QStringLiteral("Totals")}));

    imDB::db->SQLExecute(SQLStatement(QStringLiteral("DELETE FROM Accounts")));
    // The year column comes from the transactions, even though no account is left. Totals adds up
    // the listed accounts, so this 5 is not in it and the figure stays zero.
    AddTrans(QStringLiteral("CUR"), DateTime(2019, 1, 1), 5);
    clickTab(*m_page->mBar(), 2);
    QCOMPARE(balances.ColumnCount(), 2);
    QCOMPARE(balances.ListCount(), 1);
    QCOMPARE(balances.Cell(0, 0), QStringLiteral("Totals"));
    QCOMPARE(balances.CellCurrencyValue(0, 1), Currency());
}

// The rows follow each account's own id: a "|" in the id is neither part of the name nor a cut.
void tst_ccInfo::balanceSheetAccountIdWithBar()
{
    AddAccount(QStringLiteral("Joint"), QStringLiteral("12|34"), 0);
    // This id equals the part after the bar in Joint's id, so a cut there would give Joint the 7
    // of this account instead of 250.50.
    AddAccount(QStringLiteral("Other"), QStringLiteral("34"), 0);
    AddTrans(QStringLiteral("12|34"), DateTime(2019, 3, 1), 250.5);
    AddTrans(QStringLiteral("34"), DateTime(2019, 3, 1), 7);
    clickTab(*m_page->mBar(), 2);
    SpecialLB &balances = *m_page->BalSht()->lbB();
    QCOMPARE(rowsOf(balances),
             (QStringList{QStringLiteral("Joint|251 "), QStringLiteral("Other|7 "), QStringLiteral("Totals|258 ")}));
    QCOMPARE(balances.CellCurrencyValue(0, 1), Currency::FromDouble(250.5));
    // With a single year, the balance at its end equals the movement within it.
    QCOMPARE(rowsOf(*m_page->BalSht()->lbBM()), rowsOf(balances));
}

void tst_ccInfo::updateRebuildsOnlyAccountMovements()
{
    AddAccount(QStringLiteral("Current"), QStringLiteral("CUR"), 0);
    AddTrans(QStringLiteral("CUR"), DateTime(2019, 1, 1), 5);
    m_page->Update();
    // Builds the other two reports once, so that the checks after the next Update can tell an old
    // report from a rebuilt one.
    clickTab(*m_page->mBar(), 2);
    clickTab(*m_page->mBar(), 1);
    clickTab(*m_page->mBar(), 2);
    QCOMPARE(m_page->BalSht()->lbB()->ColumnCount(), 2);

    // Transactions arrive elsewhere; coming back rebuilds only the account movements.
    AddTrans(QStringLiteral("CUR"), DateTime(2020, 1, 1), 5);
    m_page->Update();
    QCOMPARE(m_page->ppInfo()->currentIndex(), 2);
    QCOMPARE(moves().ListCount(), 2);
    // Still the name and 2019. The column for 2020 comes with the click on the tab below.
    QCOMPARE(m_page->BalSht()->lbB()->ColumnCount(), 2);
    QCOMPARE(m_page->PandL()->lbPL()->ListCount(), 1);
    clickTab(*m_page->mBar(), 2);
    QCOMPARE(m_page->BalSht()->lbB()->ColumnCount(), 3);
    clickTab(*m_page->mBar(), 0);
    QCOMPARE(m_page->ppInfo()->currentIndex(), 0);
}

// Creates the QApplication that the widgets need. The moc output is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_ccInfo)
#include "tst_ccInfo.moc"
