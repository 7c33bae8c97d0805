#include "PaneTestData.h"

#include "controls/SpecialLB.h"
#include "platform/Clock.h"
#include "platform/Currency.h"
#include "platform/ScriptedModal.h"
#include "platform/widgets/ListBoxModel.h"
#include "platform/widgets/QtModal.h"
#include "registers/ccTransVals.h"
#include "registers/ccTransfers.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace PaneTestData;

namespace {

QStringList rows(const SpecialLB &grid)
{
    QStringList out;
    for (int r = 0; r < grid.ListCount(); ++r)
        out << grid.RowTag(r).toString() + QLatin1Char('|') + grid.CellStringValue(r, 0);
    return out;
}

int rowOf(const SpecialLB &grid, const QString &acctID)
{
    for (int r = 0; r < grid.ListCount(); ++r)
        if (grid.RowTag(r).toString() == acctID)
            return r;
    return -1;
}

// The Trans rows as "AcctID|TrnType|DtPosted|Payee|TrnAmt|SecAc|BankOrCredit|FITID|RefNum", by key.
QStringList transRows()
{
    QStringList out;
    const RecordSetPtr rs =
        imDB::db->SQLSelect(SQLStatement(QStringLiteral("SELECT AcctID, TrnType, DtPosted, Payee, TrnAmt, SecAc, "
                                                        "BankOrCredit, FITID, RefNum FROM Trans ORDER BY mKey")));
    for (; rs && !rs->AfterLastRow(); rs->MoveNext()) {
        QStringList cells;
        for (int i = 1; i <= rs->FieldCount(); ++i)
            cells << rs->IdxField(i).StringValue();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

constexpr int kPaneWidth = 780;

class tst_ccTransfers final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void listsAccountsWithBalances();
    void originAndDestinationDrivePanel();
    void transferWritesTwoRows_data();
    void transferWritesTwoRows();
    void missingInputWritesNothing_data();
    void missingInputWritesNothing();
    void failedSecondRowRollsBackFirst();
    void transferMadeBoxShowsItsTitle();
    void removedAccountIsNotWritten_data();
    void removedAccountIsNotWritten();
    void splitterPositions();

private:
    void chooseBoth(const QString &origin, const QString &destination);

    std::shared_ptr<imDBInterface> m_db;
    std::unique_ptr<ccTransfers> m_pane;
    std::unique_ptr<QAbstractItemModelTester> m_origTester;
    std::unique_ptr<QAbstractItemModelTester> m_destTester;
};

void tst_ccTransfers::init()
{
    m_db = OpenFresh();
    Clock::SetFixed(DateTime(2024, 5, 6, 15, 30, 0));
    m_pane = std::make_unique<ccTransfers>();
    m_origTester = std::make_unique<QAbstractItemModelTester>(m_pane->lbOrig()->Model());
    m_destTester = std::make_unique<QAbstractItemModelTester>(m_pane->lbDest()->Model());
    // As wide as the page gives it at the window's default size.
    m_pane->resize(kPaneWidth, 320);
}

void tst_ccTransfers::cleanup()
{
    m_origTester.reset();
    m_destTester.reset();
    m_pane.reset();
    Clock::SetFixed(std::nullopt);
    imDB::db.reset();
    m_db.reset();
}

void tst_ccTransfers::chooseBoth(const QString &origin, const QString &destination)
{
    m_pane->lbOrig()->ListIndex(rowOf(*m_pane->lbOrig(), origin));
    m_pane->lbDest()->ListIndex(rowOf(*m_pane->lbDest(), destination));
}

void tst_ccTransfers::listsAccountsWithBalances()
{
    AddAccount(QStringLiteral("S1"), QStringLiteral("Savings"), QStringLiteral("SAVINGS"), 100);
    AddAccount(QStringLiteral("C1"), QStringLiteral("Main"), QStringLiteral("CHECKING"), 10);
    AddAccount(QStringLiteral("V1"), QStringLiteral("Visa"), QStringLiteral("CCARD"), 0);
    AddAccount(QStringLiteral("H1"), QStringLiteral("House"), QStringLiteral("ASSET"), 250000);
    AddAccount(QStringLiteral("L1"), QStringLiteral("Loan"), QStringLiteral("LIABILITY"), -5000);
    AddAccount(QStringLiteral("X1"), QStringLiteral("Odd"), QStringLiteral("OTHER"), 0);
    AddTrans(QStringLiteral("C1"), QStringLiteral("2020-01-01"), QStringLiteral("Old"), -1000.255, 0);
    AddTrans(QStringLiteral("C1"), QStringLiteral("2030-01-01"), QStringLiteral("Future"), -244.245, 0);

    m_pane->Update();
    const QStringList expected{"H1|House, Balance: 250000.00", "L1|Loan, Balance: -5000.00",
                               "C1|Main, Balance: -1234.50", "S1|Savings, Balance: 100.00"};
    QCOMPARE(rows(*m_pane->lbOrig()), expected);
    QCOMPARE(rows(*m_pane->lbDest()), expected);
    QVERIFY(!m_pane->TranVal()->isEnabled());
}

void tst_ccTransfers::originAndDestinationDrivePanel()
{
    AddAccount(QStringLiteral("C1"), QStringLiteral("Main"), QStringLiteral("CHECKING"));
    AddAccount(QStringLiteral("c1"), QStringLiteral("Twin"), QStringLiteral("SAVINGS"));
    AddAccount(QStringLiteral("S2"), QStringLiteral("Other"), QStringLiteral("SAVINGS"));
    m_pane->Update();
    ccTransVals &panel = *m_pane->TranVal();

    m_pane->lbOrig()->ListIndex(rowOf(*m_pane->lbOrig(), QStringLiteral("C1")));
    QCOMPARE(panel.Orig, QStringLiteral("C1"));
    QVERIFY(!panel.isEnabled());
    // Ids equal but for case are the same account: both left out.
    QCOMPARE(rows(*m_pane->lbDest()), QStringList{QStringLiteral("S2|Other, Balance: 0.00")});
    QCOMPARE(m_pane->lbDest()->ListIndex(), -1);

    m_pane->lbDest()->ListIndex(0);
    QCOMPARE(panel.Dest, QStringLiteral("S2"));
    QVERIFY(panel.isEnabled());

    m_pane->lbDest()->ListIndex(-1);
    QVERIFY(!panel.isEnabled());
    m_pane->lbDest()->ListIndex(0);
    QVERIFY(panel.isEnabled());

    // Another origin refills the destinations and disables the panel; Dest keeps its value.
    m_pane->lbOrig()->ListIndex(rowOf(*m_pane->lbOrig(), QStringLiteral("S2")));
    QCOMPARE(panel.Orig, QStringLiteral("S2"));
    QCOMPARE(panel.Dest, QStringLiteral("S2"));
    QVERIFY(!panel.isEnabled());
    QCOMPARE(m_pane->lbDest()->ListCount(), 2);
    m_pane->lbDest()->ListIndex(rowOf(*m_pane->lbDest(), QStringLiteral("C1")));
    QCOMPARE(panel.Dest, QStringLiteral("C1"));
    QVERIFY(panel.isEnabled());

    // Clearing the origin forgets it, so a destination alone never enables the panel.
    m_pane->lbOrig()->ListIndex(-1);
    QVERIFY(!panel.isEnabled());
    QVERIFY(panel.Orig.isEmpty());
    m_pane->Update();
    QVERIFY(panel.Orig.isEmpty() && panel.Dest.isEmpty());
    m_pane->lbDest()->ListIndex(rowOf(*m_pane->lbDest(), QStringLiteral("C1")));
    QVERIFY(!panel.isEnabled());
}

void tst_ccTransfers::transferWritesTwoRows_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("originAmount");
    QTest::addColumn<QString>("destinationAmount");
    QTest::addColumn<QString>("originBalance"); // Main's and Savings' after one transfer
    QTest::addColumn<QString>("destinationBalance");

    QTest::newRow("plain") << "250"
                           << "-250"
                           << "250"
                           << "750.00"
                           << "250.00";
    QTest::newRow("four decimals stored with two") << "12.345"
                                                   << "-12.35"
                                                   << "12.35"
                                                   << "987.65"
                                                   << "12.35";
    QTest::newRow("negative accepted") << "-40.5"
                                       << "40.5"
                                       << "-40.5"
                                       << "1040.50"
                                       << "-40.50";
    QTest::newRow("grouping accepted") << "1,500.00"
                                       << "-1500"
                                       << "1500"
                                       << "-500.00"
                                       << "1500.00";
    QTest::newRow("largest amount") << "99999999999.99"
                                    << "-99999999999.99"
                                    << "99999999999.99"
                                    << "-99999998999.99"
                                    << "99999999999.99";
}

void tst_ccTransfers::transferWritesTwoRows()
{
    QFETCH(QString, typed);
    QFETCH(QString, originAmount);
    QFETCH(QString, destinationAmount);
    QFETCH(QString, originBalance);
    QFETCH(QString, destinationBalance);

    AddAccount(QStringLiteral("C1"), QStringLiteral("Main"), QStringLiteral("CHECKING"), 1000);
    AddAccount(QStringLiteral("S1"), QStringLiteral("Savings"), QStringLiteral("SAVINGS"), 0);
    m_pane->show();
    m_pane->Update();
    QTest::mouseClick(m_pane->lbOrig()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      m_pane->lbOrig()->CellRect(rowOf(*m_pane->lbOrig(), QStringLiteral("C1")), 0).center());
    QTest::mouseClick(m_pane->lbDest()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      m_pane->lbDest()->CellRect(rowOf(*m_pane->lbDest(), QStringLiteral("S1")), 0).center());
    QVERIFY(m_pane->TranVal()->isEnabled());

    ScriptedModal modal;
    m_pane->TranVal()->txtAmt()->setText(typed);
    QTest::mouseClick(m_pane->TranVal()->btnTransfer(), Qt::LeftButton);
    QCOMPARE(modal.messages, QStringList{QStringLiteral("Transfer made.")});
    QCOMPARE(modal.messageTitles, QStringList{QStringLiteral("Transfers")});
    QCOMPARE(transRows(), (QStringList{"C1|DEBIT|2024-05-06|Transfer to S1|" + originAmount + "|0|||",
                                       "S1|CREDIT|2024-05-06|Transfer from C1|" + destinationAmount + "|0|||"}));
    QVERIFY(m_pane->TranVal()->txtAmt()->text().isEmpty());
    // Both lists show the balances the transfer left; both choices stay for another transfer.
    const QString savings = destinationBalance;
    QCOMPARE(rows(*m_pane->lbOrig()),
             (QStringList{"C1|Main, Balance: " + originBalance, "S1|Savings, Balance: " + savings}));
    QCOMPARE(rows(*m_pane->lbDest()), QStringList{"S1|Savings, Balance: " + savings});
    QCOMPARE(m_pane->lbOrig()->ListIndex(), rowOf(*m_pane->lbOrig(), QStringLiteral("C1")));
    QCOMPARE(m_pane->lbDest()->ListIndex(), rowOf(*m_pane->lbDest(), QStringLiteral("S1")));
    QVERIFY(m_pane->TranVal()->isEnabled());

    // A second press writes a second pair.
    m_pane->TranVal()->txtAmt()->setText(typed);
    QTest::mouseClick(m_pane->TranVal()->btnTransfer(), Qt::LeftButton);
    QCOMPARE(transRows().size(), 4);
}

void tst_ccTransfers::missingInputWritesNothing_data()
{
    QTest::addColumn<QString>("orig");
    QTest::addColumn<QString>("dest");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");

    QTest::newRow("no origin") << ""
                               << "S1"
                               << "5"
                               << "Originating Account not specified.";
    QTest::newRow("no destination") << "C1"
                                    << ""
                                    << "5"
                                    << "Destination Account not specified.";
    QTest::newRow("origin tested first") << ""
                                         << ""
                                         << ""
                                         << "Originating Account not specified.";
    QTest::newRow("empty amount") << "C1"
                                  << "S1"
                                  << ""
                                  << "Transfer Amount not specified.";
    QTest::newRow("zero") << "C1"
                          << "S1"
                          << "0.00"
                          << "Transfer Amount not specified.";
    QTest::newRow("not a number") << "C1"
                                  << "S1"
                                  << "abc"
                                  << "Transfer Amount not specified.";
    QTest::newRow("number with text after it") << "C1"
                                               << "S1"
                                               << "7.25 EUR"
                                               << "Transfer Amount not specified.";
    QTest::newRow("below four decimals") << "C1"
                                         << "S1"
                                         << "0.00001"
                                         << "Transfer Amount not specified.";
    // Beyond what money is entered in, the amount would be stored clipped.
    for (const char *huge : {"1e30", "99999999999999999", "-1e30", "100000000000.00", "-99999999999.995"})
        QTest::addRow("out of range %s", huge) << "C1"
                                               << "S1" << huge << Currency::OutOfRangeMessage();
}

void tst_ccTransfers::missingInputWritesNothing()
{
    QFETCH(QString, orig);
    QFETCH(QString, dest);
    QFETCH(QString, typed);
    QFETCH(QString, message);

    ccTransVals &panel = *m_pane->TranVal();
    panel.Orig = orig;
    panel.Dest = dest;
    panel.setEnabled(true);
    panel.txtAmt()->setText(typed);
    ScriptedModal modal;
    QTest::mouseClick(panel.btnTransfer(), Qt::LeftButton);
    QCOMPARE(modal.messages, QStringList{message});
    QVERIFY(transRows().isEmpty());
    QCOMPARE(panel.txtAmt()->text(), typed);
}

void tst_ccTransfers::failedSecondRowRollsBackFirst()
{
    AddAccount(QStringLiteral("C1"), QStringLiteral("Main"), QStringLiteral("CHECKING"));
    AddAccount(QStringLiteral("S1"), QStringLiteral("Savings"), QStringLiteral("SAVINGS"));
    Exec(SQLStatement(QStringLiteral("CREATE TRIGGER no_credit BEFORE INSERT ON Trans WHEN NEW.TrnAmt > 0 "
                                     "BEGIN SELECT RAISE(ABORT, 'no credits'); END")));
    m_pane->Update();
    chooseBoth(QStringLiteral("C1"), QStringLiteral("S1"));

    ScriptedModal modal;
    m_pane->TranVal()->txtAmt()->setText(QStringLiteral("10"));
    QTest::mouseClick(m_pane->TranVal()->btnTransfer(), Qt::LeftButton);
    QCOMPARE(modal.messages.size(), 1);
    QVERIFY(modal.messages.at(0).startsWith(QStringLiteral("Database Error.\n")));
    QVERIFY(modal.messages.at(0).contains(QStringLiteral("no credits")));
    QVERIFY(transRows().isEmpty());
    QCOMPARE(m_pane->TranVal()->txtAmt()->text(), QStringLiteral("10"));

    // The connection is usable again afterwards.
    Exec(SQLStatement(QStringLiteral("DROP TRIGGER no_credit")));
    QTest::mouseClick(m_pane->TranVal()->btnTransfer(), Qt::LeftButton);
    QCOMPARE(transRows().size(), 2);
}

// The real message box after a transfer carries its title and is wide enough for the title bar
// to show it whole, not an ellipsis.
void tst_ccTransfers::transferMadeBoxShowsItsTitle()
{
    AddAccount(QStringLiteral("C1"), QStringLiteral("Main"), QStringLiteral("CHECKING"), 10);
    AddAccount(QStringLiteral("S1"), QStringLiteral("Savings"), QStringLiteral("SAVINGS"));
    m_pane->show();
    m_pane->Update();
    chooseBoth(QStringLiteral("C1"), QStringLiteral("S1"));
    QtModal real(m_pane.get());
    Modal::Set(&real);
    QString title;
    QString text;
    int width = 0;
    int needed = 0;
    QTimer::singleShot(50, m_pane.get(), [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        width = box->width();
        needed = box->fontMetrics().horizontalAdvance(title) + 160;
        box->button(QMessageBox::Ok)->click();
    });
    m_pane->TranVal()->txtAmt()->setText(QStringLiteral("5"));
    QTest::mouseClick(m_pane->TranVal()->btnTransfer(), Qt::LeftButton);
    Modal::Set(nullptr);
    QCOMPARE(text, QStringLiteral("Transfer made."));
    QCOMPARE(title, QStringLiteral("Transfers"));
    QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
}

void tst_ccTransfers::removedAccountIsNotWritten_data()
{
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("side");
    QTest::newRow("origin") << "C1"
                            << "originating";
    QTest::newRow("destination") << "S1"
                                 << "destination";
}

// An account removed on the Accounts page after the lists were read takes no transfer rows; the
// lists are read again and no longer offer it.
void tst_ccTransfers::removedAccountIsNotWritten()
{
    QFETCH(QString, removed);
    QFETCH(QString, side);
    AddAccount(QStringLiteral("C1"), QStringLiteral("Main"), QStringLiteral("CHECKING"), 100);
    AddAccount(QStringLiteral("S1"), QStringLiteral("Savings"), QStringLiteral("SAVINGS"));
    AddAccount(QStringLiteral("H1"), QStringLiteral("House"), QStringLiteral("ASSET"));
    m_pane->show();
    m_pane->Update();
    QTest::mouseClick(m_pane->lbOrig()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      m_pane->lbOrig()->CellRect(rowOf(*m_pane->lbOrig(), QStringLiteral("C1")), 0).center());
    QTest::mouseClick(m_pane->lbDest()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      m_pane->lbDest()->CellRect(rowOf(*m_pane->lbDest(), QStringLiteral("S1")), 0).center());
    QVERIFY(m_pane->TranVal()->isEnabled());
    SQLStatement remove(QStringLiteral("DELETE FROM Accounts WHERE AcctID = :id"));
    remove.Bind(QStringLiteral("id"), removed);
    Exec(remove);

    ScriptedModal modal;
    m_pane->TranVal()->txtAmt()->setFocus();
    QTest::keyClicks(m_pane->TranVal()->txtAmt(), QStringLiteral("25"));
    QTest::mouseClick(m_pane->TranVal()->btnTransfer(), Qt::LeftButton);
    QCOMPARE(modal.messages,
             QStringList{"The " + side + " account no longer exists. The lists of accounts have been read again."});
    QVERIFY(transRows().isEmpty());
    for (const SpecialLB *list : {m_pane->lbOrig(), m_pane->lbDest()}) {
        QCOMPARE(list->ListCount(), 2);
        QCOMPARE(rowOf(*list, removed), -1);
    }
    QVERIFY(!m_pane->TranVal()->isEnabled());
}

void tst_ccTransfers::splitterPositions()
{
    QCOMPARE(m_pane->Splitter(0), qint64(0));
    QCOMPARE(m_pane->Splitter(3), qint64(0));
    // Never shown: the designed places, not the widths of a splitter that was never laid out.
    QCOMPARE(m_pane->Splitter(2), qint64(200));
    QCOMPARE(m_pane->Splitter(1), qint64(414));

    // Stored positions arrive before the pane is shown and take effect when it is laid out.
    m_pane->Splitter(2, 150);
    m_pane->Splitter(1, 380);
    QCOMPARE(m_pane->Splitter(2), qint64(150));
    QCOMPARE(m_pane->Splitter(1), qint64(380));
    m_pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
    QCOMPARE(m_pane->Splitter(2), qint64(150));
    QCOMPARE(m_pane->Splitter(1), qint64(380));
    QCOMPARE(m_pane->lbOrig()->parentWidget()->width(), 150);

    m_pane->Splitter(2, 100);
    QCOMPARE(m_pane->Splitter(2), qint64(100));
    QCOMPARE(m_pane->Splitter(1), qint64(380));
    m_pane->Splitter(0, 300);
    m_pane->Splitter(3, 300);
    QCOMPARE(m_pane->Splitter(2), qint64(100));
    QCOMPARE(m_pane->Splitter(1), qint64(380));
    // A wider pane widens the transfer panel only: both dividers stay.
    const int panelWidth = m_pane->TranVal()->width();
    m_pane->resize(kPaneWidth + 146, 320);
    QTRY_COMPARE(m_pane->TranVal()->width(), panelWidth + 146);
    QCOMPARE(m_pane->Splitter(2), qint64(100));
    QCOMPARE(m_pane->Splitter(1), qint64(380));
    // Each column keeps at least 35 pixels.
    m_pane->Splitter(2, 1);
    QCOMPARE(m_pane->Splitter(2), qint64(35));
    // The transfer panel keeps its amount field and button whole: the second divider stops
    // where the panel would become narrower than they need.
    const QWidget *amount = m_pane->TranVal()->findChild<QLineEdit *>();
    QVERIFY(amount);
    // Labels, field and button whole inside the panel.
    const auto panelWhole = [&] {
        for (const QWidget *child : m_pane->TranVal()->findChildren<QWidget *>()) {
            if (!m_pane->TranVal()->rect().contains(child->geometry()))
                return false;
            if (qobject_cast<const QLabel *>(child) && child->width() < child->sizeHint().width())
                return false;
        }
        return amount->width() >= amount->fontMetrics().horizontalAdvance(QStringLiteral("-9999999.99"));
    };
    m_pane->Splitter(1, 100000);
    QVERIFY(panelWhole());
    m_pane->resize(kPaneWidth, 320);
    QTRY_VERIFY(panelWhole());
    // A refill leaves placed dividers where they are (only default places follow the rows).
    const qint64 first = m_pane->Splitter(2);
    const qint64 second = m_pane->Splitter(1);
    m_pane->Update();
    QCOMPARE(m_pane->Splitter(2), first);
    QCOMPARE(m_pane->Splitter(1), second);
}

QTEST_MAIN(tst_ccTransfers)
#include "tst_ccTransfers.moc"
