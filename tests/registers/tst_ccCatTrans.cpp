/*
 * Checks the category register pane: its default date range, the choice of category, the opening,
 * running and closing balances, the Excel export and the widget positions. Before each test a
 * fresh database is filled with a small fixed set of transactions, the clock is held at 15 March
 * 2024 and the pane is created but not yet filled. A test first changes the clock, the settings or
 * the stored rows if it needs to, then calls Update, and after that works the date fields, the
 * category button or the export button. Most results are read back from the grid as cell text, so
 * expected values depend on both the seeded amounts and the display format.
 */
#include "PaneTestData.h"

#include "app/Common.h"
#include "controls/ListBoxHeading.h"
#include "controls/SpecialLB.h"
#include "controls/dropButton.h"
#include "data/DBConstants.h"
#include "platform/Clock.h"
#include "platform/ScriptedModal.h"
#include "platform/widgets/ListBoxModel.h"
#include "registers/ccCatTrans.h"

#include <QAbstractItemModelTester>
#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace PaneTestData;

namespace {

// Each row as "date|payee|debit|credit|balance|account" (cell texts; zero amounts show empty).
QStringList gridRows(const SpecialLB &grid)
{
    QStringList out;
    // Cell gives the formatted text, so expected strings must match it exactly: a positive debit
    // or credit ends in a space ("10.01 "), a negative balance stands in parentheses ("(20.00)").
    for (int r = 0; r < grid.ListCount(); ++r)
        out << QStringList{grid.Cell(r, 0), grid.Cell(r, 2), grid.Cell(r, 4),
                           grid.Cell(r, 5), grid.Cell(r, 6), grid.Cell(r, 7)}
                   .join(QLatin1Char('|'));
    return out;
}

} // namespace

class tst_ccCatTrans final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void defaultRange_data();
    void defaultRange();
    void registerWithOpeningAndRunningBalance();
    void rangeChanges_data();
    void rangeChanges();
    void rememberedCategory_data();
    void rememberedCategory();
    void choosingStoresAndLists();
    void noCategories();
    void excelExport();
    void designedPlaces();

private:
    std::shared_ptr<imDBInterface> m_db;
    std::unique_ptr<ccCatTrans> m_pane;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    std::optional<QTemporaryDir> m_home;
    // Key of the "Food" category, set again by each init; the category the pane picks when nothing
    // is remembered.
    qint64 m_food = 0;
};

void tst_ccCatTrans::init()
{
    m_db = OpenFresh();
    m_home.emplace();
    Common::Prefs = std::make_unique<PellixPrefs>(QStringLiteral("Ostrel"), m_home->path());
    // Fixed before the pane exists, because the default range and so the expected rows are counted
    // from this day: 1 February to 15 March 2024.
    Clock::SetFixed(DateTime(2024, 3, 15, 10, 0, 0));
    AddAccount(QStringLiteral("C1"), QStringLiteral("Main"), QStringLiteral("CHECKING"));
    AddAccount(QStringLiteral("S1"), QStringLiteral("Savings"), QStringLiteral("SAVINGS"));
    m_food = AddCategory(QStringLiteral("Food"));
    const qint64 salary = AddCategory(QStringLiteral("Salary"), QStringLiteral("Income"));
    // Each Food row tests one rule. This one falls in the year before the default from-date and
    // must stay out of its opening balance, which would otherwise be -120 and not -20.
    AddTrans(QStringLiteral("C1"), QStringLiteral("2023-12-31"), QStringLiteral("Last year"), -100, m_food);
    AddTrans(QStringLiteral("C1"), QStringLiteral("2024-01-10"), QStringLiteral("January"), -20, m_food);
    AddTrans(QStringLiteral("S1"), QStringLiteral("2024-02-01"), QStringLiteral("On from-date"), -10.005, m_food);
    AddTrans(QStringLiteral("C1"), QStringLiteral("2024-02-20"), QStringLiteral("Refund"), 5, m_food,
             QStringLiteral("CREDIT"));
    // One day after the fixed today, so it lies just outside the default range.
    AddTrans(QStringLiteral("C1"), QStringLiteral("2024-03-16"), QStringLiteral("Tomorrow"), -1, m_food);
    // No account "ZZ" is added, so this row is inside the default range but must not be listed.
    AddTrans(QStringLiteral("ZZ"), QStringLiteral("2024-02-10"), QStringLiteral("No account"), -7, m_food);
    // This row and the next belong to other categories; either one showing up under Food would
    // mean the category filter failed.
    AddTrans(QStringLiteral("C1"), QStringLiteral("2024-02-10"), QStringLiteral("Pay"), 2000, salary);
    AddTrans(QStringLiteral("C1"), QStringLiteral("2024-02-11"), QStringLiteral("Unposted"), -3, UnpostedCategoryKey);
    m_pane = std::make_unique<ccCatTrans>();
    // Watches the grid's model through every refill and fails the running test if the model breaks
    // Qt's rules for row and index changes.
    m_tester = std::make_unique<QAbstractItemModelTester>(m_pane->lbTrans()->Model());
    m_pane->resize(738, 458);
    m_pane->show();
}

void tst_ccCatTrans::cleanup()
{
    // The tester goes before the pane whose model it watches, the pane before the settings and
    // database it works with, and the settings before the temporary directory they were given.
    m_tester.reset();
    m_pane.reset();
    Common::Prefs.reset();
    m_home.reset();
    Clock::SetFixed(std::nullopt);
    imDB::db.reset();
    m_db.reset();
}

void tst_ccCatTrans::defaultRange_data()
{
    QTest::addColumn<DateTime>("now");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::newRow("mid month") << DateTime(2024, 3, 15, 10, 0, 0) << QDate(2024, 2, 1) << QDate(2024, 3, 15);
    // The range starts on the first day of the previous month and ends today, so a January date
    // has to step back into December of the year before.
    QTest::newRow("january") << DateTime(2024, 1, 31, 23, 59, 0) << QDate(2023, 12, 1) << QDate(2024, 1, 31);
}

void tst_ccCatTrans::defaultRange()
{
    QFETCH(DateTime, now);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    Clock::SetFixed(now);
    // A date far from the default, so the check passes only if Update really sets the field again.
    m_pane->fromDate()->setDate(QDate(2000, 1, 1));
    m_pane->Update();
    QCOMPARE(m_pane->fromDate()->date(), from);
    QCOMPARE(m_pane->toDate()->date(), to);
}

void tst_ccCatTrans::registerWithOpeningAndRunningBalance()
{
    m_pane->Update();
    QCOMPARE(m_pane->ddAccount()->Caption(), QStringLiteral("Food"));
    QCOMPARE(m_pane->ddAccount()->DropList(), QStringLiteral("Food\tSalary\tTransfer"));
    const SpecialLB &grid = *m_pane->lbTrans();
    // Transactions on the from-date are rows, not opening total; debits and credits are positive.
    QCOMPARE(gridRows(grid), (QStringList{"Thu, 1 Feb 2024|Opening Balance|||(20.00)|",
                                          "Thu, 1 Feb 2024|On from-date|10.01 ||(30.01)|Savings",
                                          "Tue, 20 Feb 2024|Refund||5.00 |(25.01)|Main",
                                          "Fri, 15 Mar 2024|Closing Balance|||(25.01)|"}));
    // The two computed rows carry -1 as their tag, which tells them apart from transaction rows
    // with their positive tags.
    QCOMPARE(grid.RowTag(0).toLongLong(), qint64(-1));
    QCOMPARE(grid.RowTag(3).toLongLong(), qint64(-1));
    QVERIFY(grid.RowTag(1).toLongLong() > 0);
    // The cell's value keeps its sign although its text shows parentheses: -20 - 10.01 + 5 =
    // -25.01.
    QCOMPARE(grid.CellCurrencyValue(2, 6), Currency::FromDouble(-25.01));
}

void tst_ccCatTrans::rangeChanges_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("rows");

    // The opening total counts from 1 January of the from-date's year up to the day before the
    // from-date. Here that span is empty, so the balance cell is blank and December's -100 is
    // ignored.
    QTest::newRow("from 1 January: opening 0")
        << QDate(2024, 1, 1) << QDate(2024, 1, 31)
        << QStringList{"Mon, 1 Jan 2024|Opening Balance||||", "Wed, 10 Jan 2024|January|20.00 ||(20.00)|Main",
                       "Wed, 31 Jan 2024|Closing Balance|||(20.00)|"};
    // The year only sets where the opening total starts; within the range the balance runs on over
    // New Year, from -100 to -120.
    QTest::newRow("over the year end: no restart")
        << QDate(2023, 12, 31) << QDate(2024, 1, 10)
        << QStringList{"Sun, 31 Dec 2023|Opening Balance||||", "Sun, 31 Dec 2023|Last year|100.00 ||(100.00)|Main",
                       "Wed, 10 Jan 2024|January|20.00 ||(120.00)|Main",
                       "Wed, 10 Jan 2024|Closing Balance|||(120.00)|"};
    // The shared opening total counts a transaction whose account is gone; the rows do not list it.
    QTest::newRow("from after to: opening repeated")
        << QDate(2024, 3, 1) << QDate(2024, 2, 1)
        << QStringList{"Fri, 1 Mar 2024|Opening Balance|||(32.01)|", "Thu, 1 Feb 2024|Closing Balance|||(32.01)|"};
}

// With from after to, no transaction fits and the closing row repeats the opening total: -20,
// -10.005, 5 and the -7 without an account give -32.01 in cents.
void tst_ccCatTrans::rangeChanges()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, rows);
    m_pane->Update();
    // Each setDate rebuilds the register, and the grid is read without waiting, so a register this
    // short has to be complete when the second call returns.
    m_pane->toDate()->setDate(to);
    m_pane->fromDate()->setDate(from);
    QCOMPARE(gridRows(*m_pane->lbTrans()), rows);
}

void tst_ccCatTrans::rememberedCategory_data()
{
    QTest::addColumn<QString>("remembered"); // empty: nothing stored
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("rows");

    // Row counts include the opening and closing rows: Food has 2 transactions and so 4 rows,
    // Salary 1 and so 3, Transfer none and so 2. An unknown name keeps its caption but gets no
    // rows at all.
    QTest::newRow("first start: first by name") << ""
                                                << "Food" << 4;
    QTest::newRow("remembered") << "Salary"
                                << "Salary" << 3;
    QTest::newRow("letter case aside") << "SALARY"
                                       << "SALARY" << 3;
    QTest::newRow("reserved category lists transfers") << "Transfer"
                                                       << "Transfer" << 2;
    QTest::newRow("no longer a category") << "Gone"
                                          << "Gone" << 0;
}

void tst_ccCatTrans::rememberedCategory()
{
    QFETCH(QString, remembered);
    QFETCH(QString, caption);
    QFETCH(int, rows);
    // Has to be stored before Update, which reads the remembered name when it fills the pane.
    if (!remembered.isEmpty())
        Common::Prefs->SetStringValue(QStringLiteral("Defaults"), QStringLiteral("CatTrans"), remembered);
    m_pane->Update();
    QCOMPARE(m_pane->ddAccount()->Caption(), caption);
    QCOMPARE(m_pane->lbTrans()->ListCount(), rows);
    // After Update a negative key and an empty grid go together.
    QCOMPARE(m_pane->CategoryKey() >= 0, rows > 0);
}

void tst_ccCatTrans::choosingStoresAndLists()
{
    const qint64 twin = AddCategory(QStringLiteral("food"));
    AddTrans(QStringLiteral("C1"), QStringLiteral("2024-02-15"), QStringLiteral("Twin's"), -1, twin);
    m_pane->Update();
    // Setting the caption and emitting the signal by hand stands in for a choice from the button's
    // list.
    m_pane->ddAccount()->Caption(QStringLiteral("Salary"));
    Q_EMIT m_pane->ddAccount()->ItemSelected(QStringLiteral("Salary"));
    QCOMPARE(Common::Prefs->StringValue(QStringLiteral("Defaults"), QStringLiteral("CatTrans"), QString()),
             QStringLiteral("Salary"));
    QCOMPARE(m_pane->lbTrans()->CellStringValue(1, 2), QStringLiteral("Pay"));

    // A name equal but for case shows the register of the first of the two by name.
    Q_EMIT m_pane->ddAccount()->ItemSelected(QStringLiteral("food"));
    QCOMPARE(m_pane->CategoryKey(), m_food);
    // Four rows are Food's own register; the twin's would have three, and both mixed together
    // five.
    QCOMPARE(m_pane->lbTrans()->ListCount(), 4);
}

void tst_ccCatTrans::noCategories()
{
    // Removes the reserved Transfer category as well, which is why the list of choices ends up
    // empty.
    Exec(SQLStatement(QStringLiteral("DELETE FROM PostAcs")));
    m_pane->Update();
    QVERIFY(m_pane->ddAccount()->DropList().isEmpty());
    QVERIFY(m_pane->ddAccount()->Caption().isEmpty());
    QCOMPARE(m_pane->CategoryKey(), qint64(-1));
    QCOMPARE(m_pane->lbTrans()->ListCount(), 0);
    // A date change with no category shows the two computed rows at 0.
    m_pane->fromDate()->setDate(QDate(2024, 1, 1));
    QCOMPARE(gridRows(*m_pane->lbTrans()),
             (QStringList{"Mon, 1 Jan 2024|Opening Balance||||", "Fri, 15 Mar 2024|Closing Balance||||"}));
}

void tst_ccCatTrans::excelExport()
{
    m_pane->Update();
    // The from-date stays at 1 February, so the range is reversed and holds no transactions.
    m_pane->toDate()->setDate(QDate(2024, 1, 1)); // only the two computed rows
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("cat.xlsx"));
    ScriptedModal modal;
    // The answer to the file dialog must be queued before the click that opens it.
    modal.fileAnswers.push_back({file});
    QTest::mouseClick(m_pane->btnSaveExcel(), Qt::LeftButton);
    QCOMPARE(modal.fileRequests.size(), 1);
    QCOMPARE(modal.fileRequests.at(0).suggestedName, QStringLiteral("Category Transactions.xlsx"));
    QVERIFY(QFileInfo(file).size() > 0);
    QVERIFY(modal.messages.isEmpty());
}

void tst_ccCatTrans::designedPlaces()
{
    QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
    QCOMPARE(m_pane->Label1()->geometry(), QRect(0, 10, 62, 20));
    QCOMPARE(m_pane->ddAccount()->geometry(), QRect(74, 10, 200, 22));
    QCOMPARE(m_pane->Label2()->geometry(), QRect(290, 10, 40, 20));
    QCOMPARE(m_pane->fromDate()->geometry(), QRect(336, 10, 115, 23));
    QCOMPARE(m_pane->Label3()->geometry(), QRect(456, 10, 40, 20));
    QCOMPARE(m_pane->toDate()->geometry(), QRect(502, 10, 115, 23));
    // Top 436 plus height 22 reaches 458, the pane height set in init, so the button sits on the
    // bottom edge.
    QCOMPARE(m_pane->btnSaveExcel()->geometry(), QRect(0, 436, 115, 22));
    QVERIFY(!m_pane->btnSaveExcel()->icon().isNull());
    // The heading strip stands where the grid was designed to start.
    QCOMPARE(m_pane->lbHead()->y(), 42);
    // QRect::bottom is the last row of pixels inside, so 435 means the grid ends directly above
    // the button at 436.
    QCOMPARE(m_pane->lbTrans()->geometry().bottom(), 435);
}

QTEST_MAIN(tst_ccCatTrans)
#include "tst_ccCatTrans.moc"
