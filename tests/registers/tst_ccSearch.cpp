#include "PaneTestData.h"

#include "controls/SpecialLB.h"
#include "data/DBConstants.h"
#include "platform/ScriptedModal.h"
#include "platform/SystemLog.h"
#include "platform/widgets/ListBoxModel.h"
#include "registers/ChangeCat.h"
#include "registers/ccSearch.h"

#include <QAbstractItemModelTester>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace PaneTestData;

namespace {

QStringList listedPayees(const SpecialLB &grid)
{
    QStringList out;
    for (int r = 0; r < grid.ListCount(); ++r)
        out << grid.CellStringValue(r, 3);
    out.sort(); // the search has no order of its own
    return out;
}

// Chooses the category of that name in the picker (OK), or cancels it when name is empty.
std::function<void(QObject *)> pick(const QString &name)
{
    return [name](QObject *window) {
        auto *picker = qobject_cast<ChangeCat *>(window);
        QVERIFY(picker);
        if (name.isEmpty()) {
            picker->btnCancel()->click();
            return;
        }
        for (int r = 0; r < picker->lbCats()->ListCount(); ++r)
            if (picker->lbCats()->Cell(r, 0) == name)
                picker->lbCats()->ListIndex(r);
        picker->btnOK()->click();
    };
}

} // namespace

class tst_ccSearch final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void search_data();
    void search();
    void shortTextKeepsList();
    void rowCells();
    void unpostedFoundOnlyWithItsCategoryRow();
    void changeCategory_data();
    void changeCategory();
    void failedRowRollsBackAll();
    void vanishedRowSkipped();
    void removedCategoryIsNotWritten();
    void updateResets();
    void excelExport();
    void sameOrderOnEveryEngine();

private:
    void submit(const QString &text);

    std::shared_ptr<imDBInterface> m_db;
    std::unique_ptr<ccSearch> m_pane;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    qint64 m_food = 0;
};

void tst_ccSearch::init()
{
    m_db = OpenFresh();
    AddAccount(QStringLiteral("C1"), QStringLiteral("Main"), QStringLiteral("CHECKING"));
    m_food = AddCategory(QStringLiteral("Food"));
    AddCategory(QStringLiteral("Fuel"));
    for (const QString &payee :
         {QStringLiteral("TESCO STORES"), QStringLiteral("Latest news"), QStringLiteral("protest"),
          QStringLiteral("te sco"), QStringLiteral("abc"), QStringLiteral("a_c"), QStringLiteral("axxc"),
          QStringLiteral("O'Brien"), QStringLiteral("50% off"), QStringLiteral("a\\b"), QStringLiteral("a\\\\b")})
        AddTrans(QStringLiteral("C1"), QStringLiteral("2024-02-03"), payee, -1, m_food);
    m_pane = std::make_unique<ccSearch>();
    m_tester = std::make_unique<QAbstractItemModelTester>(m_pane->lbTrans()->Model());
    m_pane->resize(600, 300);
    m_pane->show();
}

void tst_ccSearch::cleanup()
{
    m_tester.reset();
    m_pane.reset();
    imDB::db.reset();
    m_db.reset();
}

void tst_ccSearch::submit(const QString &text)
{
    m_pane->txtSearch()->setText(text);
    m_pane->txtSearch()->setFocus();
    QTest::keyClick(m_pane->txtSearch(), Qt::Key_Return);
}

void tst_ccSearch::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");

    QTest::newRow("start, middle, end, any case") << "tes" << QStringList{"Latest news", "TESCO STORES", "protest"};
    QTest::newRow("underscore is any one character") << "a_c" << QStringList{"a_c", "abc"};
    QTest::newRow("percent is any run") << "a%c" << QStringList{"a_c", "abc", "axxc"};
    QTest::newRow("quote searched as itself") << "o'b" << QStringList{"O'Brien"};
    QTest::newRow("backslash searched as itself") << "a\\b" << QStringList{"a\\b"};
    QTest::newRow("nothing found") << "zzz" << QStringList{};
}

void tst_ccSearch::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    submit(text);
    QCOMPARE(listedPayees(*m_pane->lbTrans()), found);
    QCOMPARE(m_pane->btnChangeCat()->isEnabled(), !found.isEmpty());
}

void tst_ccSearch::shortTextKeepsList()
{
    submit(QStringLiteral("tes"));
    QCOMPARE(m_pane->lbTrans()->ListCount(), 3);
    QVERIFY(m_pane->btnChangeCat()->isEnabled());
    for (const QString &text : {QStringLiteral("ab"), QString()}) {
        submit(text);
        QCOMPARE(m_pane->lbTrans()->ListCount(), 3);
        QVERIFY(!m_pane->btnChangeCat()->isEnabled());
    }
}

void tst_ccSearch::rowCells()
{
    const qint64 key = AddTrans(QStringLiteral("C1"), QStringLiteral("2024-03-09"), QStringLiteral("Unique shop"),
                                1234.5, m_food, QStringLiteral("CREDIT"));
    submit(QStringLiteral("unique"));
    const SpecialLB &grid = *m_pane->lbTrans();
    QCOMPARE(grid.ListCount(), 1);
    QCOMPARE(grid.RowTag(0).toLongLong(), key);
    QStringList cells;
    for (int c = 0; c < 6; ++c)
        cells << grid.Cell(0, c);
    QCOMPARE(cells, (QStringList{"Main", "09-Mar-2024", "CREDIT", "Unique shop", "1,234.50 ", "Food"}));
    QCOMPARE(grid.CellCurrencyValue(0, 4), Currency::FromDouble(1234.5));
}

void tst_ccSearch::unpostedFoundOnlyWithItsCategoryRow()
{
    AddTrans(QStringLiteral("C1"), QStringLiteral("2024-02-03"), QStringLiteral("Waiting room"), -1,
             UnpostedCategoryKey);
    AddTrans(QStringLiteral("C1"), QStringLiteral("2024-02-03"), QStringLiteral("Waiting transfer"), -1,
             ReservedCategoryKey);
    AddTrans(QStringLiteral("ZZ"), QStringLiteral("2024-02-03"), QStringLiteral("Waiting orphan"), -1, m_food);
    submit(QStringLiteral("waiting"));
    QCOMPARE(listedPayees(*m_pane->lbTrans()), QStringList{QStringLiteral("Waiting transfer")});
    AddCategory(QStringLiteral("Unposted"), QStringLiteral("Expense"), UnpostedCategoryKey);
    submit(QStringLiteral("waiting"));
    QCOMPARE(listedPayees(*m_pane->lbTrans()), (QStringList{"Waiting room", "Waiting transfer"}));
}

void tst_ccSearch::changeCategory_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("edited"); // field text when the button is pressed
    QTest::addColumn<QStringList>("relisted");

    QTest::newRow("chosen") << "Fuel"
                            << "tes" << QStringList{"Latest news", "TESCO STORES", "protest"};
    QTest::newRow("reserved category") << "Transfer"
                                       << "tes" << QStringList{"Latest news", "TESCO STORES", "protest"};
    QTest::newRow("field edited, not submitted") << "Fuel"
                                                 << "TESCO" << QStringList{"TESCO STORES"};
    QTest::newRow("field emptied lists all") << "Fuel"
                                             << "" << QStringList{};
    // An empty rebuilt list leaves the button enabled: pressing it again changes nothing.
    QTest::newRow("rebuilt list empty") << "Fuel"
                                        << "zzz" << QStringList{};
    QTest::newRow("cancelled") << ""
                               << "tes" << QStringList{"Latest news", "TESCO STORES", "protest"};
}

void tst_ccSearch::changeCategory()
{
    QFETCH(QString, choice);
    QFETCH(QString, edited);
    QFETCH(QStringList, relisted);

    submit(QStringLiteral("tes"));
    m_pane->txtSearch()->setText(edited);
    ScriptedModal modal;
    modal.pickerActions.push_back(pick(choice));
    SystemLog::Capture log;
    QTest::mouseClick(m_pane->btnChangeCat(), Qt::LeftButton);
    QVERIFY(modal.pickerActions.empty());
    QVERIFY(modal.messages.isEmpty());

    const QString changed = Scalar(QStringLiteral("SELECT COUNT(*) FROM Trans WHERE SecAc <> %1").arg(m_food));
    if (choice.isEmpty()) {
        QVERIFY(log.Lines().isEmpty());
        QCOMPARE(changed, QStringLiteral("0"));
        QCOMPARE(listedPayees(*m_pane->lbTrans()), relisted);
        return;
    }
    const QString key = Scalar(QStringLiteral("SELECT mKey FROM PostAcs WHERE AcName = '%1'").arg(choice));
    QCOMPARE(log.Lines(), QStringList{QStringLiteral("rval = ") + key});
    // Exactly the three listed rows were changed, whatever the field holds now.
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM Trans WHERE SecAc = %1").arg(key)), QStringLiteral("3"));
    QCOMPARE(changed, QStringLiteral("3"));
    if (edited.isEmpty()) {
        QCOMPARE(m_pane->lbTrans()->ListCount(), 11);
    } else {
        QCOMPARE(listedPayees(*m_pane->lbTrans()), relisted);
        for (int r = 0; r < m_pane->lbTrans()->ListCount(); ++r)
            QCOMPARE(m_pane->lbTrans()->CellStringValue(r, 5), choice);
    }
    QVERIFY(m_pane->btnChangeCat()->isEnabled());
}

void tst_ccSearch::failedRowRollsBackAll()
{
    Exec(SQLStatement(QStringLiteral("CREATE TRIGGER no_protest BEFORE UPDATE ON Trans WHEN OLD.Payee = 'protest' "
                                     "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    submit(QStringLiteral("tes"));
    ScriptedModal modal;
    modal.pickerActions.push_back(pick(QStringLiteral("Fuel")));
    QTest::mouseClick(m_pane->btnChangeCat(), Qt::LeftButton);
    QCOMPARE(modal.messages.size(), 1);
    QVERIFY(modal.messages.at(0).startsWith(QStringLiteral("Database Error.\n")));
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM Trans WHERE SecAc <> %1").arg(m_food)), QStringLiteral("0"));
    QCOMPARE(m_pane->lbTrans()->ListCount(), 3);
}

void tst_ccSearch::vanishedRowSkipped()
{
    submit(QStringLiteral("tes"));
    Exec(SQLStatement(QStringLiteral("DELETE FROM Trans WHERE Payee = 'protest'")));
    ScriptedModal modal;
    modal.pickerActions.push_back(pick(QStringLiteral("Fuel")));
    SystemLog::Capture log;
    QTest::mouseClick(m_pane->btnChangeCat(), Qt::LeftButton);
    QVERIFY(modal.messages.isEmpty());
    // The trace of the chosen key is the only line written.
    QCOMPARE(log.Lines().size(), 1);
    QVERIFY(log.Lines().at(0).startsWith(QStringLiteral("rval = ")));
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM Trans WHERE SecAc <> %1").arg(m_food)), QStringLiteral("2"));
    QCOMPARE(listedPayees(*m_pane->lbTrans()), (QStringList{"Latest news", "TESCO STORES"}));
}

// A category removed on the Accounts page while the picker is open is refused when chosen: the
// picker says so, stays open with the categories stored, and no listed row is changed.
void tst_ccSearch::removedCategoryIsNotWritten()
{
    submit(QStringLiteral("tes"));
    ScriptedModal modal;
    bool openAfter = false;
    QStringList offeredAfter;
    modal.pickerActions.push_back([&](QObject *window) {
        auto *picker = qobject_cast<ChangeCat *>(window);
        QVERIFY(picker);
        QTimer::singleShot(0, picker, [&, picker] {
            Exec(SQLStatement(QStringLiteral("DELETE FROM PostAcs WHERE AcName = 'Fuel'")));
            ListBox *list = picker->lbCats();
            int fuel = -1;
            for (int r = 0; r < list->ListCount(); ++r)
                if (list->Cell(r, 0) == QLatin1String("Fuel"))
                    fuel = r;
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->CellRect(fuel, 0).center());
            QTest::mouseClick(picker->btnOK(), Qt::LeftButton);
            openAfter = picker->isVisible();
            for (int r = 0; r < list->ListCount(); ++r)
                offeredAfter << list->Cell(r, 0);
            QTest::mouseClick(picker->btnCancel(), Qt::LeftButton);
        });
        picker->exec(); // the picker runs its own loop, as it does for the user
    });
    SystemLog::Capture log;
    QTest::mouseClick(m_pane->btnChangeCat(), Qt::LeftButton);
    QCOMPARE(modal.messages,
             QStringList{QStringLiteral("The category \"Fuel\" no longer exists. The list of categories has been read "
                                        "again.")});
    QVERIFY(openAfter);
    QCOMPARE(offeredAfter, (QStringList{QStringLiteral("Food"), QStringLiteral("Transfer")}));
    QVERIFY(log.Lines().isEmpty());
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM Trans WHERE SecAc <> %1").arg(m_food)), QStringLiteral("0"));
}

void tst_ccSearch::updateResets()
{
    submit(QStringLiteral("tes"));
    m_pane->Update();
    QCOMPARE(m_pane->lbTrans()->ListCount(), 0);
    QVERIFY(m_pane->txtSearch()->text().isEmpty());
    QVERIFY(!m_pane->btnChangeCat()->isEnabled());
}

void tst_ccSearch::excelExport()
{
    submit(QStringLiteral("tes"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.xlsx"));
    ScriptedModal modal;
    modal.fileAnswers.push_back({file});
    QTest::mouseClick(m_pane->btnExcel(), Qt::LeftButton);
    QCOMPARE(modal.fileRequests.size(), 1);
    QCOMPARE(modal.fileRequests.at(0).suggestedName, QStringLiteral("Searched Transactions.xlsx"));
    QVERIFY(QFileInfo(file).size() > 0);
}

// The rows found come by key on every engine, also after an edit (PostgreSQL then keeps the
// row's new version at the end of its table) and with accounts listed out of key order.
void tst_ccSearch::sameOrderOnEveryEngine()
{
    cleanup();
    for (const TestEngine &engine : AvailableTestEngines()) {
        m_db = engine.open();
        AddAccount(QStringLiteral("B1"), QStringLiteral("Second"), QStringLiteral("CHECKING"));
        AddAccount(QStringLiteral("A1"), QStringLiteral("First"), QStringLiteral("CHECKING"));
        const qint64 food = AddCategory(QStringLiteral("Food"));
        const qint64 fuel = AddCategory(QStringLiteral("Fuel"));
        QList<qint64> keys;
        keys << AddTrans(QStringLiteral("B1"), QStringLiteral("2024-03-01"), QStringLiteral("shop one"), -1, fuel)
             << AddTrans(QStringLiteral("A1"), QStringLiteral("2024-01-01"), QStringLiteral("shop two"), -2, food)
             << AddTrans(QStringLiteral("B1"), QStringLiteral("2024-02-01"), QStringLiteral("shop three"), -3, food)
             << AddTrans(QStringLiteral("A1"), QStringLiteral("2024-02-01"), QStringLiteral("shop four"), -4, fuel);
        SQLStatement edit(QStringLiteral("UPDATE Trans SET TrnAmt = -5 WHERE mKey = :k"));
        edit.Bind(QStringLiteral("k"), keys.first());
        Exec(edit);
        ccSearch pane;
        pane.txtSearch()->setText(QStringLiteral("shop"));
        pane.txtSearch()->setFocus();
        QTest::keyClick(pane.txtSearch(), Qt::Key_Return);
        QList<qint64> listed;
        for (int r = 0; r < pane.lbTrans()->ListCount(); ++r)
            listed << pane.lbTrans()->RowTag(r).toLongLong();
        QVERIFY2(listed == keys, qPrintable(engine.name));
        imDB::db.reset();
        m_db.reset();
    }
}

QTEST_MAIN(tst_ccSearch)
#include "tst_ccSearch.moc"
