/*
 * Runs the modal category picker through its own widgets and checks what it lists and which key it
 * hands back. A test queues a lambda in ScriptedModal before calling DoChangeCategory; the lambda
 * gets the open window, acts on it as the user would, and closes it. What the lambda stores in
 * captured variables is therefore ready to compare once the call returns. Since 0 is the key of a
 * real, reserved row, -1 is the answer for no choice. The tests work on the same PostAcs rows,
 * which init inserts through the global imDB::db.
 */
#include "data/imDB.h"
#include "platform/ScriptedModal.h"
#include "platform/widgets/ListBox.h"
#include "registers/ChangeCat.h"
#include "tests/support/DbTestEngines.h"

#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

// A failed QVERIFY2 leaves only this helper: the test is marked as failed, but its caller carries
// on with the next statement.
void exec(const QString &sql)
{
    imDB::db->SQLExecute(SQLStatement(sql));
    QVERIFY2(!imDB::db->Error(), qPrintable(imDB::db->ErrorMessage()));
}

int rowOfKey(const ListBox &list, qint64 key)
{
    for (int r = 0; r < list.ListCount(); ++r)
        if (list.RowTag(r).toLongLong() == key)
            return r;
    return -1;
}

} // namespace

class tst_ChangeCat final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void listsEveryCategoryByName();
    void choice_data();
    void choice();
    void secondCallStartsAfresh();
    void emptyTableOnlyCancels();
    void failingQueryIsReported();

private:
    std::shared_ptr<imDBInterface> m_db;
};

void tst_ChangeCat::init()
{
    // Only the first available engine is used. Opening it must also set imDB::db, because exec
    // goes through that global.
    m_db = AvailableTestEngines().front().open();
    // The reserved "Transfer" row (key 0) is there already.
    exec(QStringLiteral("INSERT INTO PostAcs (mKey, AcName, AcType) VALUES (5, 'Salary', 'Income')"));
    // Key order (0, 5, 7, 9) differs from name order (7, 9, 5, 0), so a list sorted by key cannot
    // pass for one sorted by name.
    exec(QStringLiteral("INSERT INTO PostAcs (mKey, AcName, AcType) VALUES (7, 'Food', 'Expense')"));
    exec(QStringLiteral("INSERT INTO PostAcs (mKey, AcName, AcType) VALUES (9, 'Rent', 'Expense')"));
}

void tst_ChangeCat::cleanup()
{
    // Both the global and the member are dropped, so the next init starts without the old
    // database.
    imDB::db.reset();
    m_db.reset();
}

void tst_ChangeCat::listsEveryCategoryByName()
{
    ScriptedModal modal;
    QStringList names, types;
    QList<qint64> keys;
    // Neither a row nor -1, so the later comparison with -1 also proves that the lambda ran.
    int selectedAtShow = -2;
    QString widths;
    modal.pickerActions.push_back([&](QObject *window) {
        auto *picker = qobject_cast<ChangeCat *>(window);
        QVERIFY(picker);
        QCOMPARE(picker->windowTitle(), QStringLiteral("Change Category"));
        ListBox *list = picker->lbCats();
        for (int r = 0; r < list->ListCount(); ++r) {
            names << list->Cell(r, 0);
            types << list->Cell(r, 1);
            keys << list->RowTag(r).toLongLong();
        }
        selectedAtShow = list->ListIndex();
        widths = list->ColumnWidths();
        QCOMPARE(list->ColumnAlignment(1), int(ListBox::AlignCenter));
        QCOMPARE(list->Heading(0), QStringLiteral("Posting Account Name"));
        QCOMPARE(list->Heading(1), QStringLiteral("Type"));
        picker->btnCancel()->click();
    });
    ChangeCat picker;
    QCOMPARE(picker.DoChangeCategory(), qint64(-1));
    QCOMPARE(names, QStringList({"Food", "Rent", "Salary", "Transfer"}));
    QCOMPARE(types, QStringList({"Expense", "Expense", "Income", "Expense"}));
    QCOMPARE(keys, QList<qint64>({7, 9, 5, 0}));
    QCOMPARE(selectedAtShow, -1);
    QCOMPARE(widths, QStringLiteral("70%,30%"));
}

// How the user closes the picker, with which row selected (by key; -1 none), and the result.
void tst_ChangeCat::choice_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<qint64>("selectKey");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("OK with a row") << "ok" << qint64(9) << qint64(9);
    // Key 0 must come back as 0, distinct from the -1 of no choice.
    QTest::newRow("reserved row can be chosen") << "ok" << qint64(0) << qint64(0);
    QTest::newRow("OK without a row") << "ok" << qint64(-1) << qint64(-1);
    QTest::newRow("Return presses OK") << "return" << qint64(5) << qint64(5);
    QTest::newRow("double-click chooses the row") << "double" << qint64(7) << qint64(7);
    // A row is selected here, so -1 shows that Cancel drops it.
    QTest::newRow("Cancel ignores the row") << "cancel" << qint64(7) << qint64(-1);
    QTest::newRow("closed otherwise") << "close" << qint64(7) << qint64(-1);
}

void tst_ChangeCat::choice()
{
    QFETCH(QString, how);
    QFETCH(qint64, selectKey);
    QFETCH(qint64, expected);

    ScriptedModal modal;
    modal.pickerActions.push_back([&](QObject *window) {
        auto *picker = qobject_cast<ChangeCat *>(window);
        QVERIFY(picker);
        // The key press and the double-click need a window that is laid out on screen; CellRect is
        // used for the click position.
        picker->show();
        QVERIFY(QTest::qWaitForWindowExposed(picker));
        ListBox *list = picker->lbCats();
        const int row = selectKey < 0 ? -1 : rowOfKey(*list, selectKey);
        list->ListIndex(row);
        if (how == QLatin1String("ok")) {
            picker->btnOK()->click();
        } else if (how == QLatin1String("return")) {
            // From the list, where the keyboard is after a choice.
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Return);
        } else if (how == QLatin1String("double")) {
            // The viewport, not the list itself, takes mouse events in a Qt scroll area.
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->CellRect(row, 0).center());
        } else if (how == QLatin1String("cancel")) {
            picker->btnCancel()->click();
        } else {
            picker->close();
        }
        // Whichever way was taken must have closed the picker by now.
        QVERIFY(!picker->isVisible());
    });
    ChangeCat picker;
    QCOMPARE(picker.DoChangeCategory(), expected);
    QCOMPARE(picker.ReturnedCategory(), expected);
}

void tst_ChangeCat::secondCallStartsAfresh()
{
    ScriptedModal modal;
    // The first queued action serves the first picker and the second serves the next.
    modal.pickerActions.push_back([](QObject *window) {
        auto *picker = qobject_cast<ChangeCat *>(window);
        picker->show();
        picker->lbCats()->ListIndex(1);
        // Escape is not Cancel: the picker stays open.
        QTest::keyClick(picker, Qt::Key_Escape);
        QVERIFY(picker->isVisible());
        picker->btnCancel()->click();
    });
    int selectedAtShow = -2;
    int rows = 0;
    modal.pickerActions.push_back([&](QObject *window) {
        auto *picker = qobject_cast<ChangeCat *>(window);
        selectedAtShow = picker->lbCats()->ListIndex();
        rows = picker->lbCats()->ListCount();
        picker->btnOK()->click();
    });
    {
        // The block destroys this picker before the second is built, so a selection could survive
        // only outside the object.
        ChangeCat first;
        QCOMPARE(first.DoChangeCategory(), qint64(-1));
    }
    ChangeCat second;
    QCOMPARE(second.DoChangeCategory(), qint64(-1));
    QCOMPARE(selectedAtShow, -1);
    QCOMPARE(rows, 4); // refilled, not appended
}

void tst_ChangeCat::emptyTableOnlyCancels()
{
    // This removes the reserved row too, so the list is truly empty and OK has nothing to return.
    exec(QStringLiteral("DELETE FROM PostAcs"));
    ScriptedModal modal;
    int rows = -1;
    modal.pickerActions.push_back([&](QObject *window) {
        auto *picker = qobject_cast<ChangeCat *>(window);
        rows = picker->lbCats()->ListCount();
        picker->btnOK()->click();
    });
    ChangeCat picker;
    QCOMPARE(picker.DoChangeCategory(), qint64(-1));
    QCOMPARE(rows, 0);
}

void tst_ChangeCat::failingQueryIsReported()
{
    exec(QStringLiteral("DROP TABLE PostAcs"));
    ScriptedModal modal;
    bool shown = false;
    // Must stay unrun: after a failed query the picker is not put up at all.
    modal.pickerActions.push_back([&](QObject *) { shown = true; });
    ChangeCat picker;
    QCOMPARE(picker.DoChangeCategory(), qint64(-1));
    QVERIFY(!shown);
    QCOMPARE(modal.messages.size(), 1);
    // Only the fixed start is compared, since the rest is the database's own reason.
    QVERIFY(modal.messages.first().startsWith(QStringLiteral("Database Error.\n")));
}

QTEST_MAIN(tst_ChangeCat)
#include "tst_ChangeCat.moc"
