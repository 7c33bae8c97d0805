// The shared PostgreSQL test server is stopped while every list page shows its rows: the Accounts
// page's two lists, the registers (unposted, account, category), the search, transfers, the
// pickers, the import list, payee filters, direct debits, the forecast and the three reports.
// Refreshing them all says once that the connection is lost, and every page keeps its rows,
// balances and captions, also when the registers' dates are changed or an amount is typed in (it
// is not saved and the cell shows the stored amount again); once the server is back, the next
// refresh fills them again with no message. Runs alone (RUN_SERIAL): every other PostgreSQL case
// uses the same server.
#include "accounts/ccAccounts.h"
#include "accounts/ccMainAccounts.h"
#include "accounts/ccPostAcs.h"
#include "controls/dropButton.h"
#include "controls/iTunesMenuBar.h"
#include "controls/qxPlusMinus.h"
#include "data/DBConstants.h"
#include "directdebits/ccDDM.h"
#include "directdebits/ccForecast.h"
#include "import/AcSelect.h"
#include "import/ccFilters.h"
#include "import/ccImportData.h"
#include "platform/Clock.h"
#include "platform/ScriptedModal.h"
#include "registers/ChangeCat.h"
#include "registers/ccAcTrans.h"
#include "registers/ccCatTrans.h"
#include "registers/ccSearch.h"
#include "registers/ccTransfers.h"
#include "registers/ccUnposted.h"
#include "reports/ccAcMove.h"
#include "reports/ccBalSht.h"
#include "reports/ccInfo.h"
#include "reports/ccPandL.h"
#include "tests/accounts/AccountsTestSupport.h"
#include "tests/directdebits/DDFixtures.h"
#include "tests/support/GridDriving.h"
#include "tests/support/PgTestEngine.h"
#include "tests/support/ReplyDropper.h"

#include "data/imDB_PostgreSQLDatabase.h"

#include <QDateEdit>
#include <QLineEdit>

#include <QProcess>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QThread>

using namespace AccountsTest;

class tst_PgLostConnection final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void listsKeepTheirRowsAndOneMessage();
    void aNewCategoryWhoseAnswerIsLostIsListedOnce();
    void tabsFirstOpenedDuringAnOutageFillOnceShownAgain_data();
    void tabsFirstOpenedDuringAnOutageFillOnceShownAgain();

private:
    static bool serverScript(const QString &action);

    std::shared_ptr<imDBInterface> m_db;
    bool m_stopped = false;
};

bool tst_PgLostConnection::serverScript(const QString &action)
{
    QProcess script;
    script.start(QStringLiteral("bash"), {QStringLiteral(OSTREL_SOURCE_DIR "/scripts/pg-test-server.sh"), action,
                                          qEnvironmentVariable("OSTREL_TEST_PG_DIR")});
    if (!script.waitForFinished(120000) || script.exitCode() != 0) {
        qWarning("pg-test-server.sh %s: %s", qPrintable(action), script.readAllStandardError().constData());
        return false;
    }
    return true;
}

void tst_PgLostConnection::init()
{
    if (!PgTestLoginFromEnvironment() || qEnvironmentVariableIsEmpty("OSTREL_TEST_PG_DIR")) {
        if (PgTestServerRequired())
            QFAIL("CI=true but OSTREL_TEST_PG_* (with OSTREL_TEST_PG_DIR) are not set");
        QSKIP("no PostgreSQL test server of scripts/pg-test-server.sh (OSTREL_TEST_PG_*, _DIR)");
    }
    m_db = OpenPgTestDatabase();
}

void tst_PgLostConnection::cleanup()
{
    // The other suites need the server: it runs again whatever became of the test.
    if (m_stopped)
        QVERIFY(serverScript(QStringLiteral("restart")));
    m_stopped = false;
    imDB::db.reset();
    m_db.reset();
}

void tst_PgLostConnection::listsKeepTheirRowsAndOneMessage()
{
    ScriptedModal modal;
    AddAccount(QStringLiteral("Bank"), QStringLiteral("111"), QStringLiteral("CHECKING"), 100, 25);
    AddAccount(QStringLiteral("Cash"), QStringLiteral("222"), QStringLiteral("CHECKING"), -50);
    const qint64 food = AddCategory(QStringLiteral("Food"), QStringLiteral("Expense"));
    AddCategory(QStringLiteral("Salary"), QStringLiteral("Income"));
    const DateTime today = Clock::Today();
    AddTrans(QStringLiteral("111"), DateTime(2024, 1, 2, 0, 0, 0), -5, UnpostedCategoryKey);
    AddTrans(QStringLiteral("111"), today, -12.5, food);
    AddTrans(QStringLiteral("222"), today, 30, food);
    AddFilter(QStringLiteral("Market"), food);
    DDFixtures::AddDDM(QStringLiteral("Gas"), 12, QStringLiteral("M"), QStringLiteral("2024-01-01"),
                       QStringLiteral("2024-02-01"));
    Execute(QStringLiteral("INSERT INTO ImportTrans (BankOrCredit, AcctID, FITID, TrnType, DtPosted, Payee, TrnAmt, "
                           "DoesExist) VALUES ('BANK', '111', 'F1', 'DEBIT', '2024-03-04', 'Staged', -7, 0)"));

    ccAccounts accounts;
    ccPostAcs categories;
    ccUnposted unposted;
    ccFilters filters;
    ccDDM debits;
    ccAcTrans acTrans;
    ccCatTrans catTrans;
    ccSearch search;
    ccTransfers transfers;
    ccImportData imports;
    ccForecast forecast;
    ccPandL profitLoss;
    ccBalSht balanceSheet;
    ccAcMove movements;
    ChangeCat categoryPicker;
    AcSelect accountPicker;
    for (QWidget *page : std::initializer_list<QWidget *>{&accounts, &categories, &unposted, &filters, &debits,
                                                          &acTrans, &catTrans, &search, &transfers, &imports, &forecast,
                                                          &profitLoss, &balanceSheet, &movements})
        page->show();
    search.txtSearch()->setText(QStringLiteral("Payee"));
    // The pickers: no answer scripted, so each fills its list and closes without a choice.
    qint64 pickedCategory = 0;
    QString pickedAccount = QStringLiteral("none yet");
    const auto refreshAll = [&] {
        accounts.Update();
        categories.Update();
        unposted.Update();
        filters.Update();
        debits.Update();
        acTrans.Update();
        catTrans.Update();
        // The search's own refresh empties it by design: running the search again is its refresh.
        QTest::keyClick(search.txtSearch(), Qt::Key_Return);
        transfers.Update();
        imports.Update();
        forecast.Update();
        profitLoss.Update();
        balanceSheet.Update();
        movements.Update();
        pickedCategory = categoryPicker.DoChangeCategory();
        pickedAccount = accountPicker.GetAccountID();
    };
    // What each page shows: every cell of its lists, and the choosers and dates above them.
    const auto shown = [&] {
        return QList<std::pair<QString, QStringList>>{
            {QStringLiteral("accounts"), GridDriving::rowsOf(*accounts.lbAccounts())},
            {QStringLiteral("categories"), GridDriving::rowsOf(*categories.lbActs())},
            {QStringLiteral("unposted"), GridDriving::rowsOf(*unposted.lbTrans())},
            {QStringLiteral("filters"), GridDriving::rowsOf(*filters.lbFil())},
            {QStringLiteral("direct debits"), GridDriving::rowsOf(*debits.lbDDM())},
            {QStringLiteral("account register"),
             GridDriving::rowsOf(*acTrans.lbTrans())
                 << acTrans.ddAccount()->Caption() << acTrans.ddAccount()->DropList()
                 << acTrans.fromDate()->date().toString(Qt::ISODate) << acTrans.toDate()->date().toString(Qt::ISODate)},
            {QStringLiteral("category register"), GridDriving::rowsOf(*catTrans.lbTrans())
                                                      << catTrans.ddAccount()->Caption()
                                                      << catTrans.ddAccount()->DropList()
                                                      << catTrans.fromDate()->date().toString(Qt::ISODate)
                                                      << catTrans.toDate()->date().toString(Qt::ISODate)},
            {QStringLiteral("search"), GridDriving::rowsOf(*search.lbTrans())},
            {QStringLiteral("transfers"), GridDriving::rowsOf(*transfers.lbOrig())
                                              << GridDriving::rowsOf(*transfers.lbDest())},
            {QStringLiteral("import"), GridDriving::rowsOf(*imports.lbImp())},
            {QStringLiteral("forecast"), GridDriving::rowsOf(*forecast.lbFor())
                                             << forecast.ddSelect()->Caption() << forecast.ddSelect()->DropList()},
            {QStringLiteral("profit and loss"), GridDriving::rowsOf(*profitLoss.lbPL())},
            {QStringLiteral("balance sheet"), GridDriving::rowsOf(*balanceSheet.lbB())
                                                  << GridDriving::rowsOf(*balanceSheet.lbBM())},
            {QStringLiteral("movements"), GridDriving::rowsOf(*movements.lbMove())
                                              << movements.btnSelect()->Caption() << movements.btnSelect()->DropList()},
            {QStringLiteral("category picker"), GridDriving::rowsOf(*categoryPicker.lbCats())},
            {QStringLiteral("account picker"), GridDriving::rowsOf(*accountPicker.lbAc())},
        };
    };
    // Names every page whose content differs, with what it shows now and what it showed.
    const auto compareShown = [&](const QList<std::pair<QString, QStringList>> &expected) {
        const auto now = shown();
        QStringList changed;
        for (qsizetype i = 0; i < expected.size(); ++i)
            if (now.at(i).second != expected.at(i).second)
                changed << now.at(i).first + QStringLiteral(": ") + now.at(i).second.join(QLatin1Char('/')) +
                               QStringLiteral(" (was ") + expected.at(i).second.join(QLatin1Char('/')) +
                               QLatin1Char(')');
        for (const QString &pane : changed)
            qWarning("%s", qPrintable(pane));
        QVERIFY2(changed.isEmpty(), "pages changed");
    };

    refreshAll();
    QVERIFY2(modal.messages.isEmpty(), qPrintable(modal.messages.join(QLatin1Char('|'))));
    const auto filled = shown();
    QCOMPARE(accounts.lbAccounts()->ListCount(), 3); // two accounts and the total
    QVERIFY(categories.lbActs()->ListCount() >= 2);
    QCOMPARE(unposted.lbTrans()->ListCount(), 1);
    QCOMPARE(filters.lbFil()->ListCount(), 1);
    QCOMPARE(debits.lbDDM()->ListCount(), 1);
    QCOMPARE(acTrans.lbTrans()->ListCount(), 3); // opening, today's transaction, closing
    QCOMPARE(acTrans.ddAccount()->Caption(), QStringLiteral("Bank"));
    QCOMPARE(acTrans.lbTrans()->CellCurrencyValue(2, ccAcTrans::colBalance), Currency::FromDouble(82.5));
    QCOMPARE(catTrans.CategoryKey(), food);
    QCOMPARE(catTrans.lbTrans()->ListCount(), 4); // opening, two transactions, closing
    QCOMPARE(search.lbTrans()->ListCount(), 2);   // the two posted to a category
    QCOMPARE(transfers.lbOrig()->ListCount(), 2);
    QCOMPARE(transfers.lbDest()->ListCount(), 2);
    QCOMPARE(imports.lbImp()->ListCount(), 1);
    QVERIFY(forecast.lbFor()->ListCount() >= 1);
    QCOMPARE(forecast.ddSelect()->Caption(), QStringLiteral("Bank"));
    QVERIFY(profitLoss.lbPL()->ListCount() >= 2);
    QVERIFY(balanceSheet.lbB()->ListCount() >= 3);
    QVERIFY(movements.lbMove()->ListCount() >= 2);
    QVERIFY(categoryPicker.lbCats()->ListCount() >= 3);
    QCOMPARE(accountPicker.lbAc()->ListCount(), 2);
    QCOMPARE(pickedCategory, qint64(-1));
    QCOMPARE(pickedAccount, QString());

    // The script stops the server at once: what was committed is put on disk first.
    imDB::db->SQLExecute(SQLStatement(QStringLiteral("CHECKPOINT")));
    QVERIFY2(!imDB::db->Error(), qPrintable(imDB::db->ErrorMessage()));
    m_stopped = true;
    QVERIFY(serverScript(QStringLiteral("stop")));

    // Each page refreshed twice, as switching pages back and forth does.
    refreshAll();
    refreshAll();
    compareShown(filled);
    QCOMPARE(modal.messages.size(), 1);
    QVERIFY2(modal.messages.first().startsWith(QStringLiteral("Database Error.\n")),
             qPrintable(modal.messages.first()));
    // Choosing another account while the server is down keeps the figures shown under their own name.
    QVERIFY(GridDriving::chooseFromDropButton(*acTrans.ddAccount(), QStringLiteral("Cash")));
    QVERIFY(GridDriving::chooseFromDropButton(*catTrans.ddAccount(), QStringLiteral("Salary")));
    QVERIFY(GridDriving::chooseFromDropButton(*forecast.ddSelect(), QStringLiteral("Cash")));
    QVERIFY(GridDriving::chooseFromDropButton(*movements.btnSelect(), QStringLiteral("Cash")));
    // So does clicking an origin for a transfer: the destinations stay, under no origin.
    GridDriving::clickCell(*transfers.lbOrig(), 1, 0);
    QCOMPARE(transfers.lbOrig()->ListIndex(), -1);
    QCOMPARE(modal.messages.size(), 1);
    compareShown(filled);
    // Another range while the server is down: the registers keep their rows, and the date fields go
    // back to the range those rows belong to.
    for (QDateEdit *field : {acTrans.fromDate(), acTrans.toDate(), catTrans.fromDate(), catTrans.toDate()}) {
        QSignalSpy changed(field, &QDateEdit::dateChanged);
        // A click on the first part of the date, then the up arrow (a From date on the 1st cannot go down).
        auto *text = field->findChild<QLineEdit *>();
        QVERIFY(text);
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(6, text->height() / 2));
        QTest::keyClick(field, Qt::Key_Up);
        QVERIFY2(changed.count() == 1, qPrintable(field->objectName()));
    }
    QCOMPARE(modal.messages.size(), 1);
    compareShown(filled);
    // An amount typed in while the server is down is not saved: the cell shows the stored amount
    // again, next to the balances it makes.
    GridDriving::typeIntoCell(*acTrans.lbTrans(), 1, ccAcTrans::colDebit, QStringLiteral("20"));
    QCOMPARE(acTrans.lbTrans()->CellCurrencyValue(1, ccAcTrans::colDebit), Currency::FromDouble(12.5));
    QCOMPARE(acTrans.lbTrans()->CellCurrencyValue(2, ccAcTrans::colBalance), Currency::FromDouble(82.5));
    QCOMPARE(modal.messages.size(), 1);
    compareShown(filled);

    QVERIFY(serverScript(QStringLiteral("restart")));
    m_stopped = false;
    // A failed reconnect makes statements fail at once for a few seconds: wait that out.
    QThread::msleep(5500);
    refreshAll();
    QCOMPARE(modal.messages.size(), 1);
    compareShown(filled);

    // A new loss is told again, here by a delete and a new row in the account register, which
    // leave it as it was.
    m_stopped = true;
    QVERIFY(serverScript(QStringLiteral("stop")));
    acTrans.lbTrans()->ListIndex(1);
    qxPlusMinus &plusMinus = *acTrans.btnPM();
    QTest::mouseClick(&plusMinus, Qt::LeftButton, {}, QPoint(plusMinus.width() - 5, plusMinus.height() / 2));
    QCOMPARE(modal.messages.size(), 2);
    QTest::mouseClick(&plusMinus, Qt::LeftButton, {}, QPoint(5, plusMinus.height() / 2));
    QCOMPARE(modal.messages.size(), 2);
    compareShown(filled);
    refreshAll();
    QCOMPARE(modal.messages.size(), 2);
    compareShown(filled);
}

// The network breaks after the server stored a new category and before its answer came back: the
// category is stored and listed once, and the user is told that it may not have been saved.
void tst_PgLostConnection::aNewCategoryWhoseAnswerIsLostIsListedOnce()
{
    ReplyDropper dropper{quint16(imDB::Port)};
    QVERIFY(dropper.port() > 0);
    imDB::Port = dropper.port();
    auto db = std::make_shared<imDB_PostgreSQLDatabase>();
    QVERIFY2(db->Connect(), qPrintable(db->ErrorMessage()));
    imDB::db = db;

    ScriptedModal modal;
    ccPostAcs categories;
    categories.show();
    QVERIFY(QTest::qWaitForWindowExposed(&categories));
    categories.Update();
    QCOMPARE(categories.lbActs()->ListCount(), 0);

    dropper.dropAnswerTo("NEW-CATEGORY");
    qxPlusMinus &plusMinus = *categories.btnPM();
    QTest::mouseClick(&plusMinus, Qt::LeftButton, {}, QPoint(5, plusMinus.height() / 2));
    QCOMPARE(dropper.dropped(), 1);
    QCOMPARE(GridDriving::rowsOf(*categories.lbActs()), QStringList{QStringLiteral("NEW-CATEGORY|Expense")});
    QCOMPARE(modal.messages.size(), 1);
    QVERIFY2(modal.messages.first().contains(QLatin1String("may not have been saved")),
             qPrintable(modal.messages.first()));
}

// A tab opened for the first time while the server is down stays empty and says once, in one
// sentence and its reason, that the server cannot be reached. Once the server is back, going to
// another page and back (as the side bar does, while the tab stays chosen) fills it, without a
// message; the page's own refresh reads only its first tab.
void tst_PgLostConnection::tabsFirstOpenedDuringAnOutageFillOnceShownAgain_data()
{
    QTest::addColumn<bool>("accountsPage");
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("rows"); // at least, once filled
    QTest::newRow("categories") << true << 1 << 2;
    QTest::newRow("profit and loss") << false << 1 << 1;
    QTest::newRow("balance sheet") << false << 2 << 1;
}

void tst_PgLostConnection::tabsFirstOpenedDuringAnOutageFillOnceShownAgain()
{
    QFETCH(bool, accountsPage);
    QFETCH(int, tab);
    QFETCH(int, rows);
    ScriptedModal modal;
    AddAccount(QStringLiteral("Bank"), QStringLiteral("111"), QStringLiteral("CHECKING"), 100);
    const qint64 food = AddCategory(QStringLiteral("Food"), QStringLiteral("Expense"));
    AddCategory(QStringLiteral("Salary"), QStringLiteral("Income"));
    AddTrans(QStringLiteral("111"), DateTime(2024, 5, 6, 0, 0, 0), -12.5, food);
    // The main window's page panel: the page and another one.
    QStackedWidget panel;
    ccMainAccounts *accounts = accountsPage ? new ccMainAccounts(&panel) : nullptr;
    ccInfo *information = accountsPage ? nullptr : new ccInfo(&panel);
    QWidget *page = accountsPage ? static_cast<QWidget *>(accounts) : information;
    auto *other = new QWidget(&panel);
    panel.addWidget(page);
    panel.addWidget(other);
    panel.resize(716, 470);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    if (accounts)
        accounts->Update();
    else
        information->Update();
    QVERIFY2(modal.messages.isEmpty(), qPrintable(modal.messages.join(QLatin1Char('|'))));

    imDB::db->SQLExecute(SQLStatement(QStringLiteral("CHECKPOINT")));
    m_stopped = true;
    QVERIFY(serverScript(QStringLiteral("stop")));

    iTunesMenuBar &bar = accounts ? *accounts->mBar() : *information->mBar();
    const auto item = bar.ItemLayout().at(tab);
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier,
                      QPoint(int(item.ItemLeft + item.ItemWidth / 2), bar.height() / 2));
    const auto list = [&]() -> SpecialLB & {
        if (accounts)
            return *accounts->PostAcs()->lbActs();
        return tab == 1 ? *information->PandL()->lbPL() : *information->BalSht()->lbB();
    };
    QVERIFY(list().isVisible());
    QCOMPARE(list().ListCount(), 0);
    QCOMPARE(modal.messages.size(), 1);
    const QStringList lines = modal.messages.first().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), QStringLiteral("Database Error."));
    QCOMPARE(lines.at(1), QStringLiteral("The PostgreSQL server cannot be reached; nothing was changed."));
    QVERIFY2(lines.at(2).startsWith(QStringLiteral("Reason: ")) && lines.at(2).size() > 8, qPrintable(lines.at(2)));

    QVERIFY(serverScript(QStringLiteral("restart")));
    m_stopped = false;
    // A failed reconnect makes statements fail at once for a few seconds: wait that out.
    QThread::msleep(5500);
    panel.setCurrentWidget(other);
    panel.setCurrentWidget(page);
    QVERIFY(list().isVisible());
    QVERIFY2(list().ListCount() >= rows, qPrintable(QString::number(list().ListCount())));
    QCOMPARE(modal.messages.size(), 1);
}

QTEST_MAIN(tst_PgLostConnection)
#include "tst_PgLostConnection.moc"
