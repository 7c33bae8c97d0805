/*
 * Drives the accounts page through real clicks, typed cells, menu choices and divider drags, then
 * checks the grid, the database and the recorded messages against each other. The tests build a
 * Pane, which opens a fresh database, adds three accounts and fills the list. Tests that change
 * rows behind the page's back call Update afterwards so that the grid reads them. The shared state
 * is imDB::db: Pane sets it, a few tests empty it or wrap it in RefusingConnection, and cleanup
 * drops it after each run. The clock is fixed once for the whole class, because the current
 * balance depends on the day.
 */
#include "accounts/AccountsSplitter.h"
#include "accounts/ccAccountNote.h"
#include "accounts/ccAccounts.h"
#include "controls/ListBoxHeading.h"
#include "platform/Clock.h"
#include "platform/ScriptedModal.h"
#include "tests/accounts/AccountsTestSupport.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

using namespace AccountsTest;

namespace {

// Mid-morning on purpose: a transaction dated 23:00 on this day lies after this moment but still
// counts, which shows that balances go by the day and not by the time.
const DateTime kNow(2024, 3, 15, 10, 30, 0);

// A shown pane over a fresh database with three accounts (by name: Bank, Card, House).
struct Pane
{
    // engine: the index of a test engine (SQLite first).
    explicit Pane(int engine = 0)
    {
        // The members, pane included, are built before this body runs, so the page exists before
        // its database does. The closing Update must therefore stay after the accounts have been
        // added.
        imDB::db = AvailableTestEngines().at(size_t(engine)).open();
        // Notes are stored with "|" between lines; the note pane shows this one as two lines.
        bank = AddAccount(QStringLiteral("Bank"), QStringLiteral("111"), QStringLiteral("CHECKING"), 100, 500,
                          QStringLiteral("first line|second line"));
        card = AddAccount(QStringLiteral("Card"), QStringLiteral("222"), QStringLiteral("CCARD"), -50);
        house = AddAccount(QStringLiteral("House"), QStringLiteral("333"), QStringLiteral("ASSET"), 1000);
        // The splitter tests count on this width: a divider at 481 puts the note at 496 and leaves
        // it 716 - 496 = 220 pixels.
        pane.resize(716, 300);
        pane.show();
        // Attached before the first Update, so the tester watches the model while it is filled as
        // well as during later rebuilds. Wrong model signals or indexes then fail the running
        // test.
        tester = std::make_unique<QAbstractItemModelTester>(pane.lbAccounts()->model());
        pane.Update();
    }
    SpecialLB &grid() { return *pane.lbAccounts(); }
    int rowOf(qint64 key)
    {
        for (int r = 0; r < grid().ListCount(); ++r)
            if (grid().RowTag(r).toLongLong() == key)
                return r;
        return -1;
    }

    // Members are destroyed in reverse order: the tester goes before the page whose model it
    // watches, and the modal script outlives the page. Keep this order.
    ScriptedModal modal;
    ccAccounts pane;
    std::unique_ptr<QAbstractItemModelTester> tester;
    // The mKey of each account, used to find its database row and to compare with RowTag. Row
    // numbers will not do for that, since a rename sorts the list anew.
    qint64 bank = -1;
    qint64 card = -1;
    qint64 house = -1;
};

// The real connection, except that queries holding a given text are rejected as the engine would.
class RefusingConnection final : public imDBInterface
{
public:
    // Holds a share of the wrapped connection, so a test can pass imDB::db in and assign the
    // wrapper to imDB::db in one statement without closing the real one.
    RefusingConnection(std::shared_ptr<imDBInterface> inner, QString refused)
        : m_inner(std::move(inner)), m_refused(std::move(refused))
    {
    }
    void Close() override { m_inner->Close(); }
    bool Connect() override { return m_inner->Connect(); }
    // A refusal lasts until the next SQLExecute, or the next SQLSelect without the refused text.
    // Until then Error, ErrorCode and ErrorMessage answer for the refusal; otherwise they pass on
    // what the real connection says.
    bool Error() override { return m_failed || m_inner->Error(); }
    qint64 ErrorCode() override { return m_failed ? 1 : m_inner->ErrorCode(); }
    // Ends up in the page's message: the tests expect "Database Error.\n" followed by this text.
    QString ErrorMessage() override { return m_failed ? QStringLiteral("refused") : m_inner->ErrorMessage(); }
    qint64 LastInsertID(const QString &tableName) override { return m_inner->LastInsertID(tableName); }
    void SQLExecute(const SQLStatement &statement) override
    {
        // Statements are not refused, they only end an earlier refusal. A test can therefore prove
        // that a write was skipped, because it would have gone through.
        m_failed = false;
        m_inner->SQLExecute(statement);
    }
    RecordSetPtr SQLSelect(const SQLStatement &query) override
    {
        // A plain, case-sensitive search of the query text. Tests choose a text that the page's
        // query holds and their own checking queries do not, or those would be refused too.
        m_failed = query.Text().contains(m_refused);
        return m_failed ? nullptr : m_inner->SQLSelect(query);
    }
    QString GetLastErrorMsg() override { return ErrorMessage(); }
    bool IsConnected() override { return m_inner->IsConnected(); }
    QString GetTypeName() override { return m_inner->GetTypeName(); }
    qint64 AffectedRows() override { return m_inner->AffectedRows(); }
    bool BeginTransaction() override { return m_inner->BeginTransaction(); }
    bool CommitTransaction() override { return m_inner->CommitTransaction(); }
    bool RollbackTransaction() override { return m_inner->RollbackTransaction(); }

private:
    std::shared_ptr<imDBInterface> m_inner;
    QString m_refused;
    bool m_failed = false;
};

// Reads the value behind a cell rather than its painted text: the card's balance is "-70.1" here
// while the cell shows "(70.10)".
QString money(const SpecialLB &grid, int row, int column)
{
    return grid.CellCurrencyValue(row, column).ToString();
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the slot of the same name. initTestCase runs once, cleanup after each test or data row.
// A test and its _data slot must keep matching names and column types, or QFETCH fails.
class tst_ccAccounts final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void listShowsAccountsAndTotal();
    void emptyDatabaseShowsTotalOnly();
    void noConnectionDisablesPlusMinus();
    void renameResortsAndKeepsAccount();
    void accountIdAndTypeAreWritten();
    void amountEditSavesAndRefreshesBalances_data();
    void amountEditSavesAndRefreshesBalances();
    void amountBeyondRangeIsRefused_data();
    void amountBeyondRangeIsRefused();
    void acctIDChangeMovesTransactions_data();
    void acctIDChangeMovesTransactions();
    void typeOfRemovedAccountIsNotWritten();
    void totalRowEditsWriteNothing_data();
    void totalRowEditsWriteNothing();
    void failedColumnWriteIsReported();
    void plusAddsAndSelectsFirstNewAccount();
    void minusRules_data();
    void minusRules();
    void noteFollowsSelection();
    void typedNoteIsStored();
    void clickIntoNoteEndsEditAndTakesTyping_data();
    void clickIntoNoteEndsEditAndTakesTyping();
    void failedNoteQueryKeepsStoredNote();
    void splitterPositions();
    void shrinkingKeepsBothSidesOfTheDivider();
    void dividerMakesRoomForTheColumnsUntilPlaced();
    void saveToExcelAsksForFile();
};

void tst_ccAccounts::initTestCase()
{
    Clock::SetFixed(kNow);
}

void tst_ccAccounts::cleanup()
{
    // Runs even when a comparison failed, since a failed QCOMPARE merely returns from the test. By
    // then the local Pane is already gone, so the page was destroyed while its connection was
    // still set.
    imDB::db.reset();
}

void tst_ccAccounts::listShowsAccountsAndTotal()
{
    Pane p;
    AddTrans(QStringLiteral("111"), DateTime(2024, 3, 15, 23, 0, 0), -30.25); // today counts
    AddTrans(QStringLiteral("111"), DateTime(2024, 3, 16), -1000);            // tomorrow does not
    AddTrans(QStringLiteral("222"), DateTime(2024, 1, 2), -20.10);
    AddTrans(QStringLiteral("999"), DateTime(2024, 1, 2), 77); // no account has this id
    p.pane.Update();

    SpecialLB &g = p.grid();
    // Three accounts and the total row, which comes last.
    QCOMPARE(g.ListCount(), 4);
    QCOMPARE(ColumnTexts(g, 0), (QStringList{"Bank", "Card", "House", "Current Balance"}));
    QCOMPARE(ColumnTexts(g, 1), (QStringList{"111", "222", "333", ""}));
    QCOMPARE(ColumnTexts(g, 2), (QStringList{"CHECKING", "CCARD", "ASSET", ""}));
    QCOMPARE(g.RowTag(0).toLongLong(), p.bank);
    // The total row has no account key. Its tag is a constant, by which it can be told from an
    // account.
    QCOMPARE(g.RowTag(3).toLongLong(), ccAccounts::kTotalRowTag);
    QCOMPARE(g.DropDownChoices(1, 2), QStringLiteral("CHECKING,SAVINGS,CCARD,ASSET,LIABILITY"));
    QCOMPARE(money(g, 0, 3), QStringLiteral("100"));
    QCOMPARE(money(g, 0, 4), QStringLiteral("500"));
    QCOMPARE(money(g, 0, 5), QStringLiteral("69.75"));
    QCOMPARE(money(g, 1, 5), QStringLiteral("-70.1")); // a card adds with its own sign
    QCOMPARE(money(g, 2, 5), QStringLiteral("1000"));  // no transactions: the opening balance
    // The total row does not add up the opening balances or the limits: the openings would give
    // 100 - 50 + 1000 = 1050, yet the value is 0.
    QCOMPARE(money(g, 3, 3), QStringLiteral("0"));
    QCOMPARE(money(g, 3, 4), QStringLiteral("0"));
    // 69.75 - 70.10 + 1000 = 999.65. Neither tomorrow's -1000 nor the 77 of the unknown id is in
    // it.
    QCOMPARE(money(g, 3, 5), QStringLiteral("999.65"));
    QCOMPARE(g.Cell(1, 5), QStringLiteral("(70.10)"));
    // Filling the list selects nothing, so the note has no account to belong to and stays empty
    // and disabled.
    QCOMPARE(g.ListIndex(), -1);
    QVERIFY(!p.pane.acNote()->ta()->isEnabled());
    QCOMPARE(p.pane.acNote()->ta()->toPlainText(), QString());
    QVERIFY(p.pane.btnPM()->isEnabled());
    QVERIFY(p.pane.lbHead()->IsOpened());
    QCOMPARE(p.pane.lbHead()->HeadingTitles(),
             (QStringList{"Account Name", "Account ID", "Type", "Opening", "Credit Limit", "Current Balance"}));
}

void tst_ccAccounts::emptyDatabaseShowsTotalOnly()
{
    Pane p;
    // Deletes behind the page's back; the grid keeps its old rows until the Update below.
    Execute(QStringLiteral("DELETE FROM Accounts"));
    p.pane.Update();
    QCOMPARE(ColumnTexts(p.grid(), 0), QStringList{"Current Balance"});
    QCOMPARE(money(p.grid(), 0, 5), QStringLiteral("0"));
}

void tst_ccAccounts::noConnectionDisablesPlusMinus()
{
    Pane p;
    // Takes the connection out of the global but keeps it alive in db, so the same database, with
    // its three accounts, can be put back further down.
    auto db = std::exchange(imDB::db, nullptr);
    p.pane.Update();
    QCOMPARE(p.grid().ListCount(), 0);
    QVERIFY(!p.pane.btnPM()->isEnabled());
    // Saving the list needs no connection, so this button stays enabled while plus and minus do
    // not.
    QVERIFY(p.pane.btnSaveExcel()->isEnabled());
    imDB::db = db;
    p.pane.Update();
    QCOMPARE(p.grid().ListCount(), 4);
    QVERIFY(p.pane.btnPM()->isEnabled());
}

void tst_ccAccounts::renameResortsAndKeepsAccount()
{
    Pane p;
    // The trailing space is deliberate: the name is stored and shown exactly as typed, not
    // trimmed.
    GridDriving::typeIntoCell(p.grid(), 0, 0, QStringLiteral("Zebra Bank "));
    QCOMPARE(Value(QStringLiteral("SELECT AcName FROM Accounts WHERE mKey = :k"), p.bank),
             QStringLiteral("Zebra Bank "));
    QCOMPARE(ColumnTexts(p.grid(), 0), (QStringList{"Card", "House", "Zebra Bank ", "Current Balance"}));
    // The selection goes with the account, not with the row number: Bank moves from row 0 to row
    // 2, and the note pane still shows its note.
    QCOMPARE(p.grid().ListIndex(), 2);
    QCOMPARE(p.grid().RowTag(2).toLongLong(), p.bank);
    QVERIFY(p.pane.acNote()->ta()->isEnabled());
    QCOMPARE(p.pane.acNote()->ta()->toPlainText(), QStringLiteral("first line\nsecond line"));
    QVERIFY(p.modal.messages.isEmpty());
}

void tst_ccAccounts::accountIdAndTypeAreWritten()
{
    Pane p;
    AddTrans(QStringLiteral("222"), DateTime(2024, 1, 2), -20);
    p.pane.Update();
    // Typed over "222", the id of the card's only transaction. If that row stayed behind, the
    // balance below would be -50 instead of -50 - 20 = -70.
    GridDriving::typeIntoCell(p.grid(), 1, 1, QStringLiteral("NEW-ID"));
    QCOMPARE(Value(QStringLiteral("SELECT AcctID FROM Accounts WHERE mKey = :k"), p.card), QStringLiteral("NEW-ID"));
    // The transactions go with the account (acctIDChangeMovesTransactions).
    QCOMPARE(Column(QStringLiteral("SELECT AcctID FROM Trans")), QStringList{"NEW-ID"});
    QCOMPARE(p.grid().ListIndex(), 1);
    QCOMPARE(money(p.grid(), 1, 5), QStringLiteral("-70"));
    // Moving a transaction to the new id raises a message. It is cleared here so that the last
    // check covers only the type changes and the rebuild.
    p.modal.messages.clear();

    // Answers the cell's drop-down menu and records how often it was shown and what it offered. It
    // has to exist before the click that opens the menu.
    MenuChoice menu(QStringLiteral("LIABILITY"));
    GridDriving::clickCell(p.grid(), 2, 2);
    QCOMPARE(menu.shown, 1);
    QCOMPARE(menu.offered, (QStringList{"CHECKING", "SAVINGS", "CCARD", "ASSET", "LIABILITY"}));
    QCOMPARE(Value(QStringLiteral("SELECT AcType FROM Accounts WHERE mKey = :k"), p.house),
             QStringLiteral("LIABILITY"));
    QCOMPARE(p.grid().ListIndex(), 2);

    // Closed without a choice: the type is written back unchanged.
    menu.answer.clear();
    GridDriving::clickCell(p.grid(), 0, 2);
    QCOMPARE(Value(QStringLiteral("SELECT AcType FROM Accounts WHERE mKey = :k"), p.bank), QStringLiteral("CHECKING"));
    QCOMPARE(p.grid().ListIndex(), 0);

    // After the rebuild the transactions still count for the account.
    p.pane.Update();
    QCOMPARE(money(p.grid(), 1, 5), QStringLiteral("-70"));
    QVERIFY(p.modal.messages.isEmpty());
}

void tst_ccAccounts::amountEditSavesAndRefreshesBalances_data()
{
    // The columns opBal and limit are compared with what the database stores, balance and total
    // with what the grid shows.
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("opBal");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("balance");
    QTest::addColumn<QString>("total");
    // The thousands comma is accepted and the third decimal rounded: 1,234.567 is stored as
    // 1234.57. The total becomes 100 - 50 + 1234.57 = 1284.57.
    QTest::newRow("opening") << 3 << QStringLiteral("1,234.567") << QStringLiteral("1234.57") << QStringLiteral("0")
                             << QStringLiteral("1234.57") << QStringLiteral("1284.57");
    // A negative limit is accepted, and the limit has no part in the balances: House stays at 1000
    // and the total at 100 - 50 + 1000 = 1050.
    QTest::newRow("credit limit") << 4 << QStringLiteral("-250") << QStringLiteral("1000") << QStringLiteral("-250")
                                  << QStringLiteral("1000") << QStringLiteral("1050");
}

void tst_ccAccounts::amountEditSavesAndRefreshesBalances()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, opBal);
    QFETCH(QString, limit);
    QFETCH(QString, balance);
    QFETCH(QString, total);
    Pane p;
    GridDriving::typeIntoCell(p.grid(), 2, column, typed);
    QCOMPARE(Value(QStringLiteral("SELECT OpBal FROM Accounts WHERE mKey = :k"), p.house), opBal);
    QCOMPARE(Value(QStringLiteral("SELECT CreditLimit FROM Accounts WHERE mKey = :k"), p.house), limit);
    // The other columns were written back as they were.
    QCOMPARE(
        Value(QStringLiteral("SELECT AcName || '/' || AcctID || '/' || AcType FROM Accounts WHERE mKey = :k"), p.house),
        QStringLiteral("House/333/ASSET"));
    QCOMPARE(p.grid().ListIndex(), 2);
    QVERIFY(p.pane.acNote()->ta()->isEnabled());
    // The account's current balance and the total show the new figures at once.
    QCOMPARE(money(p.grid(), 2, 5), balance);
    QCOMPARE(money(p.grid(), 3, 5), total);
}

void tst_ccAccounts::amountBeyondRangeIsRefused_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    // One hundred thousand million is out of range with either sign. The two rows also cover both
    // amount columns, and input with and without separators.
    QTest::newRow("opening, too large") << 3 << QStringLiteral("100,000,000,000.00");
    QTest::newRow("credit limit, too small") << 4 << QStringLiteral("-100000000000");
}

void tst_ccAccounts::amountBeyondRangeIsRefused()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    Pane p;
    GridDriving::typeRefusedIntoCell(p.grid(), 0, column, typed);
    QCOMPARE(p.modal.messages, QStringList{Currency::OutOfRangeMessage()});
    // SQLite turns a REAL into text with a decimal point, hence "100.0/500.0" for the untouched
    // amounts.
    QCOMPARE(Value(QStringLiteral("SELECT OpBal || '/' || CreditLimit FROM Accounts WHERE mKey = :k"), p.bank),
             QStringLiteral("100.0/500.0"));
    // The refused text does not stay in the cell either; the value is again the stored one.
    QCOMPARE(money(p.grid(), 0, column), column == 3 ? QStringLiteral("100") : QStringLiteral("500"));
}

void tst_ccAccounts::acctIDChangeMovesTransactions_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<bool>("refused"); // the staged rows cannot be moved: nothing may move
    // Two rows per engine. The index i is passed on because Pane fetches the list again and picks
    // by position, so both calls must return the engines in the same order.
    const std::vector<TestEngine> engines = AvailableTestEngines();
    for (size_t i = 0; i < engines.size(); ++i) {
        QTest::addRow("%s, moved", qPrintable(engines[i].name)) << int(i) << false;
        QTest::addRow("%s, refused", qPrintable(engines[i].name)) << int(i) << true;
    }
}

void tst_ccAccounts::acctIDChangeMovesTransactions()
{
    QFETCH(int, engine);
    QFETCH(bool, refused);
    Pane p(engine);
    for (int day = 1; day <= 3; ++day)
        AddTrans(QStringLiteral("111"), DateTime(2024, 2, day), -10);
    AddTrans(QStringLiteral("222"), DateTime(2024, 2, 1), -5);
    // A staged row, imported but not yet processed. It carries the account's id and so has to move
    // with it, but its -7 is not part of the current balance.
    Execute(QStringLiteral("INSERT INTO ImportTrans (BankOrCredit, AcctID, FITID, TrnType, DtPosted, RefNum, Payee, "
                           "TrnAmt, DoesExist) VALUES ('BANK', '111', 'F1', 'DEBIT', '2024-03-01', '', 'Gas', -7, 0)"));
    // Without the table the update of the staged rows must fail, which forces the page to undo the
    // changes it made to the account and its transactions.
    if (refused)
        Execute(QStringLiteral("DROP TABLE ImportTrans"));
    p.pane.Update();
    // 100 - 3 * 10 = 70, without the staged -7. After the move the balance must be the same; had
    // the transactions kept the old id, it would be back at 100.
    const QString before = money(p.grid(), 0, 5);
    QCOMPARE(before, QStringLiteral("70"));

    GridDriving::typeIntoCell(p.grid(), 0, 1, QStringLiteral("40111"));
    const QString trans = QStringLiteral("SELECT AcctID FROM Trans ORDER BY mKey");
    if (refused) {
        // One transaction: the account, its transactions and its staged rows keep the old id.
        QCOMPARE(p.modal.messages.size(), 1);
        // Only the start is compared, as the rest is the engine's own error text and this test
        // runs on several engines.
        QVERIFY(p.modal.messages.first().startsWith(QStringLiteral("Database Error.\n")));
        QCOMPARE(Value(QStringLiteral("SELECT AcctID FROM Accounts WHERE mKey = :k"), p.bank), QStringLiteral("111"));
        QCOMPARE(Column(trans), (QStringList{"111", "111", "111", "222"}));
        // The grid must not keep the id that was typed but never stored.
        QCOMPARE(p.grid().CellStringValue(0, 1), QStringLiteral("111"));
        return;
    }
    QCOMPARE(Value(QStringLiteral("SELECT AcctID FROM Accounts WHERE mKey = :k"), p.bank), QStringLiteral("40111"));
    // Only rows holding the old id move; the card's "222" stays as it was.
    QCOMPARE(Column(trans), (QStringList{"40111", "40111", "40111", "222"}));
    QCOMPARE(Column(QStringLiteral("SELECT AcctID FROM ImportTrans")), QStringList{"40111"});
    // The message counts the two kinds apart and takes the singular for one: "3 transactions", "1
    // imported transaction".
    QCOMPARE(p.modal.messages, QStringList{QStringLiteral("The Account ID of \"Bank\" is now \"40111\".\n\n"
                                                          "3 transactions and 1 imported transaction waiting to be "
                                                          "processed moved with it from \"111\".")});
    QCOMPARE(p.grid().CellStringValue(0, 1), QStringLiteral("40111"));
    QCOMPARE(money(p.grid(), 0, 5), before);
    QCOMPARE(p.grid().ListIndex(), 0);

    // Changed again with nothing to move: no note.
    p.modal.messages.clear();
    // House has neither transactions nor staged rows, so its id changes without a message.
    GridDriving::typeIntoCell(p.grid(), 2, 1, QStringLiteral("3330"));
    QCOMPARE(Value(QStringLiteral("SELECT AcctID FROM Accounts WHERE mKey = :k"), p.house), QStringLiteral("3330"));
    QVERIFY(p.modal.messages.isEmpty());
    // An id another account holds is refused; nothing moves.
    GridDriving::typeIntoCell(p.grid(), 1, 1, QStringLiteral("40111"));
    // The messages were empty a moment ago, so this one comes from the refused id. Two accounts
    // with one id would share each other's transactions.
    QCOMPARE(p.modal.messages.size(), 1);
    QCOMPARE(Value(QStringLiteral("SELECT AcctID FROM Accounts WHERE mKey = :k"), p.card), QStringLiteral("222"));
    QCOMPARE(Column(trans), (QStringList{"40111", "40111", "40111", "222"}));
}

void tst_ccAccounts::typeOfRemovedAccountIsNotWritten()
{
    Pane p;
    // Removed by another page (or another user of the server) after the list was filled.
    Execute(QStringLiteral("DELETE FROM Accounts WHERE AcName = 'Card'"));
    // The grid was not refreshed, so row 1 still shows Card although its row is gone. The page has
    // to look the account up before it writes.
    QVERIFY(GridDriving::chooseFromCellMenu(p.grid(), 1, 2, QStringLiteral("SAVINGS")));
    QCOMPARE(p.modal.messages, QStringList{QStringLiteral("The account \"Card\" no longer exists.\n\n"
                                                          "The list now shows the accounts as they are stored.")});
    QCOMPARE(ColumnTexts(p.grid(), 0), (QStringList{"Bank", "House", "Current Balance"}));
    QCOMPARE(Column(QStringLiteral("SELECT AcType FROM Accounts ORDER BY AcName")), (QStringList{"CHECKING", "ASSET"}));

    // The database cannot tell: the usual message, nothing written, the cell as stored.
    p.modal.messages.clear();
    // Refuses just the query that looks the account up. An update of the type would still succeed,
    // so the unchanged types below prove that the page stopped after the failed query.
    imDB::db =
        std::make_shared<RefusingConnection>(imDB::db, QStringLiteral("SELECT Accounts.mKey FROM Accounts WHERE"));
    QVERIFY(GridDriving::chooseFromCellMenu(p.grid(), 0, 2, QStringLiteral("SAVINGS")));
    QCOMPARE(p.modal.messages, QStringList{QStringLiteral("Database Error.\nrefused")});
    QCOMPARE(p.grid().CellStringValue(0, 2), QStringLiteral("CHECKING"));
    QCOMPARE(Column(QStringLiteral("SELECT AcType FROM Accounts ORDER BY AcName")), (QStringList{"CHECKING", "ASSET"}));
}

void tst_ccAccounts::totalRowEditsWriteNothing_data()
{
    QTest::addColumn<int>("column");
    QTest::newRow("name") << 0;
    QTest::newRow("account id") << 1;
    QTest::newRow("opening") << 3;
    QTest::newRow("type") << 2;
}

void tst_ccAccounts::totalRowEditsWriteNothing()
{
    QFETCH(int, column);
    Pane p;
    // A snapshot of the stored columns of all accounts. COALESCE is needed because joining a NULL
    // note would make the whole line NULL and hide changes in the other columns.
    const QStringList before = Column(QStringLiteral("SELECT AcName || AcctID || AcType || OpBal || CreditLimit || "
                                                     "COALESCE(Notes, '') FROM Accounts ORDER BY mKey"));
    if (column == 2) {
        // Gives the total row's type cell a list of its own, so that a click there opens a menu
        // and the page receives a choice for a row that has no account.
        p.grid().DropDownList(3, 2, QStringList{QStringLiteral("ASSET")});
        MenuChoice menu(QStringLiteral("ASSET"));
        GridDriving::clickCell(p.grid(), 3, 2);
        QCOMPARE(menu.shown, 1);
    } else {
        // "12" is valid as a name, an id and an amount, so no column turns it down because of its
        // form.
        GridDriving::typeIntoCell(p.grid(), 3, column, QStringLiteral("12"));
    }
    QCOMPARE(Column(QStringLiteral("SELECT AcName || AcctID || AcType || OpBal || CreditLimit || "
                                   "COALESCE(Notes, '') FROM Accounts ORDER BY mKey")),
             before);
    QVERIFY(p.modal.messages.isEmpty());
    // The typed name stays in the cell, which shows that the edit did reach the grid and only the
    // write was left out.
    QCOMPARE(p.grid().CellStringValue(3, 0), column == 0 ? QStringLiteral("12") : QStringLiteral("Current Balance"));
}

void tst_ccAccounts::failedColumnWriteIsReported()
{
    Pane p;
    // SQLite syntax, which fits since Pane uses the first engine by default. The trigger aborts
    // any UPDATE on Accounts, so the page's write fails with the text "refused".
    Execute(
        QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Accounts BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    GridDriving::typeIntoCell(p.grid(), 1, 1, QStringLiteral("X"));
    QCOMPARE(p.modal.messages, QStringList{QStringLiteral("Database Error.\nrefused")});
    QCOMPARE(Value(QStringLiteral("SELECT AcctID FROM Accounts WHERE mKey = :k"), p.card), QStringLiteral("222"));
}

void tst_ccAccounts::plusAddsAndSelectsFirstNewAccount()
{
    Pane p;
    ClickPlus(*p.pane.btnPM());
    ClickPlus(*p.pane.btnPM());
    // The second account gets "-2" after its id, as an id may be held by one account only, while
    // the names may repeat. The line ends in "/" because Notes is empty and not NULL; a NULL would
    // wipe out the whole line.
    QCOMPARE(Column(QStringLiteral("SELECT AcctID || '/' || AcType || '/' || OpBal || '/' || CreditLimit || '/' || "
                                   "Notes FROM Accounts WHERE AcName = 'NEW-ACCOUNT-NAME'")),
             (QStringList{"NEW-ACCOUNT-ID/ASSET/0.0/0.0/", "NEW-ACCOUNT-ID-2/ASSET/0.0/0.0/"}));
    QCOMPARE(ColumnTexts(p.grid(), 0),
             (QStringList{"Bank", "Card", "House", "NEW-ACCOUNT-NAME", "NEW-ACCOUNT-NAME", "Current Balance"}));
    // The new accounts share a name and stand in rows 3 and 4. After the second click the first of
    // them is selected, not the one just added.
    QCOMPARE(p.grid().ListIndex(), 3);
    QVERIFY(p.pane.acNote()->ta()->isEnabled());
}

void tst_ccAccounts::minusRules_data()
{
    QTest::addColumn<int>("select"); // -1 none; 3 the total row
    QTest::addColumn<bool>("withTrans");
    QTest::addColumn<bool>("stagedOnly");
    // The answers are queued before minus is clicked; messages and questions are what the page
    // must have shown, and left is the account names still stored, in name order.
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QStringList>("left");

    const QStringList all{"Bank", "Card", "House"};
    const QString question = QStringLiteral("Are you sure that you want to delete account:\n\nCard");
    QTest::newRow("nothing selected") << -1 << false << false << QList<bool>{}
                                      << QStringList{"No Account has been selected."} << QStringList{} << all;
    QTest::newRow("total row") << 3 << false << false << QList<bool>{} << QStringList{"No Account has been selected."}
                               << QStringList{} << all;
    // An answer of yes is queued although no question is expected. If the page did ask, it would
    // be told to delete, and both questions and left would show it.
    QTest::newRow("transactions refuse")
        << 1 << true << false << QList<bool>{true}
        << QStringList{"There are existing transactions for this Account.\n\nOstrel cannot delete the account."}
        << QStringList{} << all;
    // Staged rows with the card's id do not protect the account: the question is asked and the
    // account deleted.
    QTest::newRow("staged do not count") << 1 << false << true << QList<bool>{true} << QStringList{}
                                         << QStringList{question} << QStringList{"Bank", "House"};
    QTest::newRow("answer no") << 1 << false << false << QList<bool>{false} << QStringList{} << QStringList{question}
                               << all;
    QTest::newRow("answer yes") << 1 << false << false << QList<bool>{true} << QStringList{} << QStringList{question}
                                << QStringList{"Bank", "House"};
}

void tst_ccAccounts::minusRules()
{
    QFETCH(int, select);
    QFETCH(bool, withTrans);
    QFETCH(bool, stagedOnly);
    QFETCH(QList<bool>, answers);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, questions);
    QFETCH(QStringList, left);
    Pane p;
    // Dated long after the fixed day, so it is in no current balance, yet it still keeps the
    // account from being deleted.
    if (withTrans)
        AddTrans(QStringLiteral("222"), DateTime(2030, 1, 1), -1);
    if (stagedOnly)
        Execute(QStringLiteral("INSERT INTO ImportTrans (AcctID, FITID, TrnAmt, DoesExist) VALUES ('222', 'x', 1, 0)"));
    p.grid().ListIndex(select);
    for (bool answer : answers)
        p.modal.yesNoAnswers.push_back(answer);
    ClickMinus(*p.pane.btnPM());
    QCOMPARE(p.modal.messages, messages);
    QCOMPARE(p.modal.questions, questions);
    QCOMPARE(Column(QStringLiteral("SELECT AcName FROM Accounts ORDER BY AcName")), left);
    // Fewer than three names means that Card was deleted. The list is then rebuilt and nothing is
    // selected, so a second minus cannot hit a neighbouring account.
    if (left.size() < 3) {
        QCOMPARE(ColumnTexts(p.grid(), 0), (QStringList{"Bank", "House", "Current Balance"}));
        QCOMPARE(p.grid().ListIndex(), -1);
    }
}

void tst_ccAccounts::noteFollowsSelection()
{
    Pane p;
    ccAccountNote &note = *p.pane.acNote();
    // Set up before the first selection, so it would catch a report caused by merely loading a
    // note.
    QSignalSpy reported(&note, &ccAccountNote::TextChanged);
    p.grid().ListIndex(0);
    QVERIFY(note.ta()->isEnabled());
    QCOMPARE(note.ta()->toPlainText(), QStringLiteral("first line\nsecond line"));
    QCOMPARE(reported.count(), 0); // loaded while still disabled

    // From one account to another: the pane is still enabled, so the loaded text comes back and
    // is written to the account now selected, unchanged.
    p.grid().ListIndex(1);
    QCOMPARE(note.ta()->toPlainText(), QString());
    // COALESCE makes a NULL visible as "<null>", so this match means that an empty text is stored
    // and not a NULL.
    QCOMPARE(Value(QStringLiteral("SELECT COALESCE(Notes, '<null>') FROM Accounts WHERE mKey = :k"), p.card),
             QString());
    // Loading the card's empty note reports a change. If the page still held Bank's key at that
    // point, Bank's note would be overwritten here.
    QCOMPARE(Value(QStringLiteral("SELECT Notes FROM Accounts WHERE mKey = :k"), p.bank),
             QStringLiteral("first line|second line"));

    p.grid().ListIndex(3); // the total row
    QVERIFY(!note.ta()->isEnabled());
    QCOMPARE(note.ta()->toPlainText(), QString());
    p.grid().ListIndex(-1);
    QVERIFY(!note.ta()->isEnabled());
    QCOMPARE(Value(QStringLiteral("SELECT Notes FROM Accounts WHERE mKey = :k"), p.bank),
             QStringLiteral("first line|second line"));
}

void tst_ccAccounts::typedNoteIsStored()
{
    Pane p;
    p.grid().ListIndex(2);
    QPlainTextEdit *ta = p.pane.acNote()->ta();
    ta->setFocus();
    // The apostrophe would end a quoted SQL text, so storing it whole shows that the note reaches
    // the statement properly.
    QTest::keyClicks(ta, QStringLiteral("it's"));
    QTest::keyClick(ta, Qt::Key_Return);
    QTest::keyClicks(ta, QStringLiteral("a|b"));
    // Read straight after typing, with the focus still in the note: saving does not wait for the
    // pane to lose it. A typed "|" and a line break are stored alike and cannot be told apart
    // later.
    QCOMPARE(Value(QStringLiteral("SELECT Notes FROM Accounts WHERE mKey = :k"), p.house), QStringLiteral("it's|a|b"));
    // Loaded again, every "|" is a line break.
    p.pane.Update();
    p.grid().ListIndex(2);
    QCOMPARE(ta->toPlainText(), QStringLiteral("it's\na\nb"));
}

void tst_ccAccounts::clickIntoNoteEndsEditAndTakesTyping_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("edit");      // typed into the cell, left open
    QTest::addColumn<QStringList>("names"); // the list afterwards
    QTest::newRow("a new name sorts it last")
        << 0 << QStringLiteral("Zebra Bank") << QStringList{"Card", "House", "Zebra Bank", "Current Balance"};
    QTest::newRow("a new opening balance")
        << 3 << QStringLiteral("250") << QStringList{"Bank", "Card", "House", "Current Balance"};
}

void tst_ccAccounts::clickIntoNoteEndsEditAndTakesTyping()
{
    QFETCH(int, column);
    QFETCH(QString, edit);
    QFETCH(QStringList, names);
    Pane p;
    p.pane.activateWindow();
    // Focus changes are what this test is about, and Qt gives a widget keyboard focus only in an
    // active window.
    QVERIFY(QTest::qWaitForWindowActive(&p.pane));
    GridDriving::clickCell(p.grid(), 0, column);
    auto *editor = qobject_cast<QLineEdit *>(p.grid().ActiveEditor());
    QVERIFY(editor);
    // Selecting the old text first makes the typing replace it. No Enter follows, so the edit is
    // still open when the note is clicked.
    editor->selectAll();
    QTest::keyClicks(editor, edit);

    // The click ends the edit, which rebuilds the list; the caret stays where the click put it.
    QPlainTextEdit *note = p.pane.acNote()->ta();
    // The lower right corner lies beyond the text, so the caret lands at its end and the typing
    // below is added to "second line".
    QTest::mouseClick(note->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(note->viewport()->width() - 10, note->viewport()->height() - 10));
    QCOMPARE(ColumnTexts(p.grid(), 0), names);
    // Checked by key, since the rename moves Bank from row 0 to row 2.
    QCOMPARE(p.grid().RowTag(p.grid().ListIndex()).toLongLong(), p.bank);
    // Sent to whichever widget has the focus, not straight to the note. If the rebuild of the list
    // had taken the focus back, the text would go astray and the checks below would fail.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" Shared with Sam"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(note));
    QCOMPARE(Value(QStringLiteral("SELECT Notes FROM Accounts WHERE mKey = :k"), p.bank),
             QStringLiteral("first line|second line Shared with Sam"));
    // A space typed on a focused Qt button clicks it. A file request here would mean that the text
    // went to the save button.
    QVERIFY(p.modal.fileRequests.isEmpty());
    QVERIFY(p.modal.messages.isEmpty());
}

void tst_ccAccounts::failedNoteQueryKeepsStoredNote()
{
    Pane p;
    Execute(QStringLiteral("UPDATE Accounts SET Notes = 'card note' WHERE AcName = 'Card'"));
    p.grid().ListIndex(0); // the note pane is enabled from here on
    QVERIFY(p.pane.acNote()->ta()->isEnabled());
    // Refuses the page's query for the note, which names the column as Accounts.Notes. The check
    // at the end of this test writes plain Notes and so passes through.
    imDB::db = std::make_shared<RefusingConnection>(imDB::db, QStringLiteral("Accounts.Notes"));

    p.grid().ListIndex(1);
    QCOMPARE(p.modal.messages, QStringList{QStringLiteral("Database Error.\nrefused")});
    // While enabled, the pane writes text loaded into it back to the selected account. It must be
    // disabled when the query fails, or its empty text would replace "card note".
    QVERIFY(!p.pane.acNote()->ta()->isEnabled());
    QCOMPARE(p.pane.acNote()->ta()->toPlainText(), QString());
    QCOMPARE(Value(QStringLiteral("SELECT Notes FROM Accounts WHERE mKey = :k"), p.card), QStringLiteral("card note"));
}

void tst_ccAccounts::splitterPositions()
{
    Pane p;
    // The note starts 15 pixels right of the divider's position: 481 + 15 = 496.
    QCOMPARE(p.pane.Splitter(1), qint64(481));
    QCOMPARE(p.pane.acNote()->x(), 496);
    QCOMPARE(p.pane.acNote()->width(), 220);
    // Only number 1 is a divider. Number 2 reads as 0, and setting it leaves the first alone.
    QCOMPARE(p.pane.Splitter(2), qint64(0));
    p.pane.Splitter(2, 100);
    QCOMPARE(p.pane.Splitter(1), qint64(481));

    p.pane.Splitter(1, 300);
    QCOMPARE(p.pane.Splitter(1), qint64(300));
    // 300 + 15 = 315, and 716 - 315 = 401 pixels remain. The note is 22 pixels lower than the
    // page, and the list ends one pixel before the divider.
    QCOMPARE(p.pane.acNote()->geometry(), QRect(315, 0, 401, 278));
    QCOMPARE(p.grid().parentWidget()->width(), 299);

    // Widening the pane widens the note; the list keeps its width.
    p.pane.resize(816, 400);
    QCOMPARE(p.pane.acNote()->geometry(), QRect(315, 0, 501, 378));
    QCOMPARE(p.grid().parentWidget()->width(), 299);

    // Dragging stops 35 pixels from either side.
    AccountsSplitter &bar = *p.pane.Spl1();
    // In the bar's own coordinates: 7 is the middle of its 14 pixels. Dragging moves the bar by
    // the mouse's distance from this grip.
    const QPoint grip(7, 50);
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, grip);
    // Built by hand to carry the held left button, with no button as the cause of the move, as in
    // a real drag. 1000 pixels is far past the left edge, so the limit decides the result.
    QMouseEvent move(QEvent::MouseMove, QPointF(grip - QPoint(1000, 0)),
                     bar.mapToGlobal(QPointF(grip - QPoint(1000, 0))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &move);
    QCOMPARE(p.pane.Splitter(1), qint64(35));
    const QPoint atBar(7, 50);
    // The bar has moved by now, so the screen position must be worked out from its new place. This
    // event cannot be built before the first one has been sent.
    QMouseEvent far(QEvent::MouseMove, QPointF(atBar + QPoint(2000, 0)),
                    bar.mapToGlobal(QPointF(atBar + QPoint(2000, 0))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &far);
    // On the right the bar's own 14 pixels count as well: 816 - 35 - 14 = 767.
    QCOMPARE(p.pane.Splitter(1), qint64(816 - 35 - 14));
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, atBar);
}

void tst_ccAccounts::shrinkingKeepsBothSidesOfTheDivider()
{
    // The divider moved far right, then the pane narrowed: the note keeps its least area inside
    // the pane, with the divider beside it, and comes back when there is room again.
    Pane p;
    p.pane.Splitter(1, 650);
    QCOMPARE(p.pane.acNote()->x(), 665);
    // From roomy to barely enough: at 120 the divider can stand no further right than 120 - 35 -
    // 14 = 71, still beyond its left limit of 35.
    for (const int width : {500, 300, 120}) {
        p.pane.resize(width, 300);
        const QRect note = p.pane.acNote()->geometry();
        // The width is given as the failure text, because all three widths share these lines
        // within one test.
        QVERIFY2(p.pane.rect().contains(note), qPrintable(QString::number(width)));
        // 35 pixels right of the divider, the note in them; it ends at the pane's edge.
        QVERIFY(p.pane.Spl1()->x() + p.pane.Spl1()->width() + 35 <= width);
        QVERIFY(p.pane.Spl1()->x() + p.pane.Spl1()->width() <= note.x());
        QCOMPARE(note.x() + note.width(), width);
        QVERIFY(p.pane.Spl1()->x() >= 35);
    }
    p.pane.resize(716, 300);
    // The wanted position of 650 survives the narrowing. If the narrowed position had replaced it,
    // the note would not return to 650 + 15 = 665.
    QCOMPARE(p.pane.acNote()->x(), 665);
    QCOMPARE(p.pane.acNote()->x() + p.pane.acNote()->width(), 716);
}

void tst_ccAccounts::dividerMakesRoomForTheColumnsUntilPlaced()
{
    // Until the user drags the divider or a stored position is set, it stands where the list
    // shows every column whole, as far as the note keeps 120 pixels; short rows keep the
    // designed place.
    {
        // Kept in a block of its own so that this page is destroyed before the second Pane
        // replaces the shared connection.
        Pane p;
        QCOMPARE(p.pane.Splitter(1), qint64(481));
        // Long texts and seven-digit amounts make the columns wider than the designed place
        // allows. The account is added directly to the database, so the divider can react only
        // once Update has read it.
        AddAccount(QStringLiteral("Household Savings Reserve Fund"), QStringLiteral("SAV-0000-9999-1234-5678"),
                   QStringLiteral("LIABILITY"), -9999999.99, 9999999.99);
        p.pane.resize(802, 600);
        p.pane.Update();
        SpecialLB &grid = p.grid();
        // A column needs the wider of its cells and its title; value() gives 0 for a column
        // without a stored width.
        const auto columnsWidth = [&grid] {
            int total = 0;
            for (int c = 0; c < grid.ColumnCount(); ++c)
                total += std::max(grid.ColumnMinimumWidths().value(c), grid.TitleMinimumWidths().value(c));
            return total;
        };
        // Asks for both signs of a fit, enough width by calculation and a scroll bar with nowhere
        // to go, so a wrong width list alone cannot pass.
        const auto wholeInView = [&] {
            return columnsWidth() <= grid.viewport()->width() && grid.horizontalScrollBar()->maximum() == 0;
        };
        QVERIFY2(wholeInView(),
                 qPrintable(QStringLiteral("columns %1 in %2").arg(columnsWidth()).arg(grid.viewport()->width())));
        QVERIFY(p.pane.Splitter(1) > 481);
        QVERIFY(p.pane.acNote()->width() >= 120);
        QCOMPARE(p.pane.acNote()->x() + p.pane.acNote()->width(), 802);

        // Too narrow for both: the note keeps 120 pixels and the list scrolls; wider again, it follows.
        p.pane.resize(600, 600);
        // At 600 the note's 120 pixels take precedence over the columns, so the divider stands at
        // 600 - 120 - 15 = 465 and the list has to scroll.
        QCOMPARE(p.pane.acNote()->width(), 120);
        QVERIFY(!wholeInView());
        p.pane.resize(802, 600);
        QVERIFY(wholeInView());

        // A position set (the stored one) stays through refills and resizes.
        p.pane.Splitter(1, 400);
        p.pane.Update();
        p.pane.resize(900, 600);
        QCOMPARE(p.pane.Splitter(1), qint64(400));
    }

    // So does a dragged one.
    Pane dragged;
    dragged.pane.resize(802, 600);
    AccountsSplitter &bar = *dragged.pane.Spl1();
    const QPoint grip(7, 50);
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, grip);
    // With short rows the divider stands at 481 even on this wider page, so a drag of 100 to the
    // left ends at 381.
    QMouseEvent move(QEvent::MouseMove, QPointF(grip - QPoint(100, 0)), bar.mapToGlobal(QPointF(grip - QPoint(100, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &move);
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, grip - QPoint(100, 0));
    QCOMPARE(dragged.pane.Splitter(1), qint64(381));
    // A row as wide as the one above, which would push an unplaced divider to the right. The
    // position of 381 has to withstand it.
    AddAccount(QStringLiteral("Platinum Rewards Credit Card X"), QStringLiteral("4929-1234-5678-9012-345"),
               QStringLiteral("CCARD"), -9999999.99, 9999999.99);
    dragged.pane.Update();
    dragged.pane.resize(900, 600);
    QCOMPARE(dragged.pane.Splitter(1), qint64(381));
}

void tst_ccAccounts::saveToExcelAsksForFile()
{
    Pane p;
    // No file name is scripted here. The page asks once, suggests Accounts.xlsx, and ends without
    // a message.
    QTest::mouseClick(p.pane.btnSaveExcel(), Qt::LeftButton);
    QCOMPARE(p.modal.fileRequests.size(), 1);
    QCOMPARE(p.modal.fileRequests.first().suggestedName, QStringLiteral("Accounts.xlsx"));
    QVERIFY(p.modal.messages.isEmpty());
}

// Supplies main with an application object. The moc file has to be included below because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_ccAccounts)
#include "tst_ccAccounts.moc"
