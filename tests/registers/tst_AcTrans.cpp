/*
 * Drives the account transactions pane against a real database and checks the rows it lists, the
 * balances it computes and what edits write back. Before each test, init opens a database, fixes
 * the clock and stores two accounts and two categories. A test then adds its transactions and
 * calls pane().Update() to build the list, and cleanup takes everything down again. Results are
 * read both from the grid, through lb(), and from the tables, through value(), because some edits
 * write to the table without rebuilding the list. The connection, the preferences and the clock
 * are global, so each test has to leave them reset.
 */
#include "app/Common.h"
#include "controls/SpecialLB.h"
#include "controls/dropButton.h"
#include "controls/qxPlusMinus.h"
#include "controls/winDate.h"
#include "data/DBConstants.h"
#include "data/imDB.h"
#include "platform/Clock.h"
#include "platform/ScriptedModal.h"
#include "platform/widgets/ListBoxModel.h"
#include "registers/ccAcTrans.h"
#include "tests/support/DbTestEngines.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <optional>

namespace {

using Col = ccAcTrans::Column;

void exec(const QString &sql)
{
    imDB::db->SQLExecute(SQLStatement(sql));
    // On failure QVERIFY2 marks the test as failed but returns only from this helper; the calling
    // test runs on.
    QVERIFY2(!imDB::db->Error(), qPrintable(imDB::db->ErrorMessage()));
}

DatabaseField value(const QString &sql)
{
    const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(sql));
    // A failed query and one without rows both give a default field, so the caller cannot tell
    // them apart.
    return rs && !rs->AfterLastRow() ? rs->IdxField(1) : DatabaseField();
}

// The caller picks the key, so a test can find the record again by mKey in the table and by RowTag
// in the grid. TrnType is DEBIT whatever the sign of the amount, so it does not decide the column:
// balancesAndRows adds +10 with this type and expects it under credit.
void addTrans(qint64 key, const QString &acctID, const QString &date, double amount, qint64 secAc = UnpostedCategoryKey,
              const QString &payee = QStringLiteral("Tesco"))
{
    SQLStatement s(QStringLiteral("INSERT INTO Trans (mKey, BankOrCredit, AcctID, FITID, TrnType, DtPosted, RefNum, "
                                  "Payee, TrnAmt, SecAc) VALUES (:k, 'B', :a, 'F', 'DEBIT', :d, 'R1', :p, :amt, :s)"));
    s.Bind(QStringLiteral("k"), key);
    s.Bind(QStringLiteral("a"), acctID);
    s.Bind(QStringLiteral("d"), date);
    s.Bind(QStringLiteral("p"), payee);
    s.Bind(QStringLiteral("amt"), amount);
    s.Bind(QStringLiteral("s"), secAc);
    imDB::db->SQLExecute(s);
    QVERIFY2(!imDB::db->Error(), qPrintable(imDB::db->ErrorMessage()));
}

Currency money(double v)
{
    return Currency::FromDouble(v);
}

// Reads one column from top to bottom, with the opening and closing rows included.
QList<Currency> column(const SpecialLB &lb, int c)
{
    QList<Currency> out;
    for (int r = 0; r < lb.ListCount(); ++r)
        out << lb.CellCurrencyValue(r, c);
    return out;
}

// Pop-up menus of the grid answer with the entry of this text, or are dismissed.
struct MenuScript
{
    explicit MenuScript(QString choice) : answer(std::move(choice))
    {
        // The hook keeps a pointer to this object, so the object has to live through the click
        // that opens the menu. The destructor removes the hook before answer is destroyed.
        ListBox::SetPopupMenuHook([this](QMenu &menu, QPoint) -> QAction * {
            for (QAction *action : menu.actions())
                if (!action->isSeparator() && action->data().toString() == answer)
                    return action;
            // No action is also what a menu closed without a choice returns.
            return nullptr;
        });
    }
    ~MenuScript() { ListBox::SetPopupMenuHook({}); }
    QString answer;
};

} // namespace

// Qt Test runs the private slots as tests, with init and cleanup around each one and around each
// of its data rows. A slot ending in _data supplies the rows for the slot with the same name
// before the ending, which reads them with QFETCH.
class tst_AcTrans final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    // listing
    void layoutAsDesigned();
    void defaultAccountAndRange_data();
    void defaultAccountAndRange();
    void balancesAndRows();
    void rangeBoundaries_data();
    void rangeBoundaries();
    void fromAfterToListsOnlyComputedRows();
    void rememberedAccount_data();
    void rememberedAccount();
    void choosingAnAccountKeepsTheRange();
    void noAccountShowsNothing();
    void sharedAccountIdListsBoth();

    // editing
    void textEdits_data();
    void textEdits();
    void computedRowsWriteNothing();
    void dateEditKeepsTheRow();
    void postedTo_data();
    void postedTo();
    void amountEdits_data();
    void amountEdits();
    void failedDirectEditIsReported();
    void deleteAsks_data();
    void deleteAsks();
    void deleteWithoutTransactionSelected();
    void add_data();
    void add();
    void addBeforeTheRangeSelectsNothing();
    void addForARemovedAccountWritesNothing();
    void exportWritesTheRegister();

private:
    // Creates the pane on first use, so that a test can still change the clock, the preferences or
    // the tables before the pane exists.
    ccAcTrans &pane();
    SpecialLB &lb() { return *m_pane->lbTrans(); }
    void editCell(int row, int column, const QString &text);

    std::shared_ptr<imDBInterface> m_db;
    // Optional, so that each test gets a new directory and reset() deletes it.
    std::optional<QTemporaryDir> m_home;
    std::unique_ptr<ccAcTrans> m_pane;
};

void tst_AcTrans::init()
{
    // Has to come before the exec calls below, which run on imDB::db.
    m_db = AvailableTestEngines().front().open();
    m_home.emplace();
    // The preferences live in the temporary directory, so an account remembered in one test is not
    // found by the next.
    Common::Prefs = std::make_unique<PellixPrefs>(QStringLiteral("Ostrel"), m_home->path());
    // The default range follows from this time: 1 Nov to 17 Dec 2026. The dates expected in most
    // tests rest on it.
    Clock::SetFixed(DateTime(2026, 12, 17, 15, 30, 0));
    // Current starts with 100 and a credit limit of 500, so 600 is available; Savings starts with
    // 250 and no limit.
    exec(QStringLiteral("INSERT INTO Accounts (mKey, AcctID, AcName, AcType, OpBal, CreditLimit) VALUES "
                        "(1, '111', 'Current', 'CHECKING', 100, 500), (2, '222', 'Savings', 'SAVINGS', 250, 0)"));
    exec(QStringLiteral("INSERT INTO PostAcs (mKey, AcName, AcType) VALUES (7, 'Food', 'Expense'), "
                        "(9, 'Rent', 'Expense')"));
}

void tst_AcTrans::cleanup()
{
    // The pane goes first, while the preferences and the database it works with still exist.
    m_pane.reset();
    Clock::SetFixed(std::nullopt);
    Common::Prefs.reset();
    // Deleted only after the preferences that were given its path.
    m_home.reset();
    imDB::db.reset();
    m_db.reset();
}

ccAcTrans &tst_AcTrans::pane()
{
    if (!m_pane) {
        m_pane = std::make_unique<ccAcTrans>();
        // layoutAsDesigned depends on this size: the plus/minus button ends at 695 + 43 = 738
        // across and 436 + 22 = 458 down.
        m_pane->resize(738, 458);
        m_pane->show();
        // The tester watches the grid's model and turns an inconsistent change signal or index
        // into a test failure, in whichever test causes it. The pane is its parent, so it is
        // deleted together with the pane.
        new QAbstractItemModelTester(m_pane->lbTrans()->Model(), QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     m_pane.get());
    }
    return *m_pane;
}

// Edits a cell as a user would: click it, replace the text, press Return. A failed check in here
// returns only to the calling test, which then runs on.
void tst_AcTrans::editCell(int row, int column, const QString &text)
{
    const QRect rect = lb().CellRect(row, column);
    QVERIFY(rect.isValid());
    QTest::mouseClick(lb().viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    // Only a cell edited as text passes here; one that answers the click with a menu or a date
    // picker has no line editor.
    auto *editor = qobject_cast<QLineEdit *>(lb().ActiveEditor());
    QVERIFY(editor);
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The grid reports the edit once the editor has gone.
    QTRY_VERIFY(!lb().IsEditing());
    // Lets events still queued after the editor has closed run before the caller reads the table.
    QTest::qWait(20);
}

void tst_AcTrans::layoutAsDesigned()
{
    ccAcTrans &p = pane();
    const std::vector<std::pair<const QWidget *, QRect>> expected{
        {p.Label1(), QRect(0, 10, 62, 20)},   {p.ddAccount(), QRect(74, 10, 200, 22)},
        {p.Label2(), QRect(290, 10, 40, 20)}, {p.fromDate(), QRect(336, 10, 115, 23)},
        {p.Label3(), QRect(456, 10, 40, 20)}, {p.toDate(), QRect(502, 10, 115, 23)},
        {p.btnPM(), QRect(695, 436, 43, 22)},
    };
    for (const auto &[widget, rect] : expected)
        QCOMPARE(widget->geometry(), rect);
    // Only the corner and a least width are fixed, so a wider button passes too.
    QCOMPARE(p.btnExcel()->geometry().topLeft(), QPoint(0, 436));
    QVERIFY(p.btnExcel()->width() >= 113);
}

void tst_AcTrans::defaultAccountAndRange_data()
{
    QTest::addColumn<DateTime>("now");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    // The range starts on the first day of the month before the current one and ends today: 17
    // December gives 1 November to 17 December.
    QTest::newRow("December") << DateTime(2026, 12, 17, 15, 30) << QDate(2026, 11, 1) << QDate(2026, 12, 17);
    QTest::newRow("January goes back a year") << DateTime(2026, 1, 10) << QDate(2025, 12, 1) << QDate(2026, 1, 10);
    // February has no 31st, so going back a month must not carry the day along; the time of day
    // must not push the end into April either.
    QTest::newRow("31 March") << DateTime(2026, 3, 31, 23, 59) << QDate(2026, 2, 1) << QDate(2026, 3, 31);
}

void tst_AcTrans::defaultAccountAndRange()
{
    QFETCH(DateTime, now);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    // Replaces the time set by init, before the pane is created.
    Clock::SetFixed(now);
    pane().Update();
    QCOMPARE(pane().ddAccount()->Caption(), QStringLiteral("Current"));
    QCOMPARE(pane().ddAccount()->DropList(), QStringLiteral("Current\tSavings"));
    QCOMPARE(pane().acKey(), qint64(1));
    QCOMPARE(pane().fromDate()->date(), from);
    QCOMPARE(pane().toDate()->date(), to);
    // The first row is dated with the start of the range and the last row with its end, even when
    // there are no transactions.
    QCOMPARE(lb().CellDateValue(0, Col::colDate), DateTime::FromQDate(from));
    QCOMPARE(lb().CellDateValue(lb().ListCount() - 1, Col::colDate), DateTime::FromQDate(to));
}

void tst_AcTrans::balancesAndRows()
{
    addTrans(10, QStringLiteral("111"), QStringLiteral("2026-11-05"), -30.0, 7);
    addTrans(11, QStringLiteral("111"), QStringLiteral("2026-11-20"), 10.0);
    addTrans(12, QStringLiteral("111"), QStringLiteral("2026-11-25"), 0.0, 9);
    addTrans(13, QStringLiteral("222"), QStringLiteral("2026-11-25"), 99.0, 9); // another account
    pane().Update();

    QCOMPARE(lb().ListCount(), 5);
    // Running balance from the opening 100: 100 - 30 = 70, 70 + 10 = 80, 80 + 0 = 80, and the
    // closing row repeats 80. The 99 of account 222 must not appear in it.
    QCOMPARE(column(lb(), Col::colBalance), QList<Currency>({money(100), money(70), money(80), money(80), money(80)}));
    // Available is the balance plus the credit limit of 500, for example 70 + 500 = 570.
    QCOMPARE(column(lb(), Col::colAvailable),
             QList<Currency>({money(600), money(570), money(580), money(580), money(580)}));
    // The sign picks the column and the amount is shown without it: -30 is a debit of 30.
    QCOMPARE(lb().CellCurrencyValue(1, Col::colDebit), money(30));
    QCOMPARE(lb().CellCurrencyValue(1, Col::colCredit), money(0));
    QCOMPARE(lb().CellCurrencyValue(2, Col::colDebit), money(0));
    QCOMPARE(lb().CellCurrencyValue(2, Col::colCredit), money(10));
    // A zero amount is neither a debit nor a credit, yet its row is still listed.
    QCOMPARE(lb().CellCurrencyValue(3, Col::colDebit), money(0));
    QCOMPARE(lb().CellCurrencyValue(3, Col::colCredit), money(0));

    QCOMPARE(lb().Cell(0, Col::colPayee), QStringLiteral("Opening Balance"));
    QCOMPARE(lb().Cell(4, Col::colPayee), QStringLiteral("Closing Balance"));
    QCOMPARE(lb().Cell(1, Col::colPayee), QStringLiteral("Tesco"));
    QCOMPARE(lb().Cell(1, Col::colReference), QStringLiteral("R1"));
    QCOMPARE(lb().Cell(1, Col::colType), QStringLiteral("DEBIT"));
    QCOMPARE(lb().CellDateValue(1, Col::colDate), DateTime(2026, 11, 5));
    QCOMPARE(lb().Cell(1, Col::colDate),
             SpecialLB::FormattedDate(DateTime(2026, 11, 5), QStringLiteral("n, d mmm yyyy")));
    QCOMPARE(lb().Cell(1, Col::colPostedTo), QStringLiteral("Food"));
    QCOMPARE(lb().Cell(2, Col::colPostedTo), QString()); // unposted
    // init adds no category called Transfer, but the list offers it; postedTo shows that choosing
    // it stores key 0.
    QCOMPARE(lb().DropDownChoices(2, Col::colPostedTo), QStringLiteral("Food,Rent,Transfer"));

    // The tag links a grid row to its record: mKey for a transaction, -1 for the two computed
    // rows.
    const QList<qint64> tags{-1, 10, 11, 12, -1};
    for (int r = 0; r < lb().ListCount(); ++r)
        QCOMPARE(lb().RowTag(r).toLongLong(), tags.at(r));
    // The computed rows hold nothing in the transaction columns and offer no choices.
    for (int r : {0, 4}) {
        for (int c : {Col::colReference, Col::colType, Col::colDebit, Col::colCredit, Col::colPostedTo}) {
            QCOMPARE(lb().Cell(r, c), QString());
            QVERIFY(!lb().CellTag(r, c).isValid());
        }
        QCOMPARE(lb().DropDownChoices(r, Col::colPostedTo), QString());
    }
}

// A transaction's stored date against the range 1 Nov 2026 ... 17 Dec 2026 (opening balance 100).
void tst_AcTrans::rangeBoundaries_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<Currency>("opening");
    QTest::addColumn<Currency>("closing");
    QTest::newRow("on the from-date") << "2026-11-01" << true << money(100) << money(90);
    // As text this sorts after "2026-11-01", so it lies inside the range.
    QTest::newRow("from-date with a time") << "2026-11-01 10:00:00" << true << money(100) << money(90);
    QTest::newRow("on the to-date") << "2026-12-17" << true << money(100) << money(90);
    // As text this sorts after "2026-12-17", the end of the range, so it is not listed and the
    // closing balance stays at 100.
    QTest::newRow("to-date with a time") << "2026-12-17 10:00:00" << false << money(100) << money(100);
    // A transaction before the range has no row of its own but counts in the opening balance: 100
    // - 10 = 90.
    QTest::newRow("before the range") << "2026-10-31" << false << money(90) << money(90);
}

void tst_AcTrans::rangeBoundaries()
{
    QFETCH(QString, stored);
    QFETCH(bool, listed);
    QFETCH(Currency, opening);
    QFETCH(Currency, closing);
    addTrans(10, QStringLiteral("111"), stored, -10.0);
    pane().Update();
    // The opening and closing rows are there in either case; a listed transaction makes three.
    QCOMPARE(lb().ListCount(), listed ? 3 : 2);
    QCOMPARE(lb().CellCurrencyValue(0, Col::colBalance), opening);
    QCOMPARE(lb().CellCurrencyValue(lb().ListCount() - 1, Col::colBalance), closing);
}

void tst_AcTrans::fromAfterToListsOnlyComputedRows()
{
    addTrans(10, QStringLiteral("111"), QStringLiteral("2026-11-10"), -10.0);
    addTrans(11, QStringLiteral("111"), QStringLiteral("2026-12-10"), -5.0);
    pane().Update();
    pane().fromDate()->setDate(QDate(2026, 12, 1)); // the user's change rebuilds
    pane().toDate()->setDate(QDate(2026, 11, 15));
    QCOMPARE(lb().ListCount(), 2);
    // Only the transaction of 10 November lies before the from-date of 1 December, so the opening
    // balance is 100 - 10 = 90. With nothing listed in between, the closing balance is the same.
    QCOMPARE(column(lb(), Col::colBalance), QList<Currency>({money(90), money(90)}));
}

void tst_AcTrans::rememberedAccount_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<qint64>("key");
    QTest::addColumn<int>("rows");
    // The account is found although the case differs, and the caption keeps the remembered
    // spelling. Its two rows are the computed ones.
    QTest::newRow("letter case ignored") << "savings" << qint64(2) << 2;
    // Without a matching account the key is -1 and even the computed rows are missing. The pane
    // does not fall back to the first account.
    QTest::newRow("renamed or removed") << "Gone" << qint64(-1) << 0;
}

void tst_AcTrans::rememberedAccount()
{
    QFETCH(QString, remembered);
    QFETCH(qint64, key);
    QFETCH(int, rows);
    // Stored before the pane is created, so that its first Update() finds it.
    Common::Prefs->SetStringValue(QStringLiteral("Defaults"), QStringLiteral("AcTrans"), remembered);
    pane().Update();
    QCOMPARE(pane().ddAccount()->Caption(), remembered);
    QCOMPARE(pane().acKey(), key);
    QCOMPARE(lb().ListCount(), rows);
    pane().fromDate()->setDate(QDate(2026, 1, 1));
    QCOMPARE(lb().ListCount(), rows); // nothing shown: a date change builds nothing either
}

void tst_AcTrans::choosingAnAccountKeepsTheRange()
{
    addTrans(10, QStringLiteral("222"), QStringLiteral("2026-06-10"), 5.0);
    pane().Update();
    pane().fromDate()->setDate(QDate(2026, 6, 1));
    // Calls the selection handler directly, without opening the drop-down list.
    pane().ddAccount_ItemSelected(QStringLiteral("Savings"));
    QCOMPARE(Common::Prefs->StringValue(QStringLiteral("Defaults"), QStringLiteral("AcTrans"), QString()),
             QStringLiteral("Savings"));
    QCOMPARE(pane().acKey(), qint64(2));
    QCOMPARE(pane().fromDate()->date(), QDate(2026, 6, 1));
    QCOMPARE(lb().ListCount(), 3);
    // 250 + 5 = 255; the June transaction is listed because the from-date is still 1 June.
    QCOMPARE(lb().CellCurrencyValue(2, Col::colBalance), money(255));

    pane().Update(); // a refresh resets the range, keeps the account
    QCOMPARE(pane().fromDate()->date(), QDate(2026, 11, 1));
    QCOMPARE(pane().ddAccount()->Caption(), QStringLiteral("Savings"));
    // The June transaction now lies before 1 November, so only the computed rows remain.
    QCOMPARE(lb().ListCount(), 2);
}

void tst_AcTrans::noAccountShowsNothing()
{
    exec(QStringLiteral("DELETE FROM Accounts"));
    pane().Update();
    QCOMPARE(pane().ddAccount()->DropList(), QString());
    QCOMPARE(pane().acKey(), qint64(-1));
    QCOMPARE(lb().ListCount(), 0);
    // With no account there is nothing to attach a transaction to, so the click must not insert
    // one.
    pane().btnPM_ClickPlus();
    QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Trans")).IntegerValue(), qint64(0));
}

void tst_AcTrans::sharedAccountIdListsBoth()
{
    // Transactions refer to their account by AcctID and not by mKey, so after this update the same
    // record belongs to both accounts.
    exec(QStringLiteral("UPDATE Accounts SET AcctID = '111' WHERE mKey = 2"));
    addTrans(10, QStringLiteral("111"), QStringLiteral("2026-11-10"), -10.0);
    pane().Update();
    pane().ddAccount_ItemSelected(QStringLiteral("Savings"));
    QCOMPARE(lb().ListCount(), 3);
    QCOMPARE(lb().RowTag(1).toLongLong(), qint64(10));
}

void tst_AcTrans::textEdits_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("stored");
    QTest::newRow("reference") << int(Col::colReference) << "R-9"
                               << "RefNum"
                               << "R-9";
    QTest::newRow("payee") << int(Col::colPayee) << "Corner Shop"
                           << "Payee"
                           << "Corner Shop";
    // The table gets CREDIT while the grid goes on showing credit, which is why the typed and the
    // stored text are separate columns.
    QTest::newRow("type upper-cased") << int(Col::colType) << "credit"
                                      << "TrnType"
                                      << "CREDIT";
    QTest::newRow("unchanged text rewritten") << int(Col::colPayee) << "Tesco"
                                              << "Payee"
                                              << "Tesco";
}

void tst_AcTrans::textEdits()
{
    QFETCH(int, col);
    QFETCH(QString, typed);
    QFETCH(QString, field);
    QFETCH(QString, stored);
    addTrans(10, QStringLiteral("111"), QStringLiteral("2026-11-10"), -10.0);
    pane().Update();
    editCell(1, col, typed);
    // A column name cannot be a bound parameter, so it is put into the statement text.
    QCOMPARE(value(QStringLiteral("SELECT %1 FROM Trans WHERE mKey = 10").arg(field)).StringValue(), stored);
    QCOMPARE(lb().Cell(1, col), typed); // shown as typed until the next rebuild
}

void tst_AcTrans::computedRowsWriteNothing()
{
    addTrans(10, QStringLiteral("111"), QStringLiteral("2026-11-10"), -10.0, 7);
    pane().Update();
    // Joins the fields the edits below could touch into one string, so a single comparison catches
    // a change in any of them. In SQL one NULL would make the whole result NULL; addTrans fills
    // every field used here.
    const QString before = value(QStringLiteral("SELECT DtPosted || RefNum || Payee || TrnType || TrnAmt || SecAc "
                                                "FROM Trans WHERE mKey = 10"))
                               .StringValue();
    // With one transaction listed, row 0 is the opening row and row 2 the closing row.
    for (int r : {0, 2}) {
        // Emitting the signals directly reaches the pane's handlers even where the grid itself
        // would not open an editor.
        Q_EMIT lb().TextChanged(r, Col::colPayee, QString(), QStringLiteral("X"));
        Q_EMIT lb().TextChanged(r, Col::colType, QString(), QStringLiteral("X"));
        Q_EMIT lb().DateChanged(r, Col::colDate, DateTime(), DateTime(2020, 1, 1));
        Q_EMIT lb().CurrencyChanged(r, Col::colDebit, Currency(), money(5));
        Q_EMIT lb().DropDownChanged(r, Col::colPostedTo, QString(), QStringLiteral("Rent"));
    }
    QCOMPARE(value(QStringLiteral("SELECT DtPosted || RefNum || Payee || TrnType || TrnAmt || SecAc "
                                  "FROM Trans WHERE mKey = 10"))
                 .StringValue(),
             before);
    QCOMPARE(lb().ListCount(), 3);
}

void tst_AcTrans::dateEditKeepsTheRow()
{
    addTrans(10, QStringLiteral("111"), QStringLiteral("2026-11-10"), -10.0);
    addTrans(11, QStringLiteral("111"), QStringLiteral("2026-11-20"), -5.0);
    pane().Update();
    // Through the grid's date picker, choosing a day outside the range.
    ScriptedModal modal;
    // Queued before the click, because the picker is opened and answered while mouseClick is still
    // running.
    modal.pickerActions.push_back([](QObject *window) {
        auto *picker = qobject_cast<winDate *>(window);
        QVERIFY(picker);
        picker->cal()->setSelectedDate(QDate(2027, 2, 3));
        picker->btnOK()->click();
    });
    QTest::mouseClick(lb().viewport(), Qt::LeftButton, Qt::NoModifier, lb().CellRect(1, Col::colDate).center());
    QCOMPARE(value(QStringLiteral("SELECT DtPosted FROM Trans WHERE mKey = 10")).StringValue(),
             QStringLiteral("2027-02-03"));
    // The row keeps its place and the balances stay until the next rebuild.
    QCOMPARE(lb().ListCount(), 4);
    QCOMPARE(lb().RowTag(1).toLongLong(), qint64(10));
    // 100 - 10 = 90, as before the edit. The new date lies after the to-date of 17 December, so a
    // rebuild would have dropped this row.
    QCOMPARE(lb().CellCurrencyValue(1, Col::colBalance), money(90));
}

void tst_AcTrans::postedTo_data()
{
    QTest::addColumn<qint64>("startSecAc");
    QTest::addColumn<QString>("choice"); // empty: the list closed without a choice
    QTest::addColumn<qint64>("stored");
    QTest::newRow("category chosen") << qint64(7) << "Rent" << qint64(9);
    QTest::newRow("unposted gets a category") << UnpostedCategoryKey << "Food" << qint64(7);
    // Key 0 is a real stored value here, distinct from the key that marks a transaction as
    // unposted.
    QTest::newRow("reserved row") << UnpostedCategoryKey << "Transfer" << qint64(0);
    // Closing the list must leave the old key in place and not store an empty choice.
    QTest::newRow("closed without a choice") << UnpostedCategoryKey << "" << UnpostedCategoryKey;
}

void tst_AcTrans::postedTo()
{
    QFETCH(qint64, startSecAc);
    QFETCH(QString, choice);
    QFETCH(qint64, stored);
    addTrans(10, QStringLiteral("111"), QStringLiteral("2026-11-10"), -10.0, startSecAc);
    pane().Update();
    {
        // The menu runs inside mouseClick, so its answer has to be ready first. The end of the
        // block removes the hook again.
        MenuScript menu(choice);
        QTest::mouseClick(lb().viewport(), Qt::LeftButton, Qt::NoModifier, lb().CellRect(1, Col::colPostedTo).center());
    }
    QCOMPARE(value(QStringLiteral("SELECT SecAc FROM Trans WHERE mKey = 10")).IntegerValue(), stored);
}

// Amount edits: the stored amount, the column edited, the typed value, the amount stored after.
void tst_AcTrans::amountEdits_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("stored");
    // A debit is stored with its sign turned, so 25 becomes -25 and replaces the old +10
    // altogether.
    QTest::newRow("debit into a credit row") << 10.0 << int(Col::colDebit) << "25" << -25.0;
    // Turning the sign of -40 gives +40, which moves the transaction to the credit column.
    QTest::newRow("negative debit is a credit") << -30.0 << int(Col::colDebit) << "-40" << 40.0;
    QTest::newRow("credit replaces a debit") << -30.0 << int(Col::colCredit) << "15.5" << 15.5;
    // The debit side of a credit row reads as 0, so typing 0 changes nothing. Storing it would
    // wipe out the 10.
    QTest::newRow("unchanged empty side keeps the amount") << 10.0 << int(Col::colDebit) << "0" << 10.0;
}

void tst_AcTrans::amountEdits()
{
    QFETCH(double, start);
    QFETCH(int, col);
    QFETCH(QString, typed);
    QFETCH(double, stored);
    addTrans(10, QStringLiteral("111"), QStringLiteral("2026-11-20"), start);
    // Has the higher key but the earlier date, so it takes row 1 and the edited transaction row 2:
    // the list is ordered by date.
    addTrans(11, QStringLiteral("111"), QStringLiteral("2026-11-05"), -1.0);
    pane().Update();
    QCOMPARE(lb().RowTag(2).toLongLong(), qint64(10));
    editCell(2, col, typed);
    QCOMPARE(value(QStringLiteral("SELECT TrnAmt FROM Trans WHERE mKey = 10")).DoubleValue(), stored);
    // True only for the data row that leaves the amount alone; the checks after this block need a
    // rebuilt list.
    if (stored == start) {
        QCOMPARE(lb().CellCurrencyValue(2, Col::colCredit), money(start)); // nothing rebuilt over it
        return;
    }
    // Rebuilt with the new balances, the same transaction selected again.
    QCOMPARE(lb().ListIndex(), 2);
    QCOMPARE(lb().RowTag(lb().ListIndex()).toLongLong(), qint64(10));
    // Row 3 is the closing row. For a debit of 25 it shows 100 - 1 - 25 = 74.
    QCOMPARE(lb().CellCurrencyValue(3, Col::colBalance), money(100 - 1 + stored));
    QCOMPARE(lb().CellCurrencyValue(2, stored < 0 ? Col::colDebit : Col::colCredit), money(std::abs(stored)));
}

void tst_AcTrans::failedDirectEditIsReported()
{
    addTrans(10, QStringLiteral("111"), QStringLiteral("2026-11-10"), -10.0);
    // Makes an update of Payee fail inside the database, with a text that can be recognised in the
    // message. Other columns stay writable.
    exec(QStringLiteral("CREATE TRIGGER lockPayee BEFORE UPDATE OF Payee ON Trans "
                        "BEGIN SELECT RAISE(ABORT, 'payee locked'); END"));
    pane().Update();
    // Collects the message raised by the edit, so it has to exist before the edit starts.
    ScriptedModal modal;
    editCell(1, Col::colPayee, QStringLiteral("Other"));
    QCOMPARE(modal.messages.size(), 1);
    QVERIFY(modal.messages.first().startsWith(QStringLiteral("Database Error.\n")));
    QVERIFY(modal.messages.first().contains(QStringLiteral("payee locked")));
    // The update was aborted, so the old payee is still stored.
    QCOMPARE(value(QStringLiteral("SELECT Payee FROM Trans WHERE mKey = 10")).StringValue(), QStringLiteral("Tesco"));
}

void tst_AcTrans::deleteAsks_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question");
    // The question names the date as stored, the payee and the signed amount with two decimals and
    // no thousands separator: -1234.5 reads -1234.50.
    const QString head = QStringLiteral("Are you sure you wish to delete this transaction:\n\n");
    QTest::newRow("debit, yes") << -1234.5 << "2026-11-10" << true << head + "2026-11-10, Tesco, -1234.50?";
    QTest::newRow("credit, no") << 1234.5 << "2026-11-10" << false << head + "2026-11-10, Tesco, 1234.50?";
    QTest::newRow("stored time shown") << 2.0 << "2026-11-10 08:15:00" << true
                                       << head + "2026-11-10 08:15:00, Tesco, 2.00?";
}

void tst_AcTrans::deleteAsks()
{
    QFETCH(double, amount);
    QFETCH(QString, stored);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    addTrans(10, QStringLiteral("111"), stored, amount);
    pane().Update();
    // Row 1 is the transaction, since row 0 is the opening row.
    lb().ListIndex(1);
    ScriptedModal modal;
    // Queued before the click, which asks the question and acts on the answer before it returns.
    modal.yesNoAnswers.push_back(yes);
    pane().btnPM_ClickMinus();
    QCOMPARE(modal.questions, QStringList{question});
    QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Trans")).IntegerValue(), qint64(yes ? 0 : 1));
    // After yes the list is rebuilt with just the computed rows and nothing selected; after no
    // both the row and the selection stay.
    QCOMPARE(lb().ListCount(), yes ? 2 : 3);
    QCOMPARE(lb().ListIndex(), yes ? -1 : 1);
}

void tst_AcTrans::deleteWithoutTransactionSelected()
{
    addTrans(10, QStringLiteral("111"), QStringLiteral("2026-11-10"), -10.0);
    pane().Update();
    ScriptedModal modal;
    // Nothing is selected after the rebuild, so this click gives the message.
    pane().btnPM_ClickMinus();
    QCOMPARE(modal.messages, QStringList{QStringLiteral("There is no transaction selected.")});
    lb().ListIndex(0); // the opening row: nothing at all
    pane().btnPM_ClickMinus();
    lb().ListIndex(2);
    pane().btnPM_ClickMinus();
    // Still the one message from the first click: the opening and closing rows led to neither a
    // message nor a question.
    QCOMPARE(modal.messages.size(), 1);
    QVERIFY(modal.questions.isEmpty());
    QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Trans")).IntegerValue(), qint64(1));
}

// A new transaction gets the earlier of today and the to-date. Today is 17 December 2026, so a
// range ending on 10 January 2027 gives today and one ending on 30 November gives 30 November.
void tst_AcTrans::add_data()
{
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("dated");
    QTest::newRow("range ends in the future: today") << QDate(2027, 1, 10) << "2026-12-17";
    QTest::newRow("range ends in the past: the to-date") << QDate(2026, 11, 30) << "2026-11-30";
}

void tst_AcTrans::add()
{
    QFETCH(QDate, to);
    QFETCH(QString, dated);
    addTrans(10, QStringLiteral("111"), QStringLiteral("2026-11-10"), -10.0);
    pane().Update();
    pane().toDate()->setDate(to);
    pane().btnPM_ClickPlus();

    // Key 10 was the only record before the click, so the one other record is the new one.
    const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(
        QStringLiteral("SELECT mKey, AcctID, DtPosted, Payee, TrnAmt, SecAc, BankOrCredit, FITID, RefNum, TrnType "
                       "FROM Trans WHERE mKey <> 10")));
    QVERIFY(rs && rs->RecordCount() == 1);
    const qint64 key = rs->Field(QStringLiteral("mKey")).IntegerValue();
    QCOMPARE(rs->Field(QStringLiteral("AcctID")).StringValue(), QStringLiteral("111"));
    QCOMPARE(rs->Field(QStringLiteral("DtPosted")).StringValue(), dated);
    QCOMPARE(rs->Field(QStringLiteral("Payee")).StringValue(), QStringLiteral("PAYEE"));
    QCOMPARE(rs->Field(QStringLiteral("TrnAmt")).DoubleValue(), 0.0);
    QCOMPARE(rs->Field(QStringLiteral("SecAc")).IntegerValue(), UnpostedCategoryKey);
    // A null and an empty QString compare equal, so this does not tell which of the two was
    // stored.
    for (const char *empty : {"BankOrCredit", "FITID", "RefNum", "TrnType"})
        QCOMPARE(rs->Field(QLatin1String(empty)).StringValue(), QString());

    QVERIFY(lb().ListIndex() >= 0);
    // The row is identified by its tag, because its position depends on its date.
    QCOMPARE(lb().RowTag(lb().ListIndex()).toLongLong(), key);
    QCOMPARE(lb().Cell(lb().ListIndex(), Col::colPayee), QStringLiteral("PAYEE"));
    QCOMPARE(lb().Cell(lb().ListIndex(), Col::colPostedTo), QString());
    QCOMPARE(lb().DropDownChoices(lb().ListIndex(), Col::colPostedTo), QStringLiteral("Food,Rent,Transfer"));
    // The new row is selected, but no cell is opened for editing.
    QVERIFY(!lb().IsEditing());
}

void tst_AcTrans::addBeforeTheRangeSelectsNothing()
{
    pane().Update();
    // The to-date moves first, so the range is not the wrong way round between the two changes.
    pane().toDate()->setDate(QDate(2027, 2, 1));
    pane().fromDate()->setDate(QDate(2027, 1, 1));
    pane().btnPM_ClickPlus();
    // Today lies before the to-date of 1 February 2027, so the record is dated today. That is
    // before the range starts, so it is stored but has no row to select.
    QCOMPARE(value(QStringLiteral("SELECT DtPosted FROM Trans")).StringValue(), QStringLiteral("2026-12-17"));
    QCOMPARE(lb().ListCount(), 2);
    QCOMPARE(lb().ListIndex(), -1);
}

void tst_AcTrans::addForARemovedAccountWritesNothing()
{
    pane().Update();
    // The pane still holds key 1 from the refresh, so only a look at the table during the click
    // can show that the account is gone.
    exec(QStringLiteral("DELETE FROM Accounts WHERE mKey = 1")); // removed since the refresh
    pane().btnPM_ClickPlus();
    QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM Trans")).IntegerValue(), qint64(0));
}

void tst_AcTrans::exportWritesTheRegister()
{
    addTrans(10, QStringLiteral("111"), QStringLiteral("2026-11-10"), -10.0);
    pane().Update();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("register.xlsx"));
    ScriptedModal modal;
    // Answers the file dialog that the click below opens, so it has to be queued first.
    modal.fileAnswers.push_back({file});
    pane().btnExcel()->click();
    QCOMPARE(modal.fileRequests.size(), 1);
    QCOMPARE(modal.fileRequests.first().suggestedName, QStringLiteral("Account Transactions.xlsx"));
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // An .xlsx file is a ZIP archive, which starts with the letters PK. The cells inside are not
    // examined here.
    QCOMPARE(written.read(2), QByteArray("PK"));
    QVERIFY(modal.messages.isEmpty());
}

// Supplies main() with the application object that widgets need. The moc code is included after it
// because the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_MAIN(tst_AcTrans)
#include "tst_AcTrans.moc"
