/*
 * Runs the QIF button of the import page from click to database and checks which rows land in
 * ImportTrans. init opens a test engine, stores three accounts and builds the page. A test then
 * calls import, which queues the file dialog's answer and a picker script before it starts the
 * button's action. The page works through both while that action runs, so staged() and the
 * recorded messages can be compared straight afterwards. Files come from the samples folder or are
 * written into a temporary folder that lasts for one test.
 */
#include "controls/SpecialLB.h"
#include "data/DBAccounts.h"
#include "data/imDB.h"
#include "import/AcSelect.h"
#include "import/ccImportData.h"
#include "platform/ScriptedModal.h"
#include "platform/widgets/ListBox.h"
#include "tests/support/DbTestEngines.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

void addAccount(const QString &acctID, const QString &name)
{
    DBAccounts account;
    account.AcctID = acctID;
    account.AcName = name;
    account.AcType = QStringLiteral("CHECKING");
    account.SaveData();
}

// The staged rows in key order, one text each: account|id|date|payee|amount|letter|type|ref.
QStringList staged()
{
    // A null record set gives an empty list, just as an empty table does.
    QStringList rows;
    const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(QStringLiteral(
        "SELECT AcctID, FITID, DtPosted, Payee, TrnAmt, BankOrCredit, TrnType, RefNum, DoesExist FROM ImportTrans "
        "ORDER BY mKey")));
    for (; rs && !rs->AfterLastRow(); rs->MoveNext()) {
        QStringList fields;
        // IdxField counts from 1, so 1 to 8 are the columns AcctID to RefNum and 9 is DoesExist.
        for (int i = 1; i <= 8; ++i)
            fields << rs->IdxField(i).StringValue();
        // The ninth part appears only when the flag is set, so an expected text that ends after
        // the ref also states that DoesExist is false.
        if (rs->IdxField(9).BooleanValue())
            fields << QStringLiteral("exists");
        rows << fields.join(QLatin1Char('|'));
    }
    return rows;
}

// Picker scripts: choose the row with this account id, or close it without a choice.
std::function<void(QObject *)> choose(const QString &acctID)
{
    // The id is captured by value because the script runs later, when the picker opens, and the
    // argument may be gone by then.
    return [acctID](QObject *window) {
        auto *picker = qobject_cast<AcSelect *>(window);
        QVERIFY(picker);
        for (int row = 0; row < picker->lbAc()->ListCount(); ++row)
            if (picker->lbAc()->RowTag(row).toString() == acctID)
                picker->lbAc()->ListIndex(row);
        // If no row carries the id, OK is still pressed, with whatever selection the picker has.
        picker->btnOK_Action();
    };
}

} // namespace

// One object serves all tests and engines; init and cleanup renew the folder, the scripted modal
// and the page around each test.
class tst_ImportQIF final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();
    void stagesTheStatement();
    void noAccountNoImport_data();
    void noAccountNoImport();
    void duplicatesArePerAccount();
    void laterStatementAddsOnlyNewOnes();
    void placeWithinDateDecides();
    void amountsAndMissingDates();
    void severalFilesAtOnce();
    void unreadableFileIsReported();
    void overlongAccountId();

private:
    QString write(const QByteArray &bytes);
    void import(const QStringList &files, const std::function<void(QObject *)> &pick);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedModal> m_modal;
    std::unique_ptr<ccImportData> m_page;
    // Not reset between tests, so file names keep counting up: f1.qif, f2.qif and so on.
    int m_files = 0;
};

// Every test runs on each engine: SQLite always, PostgreSQL where a test server is set.
void tst_ImportQIF::initTestCase_data()
{
    AddTestEngineRows();
}

void tst_ImportQIF::init()
{
    QFETCH_GLOBAL(int, engine);
    // The global data row holds an index into the list of available engines, not the engine
    // itself.
    AvailableTestEngines().at(size_t(engine)).open();
    addAccount(QStringLiteral("ACC1"), QStringLiteral("Current"));
    addAccount(QStringLiteral("ACC2"), QStringLiteral("Savings"));
    // This account has no id; the "empty account id" case looks it up by its name.
    addAccount(QString(), QStringLiteral("No Id"));
    m_dir = std::make_unique<QTemporaryDir>();
    m_modal = std::make_unique<ScriptedModal>();
    m_page = std::make_unique<ccImportData>();
}

void tst_ImportQIF::cleanup()
{
    // The page goes first, while the modal script and the database it works with still exist; the
    // database is closed last.
    m_page.reset();
    m_modal.reset();
    m_dir.reset();
    imDB::db.reset();
}

QString tst_ImportQIF::write(const QByteArray &bytes)
{
    const QString path = m_dir->filePath(QStringLiteral("f%1.qif").arg(++m_files));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

void tst_ImportQIF::import(const QStringList &files, const std::function<void(QObject *)> &pick)
{
    // Both answers must be queued before the action starts, because the page asks for them while
    // the action is running.
    m_modal->fileAnswers.push_back(files);
    m_modal->pickerActions.push_back(pick);
    m_page->btnQIF_Action();
}

void tst_ImportQIF::stagesTheStatement()
{
    // Attached before the import so that it watches the list model through the rebuild and reports
    // any break of the model rules as a test failure.
    QAbstractItemModelTester tester(m_page->lbImp()->model());
    import({QStringLiteral(OSTREL_TEST_SAMPLES "/statement_bank.qif")}, choose(QStringLiteral("ACC1")));
    QCOMPARE(m_modal->fileRequests.size(), 1);
    QCOMPARE(m_modal->fileRequests.first().title, QStringLiteral("Import a QIF Financial File"));
    // The id is the date followed by a five-digit place within that date: the two lines of 31
    // January get 00001 and 00002, and 1 February starts again at 00001. The three bars at the end
    // stand for empty letter, type and ref.
    QCOMPARE(staged(), (QStringList{"ACC1|2024013100001|2024-01-31|CORNER SHOP 12|-12.5|||",
                                    "ACC1|2024013100002|2024-01-31|CITY GARAGE|-1234.56|||",
                                    "ACC1|2024020100001|2024-02-01|SALARY|2000|||"}));
    // The staged list is rebuilt at the end.
    QCOMPARE(m_page->lbImp()->ListCount(), 3);
    QVERIFY(m_modal->messages.isEmpty());
}

// Each row is one way to end up without a usable account or file. None of them may stage anything,
// refresh the list or show a message.
void tst_ImportQIF::noAccountNoImport_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel") << "cancel";
    QTest::newRow("OK without row") << "ok";
    QTest::newRow("empty account id") << "empty";
    QTest::newRow("file dialog cancelled") << "no file";
}

void tst_ImportQIF::noAccountNoImport()
{
    QFETCH(QString, how);
    // A row staged earlier but not yet listed: the list must stay as it was.
    imDB::db->SQLExecute(
        SQLStatement(QStringLiteral("insert into ImportTrans(AcctID, FITID, DtPosted, Payee, TrnAmt, DoesExist) values "
                                    "('ACC1', 'X', '2024-01-01', 'P', 1, 0)")));
    bool pickerShown = false;
    // Capturing by reference is fine here, since import runs the script before it returns and the
    // locals are still alive.
    const auto pick = [&](QObject *window) {
        pickerShown = true;
        auto *picker = qobject_cast<AcSelect *>(window);
        if (how == QLatin1String("cancel")) {
            picker->btnCancel_Action();
        } else if (how == QLatin1String("ok")) {
            picker->btnOK_Action();
        } else {
            for (int row = 0; row < picker->lbAc()->ListCount(); ++row)
                if (picker->lbAc()->Cell(row, 0) == QLatin1String("No Id"))
                    picker->lbAc()->ListIndex(row);
            picker->btnOK_Action();
        }
    };
    // An empty list is how the scripted file dialog says that it was cancelled.
    const QStringList files = how == QLatin1String("no file")
                                  ? QStringList()
                                  : QStringList{QStringLiteral(OSTREL_TEST_SAMPLES "/statement_bank.qif")};
    import(files, pick);
    // Without a file the picker must not open at all; its queued script is then dropped with the
    // modal in cleanup.
    QCOMPARE(pickerShown, how != QLatin1String("no file"));
    QCOMPARE(staged().size(), 1);
    // The page was built before the row was inserted, so a count of 0 shows that the list was not
    // rebuilt; a rebuild would have found that row.
    QCOMPARE(m_page->lbImp()->ListCount(), 0);
    QVERIFY(m_modal->messages.isEmpty());
}

void tst_ImportQIF::duplicatesArePerAccount()
{
    const QString file = QStringLiteral(OSTREL_TEST_SAMPLES "/statement_bank.qif");
    import({file}, choose(QStringLiteral("ACC1")));
    import({file}, choose(QStringLiteral("ACC1")));
    QCOMPARE(staged().size(), 3);
    import({file}, choose(QStringLiteral("ACC2")));
    // The same three ids are new for the other account, so 3 + 3 rows are staged.
    QCOMPARE(staged().size(), 6);
    // Once posted, the register holds them: still known.
    imDB::db->SQLExecute(
        SQLStatement(QStringLiteral("insert into Trans(AcctID, FITID, DtPosted, Payee, TrnAmt, SecAc) "
                                    "select AcctID, FITID, DtPosted, Payee, TrnAmt, 999999999 from ImportTrans")));
    // With the staging table empty, only the register can still tell that the ids are known.
    imDB::db->SQLExecute(SQLStatement(QStringLiteral("delete from ImportTrans")));
    import({file}, choose(QStringLiteral("ACC2")));
    QCOMPARE(staged().size(), 0);
}

void tst_ImportQIF::laterStatementAddsOnlyNewOnes()
{
    import({write("!Type:Bank\nD05/03/2024\nPA\nT-1\n^\nD05/03/2024\nPB\nT-2\n^\n")}, choose(QStringLiteral("ACC1")));
    import({write("!Type:Bank\nD05/03/2024\nPA\nT-1\n^\nD05/03/2024\nPB\nT-2\n^\nD05/03/2024\nPC\nT-3\n^\n")},
           choose(QStringLiteral("ACC1")));
    const QStringList rows = staged();
    QCOMPARE(rows.size(), 3);
    // Known lines still take up their places: A and B count as 1 and 2, so C becomes 00003
    // although it is the only line added.
    QCOMPARE(rows.last(), QStringLiteral("ACC1|2024030500003|2024-03-05|C|-3|||"));
}

void tst_ImportQIF::placeWithinDateDecides()
{
    import({write("!Type:Bank\nD05/03/2024\nPA\nT-1\n^\n")}, choose(QStringLiteral("ACC1")));
    // Another transaction in the first place of the date counts as known; the date coming back
    // after another is the date's second transaction, not its first again.
    import({write("!Type:Bank\nD05/03/2024\nPNEW\nT-9\n^\nD06/03/2024\nPB\nT-2\n^\nD05/03/2024\nPC\nT-3\n^\n")},
           choose(QStringLiteral("ACC1")));
    // NEW would get 2024030500001, which A already holds, so it is dropped. C is the second line
    // of 5 March in its file and gets 00002, even though 6 March stands between.
    QCOMPARE(staged(), (QStringList{"ACC1|2024030500001|2024-03-05|A|-1|||", "ACC1|2024030600001|2024-03-06|B|-2|||",
                                    "ACC1|2024030500002|2024-03-05|C|-3|||"}));
}

void tst_ImportQIF::amountsAndMissingDates()
{
    // Of six transactions three are staged. A missing amount, 0.00 and 0.00004 are all left out.
    // 31/02 is no date in either order, 03/25 can only be month first, and the comma in -2,50 is
    // read as the decimal sign.
    const QString file =
        write("!Type:Bank\nD01/01/2024\nPNO AMOUNT\n^\nD01/01/2024\nPZERO\nT0.00\n^\nPNO DATE\nT4.5\n^\n"
              "D02/01/2024\nPTINY\nT0.00004\n^\nD31/02/2024\nPBAD DATE\nT-3\n^\n"
              "D03/25/2024\nPMONTH FIRST\nT-2,50\n^\n");
    import({file}, choose(QStringLiteral("ACC2")));
    // A date that cannot be read is the zero date here and once posted, and the user is told.
    QCOMPARE(staged(), (QStringList{"ACC2|1904010100001|1904-01-01|NO DATE|4.5|||",
                                    "ACC2|1904010100002|1904-01-01|BAD DATE|-3|||",
                                    "ACC2|2024032500001|2024-03-25|MONTH FIRST|-2.5|||"}));
    // Both undated lines share a single message for the file.
    QCOMPARE(m_modal->messages.size(), 1);
    QVERIFY(m_modal->messages.first().contains(QStringLiteral("2 transactions of ") + file));
}

void tst_ImportQIF::severalFilesAtOnce()
{
    const QByteArray both = "!Type:Bank\nD07/03/2024\nPSAME\nT-7\n^\n";
    import({write(both), write(both + "D08/03/2024\nPNEXT\nT-8\n^\n")}, choose(QStringLiteral("ACC1")));
    // Places are counted afresh for each file, so SAME gets 2024030700001 twice and is staged
    // once; NEXT is the second row.
    QCOMPARE(staged().size(), 2);
}

void tst_ImportQIF::unreadableFileIsReported()
{
    // The path is never created, so opening it must fail; the good file after it is still
    // imported.
    const QString missing = m_dir->filePath(QStringLiteral("missing.qif"));
    import({missing, write("!Type:Bank\nD07/03/2024\nPOK\nT-7\n^\n")}, choose(QStringLiteral("ACC1")));
    QCOMPARE(m_modal->messages.size(), 1);
    QVERIFY(m_modal->messages.first().contains(missing));
    QCOMPARE(staged().size(), 1);
}

void tst_ImportQIF::overlongAccountId()
{
    const QString longID(31, QLatin1Char('9'));
    addAccount(longID, QStringLiteral("Long"));
    import({QStringLiteral(OSTREL_TEST_SAMPLES "/statement_bank.qif")}, choose(longID));
    // Closing the picker without an account gives no message, so the single message here shows
    // that the 31-character id was chosen and then refused.
    QCOMPARE(m_modal->messages.size(), 1);
    QCOMPARE(staged().size(), 0);
}

// The moc file has to be included below because the Q_OBJECT class is declared in this source file
// and not in a header.
QTEST_MAIN(tst_ImportQIF)
#include "tst_ImportQIF.moc"
