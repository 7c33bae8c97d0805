/*
 * Drives the account picker AcSelect against a real database and checks what GetAccountID returns
 * for each way of answering. The request is modal, so a test first queues an action in
 * ScriptedModal; that action receives the open window and plays the user. Only then does the test
 * call GetAccountID and compare the result, the messages shown and what the action noted. An open
 * connection in imDB::db is shared by the helpers and the picker, set up and dropped around every
 * test.
 */
#include "data/DBAccounts.h"
#include "data/imDB.h"
#include "import/AcSelect.h"
#include "platform/ScriptedModal.h"
#include "platform/widgets/ListBox.h"
#include "tests/support/DbTestEngines.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Stores an account through DBAccounts on the open connection; a key above 0 shows that the row
// was saved. A failing QVERIFY leaves only this helper, so the calling test runs on after it.
void addAccount(const QString &acctID, const QString &name)
{
    DBAccounts account;
    account.AcctID = acctID;
    account.AcName = name;
    account.AcType = QStringLiteral("CHECKING");
    account.SaveData();
    QVERIFY(account.mKey() > 0);
}

// Reads the first column from top to bottom, so the result also shows the order of the rows.
QStringList names(ListBox &list)
{
    QStringList texts;
    for (int row = 0; row < list.ListCount(); ++row)
        texts << list.Cell(row, 0);
    return texts;
}

} // namespace

// Qt Test runs init and cleanup round every data row of every test, and repeats all of them for
// each engine row.
class tst_AcSelect final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();
    void answers_data();
    void answers();
    void listsByName();
    void noConnection();
    void removedAccountIsRefused();
    void layout();
};

// Every test runs on each engine: SQLite always, PostgreSQL where a test server is set.
void tst_AcSelect::initTestCase_data()
{
    AddTestEngineRows();
}

void tst_AcSelect::init()
{
    // The global row holds an index into the list of engines, and at() throws if it lies outside
    // that list.
    QFETCH_GLOBAL(int, engine);
    AvailableTestEngines().at(size_t(engine)).open();
}

void tst_AcSelect::cleanup()
{
    // Drops the connection so that the next init starts from none; noConnection has already
    // dropped it by then, and a second reset does no harm.
    imDB::db.reset();
}

void tst_AcSelect::answers_data()
{
    QTest::addColumn<bool>("withAccounts");
    QTest::addColumn<int>("row"); // row to select first, -1 none
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("result");

    // Without a selected row each way of answering gives an empty id, whether the list has
    // accounts or not.
    for (const bool with : {false, true}) {
        const QByteArray tag = with ? "accounts: " : "no accounts: ";
        QTest::newRow(QByteArray(tag + "OK without row").constData()) << with << -1 << "ok"
                                                                      << "";
        QTest::newRow(QByteArray(tag + "double-click without row").constData()) << with << -1 << "double"
                                                                                << "";
        QTest::newRow(QByteArray(tag + "cancel").constData()) << with << -1 << "cancel"
                                                              << "";
    }
    // Rows by name: Bank (ID-B), Card (ID-C1), Card (ID-C2), Empty ("").
    QTest::newRow("OK on a row") << true << 0 << "ok"
                                 << "ID-B";
    QTest::newRow("cancel on a row") << true << 0 << "cancel"
                                     << "";
    QTest::newRow("double-click on a row") << true << 1 << "double"
                                           << "ID-C1";
    QTest::newRow("same name, other row") << true << 2 << "ok"
                                          << "ID-C2";
    // An account with an empty id can be chosen, but the result is then the same as after a
    // cancel.
    QTest::newRow("empty account id") << true << 3 << "ok"
                                      << "";
    QTest::newRow("OK button click") << true << 2 << "click ok"
                                     << "ID-C2";
    QTest::newRow("cancel button click") << true << 2 << "click cancel"
                                         << "";
}

void tst_AcSelect::answers()
{
    QFETCH(bool, withAccounts);
    QFETCH(int, row);
    QFETCH(QString, how);
    QFETCH(QString, result);

    if (withAccounts) {
        // Added out of name order, so the row numbers in the data hold only if the picker sorts.
        // The two Cards differ by id alone.
        addAccount(QStringLiteral("ID-C1"), QStringLiteral("Card"));
        addAccount(QStringLiteral("ID-B"), QStringLiteral("Bank"));
        addAccount(QString(), QStringLiteral("Empty"));
        addAccount(QStringLiteral("ID-C2"), QStringLiteral("Card"));
    }
    ScriptedModal modal;
    bool closed = false;
    // Must be queued before GetAccountID is called, as that call runs it. A failing check in here
    // leaves only the action and not the test.
    modal.pickerActions.push_back([&](QObject *window) {
        auto *picker = qobject_cast<AcSelect *>(window);
        QVERIFY(picker);
        QCOMPARE(picker->windowTitle(), QStringLiteral("Account Select"));
        // Watches the list's model while the picker is used and reports any breach of the model
        // rules.
        QAbstractItemModelTester tester(picker->lbAc()->model());
        // Nothing is selected beforehand, so OK without a click cannot return the first account by
        // accident.
        QCOMPARE(picker->lbAc()->ListIndex(), -1);
        picker->show();
        QVERIFY(QTest::qWaitForWindowExposed(picker));
        if (row >= 0)
            picker->lbAc()->ListIndex(row);
        if (how == QLatin1String("ok")) {
            picker->btnOK_Action();
        } else if (how == QLatin1String("cancel")) {
            picker->btnCancel_Action();
        } else if (how == QLatin1String("click ok")) {
            QTest::mouseClick(picker->btnOK(), Qt::LeftButton);
        } else if (how == QLatin1String("click cancel")) {
            QTest::mouseClick(picker->btnCancel(), Qt::LeftButton);
        } else {
            ListBox &list = *picker->lbAc();
            // Without a row the double-click lands just above the bottom edge, below the few rows,
            // where there is no account to pick.
            const QPoint at = row >= 0 ? list.CellRect(row, 0).center() : QPoint(10, list.viewport()->height() - 5);
            QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        }
        // Noted while the window is at hand. An empty result alone would not show whether the
        // picker closed or was left open.
        closed = !picker->isVisible();
    });
    AcSelect picker;
    QCOMPARE(picker.GetAccountID(), result);
    QCOMPARE(picker.retID, result);
    QVERIFY(closed);
    QVERIFY(modal.messages.isEmpty());
}

void tst_AcSelect::listsByName()
{
    addAccount(QStringLiteral("2"), QStringLiteral("Savings"));
    addAccount(QStringLiteral("1"), QStringLiteral("Current"));
    addAccount(QStringLiteral("3"), QStringLiteral("Amex"));
    ScriptedModal modal;
    QStringList shown;
    QStringList tags;
    modal.pickerActions.push_back([&](QObject *window) {
        auto *picker = qobject_cast<AcSelect *>(window);
        shown = names(*picker->lbAc());
        for (int row = 0; row < picker->lbAc()->ListCount(); ++row)
            tags << picker->lbAc()->RowTag(row).toString();
    });
    AcSelect picker;
    QCOMPARE(picker.GetAccountID(), QString()); // left open by the script: nothing chosen
    QCOMPARE(shown, (QStringList{"Amex", "Current", "Savings"}));
    // The tags are the account ids, and they must move with their names when the list is sorted.
    QCOMPARE(tags, (QStringList{"3", "1", "2"}));
    // A second request fills the list afresh.
    modal.pickerActions.push_back([&](QObject *window) { shown = names(*qobject_cast<AcSelect *>(window)->lbAc()); });
    picker.GetAccountID();
    // Still three rows; a list that was not emptied first would show six.
    QCOMPARE(shown.size(), 3);
}

void tst_AcSelect::noConnection()
{
    // Undoes the connection that init opened, so the picker has to cope with none: it returns an
    // empty id after one message.
    imDB::db.reset();
    ScriptedModal modal;
    AcSelect picker;
    QCOMPARE(picker.GetAccountID(), QString());
    QCOMPARE(modal.messages.size(), 1);
    QVERIFY(modal.messages.first().startsWith(QStringLiteral("Database Error.\n")));
}

// An account removed on the Accounts page while the picker offers it is refused; the list is
// read again and another account can be chosen.
void tst_AcSelect::removedAccountIsRefused()
{
    addAccount(QStringLiteral("ID-A"), QStringLiteral("Alpha"));
    addAccount(QStringLiteral("ID-B"), QStringLiteral("Beta"));
    ScriptedModal modal;
    bool openAfterRefusal = false;
    QStringList listedAfterRefusal;
    modal.pickerActions.push_back([&](QObject *window) {
        auto *picker = qobject_cast<AcSelect *>(window);
        QVERIFY(picker);
        picker->show();
        QVERIFY(QTest::qWaitForWindowExposed(picker));
        // Runs once the list is filled, so the picker still offers Alpha in row 0 when it is
        // clicked.
        imDB::db->SQLExecute(SQLStatement(QStringLiteral("DELETE FROM Accounts WHERE AcctID = 'ID-A'")));
        ListBox &list = *picker->lbAc();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.CellRect(0, 0).center());
        QCOMPARE(list.ListIndex(), 0);
        QTest::mouseClick(picker->btnOK(), Qt::LeftButton);
        openAfterRefusal = picker->isVisible();
        listedAfterRefusal = names(list);
        // Clicks the same cell as before, which now holds Beta because the refusal read the list
        // again.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.CellRect(0, 0).center());
        QTest::mouseClick(picker->btnOK(), Qt::LeftButton);
    });
    AcSelect picker;
    QCOMPARE(picker.GetAccountID(), QStringLiteral("ID-B"));
    QVERIFY(openAfterRefusal);
    QCOMPARE(listedAfterRefusal, QStringList{QStringLiteral("Beta")});
    // One message in all, so the second choice went through without complaint.
    QCOMPARE(modal.messages,
             QStringList{QStringLiteral("The account \"Alpha\" no longer exists. Choose another account.")});
}

void tst_AcSelect::layout()
{
    AcSelect picker;
    QCOMPARE(picker.windowTitle(), QStringLiteral("Account Select"));
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QCOMPARE(picker.size(), QSize(340, 400));
    QCOMPARE(picker.Label1()->geometry(), QRect(20, 20, 129, 20));
    QCOMPARE(picker.lbAc()->geometry(), QRect(20, 52, 300, 296));
    QCOMPARE(picker.btnOK()->geometry(), QRect(148, 360, 80, 20));
    QCOMPARE(picker.btnCancel()->geometry(), QRect(240, 360, 80, 20));
    QVERIFY(picker.btnOK()->isDefault());
    // Anchored right and bottom: the buttons keep their distance to those edges.
    picker.resize(440, 500);
    // The window grew by 100 each way, so the button moves from 240, 360 to 340, 460 at its old
    // size, while the list gains 100 in width and height. The check is retried because the new
    // layout may arrive only with later events.
    QTRY_COMPARE(picker.btnCancel()->geometry(), QRect(340, 460, 80, 20));
    QCOMPARE(picker.lbAc()->geometry(), QRect(20, 52, 400, 396));
}

// Supplies main with an application object, which widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(tst_AcSelect)
#include "tst_AcSelect.moc"
