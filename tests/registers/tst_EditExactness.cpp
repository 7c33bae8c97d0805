// Editing exactly what the user typed and chose, through the real pages, on every engine: the
// amount a cell shows is the amount stored and read back; a typed transfer amount is read as the
// grid reads numbers; a choice is resolved by its key; an AcctID stays unique; a refused list
// query is reported, never shown as an empty list.

#include "PaneTestData.h"

#include "accounts/ccAccounts.h"
#include "app/Common.h"
#include "controls/SpecialLB.h"
#include "controls/qxPlusMinus.h"
#include "data/DBConstants.h"
#include "import/ccFilters.h"
#include "platform/Clock.h"
#include "platform/Format.h"
#include "platform/ScriptedModal.h"
#include "registers/ccAcTrans.h"
#include "registers/ccCatTrans.h"
#include "registers/ccSearch.h"
#include "registers/ccTransVals.h"
#include "registers/ccTransfers.h"
#include "registers/ccUnposted.h"
#include "tests/support/GridDriving.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace PaneTestData;

namespace {

using GridDriving::clickCell;
using GridDriving::typeIntoCell;

// Pop-up menus answer with the n-th entry of that text (0 the first), or are dismissed for an
// empty text. While "open" the event loop runs, as it does under a real menu.
struct MenuPick
{
    // The hook captures this object's address, which is why copying is deleted. Tests keep each
    // pick in its own block, so that the hook is gone before the next one is set.
    explicit MenuPick(QString text, int nth = 0) : answer(std::move(text)), occurrence(nth)
    {
        ListBox::SetPopupMenuHook([this](QMenu &menu, QPoint) -> QAction * {
            QTest::qWait(10);
            // Holds the entries of the latest menu only.
            offered.clear();
            QAction *chosen = nullptr;
            int seen = 0;
            for (QAction *action : menu.actions()) {
                if (action->isSeparator())
                    continue;
                offered << action->data().toString();
                // The occurrence is counted only when the text matches, because the && chain stops
                // earlier otherwise. For "Gas" with nth 1, the first Gas compares 0 with 1 and is
                // passed over, and the second compares 1 with 1 and is chosen. A text that is not
                // in the menu gives a null action, the same as a dismissal.
                if (!chosen && !answer.isEmpty() && action->data().toString() == answer && seen++ == occurrence)
                    chosen = action;
            }
            QTest::qWait(10);
            return chosen;
        });
    }
    // Without this the hook would go on pointing at a destroyed object.
    ~MenuPick() { ListBox::SetPopupMenuHook({}); }
    MenuPick(const MenuPick &) = delete;
    MenuPick &operator=(const MenuPick &) = delete;

    QString answer;
    int occurrence = 0;
    QStringList offered;
};

// Tags are compared as variants because pages tag their rows differently: the transfer lists by
// the text of the AcctID, the others by a numeric key. Returns -1 when no row matches.
int rowOfTag(const SpecialLB &grid, const QVariant &tag)
{
    for (int r = 0; r < grid.ListCount(); ++r)
        if (grid.RowTag(r) == tag)
            return r;
    return -1;
}

// Reads the first column of the first row; IdxField counts from 1. A refused query or an empty
// result gives -99999, which no test expects, so the comparison that follows fails instead of
// mistaking it for an amount of 0.
double storedDouble(const QString &sql)
{
    const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(sql));
    return rs && !rs->AfterLastRow() ? rs->IdxField(1).DoubleValue() : -99999.0;
}

// The amount a cell shows, read as a person reads it ("(1.50)" is negative, blank is 0).
double shownAmount(const SpecialLB &grid, int row, int column)
{
    const QString text = grid.Cell(row, column).trimmed();
    if (text.isEmpty())
        return 0.0;
    // Text that does not parse gives the same impossible amount, so a garbled cell is never taken
    // for a blank one.
    return ParseEnteredNumber(text).value_or(-99999.0);
}

} // namespace

// The tests run once for each engine row, and init opens a new database for each run. Account and
// category names can therefore repeat from test to test without clashing.
class tst_EditExactness final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();

    void typedAmountInRegister_data();
    void typedAmountInRegister();
    void typedAmountInAccounts_data();
    void typedAmountInAccounts();
    void transferAmount_data();
    void transferAmount();
    void categoryNamesWithCommas();
    void sameNamedCategories();
    void unpostedChoiceByKey();
    void filterCategoryByKey();
    void acctIdStaysUnique();
    void newAccountsGetTheirOwnId();
    void refusedListQueriesAreReported_data();
    void refusedListQueriesAreReported();

private:
    static void amountTable();

    std::shared_ptr<imDBInterface> m_db;
    // Optional so that each init can put a new directory in place and cleanup can remove it before
    // the next test.
    std::optional<QTemporaryDir> m_home;
    std::unique_ptr<ScriptedModal> m_modal;
};

void tst_EditExactness::initTestCase_data()
{
    AddTestEngineRows();
}

void tst_EditExactness::init()
{
    QFETCH_GLOBAL(int, engine);
    // The global row carries an index into the same list of engines, not an engine itself.
    m_db = AvailableTestEngines().at(size_t(engine)).open();
    m_home.emplace();
    // The preferences are given the temporary directory's path, so the directory has to be created
    // first.
    Common::Prefs = std::make_unique<PellixPrefs>(QStringLiteral("Ostrel"), m_home->path());
    // Today is pinned a few days after the transactions used below (10 and 11 December 2026), so
    // results do not depend on the day the tests run.
    Clock::SetFixed(DateTime(2026, 12, 17, 15, 30, 0));
    m_modal = std::make_unique<ScriptedModal>();
}

void tst_EditExactness::cleanup()
{
    ListBox::SetPopupMenuHook({});
    // Taken down before the clock, the preferences and the database; the preferences in turn go
    // before the directory they were given.
    m_modal.reset();
    Clock::SetFixed(std::nullopt);
    Common::Prefs.reset();
    m_home.reset();
    imDB::db.reset();
    m_db.reset();
}

// Typed text, and the amount that must be shown, stored and read back: ties (decimal halves
// that binary doubles hold just below or just above), near-ties, negatives, grouping, 3 to 5
// decimals.
void tst_EditExactness::amountTable()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("amount");
    QTest::newRow("tie 0.125") << "0.125" << 0.13;
    // The double nearest 1.005 lies just below the half, so rounding the raw binary value would
    // give 1.00 where 1.01 is expected. The same holds for 2.675 and 0.015, while 0.125 is held
    // exactly.
    QTest::newRow("tie 1.005") << "1.005" << 1.01;
    QTest::newRow("tie 2.675") << "2.675" << 2.68;
    QTest::newRow("tie 0.015") << "0.015" << 0.02;
    QTest::newRow("tie 1234.565 grouped") << "1,234.565" << 1234.57;
    QTest::newRow("tie 12 345.675 blank grouped") << "12 345.675" << 12345.68;
    // Rounding must happen once, from all the digits: going to three decimals first would turn
    // 0.12499 into 0.125 and then into 0.13.
    QTest::newRow("near-tie below") << "0.12499" << 0.12;
    QTest::newRow("near-tie 5 decimals") << "1.00499" << 1.00;
    QTest::newRow("near-tie above") << "1.00501" << 1.01;
    QTest::newRow("4 decimals") << "7.1249" << 7.12;
    QTest::newRow("4 decimals tie") << "7.1250" << 7.13;
    // Halves move away from zero, so -0.125 becomes -0.13, the mirror image of the positive case.
    QTest::newRow("negative tie") << "-0.125" << -0.13;
    QTest::newRow("negative tie 1.005") << "-1.005" << -1.01;
    QTest::newRow("negative in brackets") << "(2.345)" << -2.35;
    QTest::newRow("negative grouped") << "-1,000,000.005" << -1000000.01;
    QTest::newRow("plain") << "1500" << 1500.0;
}

void tst_EditExactness::typedAmountInRegister_data()
{
    // One table serves the register and the accounts list, so both are held to the same rounding.
    amountTable();
}

// The register's credit column: a negative credit becomes a debit. After the edit the register
// is rebuilt from the database; a second pane reads it back.
void tst_EditExactness::typedAmountInRegister()
{
    QFETCH(QString, typed);
    QFETCH(double, amount);
    AddAccount(QStringLiteral("111"), QStringLiteral("Current"), QStringLiteral("CHECKING"));
    // Starts as a debit of 3.00, an amount that is not in the table, so an edit that was not saved
    // cannot pass.
    const qint64 key = AddTrans(QStringLiteral("111"), QStringLiteral("2026-12-10"), QStringLiteral("Tesco"), -3.0,
                                UnpostedCategoryKey);

    // Only the first pass types. The second builds a new pane and runs the same checks on what it
    // loads.
    for (int pass = 0; pass < 2; ++pass) {
        ccAcTrans pane;
        pane.resize(738, 458);
        pane.show();
        pane.Update();
        SpecialLB &grid = *pane.lbTrans();
        int row = rowOfTag(grid, key);
        // In this register the transaction never sits in row 0, so the check is stricter than one
        // for a row that was merely not found.
        QVERIFY(row > 0);
        if (pass == 0)
            typeIntoCell(grid, row, ccAcTrans::colCredit, typed);
        // The rebuild after the edit may have moved the row, so it is looked up again by key.
        row = rowOfTag(grid, key);
        QVERIFY(row > 0);
        // One signed figure from two columns: for a typed "-0.125" the credit is blank and counts
        // as 0, the debit shows 0.13, and the difference is -0.13.
        const double shown = shownAmount(grid, row, ccAcTrans::colCredit) - shownAmount(grid, row, ccAcTrans::colDebit);
        QCOMPARE(shown, amount);
        // The value held behind the cell is checked apart from its text, since one could be
        // rounded and the other not.
        QCOMPARE((grid.CellCurrencyValue(row, ccAcTrans::colCredit) - grid.CellCurrencyValue(row, ccAcTrans::colDebit)),
                 Currency::FromDouble(amount));
        QCOMPARE(storedDouble(QStringLiteral("SELECT TrnAmt FROM Trans WHERE mKey = %1").arg(key)), amount);
    }
    QVERIFY(m_modal->messages.isEmpty());
}

void tst_EditExactness::typedAmountInAccounts_data()
{
    amountTable();
}

// The accounts list keeps the edited cell as it is (no rebuild): what it shows must be what the
// database holds, and what a fresh list reads back.
void tst_EditExactness::typedAmountInAccounts()
{
    QFETCH(QString, typed);
    QFETCH(double, amount);
    // The opening balance of 5 is not in the table either, so it cannot be mistaken for a saved
    // edit.
    const qint64 key = AddAccount(QStringLiteral("111"), QStringLiteral("Current"), QStringLiteral("CHECKING"), 5.0);

    for (int pass = 0; pass < 2; ++pass) {
        ccAccounts pane;
        pane.resize(716, 300);
        pane.show();
        pane.Update();
        SpecialLB &grid = *pane.lbAccounts();
        const int row = rowOfTag(grid, key);
        // Unlike in the register, row 0 may be the account itself.
        QVERIFY(row >= 0);
        if (pass == 0)
            typeIntoCell(grid, row, 3, typed);
        // Column 3 is the opening balance, as the query on OpBal below confirms.
        QCOMPARE(shownAmount(grid, row, 3), amount);
        QCOMPARE(grid.CellCurrencyValue(row, 3), Currency::FromDouble(amount));
        QCOMPARE(storedDouble(QStringLiteral("SELECT OpBal FROM Accounts WHERE mKey = %1").arg(key)), amount);
    }
    QVERIFY(m_modal->messages.isEmpty());
}

void tst_EditExactness::transferAmount_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("moved"); // 0: refused with "Transfer Amount not specified."
    QTest::newRow("grouped") << "1,500.00" << 1500.0;
    QTest::newRow("blank grouped") << "2 000" << 2000.0;
    QTest::newRow("tie") << "0.125" << 0.13;
    QTest::newRow("near-tie") << "1.00499" << 1.0;
    QTest::newRow("plain") << "12.5" << 12.5;
    QTest::newRow("trailing text") << "12x" << 0.0;
    // A comma is accepted as grouping in "1,500.00", but "12,5" must be refused rather than read
    // as 125 or 12.5.
    QTest::newRow("decimal comma") << "12,5" << 0.0;
    QTest::newRow("words") << "abc" << 0.0;
    // This one is a valid number, but it rounds to 0.00 and so counts as no amount.
    QTest::newRow("rounds to nothing") << "0.001" << 0.0;
}

// The transfer page as a person uses it: pick both accounts, type the amount, press Transfer.
void tst_EditExactness::transferAmount()
{
    QFETCH(QString, typed);
    QFETCH(double, moved);
    AddAccount(QStringLiteral("111"), QStringLiteral("Current"), QStringLiteral("CHECKING"));
    AddAccount(QStringLiteral("222"), QStringLiteral("Savings"), QStringLiteral("SAVINGS"));
    ccTransfers page;
    page.resize(700, 400);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.Update();
    // Both lists tag their rows with the AcctID text, so the lookup passes a string and not a key.
    clickCell(*page.lbOrig(), rowOfTag(*page.lbOrig(), QStringLiteral("111")), 0);
    clickCell(*page.lbDest(), rowOfTag(*page.lbDest(), QStringLiteral("222")), 0);
    // Checked before the amount is typed, so that a click that missed its row shows up here and
    // not as a wrong message later.
    QCOMPARE(page.TranVal()->Orig, QStringLiteral("111"));
    QCOMPARE(page.TranVal()->Dest, QStringLiteral("222"));
    QLineEdit *amount = page.TranVal()->txtAmt();
    amount->setFocus();
    QTest::keyClicks(amount, typed);
    QTest::mouseClick(page.TranVal()->btnTransfer(), Qt::LeftButton);

    // An exact comparison is sound here because the 0 comes straight from the data table.
    if (moved == 0.0) {
        QCOMPARE(m_modal->messages, QStringList{QStringLiteral("Transfer Amount not specified.")});
        QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM Trans")), QStringLiteral("0"));
        // A refused amount stays in the field as typed, ready for the user to correct.
        QCOMPARE(amount->text(), typed);
        return;
    }
    QCOMPARE(m_modal->messages, QStringList{QStringLiteral("Transfer made.")});
    // A transfer is two transactions of equal size: -12.5 on the account it leaves and 12.5 on the
    // one it reaches.
    QCOMPARE(storedDouble(QStringLiteral("SELECT TrnAmt FROM Trans WHERE AcctID = '111'")), -moved);
    QCOMPARE(storedDouble(QStringLiteral("SELECT TrnAmt FROM Trans WHERE AcctID = '222'")), moved);
}

// A category whose name holds a comma is one entry of the register's pop-up, and choosing it
// posts the transaction to it.
void tst_EditExactness::categoryNamesWithCommas()
{
    AddAccount(QStringLiteral("111"), QStringLiteral("Current"), QStringLiteral("CHECKING"));
    const qint64 food = AddCategory(QStringLiteral("Food, Drink"));
    AddCategory(QStringLiteral("Rent"));
    const qint64 key = AddTrans(QStringLiteral("111"), QStringLiteral("2026-12-10"), QStringLiteral("Tesco"), -3.0,
                                UnpostedCategoryKey);
    ccAcTrans pane;
    pane.resize(738, 458);
    pane.show();
    pane.Update();
    {
        MenuPick menu(QStringLiteral("Food, Drink"));
        clickCell(*pane.lbTrans(), rowOfTag(*pane.lbTrans(), key), ccAcTrans::colPostedTo);
        // Splitting the name at its comma would offer "Food" and " Drink" as two entries. The next
        // check looks for the second half with its leading blank, just as such a split would leave
        // it.
        QVERIFY(menu.offered.contains(QStringLiteral("Food, Drink")));
        QVERIFY(!menu.offered.contains(QStringLiteral(" Drink")));
    }
    // SecAc holds the key of the category, so this proves which category was posted to and not
    // just which name is shown.
    QCOMPARE(Scalar(QStringLiteral("SELECT SecAc FROM Trans WHERE mKey = %1").arg(key)), QString::number(food));
    QCOMPARE(pane.lbTrans()->CellStringValue(rowOfTag(*pane.lbTrans(), key), ccAcTrans::colPostedTo),
             QStringLiteral("Food, Drink"));
}

// Two categories of one name: the register posts to the entry chosen, and a dismissed pop-up
// leaves the transaction where it was.
void tst_EditExactness::sameNamedCategories()
{
    AddAccount(QStringLiteral("111"), QStringLiteral("Current"), QStringLiteral("CHECKING"));
    const qint64 first = AddCategory(QStringLiteral("Food"));
    // The transaction starts in the second category, so choosing the first one below is a real
    // change.
    const qint64 second = AddCategory(QStringLiteral("Food"), QStringLiteral("Income"));
    const qint64 key =
        AddTrans(QStringLiteral("111"), QStringLiteral("2026-12-10"), QStringLiteral("Tesco"), -3.0, second);
    ccAcTrans pane;
    pane.resize(738, 458);
    pane.show();
    pane.Update();
    // Asks the database again on each call, so the checks do not rest on what the grid shows.
    const auto secAc = [&] { return Scalar(QStringLiteral("SELECT SecAc FROM Trans WHERE mKey = %1").arg(key)); };
    {
        // Braces are needed: with round brackets C++ would read this line as the declaration of a
        // function.
        MenuPick dismiss{QString()};
        clickCell(*pane.lbTrans(), rowOfTag(*pane.lbTrans(), key), ccAcTrans::colPostedTo);
        // Two offered entries prove that the menu did open. Otherwise an unchanged category would
        // say nothing about dismissing it.
        QCOMPARE(dismiss.offered.count(QStringLiteral("Food")), 2);
    }
    QCOMPARE(secAc(), QString::number(second));
    {
        MenuPick pickFirst(QStringLiteral("Food"), 0);
        clickCell(*pane.lbTrans(), rowOfTag(*pane.lbTrans(), key), ccAcTrans::colPostedTo);
    }
    QCOMPARE(secAc(), QString::number(first));
    {
        // Going back to the second entry completes the proof: a lookup by name that settles on one
        // fixed match would fail either this step or the one before.
        MenuPick pickSecond(QStringLiteral("Food"), 1);
        clickCell(*pane.lbTrans(), rowOfTag(*pane.lbTrans(), key), ccAcTrans::colPostedTo);
    }
    QCOMPARE(secAc(), QString::number(second));
    QVERIFY(m_modal->messages.isEmpty());
}

// The unposted list: a comma name and the second of two equal names post where chosen.
void tst_EditExactness::unpostedChoiceByKey()
{
    AddAccount(QStringLiteral("111"), QStringLiteral("Current"), QStringLiteral("CHECKING"));
    const qint64 comma = AddCategory(QStringLiteral("Food, Drink"));
    // The key of this first Gas is not kept; it is there so that the second has a namesake to be
    // confused with.
    AddCategory(QStringLiteral("Gas"));
    const qint64 second = AddCategory(QStringLiteral("Gas"));
    const qint64 a = AddTrans(QStringLiteral("111"), QStringLiteral("2026-12-10"), QStringLiteral("Tesco"), -3.0,
                              UnpostedCategoryKey);
    const qint64 b = AddTrans(QStringLiteral("111"), QStringLiteral("2026-12-11"), QStringLiteral("British Gas"), -9.0,
                              UnpostedCategoryKey);
    ccUnposted pane;
    pane.resize(700, 400);
    pane.show();
    pane.Update();
    {
        MenuPick menu(QStringLiteral("Food, Drink"));
        clickCell(*pane.lbTrans(), rowOfTag(*pane.lbTrans(), a), 4);
    }
    QCOMPARE(Scalar(QStringLiteral("SELECT SecAc FROM Trans WHERE mKey = %1").arg(a)), QString::number(comma));
    {
        MenuPick menu(QStringLiteral("Gas"), 1);
        // The row of b is looked up only now, because posting a takes it off the list and can
        // shift the rows below it.
        clickCell(*pane.lbTrans(), rowOfTag(*pane.lbTrans(), b), 4);
    }
    QCOMPARE(Scalar(QStringLiteral("SELECT SecAc FROM Trans WHERE mKey = %1").arg(b)), QString::number(second));
    // Both transactions have a category now, so neither belongs in the unposted list any more.
    QCOMPARE(pane.lbTrans()->ListCount(), 0);
}

// The filters page: a comma name and the second of two equal names are given to the filter and
// its transactions; a dismissed pop-up changes nothing.
void tst_EditExactness::filterCategoryByKey()
{
    AddAccount(QStringLiteral("111"), QStringLiteral("Current"), QStringLiteral("CHECKING"));
    const qint64 comma = AddCategory(QStringLiteral("Food, Drink"));
    const qint64 first = AddCategory(QStringLiteral("Gas"));
    const qint64 second = AddCategory(QStringLiteral("Gas"));
    const qint64 trans = AddTrans(QStringLiteral("111"), QStringLiteral("2026-12-10"), QStringLiteral("TESCO 123"),
                                  -3.0, UnpostedCategoryKey);
    // The filter starts on the second Gas while the matching transaction is still unposted, so the
    // two can be told apart after the dismissed menu.
    Exec(SQLStatement(QStringLiteral("INSERT INTO Filters (Contains, SecAc) VALUES ('TESCO', %1)").arg(second)));
    const QString filterKey = Scalar(QStringLiteral("SELECT mKey FROM Filters"));
    ccFilters page;
    page.resize(700, 400);
    page.show();
    page.Update();
    SpecialLB &grid = *page.lbFil();
    const auto filterSecAc = [&] { return Scalar(QStringLiteral("SELECT SecAc FROM Filters")); };
    const auto transSecAc = [&] {
        return Scalar(QStringLiteral("SELECT SecAc FROM Trans WHERE mKey = %1").arg(trans));
    };
    {
        MenuPick dismiss{QString()};
        // The key was read as text and is turned into a number to match the numeric row tag.
        clickCell(grid, rowOfTag(grid, filterKey.toLongLong()), 1);
    }
    QCOMPARE(filterSecAc(), QString::number(second));
    // Opening and dismissing the menu must not apply the filter's present category to the
    // transaction either.
    QCOMPARE(transSecAc(), QString::number(UnpostedCategoryKey));
    {
        MenuPick menu(QStringLiteral("Food, Drink"));
        clickCell(grid, rowOfTag(grid, filterKey.toLongLong()), 1);
    }
    QCOMPARE(filterSecAc(), QString::number(comma));
    // "TESCO 123" contains the filter's text "TESCO", so the new category is carried over to that
    // transaction.
    QCOMPARE(transSecAc(), QString::number(comma));
    {
        MenuPick menu(QStringLiteral("Gas"), 1);
        clickCell(grid, rowOfTag(grid, filterKey.toLongLong()), 1);
    }
    QCOMPARE(filterSecAc(), QString::number(second));
    // By now the transaction is posted to the comma category, so this shows that a change of
    // filter also moves transactions that are no longer unposted.
    QCOMPARE(transSecAc(), QString::number(second));
    // The first Gas exists only to be passed over by the pick of occurrence 1.
    Q_UNUSED(first)
}

// An AcctID another account holds is refused with a message; the cell shows the stored ID again.
void tst_EditExactness::acctIdStaysUnique()
{
    const qint64 bank = AddAccount(QStringLiteral("111"), QStringLiteral("Bank"), QStringLiteral("CHECKING"));
    const qint64 card = AddAccount(QStringLiteral("222"), QStringLiteral("Card"), QStringLiteral("CCARD"));
    Q_UNUSED(bank)
    ccAccounts pane;
    pane.resize(716, 300);
    pane.show();
    pane.Update();
    SpecialLB &grid = *pane.lbAccounts();
    const auto storedID = [&] {
        return Scalar(QStringLiteral("SELECT AcctID FROM Accounts WHERE mKey = %1").arg(card));
    };

    // Column 1 holds the AcctID; 111 already belongs to Bank.
    typeIntoCell(grid, rowOfTag(grid, card), 1, QStringLiteral("111"));
    QCOMPARE(m_modal->messages.size(), 1);
    // The message has to name both the refused ID and the account that holds it, so the user can
    // see where the clash is.
    QVERIFY2(m_modal->messages.first().contains(QStringLiteral("\"111\"")) &&
                 m_modal->messages.first().contains(QStringLiteral("\"Bank\"")),
             qPrintable(m_modal->messages.first()));
    QCOMPARE(storedID(), QStringLiteral("222"));
    // The value behind the cell and the text it shows are both put back, so the refused entry
    // lingers in neither.
    QCOMPARE(grid.CellStringValue(rowOfTag(grid, card), 1), QStringLiteral("222"));
    QCOMPARE(grid.Cell(rowOfTag(grid, card), 1), QStringLiteral("222"));

    // Its own ID typed again, and a free one, are taken.
    typeIntoCell(grid, rowOfTag(grid, card), 1, QStringLiteral("222"));
    typeIntoCell(grid, rowOfTag(grid, card), 1, QStringLiteral("333"));
    // Still the one message from the refusal: a check for duplicates that counted the account
    // itself would have added another for 222.
    QCOMPARE(m_modal->messages.size(), 1);
    QCOMPARE(storedID(), QStringLiteral("333"));
}

// Each new account gets a placeholder ID of its own, so two new accounts never share rows.
void tst_EditExactness::newAccountsGetTheirOwnId()
{
    ccAccounts pane;
    pane.resize(716, 300);
    pane.show();
    pane.Update();
    // Each click lands 5 pixels from the left edge of the button at mid-height, the part that adds
    // an account.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(pane.btnPM(), Qt::LeftButton, Qt::NoModifier, QPoint(5, pane.btnPM()->height() / 2));
    const RecordSetPtr rs =
        imDB::db->SQLSelect(SQLStatement(QStringLiteral("SELECT AcctID FROM Accounts ORDER BY mKey")));
    QVERIFY(rs);
    QStringList ids;
    for (; !rs->AfterLastRow(); rs->MoveNext())
        ids << rs->IdxField(1).StringValue();
    // The first account takes the bare placeholder and numbering starts at 2 for the next.
    QCOMPARE(ids, (QStringList{"NEW-ACCOUNT-ID", "NEW-ACCOUNT-ID-2", "NEW-ACCOUNT-ID-3"}));
    QVERIFY(m_modal->messages.isEmpty());
}

void tst_EditExactness::refusedListQueriesAreReported_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("breakIt"); // a change of the schema the page's query cannot run on
    QTest::newRow("payee search") << "search"
                                  << "ALTER TABLE Trans RENAME COLUMN TrnType TO TrnType2";
    QTest::newRow("unposted list") << "unposted"
                                   << "DROP VIEW UnpostedTrans";
    QTest::newRow("transfer lists") << "transfers"
                                    << "ALTER TABLE Accounts RENAME COLUMN OpBal TO OpBal2";
    // The category page is broken in two ways, once through a column of its listing and once
    // through the amount its balance needs, since a failure of either has to be reported.
    QTest::newRow("category register listing") << "category"
                                               << "ALTER TABLE Trans RENAME COLUMN RefNum TO RefNum2";
    QTest::newRow("category register balance") << "category"
                                               << "ALTER TABLE Trans RENAME COLUMN TrnAmt TO TrnAmt2";
}

// A list whose query the database refused says so ("Database Error." and the reason) and shows
// no figures built on it.
void tst_EditExactness::refusedListQueriesAreReported()
{
    QFETCH(QString, page);
    QFETCH(QString, breakIt);
    AddAccount(QStringLiteral("111"), QStringLiteral("Current"), QStringLiteral("CHECKING"), 100.0);
    AddAccount(QStringLiteral("222"), QStringLiteral("Savings"), QStringLiteral("SAVINGS"));
    // The page comes up on this category without one being picked, which the CategoryKey check
    // below confirms. It holds a transaction, so an empty list there cannot be put down to an
    // empty category.
    const qint64 food = AddCategory(QStringLiteral("AAA Food"));
    AddTrans(QStringLiteral("111"), QStringLiteral("2026-12-10"), QStringLiteral("Tesco"), -3.0, food);
    AddTrans(QStringLiteral("111"), QStringLiteral("2026-12-11"), QStringLiteral("Tesco"), -4.0, UnpostedCategoryKey);
    // Comes after the inserts, which need the schema intact, and before any page is built, so that
    // the page's first query already fails.
    Exec(SQLStatement(breakIt));

    // A branch that did not set the count would leave -1 and fail the check for 0.
    int rows = -1;
    if (page == QLatin1String("search")) {
        ccSearch pane;
        pane.show();
        pane.txtSearch()->setFocus();
        // This page is given no Update call; typing a payee and pressing Return is what starts its
        // query.
        QTest::keyClicks(pane.txtSearch(), QStringLiteral("Tesco"));
        QTest::keyClick(pane.txtSearch(), Qt::Key_Return);
        // Lets the event loop run briefly, in case the page does part of its work after the key
        // press.
        QTest::qWait(20);
        rows = pane.lbTrans()->ListCount();
    } else if (page == QLatin1String("unposted")) {
        ccUnposted pane;
        pane.show();
        pane.Update();
        rows = pane.lbTrans()->ListCount();
    } else if (page == QLatin1String("transfers")) {
        ccTransfers pane;
        pane.show();
        pane.Update();
        // Counts cannot be negative, so a sum of 0 means that both lists are empty.
        rows = pane.lbOrig()->ListCount() + pane.lbDest()->ListCount();
    } else {
        ccCatTrans pane;
        pane.show();
        pane.Update();
        QCOMPARE(pane.CategoryKey(), food);
        rows = pane.lbTrans()->ListCount();
    }
    QCOMPARE(rows, 0);
    QVERIFY(!m_modal->messages.isEmpty());
    // Only the first message is examined, as a page may report more than one refused query. It
    // must be longer than the fixed heading, so a message without a reason fails.
    QVERIFY2(m_modal->messages.first().startsWith(QStringLiteral("Database Error.\n")) &&
                 m_modal->messages.first().size() > QStringLiteral("Database Error.\n").size(),
             qPrintable(m_modal->messages.join(QLatin1Char('|'))));
}

QTEST_MAIN(tst_EditExactness)
#include "tst_EditExactness.moc"
