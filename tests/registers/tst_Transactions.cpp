#include "app/Common.h"
#include "controls/SpecialLB.h"
#include "controls/dropButton.h"
#include "controls/iTunesMenuBar.h"
#include "data/DBConstants.h"
#include "data/imDB.h"
#include "data/imDB_SQLITE.h"
#include "platform/Clock.h"
#include "platform/ScriptedModal.h"
#include "registers/ccAcTrans.h"
#include "registers/ccCatTrans.h"
#include "registers/ccSearch.h"
#include "registers/ccTransactions.h"
#include "registers/ccTransfers.h"
#include "registers/ccUnposted.h"
#include "tests/support/DbTestEngines.h"
#include "tests/support/GridDriving.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <sqlite3.h>

#include <cmath>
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

// One column of a query's first row, as text.
QString scalar(const QString &sql)
{
    const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(sql));
    if (!rs || rs->AfterLastRow())
        return QString();
    return rs->IdxField(1).StringValue();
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
    void removedChoiceIsNotWritten_data();
    void removedChoiceIsNotWritten();
    void refusedReadKeepsWhatIsShown();
    void dateStepsAreAnsweredBeforeTheRegister_data();
    void dateStepsAreAnsweredBeforeTheRegister();
    void editMadeWhileTheRegisterIsBuiltIsKept();
    void storedAmountsRoundOnce_data();
    void storedAmountsRoundOnce();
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
    p.mBar()->SelectItem(3, true);
    p.mBar()->SelectItem(4, true);
    const int unpostedBefore = p.Unposted()->lbTrans()->ListCount();
    p.AcTrans()->fromDate()->setDate(QDate(2020, 1, 1));
    addUnposted(51);
    p.SearchPayee()->txtSearch()->setText(QStringLiteral("Shop"));

    p.Update();
    QCOMPARE(p.mBar()->ItemPressed(), qint64(4)); // the tab shown survives the refresh
    QCOMPARE(p.ppTrans()->currentIndex(), 4);
    QCOMPARE(p.AcTrans()->fromDate()->date(), QDate(2026, 11, 1));
    // The unposted list, being shown, is refreshed with its category choices; the payee search
    // keeps its text.
    QCOMPARE(p.Unposted()->lbTrans()->ListCount(), unpostedBefore + 1);
    QCOMPARE(p.SearchPayee()->txtSearch()->text(), QStringLiteral("Shop"));

    // Hidden behind another tab it waits until its tab is chosen.
    addUnposted(52);
    p.mBar()->SelectItem(0, true);
    p.Update();
    p.mBar()->SelectItem(4, true);
    QCOMPARE(p.Unposted()->lbTrans()->ListCount(), unpostedBefore + 2);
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

void tst_Transactions::removedChoiceIsNotWritten_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("unposted list") << "unposted";
    QTest::newRow("account register Posted To") << "register";
    QTest::newRow("category register") << "category";
    QTest::newRow("account register account") << "account";
}

// A category or account removed on the Accounts page while a pane still offers it: choosing it
// says so, writes nothing and the pane offers what is stored; coming back through the side bar
// refreshes the choices of the tab shown.
void tst_Transactions::removedChoiceIsNotWritten()
{
    QFETCH(QString, where);
    exec(QStringLiteral("INSERT INTO PostAcs (mKey, AcName, AcType) VALUES (8, 'Rent', 'Expense')"));
    exec(QStringLiteral("INSERT INTO Trans (mKey, AcctID, DtPosted, Payee, TrnAmt, SecAc) VALUES "
                        "(60, '111', '2026-12-05', 'Grocer', -5, 7)"));
    addUnposted(50);
    ScriptedModal modal;
    ccTransactions &p = page();
    p.Update();
    const int tab = where == QLatin1String("unposted") ? 4 : where == QLatin1String("category") ? 1 : 0;
    p.mBar()->SelectItem(tab, true);

    // Removed as the Accounts page removes them.
    if (where == QLatin1String("account")) {
        exec(QStringLiteral("DELETE FROM Accounts WHERE mKey = 2"));
    } else {
        exec(QStringLiteral("UPDATE Trans SET SecAc = %1 WHERE SecAc = 7").arg(UnpostedCategoryKey));
        exec(QStringLiteral("DELETE FROM PostAcs WHERE mKey = 7"));
    }

    SpecialLB *unposted = p.Unposted()->lbTrans();
    SpecialLB *reg = p.AcTrans()->lbTrans();
    const auto registerRow = [reg] {
        for (int r = 0; r < reg->ListCount(); ++r)
            if (reg->RowTag(r).toLongLong() == 60)
                return r;
        return -1;
    };
    QString gone =
        QStringLiteral("The category \"Food\" no longer exists. The list of categories has been read again.");
    if (where == QLatin1String("unposted")) {
        QVERIFY(GridDriving::chooseFromCellMenu(*unposted, 0, 4, QStringLiteral("Food")));
    } else if (where == QLatin1String("register")) {
        QVERIFY(GridDriving::chooseFromCellMenu(*reg, registerRow(), ccAcTrans::colPostedTo, QStringLiteral("Food")));
    } else if (where == QLatin1String("category")) {
        QVERIFY(GridDriving::chooseFromDropButton(*p.CatTrans()->ddAccount(), QStringLiteral("Food")));
    } else {
        gone = QStringLiteral("The account \"Savings\" no longer exists. The list of accounts has been read again.");
        QVERIFY(GridDriving::chooseFromDropButton(*p.AcTrans()->ddAccount(), QStringLiteral("Savings")));
    }
    QCOMPARE(modal.messages, QStringList{gone});
    // Nothing filed under the dead key: both transactions wait unposted.
    const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(QStringLiteral("SELECT SecAc FROM Trans ORDER BY mKey")));
    QVERIFY(rs);
    for (; !rs->AfterLastRow() && where != QLatin1String("account"); rs->MoveNext())
        QCOMPARE(rs->IdxField(1).IntegerValue(), qint64(UnpostedCategoryKey));
    const QStringList stored{QStringLiteral("Rent"), QStringLiteral("Transfer")};

    // What the pane offers now is what is stored.
    if (where == QLatin1String("unposted")) {
        QCOMPARE(unposted->ListCount(), 2);
        QCOMPARE(GridDriving::cellPopupEntries(*unposted, 0, 4), stored);
    } else if (where == QLatin1String("register")) {
        QVERIFY(registerRow() > 0);
        QCOMPARE(reg->CellStringValue(registerRow(), ccAcTrans::colPostedTo), QString());
        QCOMPARE(GridDriving::cellPopupEntries(*reg, registerRow(), ccAcTrans::colPostedTo), stored);
    } else if (where == QLatin1String("category")) {
        QCOMPARE(p.CatTrans()->ddAccount()->DropList(), stored.join(QLatin1Char('\t')));
        QCOMPARE(p.CatTrans()->ddAccount()->Caption(), QStringLiteral("Food"));
        QCOMPARE(p.CatTrans()->CategoryKey(), qint64(-1));
    } else {
        QCOMPARE(p.AcTrans()->ddAccount()->DropList(), QStringLiteral("Current"));
        QCOMPARE(p.AcTrans()->ddAccount()->Caption(), QStringLiteral("Current"));
        QCOMPARE(p.AcTrans()->acKey(), qint64(1));
        QCOMPARE(Common::Prefs->StringValue(QStringLiteral("Defaults"), QStringLiteral("AcTrans"), QString()),
                 QString());
    }
}

// While another program holds the book's file locked past the busy timeout, a refresh says why it
// could not read and keeps the registers, their choices, the transfer lists and the unposted list
// as shown: empty lists would read as "no accounts".
void tst_Transactions::refusedReadKeepsWhatIsShown()
{
    exec(QStringLiteral("INSERT INTO Trans (mKey, AcctID, DtPosted, Payee, TrnAmt, SecAc) VALUES "
                        "(60, '111', '2026-12-05', 'Grocer', -5, 7)"));
    addUnposted(61);
    ccTransactions &p = page();
    p.Update();
    p.mBar()->SelectItem(1, true);
    p.mBar()->SelectItem(4, true); // shown, the unposted list is refreshed with the page
    const auto shown = [&p] {
        return QStringList{GridDriving::rowsOf(*p.AcTrans()->lbTrans()).join(QLatin1Char('/')),
                           p.AcTrans()->ddAccount()->DropList(),
                           p.AcTrans()->ddAccount()->Caption(),
                           GridDriving::rowsOf(*p.CatTrans()->lbTrans()).join(QLatin1Char('/')),
                           p.CatTrans()->ddAccount()->DropList(),
                           GridDriving::rowsOf(*p.Transfers()->lbOrig()).join(QLatin1Char('/')),
                           GridDriving::rowsOf(*p.Transfers()->lbDest()).join(QLatin1Char('/')),
                           GridDriving::rowsOf(*p.Unposted()->lbTrans()).join(QLatin1Char('/'))};
    };
    const QStringList before = shown();
    QVERIFY(before.at(0).contains(QStringLiteral("Grocer")));
    QVERIFY(before.at(3).contains(QStringLiteral("Grocer")));
    QVERIFY(before.at(7).contains(QStringLiteral("Shop")));

    // A second connection of its own, as another program would hold it.
    auto *sqlite = dynamic_cast<imDB_SQLITE *>(imDB::db.get());
    QVERIFY(sqlite);
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(sqlite->dbFile().toUtf8().constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    ScriptedModal modal;
    p.Update(); // as the side bar does
    const QStringList during = shown();
    const QStringList messages = modal.messages;
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    QCOMPARE(during, before);
    // Told once, with the engine's reason.
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith(QStringLiteral("Database Error.\n")) &&
                 messages.first().size() > QStringLiteral("Database Error.\n").size(),
             qPrintable(messages.first()));

    // Once the file is free again the page reads as usual.
    exec(QStringLiteral("DELETE FROM Trans WHERE mKey = 60"));
    p.Update();
    QVERIFY(!shown().at(0).contains(QStringLiteral("Grocer")));
}

namespace {

// Ten years of a busy account: each year's register holds tens of thousands of rows.
void addManyTransactions()
{
    exec(QStringLiteral("INSERT INTO Trans (AcctID, DtPosted, Payee, TrnAmt, SecAc) WITH RECURSIVE n(i) AS "
                        "(SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299999) SELECT '111', "
                        "date('2026-12-17', '-' || (i % 3650) || ' days'), 'Payee ' || (i % 97), "
                        "-((i % 1000) / 100.0), 7 FROM n"));
}

bool complete(const SpecialLB &grid)
{
    const int last = grid.ListCount() - 1;
    return last > 0 && grid.CellStringValue(last, 2) == QLatin1String("Closing Balance");
}

// Steps the year of a date field once, down, with the key or the wheel.
void stepYearDown(QDateEdit &field, bool wheel)
{
    field.setFocus();
    field.setCurrentSection(QDateTimeEdit::YearSection);
    if (!wheel) {
        QTest::keyClick(&field, Qt::Key_Down);
        return;
    }
    const QPoint at = field.rect().center();
    QWheelEvent event(at, field.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&field, &event);
}

} // namespace

void tst_Transactions::dateStepsAreAnsweredBeforeTheRegister_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("wheel");
    QTest::newRow("account register, keys") << 0 << false;
    QTest::newRow("account register, wheel") << 0 << true;
    QTest::newRow("category register, keys") << 1 << false;
    QTest::newRow("category register, wheel") << 1 << true;
}

// Each step of the From year is answered at once: the field shows the new year while the long
// register is still being put together, an earlier build is dropped for the later date, and the
// register settles on the last date with every row.
void tst_Transactions::dateStepsAreAnsweredBeforeTheRegister()
{
    QFETCH(int, tab);
    QFETCH(bool, wheel);
    addManyTransactions();
    ccTransactions &p = page();
    p.Update();
    p.mBar()->SelectItem(tab, true);
    QDateEdit &from = tab == 0 ? *p.AcTrans()->fromDate() : *p.CatTrans()->fromDate();
    const SpecialLB &grid = tab == 0 ? *p.AcTrans()->lbTrans() : *p.CatTrans()->lbTrans();
    QVERIFY(complete(grid));

    for (int year = 2025; year >= 2022; --year) {
        stepYearDown(from, wheel);
        QCOMPARE(from.date(), QDate(year, 11, 1));
        // Answered before the register: the one for the new date is not whole yet.
        QVERIFY2(!(complete(grid) && grid.CellDateValue(0, 0).ToQDate() == from.date()),
                 qPrintable(QString::number(grid.ListCount())));
    }
    QTRY_VERIFY_WITH_TIMEOUT(complete(grid) && grid.CellDateValue(0, 0).ToQDate() == QDate(2022, 11, 1), 30000);
    const QString counted = scalar(QStringLiteral("SELECT COUNT(*) FROM Trans WHERE DtPosted BETWEEN '2022-11-01' AND "
                                                  "'2026-12-17'"));
    QCOMPARE(QString::number(grid.ListCount() - 2), counted);
    QCOMPARE(grid.CellDateValue(0, 0).ToQDate(), QDate(2022, 11, 1));
}

// A payee typed while a long register is being built is written to its own transaction, when
// the user clicks on the date field to step it again, and the settled register shows it.
void tst_Transactions::editMadeWhileTheRegisterIsBuiltIsKept()
{
    addManyTransactions();
    exec(QStringLiteral("UPDATE Trans SET DtPosted = '2025-11-01' WHERE mKey = 1"));
    ccTransactions &p = page();
    p.Update();
    ccAcTrans &reg = *p.AcTrans();
    stepYearDown(*reg.fromDate(), false);
    SpecialLB &grid = *reg.lbTrans();
    // The register for the new date has begun and is not whole yet.
    QTRY_VERIFY(!complete(grid) && grid.ListCount() > 2);
    const qint64 key = grid.RowTag(1).toLongLong();
    GridDriving::clickCell(grid, 1, ccAcTrans::colPayee);
    auto *editor = qobject_cast<QLineEdit *>(grid.ActiveEditor());
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Baker"));
    // Clicking the date field ends the edit; its key steps the year again.
    auto *field = reg.fromDate()->findChild<QLineEdit *>();
    QVERIFY(field);
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(5, field->height() / 2));
    stepYearDown(*reg.fromDate(), false);
    QCOMPARE(reg.fromDate()->date(), QDate(2024, 11, 1));
    QTRY_VERIFY_WITH_TIMEOUT(complete(grid) && grid.CellDateValue(0, 0).ToQDate() == QDate(2024, 11, 1), 30000);
    QCOMPARE(scalar(QStringLiteral("SELECT Payee FROM Trans WHERE mKey = %1").arg(key)), QStringLiteral("Baker"));
    int shown = -1;
    for (int r = 0; r < grid.ListCount(); ++r)
        if (grid.RowTag(r).toLongLong() == key)
            shown = r;
    QVERIFY(shown > 0);
    QCOMPARE(grid.CellStringValue(shown, ccAcTrans::colPayee), QStringLiteral("Baker"));
}

void tst_Transactions::storedAmountsRoundOnce_data()
{
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("shown"); // in cents, signed, as every pane shows it
    QTest::newRow("-1.00495") << -1.00495 << "-1.00";
    QTest::newRow("10.124951") << 10.124951 << "10.12";
    QTest::newRow("-10.125") << -10.125 << "-10.13";
    QTest::newRow("0.005") << 0.005 << "0.01";
    QTest::newRow("2.675") << 2.675 << "2.68"; // held as 2.67499999...
    QTest::newRow("-123456.789") << -123456.789 << "-123456.79";
}

// A stored amount with more than two decimals is shown rounded once, to cents, alike in every
// pane of the page: the registers (the credit limit too), the payee search, the unposted list and
// the transfer lists.
void tst_Transactions::storedAmountsRoundOnce()
{
    QFETCH(double, stored);
    QFETCH(QString, shown);
    const Currency cents = Currency::FromRaw(qint64(std::llround(shown.toDouble() * 100)) * 100);
    const auto add = [stored](int key, const QString &acctID, qint64 category) {
        SQLStatement s(QStringLiteral("INSERT INTO Trans (mKey, AcctID, DtPosted, Payee, TrnAmt, SecAc) VALUES "
                                      "(:k, :id, '2026-12-05', 'Grocer', :amt, :sec)"));
        s.Bind(QStringLiteral("k"), qint64(key));
        s.Bind(QStringLiteral("id"), acctID);
        s.Bind(QStringLiteral("amt"), stored);
        s.Bind(QStringLiteral("sec"), category);
        imDB::db->SQLExecute(s);
        QVERIFY(!imDB::db->Error());
    };
    add(70, QStringLiteral("222"), 7);
    {
        SQLStatement limit(QStringLiteral("UPDATE Accounts SET CreditLimit = :v WHERE mKey = 2"));
        limit.Bind(QStringLiteral("v"), stored);
        imDB::db->SQLExecute(limit);
    }
    add(71, QStringLiteral("111"), UnpostedCategoryKey);
    ccTransactions &p = page();
    p.Update();
    const auto rowOf = [](const SpecialLB &grid, qint64 key) {
        for (int r = 0; r < grid.ListCount(); ++r)
            if (grid.RowTag(r).toLongLong() == key)
                return r;
        return -1;
    };
    const auto debitOrCredit = [&](const SpecialLB &grid, int row) {
        return grid.CellCurrencyValue(row, ccAcTrans::colCredit) - grid.CellCurrencyValue(row, ccAcTrans::colDebit);
    };

    QVERIFY(GridDriving::chooseFromDropButton(*p.AcTrans()->ddAccount(), QStringLiteral("Savings")));
    const SpecialLB &reg = *p.AcTrans()->lbTrans();
    QCOMPARE(debitOrCredit(reg, rowOf(reg, 70)), cents);
    QCOMPARE(reg.CellCurrencyValue(rowOf(reg, 70), ccAcTrans::colBalance), cents);
    QCOMPARE(reg.CellCurrencyValue(rowOf(reg, 70), ccAcTrans::colAvailable), cents + cents); // the limit too

    p.mBar()->SelectItem(1, true);
    const SpecialLB &cat = *p.CatTrans()->lbTrans();
    QCOMPARE(p.CatTrans()->ddAccount()->Caption(), QStringLiteral("Food"));
    QCOMPARE(debitOrCredit(cat, rowOf(cat, 70)), cents);

    p.mBar()->SelectItem(3, true);
    p.SearchPayee()->txtSearch()->setFocus();
    QTest::keyClicks(p.SearchPayee()->txtSearch(), QStringLiteral("Grocer"));
    QTest::keyClick(p.SearchPayee()->txtSearch(), Qt::Key_Return);
    const SpecialLB &found = *p.SearchPayee()->lbTrans();
    QCOMPARE(found.CellCurrencyValue(rowOf(found, 70), 4), cents);

    p.mBar()->SelectItem(4, true);
    const SpecialLB &unposted = *p.Unposted()->lbTrans();
    QCOMPARE(unposted.CellCurrencyValue(rowOf(unposted, 71), 3), cents);

    p.mBar()->SelectItem(2, true);
    const SpecialLB &orig = *p.Transfers()->lbOrig();
    QCOMPARE(orig.CellStringValue(1, 0), QStringLiteral("Savings, Balance: ") + shown);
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
