/*
 * Drives a shown ccMainAccounts by mouse clicks on its tab bar and checks which pane is on top and
 * which list was read again. Each test builds a Page, which fills a fresh database and calls
 * Update once; some then add rows straight to the database. Such rows stay unseen until the pane
 * that lists them is refreshed, so the row counts tell a refreshed pane from a stale one.
 */
#include "accounts/ccAccounts.h"
#include "accounts/ccMainAccounts.h"
#include "accounts/ccPostAcs.h"
#include "controls/iTunesMenuBar.h"
#include "platform/ScriptedModal.h"
#include "tests/accounts/AccountsTestSupport.h"

#include <QLabel>
#include <QStackedWidget>

using namespace AccountsTest;

namespace {

// The click lands in the middle of the item: left 100 and width 60 give x = 130. A failed QVERIFY
// in here normally leaves just this helper, not the calling test.
void pressTab(iTunesMenuBar &bar, int index)
{
    const QList<iTunesMenuBar::structItems> items = bar.ItemLayout();
    QVERIFY(index < items.size());
    const auto &item = items.at(index);
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier,
                      QPoint(int(item.ItemLeft + item.ItemWidth / 2), bar.height() / 2));
}

struct Page
{
    Page()
    {
        OpenFreshDatabase();
        // One account gives two rows in the accounts list and a second gives three, so the counts
        // expected below are one above the accounts added.
        AddAccount(QStringLiteral("Bank"), QStringLiteral("1"), QStringLiteral("CHECKING"), 5);
        AddCategory(QStringLiteral("Food"), QStringLiteral("Expense"));
        page.resize(716, 470);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.Update(); // as the host does at start-up
    }
    int accountRows() const { return page.Accts()->lbAccounts()->ListCount(); }
    int categoryRows() const { return page.PostAcs()->lbActs()->ListCount(); }

    ScriptedModal modal;
    ccMainAccounts page;
};

} // namespace

class tst_ccMainAccounts final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void startsOnAccountsTab();
    void tabPressesRefreshTheirPane();
    void hostUpdateRefreshesAccountsOnly();
    void splitterOnlyIndexOne();
    void categoriesMadeWhenTheirTabIsFirstPressed();
};

void tst_ccMainAccounts::cleanup()
{
    imDB::db.reset();
}

void tst_ccMainAccounts::startsOnAccountsTab()
{
    Page p;
    QCOMPARE(p.page.Label1()->text(), QStringLiteral("Accounts"));
    QCOMPARE(p.page.mBar()->DisplayItems(), QStringLiteral("Accounts,Categories"));
    QCOMPARE(p.page.mBar()->ItemPressed(), qint64(0));
    QCOMPARE(p.page.mBar()->PagePanelLink(), p.page.ppAccounts());
    QCOMPARE(p.page.ppAccounts()->currentWidget(), static_cast<QWidget *>(p.page.Accts()));
    QCOMPARE(p.accountRows(), 2);
    // Food is stored by now, but the start-up Update does not fill the categories list.
    QCOMPARE(p.categoryRows(), 0);
    // Follows from the 716 x 470 page: 20 stay free at left, right and bottom and 73 on top, so
    // 716 - 40 = 676 and 470 - 93 = 377.
    QCOMPARE(p.page.ppAccounts()->geometry(), QRect(20, 73, 676, 377));
}

void tst_ccMainAccounts::tabPressesRefreshTheirPane()
{
    Page p;
    pressTab(*p.page.mBar(), 1);
    QCOMPARE(p.page.ppAccounts()->currentWidget(), static_cast<QWidget *>(p.page.PostAcs()));
    QCOMPARE(p.categoryRows(), 1);

    // A press on the tab already shown rebuilds it again.
    AddCategory(QStringLiteral("Rent"), QStringLiteral("Expense"));
    pressTab(*p.page.mBar(), 1);
    QCOMPARE(p.categoryRows(), 2);

    AddAccount(QStringLiteral("Cash"), QStringLiteral("2"), QStringLiteral("ASSET"), 1);
    // Cash is stored, yet the hidden accounts pane keeps its two rows until its own tab is
    // pressed.
    QCOMPARE(p.accountRows(), 2);
    pressTab(*p.page.mBar(), 0);
    QCOMPARE(p.page.ppAccounts()->currentWidget(), static_cast<QWidget *>(p.page.Accts()));
    QCOMPARE(p.accountRows(), 3);
}

void tst_ccMainAccounts::hostUpdateRefreshesAccountsOnly()
{
    Page p;
    pressTab(*p.page.mBar(), 1);
    AddCategory(QStringLiteral("Rent"), QStringLiteral("Expense"));
    AddAccount(QStringLiteral("Cash"), QStringLiteral("2"), QStringLiteral("ASSET"), 1);
    const int before = p.page.UpdateCount();
    p.page.Update();
    // Compared with the count taken just before, because Page has already called Update itself.
    QCOMPARE(p.page.UpdateCount(), before + 1);
    QCOMPARE(p.accountRows(), 3);
    QCOMPARE(p.categoryRows(), 1);
    QCOMPARE(p.page.ppAccounts()->currentWidget(), static_cast<QWidget *>(p.page.PostAcs()));
}

void tst_ccMainAccounts::splitterOnlyIndexOne()
{
    Page p;
    const qint64 initial = p.page.Splitter(1);
    QCOMPARE(initial, p.page.Accts()->Splitter(1));
    // Index 1 is shared with the accounts pane; index 2 reads as 0, and writing to it leaves index
    // 1 alone.
    QCOMPARE(p.page.Splitter(2), qint64(0));
    p.page.Splitter(2, 123);
    QCOMPARE(p.page.Splitter(1), initial);
    p.page.Splitter(1, 210);
    QCOMPARE(p.page.Splitter(1), qint64(210));
    QCOMPARE(p.page.Accts()->Splitter(1), qint64(210));
}

void tst_ccMainAccounts::categoriesMadeWhenTheirTabIsFirstPressed()
{
    Page p;
    // Asked before the test touches PostAcs(), so the answer describes the page as built and
    // updated.
    QVERIFY(!p.page.PostAcsMade());
    QCOMPARE(p.page.ppAccounts()->count(), 2);
    pressTab(*p.page.mBar(), 1);
    QVERIFY(p.page.PostAcsMade());
    // In the stand-in's place, shown, laid out over the whole panel and filled.
    QCOMPARE(p.page.ppAccounts()->count(), 2);
    QCOMPARE(p.page.ppAccounts()->indexOf(p.page.PostAcs()), 1);
    QCOMPARE(p.page.ppAccounts()->currentWidget(), static_cast<QWidget *>(p.page.PostAcs()));
    QVERIFY(p.page.PostAcs()->isVisible());
    QCOMPARE(p.page.PostAcs()->geometry(), p.page.Accts()->geometry());
    QCOMPARE(p.categoryRows(), 1);
    pressTab(*p.page.mBar(), 0);
    QCOMPARE(p.page.ppAccounts()->currentWidget(), static_cast<QWidget *>(p.page.Accts()));
    QVERIFY(!p.page.PostAcs()->isVisible());
}

QTEST_MAIN(tst_ccMainAccounts)
#include "tst_ccMainAccounts.moc"
