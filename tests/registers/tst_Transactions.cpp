#include "app/Common.h"
#include "controls/SpecialLB.h"
#include "controls/dropButton.h"
#include "controls/iTunesMenuBar.h"
#include "data/DBConstants.h"
#include "data/imDB.h"
#include "platform/Clock.h"
#include "registers/ccAcTrans.h"
#include "registers/ccCatTrans.h"
#include "registers/ccSearch.h"
#include "registers/ccTransactions.h"
#include "registers/ccTransfers.h"
#include "registers/ccUnposted.h"
#include "tests/support/DbTestEngines.h"

#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

void exec(const QString &sql)
{
    imDB::db->SQLExecute(SQLStatement(sql));
    QVERIFY2(!imDB::db->Error(), qPrintable(imDB::db->ErrorMessage()));
}

void addUnposted(qint64 key)
{
    exec(QStringLiteral("INSERT INTO Trans (mKey, AcctID, DtPosted, Payee, TrnAmt, SecAc) VALUES (%1, '111', "
                        "'2026-12-01', 'Shop', -5, %2)")
             .arg(key)
             .arg(UnpostedCategoryKey));
}

} // namespace

class tst_Transactions final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void opensOnTheAccountsTab();
    void tabShowsAndRefreshesItsPane_data();
    void tabShowsAndRefreshesItsPane();
    void updateRefreshesTheFixedPanesOnly();
    void updateRefreshesCategoriesAndTransfers_data();
    void updateRefreshesCategoriesAndTransfers();
    void newTransactionWaitsUnpostedUntilCategorised();
    void splitterPassesToTheTransfersPane_data();
    void splitterPassesToTheTransfersPane();

private:
    ccTransactions &page();

    std::shared_ptr<imDBInterface> m_db;
    std::optional<QTemporaryDir> m_home;
    std::unique_ptr<ccTransactions> m_page;
};

void tst_Transactions::init()
{
    m_db = AvailableTestEngines().front().open();
    m_home.emplace();
    Common::Prefs = std::make_unique<PellixPrefs>(QStringLiteral("Ostrel"), m_home->path());
    Clock::SetFixed(DateTime(2026, 12, 17, 9, 0, 0));
    exec(QStringLiteral("INSERT INTO Accounts (mKey, AcctID, AcName, AcType, OpBal, CreditLimit) VALUES "
                        "(1, '111', 'Current', 'CHECKING', 100, 0), (2, '222', 'Savings', 'SAVINGS', 0, 0)"));
    exec(QStringLiteral("INSERT INTO PostAcs (mKey, AcName, AcType) VALUES (7, 'Food', 'Expense')"));
}

void tst_Transactions::cleanup()
{
    m_page.reset();
    Clock::SetFixed(std::nullopt);
    Common::Prefs.reset();
    m_home.reset();
    imDB::db.reset();
    m_db.reset();
}

ccTransactions &tst_Transactions::page()
{
    if (!m_page) {
        m_page = std::make_unique<ccTransactions>();
        m_page->resize(715, 537);
        m_page->show();
        (void)QTest::qWaitForWindowExposed(m_page.get());
    }
    return *m_page;
}

void tst_Transactions::opensOnTheAccountsTab()
{
    ccTransactions &p = page();
    QCOMPARE(p.Label1()->text(), QStringLiteral("Transactions"));
    QCOMPARE(p.mBar()->DisplayItems(),
             QStringLiteral("Accounts,Categories,Transfers,Search Payee,Unposted Transactions"));
    QCOMPARE(p.mBar()->ItemPressed(), qint64(0));
    QCOMPARE(p.mBar()->PagePanelLink(), p.ppTrans());
    QCOMPARE(p.ppTrans()->count(), 5);
    QCOMPARE(p.ppTrans()->currentIndex(), 0);
    const QList<QWidget *> panes{p.AcTrans(), p.CatTrans(), p.Transfers(), p.SearchPayee(), p.Unposted()};
    for (int i = 0; i < panes.size(); ++i)
        QCOMPARE(p.ppTrans()->widget(i), panes.at(i));
    // The opening refreshes no pane; the first Update fills the account register.
    QCOMPARE(p.AcTrans()->lbTrans()->ListCount(), 0);
    p.Update();
    QCOMPARE(p.AcTrans()->acKey(), qint64(1));
    QCOMPARE(p.AcTrans()->lbTrans()->ListCount(), 2);
}

void tst_Transactions::tabShowsAndRefreshesItsPane_data()
{
    QTest::addColumn<int>("tab");
    for (int tab = 0; tab < 5; ++tab)
        QTest::addRow("tab %d", tab) << tab;
}

void tst_Transactions::tabShowsAndRefreshesItsPane()
{
    QFETCH(int, tab);
    ccTransactions &p = page();
    p.Update();
    p.AcTrans()->fromDate()->setDate(QDate(2020, 1, 1));
    addUnposted(50);

    p.mBar()->SelectItem(tab, true);
    QCOMPARE(p.ppTrans()->currentIndex(), tab);
    // Only the chosen tab's pane is refreshed.
    QCOMPARE(p.AcTrans()->fromDate()->date(), tab == 0 ? QDate(2026, 11, 1) : QDate(2020, 1, 1));
    QCOMPARE(p.Unposted()->lbTrans()->ListCount() > 0, tab == 4);

    p.mBar()->SelectItem(tab, true); // the tab already shown refreshes again
    QCOMPARE(p.ppTrans()->currentIndex(), tab);
}

void tst_Transactions::updateRefreshesTheFixedPanesOnly()
{
    ccTransactions &p = page();
    p.mBar()->SelectItem(4, true);
    const int unpostedBefore = p.Unposted()->lbTrans()->ListCount();
    p.AcTrans()->fromDate()->setDate(QDate(2020, 1, 1));
    addUnposted(51);

    p.Update();
    QCOMPARE(p.mBar()->ItemPressed(), qint64(4)); // the tab shown survives the refresh
    QCOMPARE(p.ppTrans()->currentIndex(), 4);
    QCOMPARE(p.AcTrans()->fromDate()->date(), QDate(2026, 11, 1));
    QCOMPARE(p.Unposted()->lbTrans()->ListCount(), unpostedBefore);

    p.mBar()->SelectItem(4, true);
    QVERIFY(p.Unposted()->lbTrans()->ListCount() > unpostedBefore);
}

void tst_Transactions::updateRefreshesCategoriesAndTransfers_data()
{
    QTest::addColumn<bool>("inContainer");
    QTest::newRow("page shown") << false;
    // As in the main window: the page sits hidden behind another until its item is chosen.
    QTest::newRow("page behind another") << true;
}

// A refresh of the page brings the category register's list and both transfer lists up to date,
// whichever tab is shown; a page kept hidden shows them so when it is shown again.
void tst_Transactions::updateRefreshesCategoriesAndTransfers()
{
    QFETCH(bool, inContainer);
    QStackedWidget stack;
    ccTransactions *p = nullptr;
    if (inContainer) {
        stack.addWidget(new QWidget);
        p = new ccTransactions;
        stack.addWidget(p);
        stack.resize(715, 537);
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        stack.setCurrentIndex(1);
    } else {
        p = &page();
    }
    p->mBar()->SelectItem(4, true); // none of the three panes is the one shown
    p->Update();
    const auto transferRows = [p](SpecialLB *list) {
        QStringList rows;
        for (int r = 0; r < list->ListCount(); ++r)
            rows << list->Cell(r, 0);
        return rows;
    };
    QCOMPARE(transferRows(p->Transfers()->lbOrig()),
             (QStringList{QStringLiteral("Current, Balance: 100.00"), QStringLiteral("Savings, Balance: 0.00")}));
    QVERIFY(!p->CatTrans()->ddAccount()->DropList().contains(QStringLiteral("Travel")));

    if (inContainer)
        stack.setCurrentIndex(0);
    exec(QStringLiteral("INSERT INTO PostAcs (mKey, AcName, AcType) VALUES (8, 'Travel', 'Expense')"));
    exec(QStringLiteral("INSERT INTO Accounts (mKey, AcctID, AcName, AcType, OpBal, CreditLimit) VALUES "
                        "(3, '333', 'Holiday', 'SAVINGS', 5, 0)"));
    exec(QStringLiteral("INSERT INTO Trans (AcctID, DtPosted, Payee, TrnAmt, SecAc) VALUES "
                        "('111', '2026-12-10', 'Shop', -12.5, 7)"));
    p->Update();
    if (inContainer)
        stack.setCurrentIndex(1);

    QVERIFY(p->CatTrans()->ddAccount()->DropList().split(QLatin1Char('\t')).contains(QStringLiteral("Travel")));
    const QStringList expected{QStringLiteral("Current, Balance: 87.50"), QStringLiteral("Holiday, Balance: 5.00"),
                               QStringLiteral("Savings, Balance: 0.00")};
    QCOMPARE(transferRows(p->Transfers()->lbOrig()), expected);
    QCOMPARE(transferRows(p->Transfers()->lbDest()), expected);
    QCOMPARE(p->ppTrans()->currentIndex(), 4);
}

void tst_Transactions::newTransactionWaitsUnpostedUntilCategorised()
{
    ccTransactions &p = page();
    p.Update();
    p.AcTrans()->btnPM_ClickPlus();
    SpecialLB *reg = p.AcTrans()->lbTrans();
    const int row = reg->ListIndex();
    QVERIFY(row > 0);

    p.mBar()->SelectItem(4, true);
    QCOMPARE(p.Unposted()->lbTrans()->ListCount(), 1);

    p.mBar()->SelectItem(0, true);
    const int again = reg->ListCount() - 2; // the only transaction, above the closing row
    // The person picks "Food" in the cell's pop-up.
    ListBox::SetPopupMenuHook([](QMenu &menu, QPoint) -> QAction * {
        for (QAction *action : menu.actions())
            if (!action->isSeparator() && action->data().toString() == QLatin1String("Food"))
                return action;
        return nullptr;
    });
    QTest::mouseClick(reg->viewport(), Qt::LeftButton, Qt::NoModifier,
                      reg->CellRect(again, ccAcTrans::colPostedTo).center());
    ListBox::SetPopupMenuHook({});
    QCOMPARE(reg->CellStringValue(again, ccAcTrans::colPostedTo), QStringLiteral("Food"));

    p.mBar()->SelectItem(4, true);
    QCOMPARE(p.Unposted()->lbTrans()->ListCount(), 0);
}

void tst_Transactions::splitterPassesToTheTransfersPane_data()
{
    QTest::addColumn<qint64>("index");
    QTest::addColumn<bool>("passed");
    QTest::newRow("0") << qint64(0) << false;
    QTest::newRow("1") << qint64(1) << true;
    QTest::newRow("2") << qint64(2) << true;
    QTest::newRow("3") << qint64(3) << false;
}

void tst_Transactions::splitterPassesToTheTransfersPane()
{
    QFETCH(qint64, index);
    QFETCH(bool, passed);
    ccTransactions &p = page();
    const qint64 before1 = p.Transfers()->Splitter(1);
    const qint64 before2 = p.Transfers()->Splitter(2);
    p.Splitter(index, 150);
    if (passed) {
        QCOMPARE(p.Splitter(index), p.Transfers()->Splitter(index));
    } else {
        QCOMPARE(p.Splitter(index), qint64(0));
        QCOMPARE(p.Transfers()->Splitter(1), before1);
        QCOMPARE(p.Transfers()->Splitter(2), before2);
    }
}

QTEST_MAIN(tst_Transactions)
#include "tst_Transactions.moc"
