/*
 * Drives the import page through its own buttons against a real database and compares what reaches
 * the staging table ImportTrans, the register table Trans, the page's list and the message boxes.
 * A test usually adds accounts, queues the answer to the file dialog, clicks an import button and
 * reads the tables back with SQL; posting is then started with the process button. The helpers and
 * the page both work on the global imDB::db, so it has to be set before any of them runs. Dialogs
 * and messages go through one ScriptedModal, whose queued answers must be in place before the
 * click and whose recorded messages pile up until a test clears them.
 */
#include "controls/SpecialLB.h"
#include "data/DBConstants.h"
#include "data/imDB.h"
#include "import/AcSelect.h"
#include "import/ccImportData.h"
#include "platform/ScriptedModal.h"
#include "platform/widgets/ListBox.h"
#include "tests/support/DbTestEngines.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// The macro has to be a string literal, since the slash is joined to it at compile time. The name
// is read as Latin-1.
QString sample(const char *name)
{
    return QStringLiteral(OSTREL_TEST_SAMPLES "/") + QLatin1String(name);
}

// Runs set-up SQL that must succeed. QVERIFY2 returns from this helper only: a failure is recorded
// against the running test, but the caller goes on with its next line.
void exec(const QString &sql)
{
    imDB::db->SQLExecute(SQLStatement(sql));
    QVERIFY2(!imDB::db->Error(), qPrintable(imDB::db->ErrorMessage()));
}

// The rows of a query, each as its columns joined by "|".
QStringList rows(const QString &sql)
{
    // A null record set skips the loop, so a failed query gives the same empty list as a query
    // without rows.
    QStringList out;
    const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(sql));
    for (; rs && !rs->AfterLastRow(); rs->MoveNext()) {
        QStringList fields;
        // Fields are numbered from 1, so the last index is FieldCount() itself. A NULL reads as
        // empty text: a row of '4' and NULL becomes "4|".
        for (int i = 1; i <= rs->FieldCount(); ++i)
            fields << rs->IdxField(i).StringValue();
        out << fields.join(QLatin1Char('|'));
    }
    return out;
}

// Gives -1 when the query returns nothing, which keeps a failed query apart from an empty table,
// whose count is 0. The table name is pasted into the SQL, so it must be a plain identifier.
qint64 count(const QString &table)
{
    const QStringList r = rows(QStringLiteral("SELECT count(*) FROM ") + table);
    return r.isEmpty() ? -1 : r.first().toLongLong();
}

// Two accounts may be given the same acctID under different names; the listing test depends on
// that.
void addAccount(const QString &name, const QString &acctID)
{
    SQLStatement st(QStringLiteral("INSERT INTO Accounts (AcctID, AcName, AcType, OpBal, CreditLimit, Notes) "
                                   "VALUES (:id, :name, 'Bank', 0, 0, '')"));
    st.Bind(QStringLiteral("id"), acctID);
    st.Bind(QStringLiteral("name"), name);
    imDB::db->SQLExecute(st);
}

// Writes a staged row directly, past the page's import, so a test can set up what an import would
// skip or mark itself, such as an amount of 0 or a doesExist other than 0. The date is the same
// for all rows made here, so tests tell them apart by fitID and payee.
void stageRow(const QString &acctID, const QString &fitID, const QString &payee, double amount, int doesExist = 0)
{
    SQLStatement st(QStringLiteral("INSERT INTO ImportTrans (BankOrCredit, AcctID, FITID, TrnType, DtPosted, RefNum, "
                                   "Payee, TrnAmt, DoesExist) VALUES ('B', :a, :f, 'DEBIT', '2019-05-01', '', :p, :t, "
                                   ":d)"));
    st.Bind(QStringLiteral("a"), acctID);
    st.Bind(QStringLiteral("f"), fitID);
    st.Bind(QStringLiteral("p"), payee);
    st.Bind(QStringLiteral("t"), amount);
    st.Bind(QStringLiteral("d"), qint64(doesExist));
    imDB::db->SQLExecute(st);
}

} // namespace

// Fixture whose page, scripted dialogs and temporary directory are made anew for each test and
// data row by init. The slots with names ending in _data supply rows to the slot named before that
// ending.
class tst_ImportData final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();

    void emptyStagingDisablesProcess();
    void importListsStagedRowsOfKnownAccounts();
    void importStagesEachTransactionOnce();
    void cancelledDialogsDoNothing();
    void unreadableFileIsReportedAndOthersImported();
    void stagingRule_data();
    void stagingRule();
    void stagingIsAllOrNothingPerFile();
    void cancelEndsTheWholeImport_data();
    void cancelEndsTheWholeImport();
    void processPostsWithFilterCategories();
    void processIsAllOrNothing();
    void processKeepsRowsMarkedOtherwise();
    void processWithoutConnectionChangesNothing();
    void screenEditsAreNotStored();

private:
    QString writeFile(const QString &text);
    void clickOFX(const QStringList &files);

    // Holds the scripted answers and the messages shown. It is created before the page and
    // released after it, so it is there for the page's whole life.
    std::unique_ptr<ScriptedModal> m_modal;
    std::unique_ptr<ccImportData> m_page;
    // Watches the model of the page's list and fails the running test when the model breaks the
    // rules of QAbstractItemModel, for instance by signalling a row change wrongly.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Not set back by init, so file names go on counting through the whole run: s1.ofx, s2.ofx and
    // so on.
    int m_files = 0;
    // Name of the engine in use. Tests compare it with "SQLite" to choose the trigger syntax.
    QString m_engine;
};

// Every test runs on each database engine the suite has.
void tst_ImportData::initTestCase_data()
{
    AddTestEngineRows();
}

void tst_ImportData::init()
{
    // The global row carries only an index into AvailableTestEngines(), so that list must keep the
    // same order between the making of the rows and this lookup.
    QFETCH_GLOBAL(int, engine);
    const TestEngine chosen = AvailableTestEngines().at(size_t(engine));
    m_engine = chosen.name;
    // The database comes first because the page and the SQL helpers reach it through this global.
    imDB::db = chosen.open();
    m_modal = std::make_unique<ScriptedModal>();
    m_page = std::make_unique<ccImportData>();
    m_page->show();
    m_tester = std::make_unique<QAbstractItemModelTester>(m_page->lbImp()->model());
    m_dir = std::make_unique<QTemporaryDir>();
}

// Takes the fixture down in the reverse order of init: the tester before the page whose model it
// watches, the page before the dialogs, the database last. The directory stays until the next init
// replaces it.
void tst_ImportData::cleanup()
{
    m_tester.reset();
    m_page.reset();
    m_modal.reset();
    imDB::db.reset();
}

// Writes the text as UTF-8 under a new name and returns the path. The file is flushed and closed
// when f leaves scope, so the caller can import it at once. QIF text gets the .ofx ending too.
QString tst_ImportData::writeFile(const QString &text)
{
    const QString path = m_dir->filePath(QStringLiteral("s%1.ofx").arg(++m_files));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text.toUtf8());
    return path;
}

// The answer is queued first because click() runs the page's handler before it returns. For the
// same reason a test can check tables and messages on the line after this call.
void tst_ImportData::clickOFX(const QStringList &files)
{
    m_modal->fileAnswers.push_back(files);
    m_page->btnOFX()->click();
}

void tst_ImportData::emptyStagingDisablesProcess()
{
    m_page->Update();
    // One explicit Update gives a count of 1, so creating and showing the page in init has added
    // none.
    QCOMPARE(m_page->UpdateCount(), 1);
    QCOMPARE(m_page->lbImp()->ListCount(), 0);
    QVERIFY(!m_page->btnProcess()->isEnabled());
    QVERIFY(m_page->btnOFX()->isEnabled());
    QCOMPARE(m_page->btnDDM()->text(), QStringLiteral("Import DDMs"));
}

void tst_ImportData::importListsStagedRowsOfKnownAccounts()
{
    // Names sort otherwise than the account ids; the card's id is shared by two accounts; the
    // second bank statement's account is unknown.
    addAccount(QStringLiteral("Zed Bank"), QStringLiteral("12345600012345"));
    addAccount(QStringLiteral("Card"), QStringLiteral("4111000011112222"));
    addAccount(QStringLiteral("Card Copy"), QStringLiteral("4111000011112222"));
    clickOFX({sample("ofx_banks_and_card.ofx")});

    QCOMPARE(m_modal->fileRequests.size(), 1);
    QCOMPARE(m_modal->fileRequests[0].title, QStringLiteral("Import an OFX Financial File"));
    QCOMPARE(m_modal->fileRequests[0].prompt, QStringLiteral("Select OFX File"));
    // Six rows are staged but five listed: three of Zed Bank, one of the card and two of the
    // unknown account. The card row is listed twice, once for each account with its id, and the
    // two unknown ones not at all: 3 + 2 = 5.
    QCOMPARE(count(QStringLiteral("ImportTrans")), 6);

    SpecialLB *lb = m_page->lbImp();
    QCOMPARE(lb->ListCount(), 5);
    const QStringList expected = {
        "Zed Bank|DEBIT|2019-02-04|GROCER LTD CARD 1234|-45.67|No", "Zed Bank|CREDIT|2019-02-15|SALARY ACME|2500|No",
        "Zed Bank|CHECK|2019-02-20|CHEQUE 100123|-120.5|No", "Card|DEBIT|2019-02-10|BOOKSHOP ONLINE|-99.99|No",
        "Card Copy|DEBIT|2019-02-10|BOOKSHOP ONLINE|-99.99|No"};
    QStringList shown;
    // Builds one line of text per list row in the form used by expected. Amounts appear without
    // trailing zeros, so -120.50 reads "-120.5".
    for (int r = 0; r < lb->ListCount(); ++r) {
        shown << (QStringList{lb->CellStringValue(r, 0), lb->CellStringValue(r, 1), lb->CellDateValue(r, 2).SQLDate(),
                              lb->CellStringValue(r, 3), lb->CellCurrencyValue(r, 4).ToString(),
                              lb->CellCheckBoxValue(r, 5) ? QStringLiteral("Yes") : QStringLiteral("No")})
                     .join(QLatin1Char('|'));
    }
    // The two card rows come in either order: only the account id and date are ordered.
    QCOMPARE(shown.mid(0, 3), expected.mid(0, 3));
    // A set ignores the order but still catches one card row shown twice, since the set would then
    // hold one entry instead of two.
    QCOMPARE(QSet<QString>(shown.begin() + 3, shown.end()), QSet<QString>(expected.begin() + 3, expected.end()));
    QVERIFY(m_page->btnProcess()->isEnabled());
    // The time of day is not kept.
    QCOMPARE(rows(QStringLiteral("SELECT DtPosted FROM ImportTrans WHERE FITID = 'FIT0003'")),
             QStringList{QStringLiteral("2019-02-20")});
}

void tst_ImportData::importStagesEachTransactionOnce()
{
    addAccount(QStringLiteral("Bank"), QStringLiteral("12345600012345"));
    // The same file twice in one import, then again later: staged once.
    clickOFX({sample("ofx_bank_sgml.ofx"), sample("ofx_bank_sgml.ofx")});
    // The second copy in the same import finds its three ids already staged, which accounts for
    // the first of the two messages below.
    QCOMPARE(count(QStringLiteral("ImportTrans")), 3);
    // This file carries the same three transactions, so it adds no row and gives the second
    // message.
    clickOFX({sample("ofx_bank_lowercase.ofx")});
    QCOMPARE(count(QStringLiteral("ImportTrans")), 3);
    // A file with nothing new says so, rather than nothing at all.
    QCOMPARE(m_modal->messages,
             (QStringList{QStringLiteral("No new transactions: 3 of ") + sample("ofx_bank_sgml.ofx") +
                              QStringLiteral(" were already imported."),
                          QStringLiteral("No new transactions: 3 of ") + sample("ofx_bank_lowercase.ofx") +
                              QStringLiteral(" were already imported.")}));
    // Messages add up over the test, so they are cleared before the next step counts its own.
    m_modal->messages.clear();

    // Once posted, the register's copy keeps it out too.
    m_page->btnProcess()->click();
    QCOMPARE(count(QStringLiteral("Trans")), 3);
    QCOMPARE(count(QStringLiteral("ImportTrans")), 0);
    clickOFX({sample("ofx_bank_sgml.ofx")});
    QCOMPARE(count(QStringLiteral("ImportTrans")), 0);
    QCOMPARE(m_page->lbImp()->ListCount(), 0);
    QVERIFY(!m_page->btnProcess()->isEnabled());
    QCOMPARE(m_modal->messages, QStringList{QStringLiteral("No new transactions: 3 of ") + sample("ofx_bank_sgml.ofx") +
                                            QStringLiteral(" were already imported.")});
    m_modal->messages.clear();

    // The same transaction id under two account ids is two transactions.
    const auto statement = [](const QString &account) -> QString {
        // The stored account id is the bank id followed by the account number: 9 and X give "9X".
        // The inner tags are left unclosed, as SGML-style OFX allows.
        return QStringLiteral("<STMTRS><BANKACCTFROM><BANKID>9<ACCTID>") + account +
               QStringLiteral("</BANKACCTFROM><STMTTRN><DTPOSTED>20240301<TRNAMT>-1<FITID>SAME</STMTTRN></STMTRS>");
    };
    clickOFX({writeFile(QStringLiteral("<OFX><BANKMSGSRSV1>") + statement(QStringLiteral("X")) +
                        statement(QStringLiteral("Y")) + QStringLiteral("</BANKMSGSRSV1></OFX>"))});
    QCOMPARE(rows(QStringLiteral("SELECT AcctID, FITID FROM ImportTrans ORDER BY mKey")),
             (QStringList{"9X|SAME", "9Y|SAME"}));
    // Neither account id names an account: the import says so, naming them and what to do.
    QCOMPARE(m_modal->messages.size(), 1);
    QVERIFY2(m_modal->messages.first().startsWith(
                 QStringLiteral("2 staged transactions belong to account ids that no account has: \"9X\", \"9Y\".")),
             qPrintable(m_modal->messages.first()));
    QVERIFY2(m_modal->messages.first().contains(QStringLiteral("give an account that id on the Accounts page")),
             qPrintable(m_modal->messages.first()));
    // No staged row belongs to a known account here, so the message must leave out the words about
    // posting them with the others.
    QVERIFY(!m_modal->messages.first().contains(QStringLiteral("posts them with the others")));

    // Once an account has one of the ids, its row is listed and can be posted.
    addAccount(QStringLiteral("Nine X"), QStringLiteral("9X"));
    m_page->Update();
    QCOMPARE(m_page->lbImp()->ListCount(), 1);
    QVERIFY(m_page->btnProcess()->isEnabled());
}

void tst_ImportData::cancelledDialogsDoNothing()
{
    addAccount(QStringLiteral("Bank"), QStringLiteral("A1"));
    // The list is filled before the row is staged. If a cancelled dialog rebuilt it, the count
    // checked below would be 1 instead of 0.
    m_page->Update();
    stageRow(QStringLiteral("A1"), QStringLiteral("F"), QStringLiteral("P"), -1);
    // No scripted answer: each dialog is cancelled, and the list is not rebuilt.
    m_page->btnOFX()->click();
    m_page->btnQIF()->click();
    m_page->btnDDM()->click();
    QCOMPARE(m_modal->fileRequests.size(), 3);
    QCOMPARE(m_modal->fileRequests[1].title, QStringLiteral("Import a QIF Financial File"));
    QCOMPARE(m_modal->fileRequests[2].title, QStringLiteral("Import a CSV File of DDMs"));
    QCOMPARE(m_modal->fileRequests[2].prompt, QStringLiteral("Select CSV File"));
    QCOMPARE(m_page->lbImp()->ListCount(), 0);
    QVERIFY(m_modal->messages.isEmpty());
    QVERIFY(m_modal->pickerActions.empty());
    QCOMPARE(count(QStringLiteral("ImportTrans")), 1);
}

void tst_ImportData::unreadableFileIsReportedAndOthersImported()
{
    addAccount(QStringLiteral("Bank"), QStringLiteral("12345600012345"));
    const QString missing = m_dir->filePath(QStringLiteral("gone.ofx"));
    // The missing file gives the only message, the garbage file gives neither a message nor rows,
    // and the last one stages its three rows. The bad files come first to show that they do not
    // stop the import.
    clickOFX({missing, sample("ofx_garbage.ofx"), sample("ofx_bank_sgml.ofx")});
    QCOMPARE(m_modal->messages, QStringList{QStringLiteral("The file could not be read:\n") + missing +
                                            QStringLiteral("\nThe file cannot be opened.")});
    QCOMPARE(count(QStringLiteral("ImportTrans")), 3);
    QCOMPARE(m_page->lbImp()->ListCount(), 3);
}

void tst_ImportData::stagingRule_data()
{
    QTest::addColumn<QString>("transactions");
    QTest::addColumn<QStringList>("staged"); // AcctID|FITID|TrnAmt of each stored row, by key

    // The amount fills %1 and the id fills %2, the reverse of the lambda's own parameter order.
    // The two-argument arg() replaces both in one pass, so a percent sign in one value cannot be
    // taken for a placeholder.
    const auto trn = [](const QString &fitid, const QString &amount) -> QString {
        return QStringLiteral("<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20190220235900<TRNAMT>%1<FITID>%2<NAME>X</STMTTRN>")
            .arg(amount, fitid);
    };
    // Z1 and Z2 are zero and Z3 is no number, so they are skipped. Z4 is not zero when it is
    // tested, so it is staged, although 0.004 reads back as 0.
    QTest::newRow("zero and unreadable amounts are skipped")
        << trn("Z1", "0") + trn("Z2", "-0.00") + trn("Z3", "N/A") + trn("Z4", "0.004") << QStringList{"1A|Z4|0"};
    // The first one wins: the row with -1 is kept and the later -2 is dropped, even though the
    // amounts differ.
    QTest::newRow("same id twice in a file") << trn("D1", "-1") + trn("D1", "-2") << QStringList{"1A|D1|-1"};
    QTest::newRow("quotes in ids") << trn("it's \"q\"", "-3") + trn("it's \"q\"", "-4")
                                   << QStringList{"1A|it's \"q\"|-3"};
    QTest::newRow("empty ids equal each other") << trn("", "-5") + trn("", "-6") << QStringList{"1A||-5"};
}

void tst_ImportData::stagingRule()
{
    QFETCH(QString, transactions);
    QFETCH(QStringList, staged);
    const QString file = QStringLiteral("<OFX><BANKMSGSRSV1><STMTRS><BANKACCTFROM><BANKID>1<ACCTID>A</BANKACCTFROM>"
                                        "<BANKTRANLIST>") +
                         transactions + QStringLiteral("</BANKTRANLIST></STMTRS></BANKMSGSRSV1></OFX>");
    clickOFX({writeFile(file)});
    QCOMPARE(rows(QStringLiteral("SELECT AcctID, FITID, TrnAmt FROM ImportTrans ORDER BY mKey")), staged);
    // No account has the id "1A": staged, yet not listed, and the user is told.
    QCOMPARE(m_page->lbImp()->ListCount(), 0);
    QVERIFY(!m_page->btnProcess()->isEnabled());
    // The one message is about the unknown account. Skipped and repeated transactions bring no
    // message of their own as long as something new was staged.
    QCOMPARE(m_modal->messages.size(), 1);
    QVERIFY(m_modal->messages.first().contains(QStringLiteral("\"1A\"")));
}

// A file is staged in one transaction: a refused row leaves nothing of its file staged, with one
// message naming the file and the reason; the other files of the import are staged.
void tst_ImportData::stagingIsAllOrNothingPerFile()
{
    addAccount(QStringLiteral("Bank"), QStringLiteral("1A"));
    // Makes one transaction per payee with a running number in its id: "FIRST,BOOM,THIRD" gives
    // the ids FIRST1, BOOM2 and THIRD3. The first arg() fills both places of %1, the second fills
    // %2.
    const auto file = [this](const QString &payees) {
        QString trns;
        int i = 0;
        for (const QString &payee : payees.split(QLatin1Char(',')))
            trns += QStringLiteral("<STMTTRN><DTPOSTED>20240301<TRNAMT>-1<FITID>%1%2<NAME>%1</STMTTRN>")
                        .arg(payee)
                        .arg(++i);
        return writeFile(QStringLiteral("<OFX><BANKMSGSRSV1><STMTRS><BANKACCTFROM><BANKID>1<ACCTID>A</BANKACCTFROM>"
                                        "<BANKTRANLIST>") +
                         trns + QStringLiteral("</BANKTRANLIST></STMTRS></BANKMSGSRSV1></OFX>"));
    };
    // The trigger makes the database itself refuse one payee. SQLite takes the body inside the
    // trigger; the other branch is PostgreSQL, where the function must exist before the trigger
    // can name it.
    if (m_engine == QLatin1String("SQLite")) {
        exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON ImportTrans WHEN NEW.Payee = 'BOOM' "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    } else {
        exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN IF NEW.Payee = 'BOOM' THEN "
                            "RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"));
        exec(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE INSERT ON ImportTrans FOR EACH ROW EXECUTE FUNCTION refuse()"));
    }
    // BOOM stands second, so FIRST has already been inserted when the refusal comes and has to be
    // rolled back.
    const QString bad = file(QStringLiteral("FIRST,BOOM,THIRD"));
    const QString good = file(QStringLiteral("ONE,TWO"));
    clickOFX({bad, good});
    QCOMPARE(m_modal->messages.size(), 1);
    QVERIFY2(m_modal->messages[0].contains(bad) && m_modal->messages[0].contains(QStringLiteral("refused")),
             qPrintable(m_modal->messages[0]));
    QCOMPARE(rows(QStringLiteral("SELECT Payee FROM ImportTrans ORDER BY mKey")), (QStringList{"ONE", "TWO"}));
    QCOMPARE(m_page->lbImp()->ListCount(), 2);

    // Once the cause is gone, the same file stages whole.
    exec(m_engine == QLatin1String("SQLite") ? QStringLiteral("DROP TRIGGER refuse")
                                             : QStringLiteral("DROP TRIGGER refuse ON ImportTrans"));
    // If FIRST had survived the refusal, it would come before ONE in the key order below instead
    // of after TWO.
    clickOFX({bad});
    QCOMPARE(rows(QStringLiteral("SELECT Payee FROM ImportTrans ORDER BY mKey")),
             (QStringList{"ONE", "TWO", "FIRST", "BOOM", "THIRD"}));
    QCOMPARE(m_modal->messages.size(), 1);
}

void tst_ImportData::cancelEndsTheWholeImport_data()
{
    QTest::addColumn<bool>("qif");
    QTest::newRow("OFX") << false;
    QTest::newRow("QIF") << true;
}

// Cancel in the progress window while the second of three files is staged: that file and the
// third stay unstaged, and the closing message names the file staged before the cancel.
void tst_ImportData::cancelEndsTheWholeImport()
{
    QFETCH(bool, qif);
    addAccount(QStringLiteral("Bank"), QStringLiteral("1A"));
    QStringList files;
    for (int f = 1; f <= 3; ++f) {
        QString text = qif ? QStringLiteral("!Type:Bank\n")
                           : QStringLiteral("<OFX><BANKMSGSRSV1><STMTRS><BANKACCTFROM><BANKID>1<ACCTID>A"
                                            "</BANKACCTFROM><BANKTRANLIST>");
        for (int i = 1; i <= 3; ++i) {
            // For the second file and i = 1, the QIF record has the date 01/02/2024, the payee "F2
            // 1" and the amount -1. The OFX one has the date 20240201, the id F2-1 and the same
            // payee and amount.
            text += qif ? QStringLiteral("D0%1/0%2/2024\nPF%2 %1\nT-%1\n^\n").arg(i).arg(f)
                        : QStringLiteral("<STMTTRN><DTPOSTED>2024020%1<TRNAMT>-%1<FITID>F%2-%1<NAME>F%2 %1</STMTTRN>").arg(i).arg(f);
        }
        if (!qif)
            text += QStringLiteral("</BANKTRANLIST></STMTRS></BANKMSGSRSV1></OFX>");
        files << writeFile(text);
    }
    // Runs one import in either format. An OFX file names its account itself; a QIF import asks
    // for one, so an action for the picker is queued before the click. One action serves all the
    // files chosen together.
    const auto import = [&](const QStringList &chosen) {
        m_modal->fileAnswers.push_back(chosen);
        if (!qif) {
            m_page->btnOFX()->click();
            return;
        }
        m_modal->pickerActions.push_back([](QObject *window) {
            auto *picker = qobject_cast<AcSelect *>(window);
            QVERIFY(picker);
            // The test has a single account, so the first entry is "Bank".
            picker->lbAc()->ListIndex(0);
            picker->btnOK_Action();
        });
        m_page->btnQIF()->click();
    };
    const QString staged = QStringLiteral("SELECT Payee FROM ImportTrans ORDER BY mKey");

    // The person clicks Cancel once the window shows the second file.
    m_page->ProgressDelay(0);
    const QString second = QFileInfo(files[1]).fileName();
    QString seen;
    // The click on the import button returns only when the import is over, so Cancel has to be
    // pressed from inside it. A timer with interval 0 fires whenever the import lets events be
    // handled.
    QTimer person;
    person.setInterval(0);
    connect(&person, &QTimer::timeout, this, [&] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *progress = qobject_cast<QProgressDialog *>(window);
            if (progress == nullptr || !progress->isVisible() || !progress->labelText().contains(second))
                continue;
            // Stopped before the click, which can itself lead to more events being handled, so
            // that Cancel is pressed only once.
            person.stop();
            seen = progress->labelText();
            auto *cancel = progress->findChild<QPushButton *>();
            QVERIFY(cancel);
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
    });
    person.start();
    import(files);
    // Needed when the second file's window was not seen. The timer would otherwise go on running;
    // seen is then still empty and the next check fails.
    person.stop();
    QVERIFY2(seen.contains(QStringLiteral("(file 2 of 3)")), qPrintable(seen));
    QCOMPARE(rows(staged), (QStringList{"F1 1", "F1 2", "F1 3"}));
    QCOMPARE(m_modal->messages,
             QStringList{QStringLiteral("The import was cancelled. Nothing of this file was staged, nor of the files "
                                        "after it:\n") +
                         files[1] + QStringLiteral("\n\nStaged before the cancel:\n") + files[0]});
    // The list is rebuilt after a cancel too and shows the rows of the file that was finished.
    QCOMPARE(m_page->lbImp()->ListCount(), 3);
    for (QWidget *window : QApplication::topLevelWidgets())
        QVERIFY(!(qobject_cast<QProgressDialog *>(window) && window->isVisible()));

    // Nothing was left behind to be posted: the next import stages the other two whole.
    m_modal->messages.clear();
    import({files[1], files[2]});
    QCOMPARE(rows(staged), (QStringList{"F1 1", "F1 2", "F1 3", "F2 1", "F2 2", "F2 3", "F3 1", "F3 2", "F3 3"}));
    QVERIFY(m_modal->messages.isEmpty());
}

void tst_ImportData::processPostsWithFilterCategories()
{
    addAccount(QStringLiteral("Bank"), QStringLiteral("A1"));
    // The keys are set by hand because the filters below refer to them in SecAc.
    exec(QStringLiteral("INSERT INTO PostAcs (mKey, AcName, AcType) VALUES (5, 'Food', 'Expense'), "
                        "(6, 'Fuel', 'Expense'), (7, 'Other', 'Expense'), (8, 'Odd', 'Expense')"));
    // "%" and "_" in a filter text are LIKE wildcards; letter case is folded in full.
    exec(QStringLiteral("INSERT INTO Filters (mKey, Contains, SecAc) VALUES (1, 'GROCER', 5), (2, 'grocer', 7), "
                        "(3, 'p_trol', 6), (4, '100%', 8), (5, 'CAFÉ', 5), (6, 'STRASSE', 6)"));
    // Where several filters match, the one with the lowest key decides: "the Grocer's shop" fits
    // filters 1 and 2 and gets 5, not 7. "PETROL 24" fits 'p_trol' and gets 6. "Hauptstraße 5"
    // fits 'STRASSE' because ß folds to ss.
    stageRow(QStringLiteral("A1"), QStringLiteral("1"), QStringLiteral("the Grocer's shop"), -10);
    stageRow(QStringLiteral("A1"), QStringLiteral("2"), QStringLiteral("PETROL 24"), -20);
    // The account is unknown, so the row is not listed, yet it is posted with the others. No
    // filter matches its payee, and it gets SecAc 999999999.
    stageRow(QStringLiteral("NOACCOUNT"), QStringLiteral("3"), QStringLiteral("Nobody"), 30);
    // A row with amount 0 is listed but not posted, and posting still removes it from staging.
    stageRow(QStringLiteral("A1"), QStringLiteral("4"), QStringLiteral("ROUNDED"), 0.0);
    stageRow(QStringLiteral("A1"), QStringLiteral("5"), QStringLiteral("FLAGGED"), -50, 1);
    stageRow(QStringLiteral("A1"), QStringLiteral("6"), QStringLiteral("grocer again"), -60);
    stageRow(QStringLiteral("A1"), QStringLiteral("7"), QStringLiteral("100 percent"), -70);
    stageRow(QStringLiteral("A1"), QStringLiteral("8"), QStringLiteral("JUICE 100% ORANGE"), -80);
    stageRow(QStringLiteral("A1"), QStringLiteral("9"), QStringLiteral("Café Nero"), -90);
    stageRow(QStringLiteral("A1"), QStringLiteral("10"), QStringLiteral("Hauptstraße 5"), -100);
    m_page->Update();
    // Ten rows are staged and the one of NOACCOUNT is not listed. Posting then stores eight, the
    // ten without ROUNDED and FLAGGED.
    QCOMPARE(m_page->lbImp()->ListCount(), 9);

    m_page->btnProcess()->click();
    QCOMPARE(
        rows(QStringLiteral("SELECT AcctID, FITID, Payee, TrnAmt, SecAc, DtPosted, BankOrCredit, TrnType "
                            "FROM Trans ORDER BY mKey")),
        (QStringList{"A1|1|the Grocer's shop|-10|5|2019-05-01|B|DEBIT", "A1|2|PETROL 24|-20|6|2019-05-01|B|DEBIT",
                     "NOACCOUNT|3|Nobody|30|999999999|2019-05-01|B|DEBIT", "A1|6|grocer again|-60|5|2019-05-01|B|DEBIT",
                     "A1|7|100 percent|-70|8|2019-05-01|B|DEBIT", "A1|8|JUICE 100% ORANGE|-80|8|2019-05-01|B|DEBIT",
                     "A1|9|Café Nero|-90|5|2019-05-01|B|DEBIT", "A1|10|Hauptstraße 5|-100|6|2019-05-01|B|DEBIT"}));
    QCOMPARE(count(QStringLiteral("ImportTrans")), 0);
    QCOMPARE(m_page->lbImp()->ListCount(), 0);
    QVERIFY(!m_page->btnProcess()->isEnabled());
    QVERIFY(m_modal->messages.isEmpty());

    // With nothing staged, posting stores nothing.
    m_page->btnProcess()->click();
    QCOMPARE(count(QStringLiteral("Trans")), 8);
}

void tst_ImportData::processIsAllOrNothing()
{
    addAccount(QStringLiteral("Bank"), QStringLiteral("A1"));
    stageRow(QStringLiteral("A1"), QStringLiteral("1"), QStringLiteral("FINE"), -1);
    stageRow(QStringLiteral("A1"), QStringLiteral("2"), QStringLiteral("BOOM"), -2);
    stageRow(QStringLiteral("A1"), QStringLiteral("3"), QStringLiteral("FLAGGED"), -3, 1);
    // The second insert is refused by the database.
    if (m_engine == QLatin1String("SQLite")) {
        exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Trans WHEN NEW.Payee = 'BOOM' "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    } else {
        exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN IF NEW.Payee = 'BOOM' THEN "
                            "RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"));
        exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Trans FOR EACH ROW EXECUTE FUNCTION refuse()"));
    }
    m_page->Update();

    m_page->btnProcess()->click();
    QCOMPARE(m_modal->messages.size(), 1);
    QVERIFY(m_modal->messages[0].startsWith(QStringLiteral("Database Error.\n")));
    QVERIFY(m_modal->messages[0].contains(QStringLiteral("refused")));
    QCOMPARE(count(QStringLiteral("Trans")), 0);
    // The flagged row is still there as well, so dropping marked rows is undone together with the
    // inserts.
    QCOMPARE(count(QStringLiteral("ImportTrans")), 3);
    QCOMPARE(m_page->lbImp()->ListCount(), 3);
    QVERIFY(m_page->btnProcess()->isEnabled());

    // Once the cause is gone, the same rows post.
    exec(m_engine == QLatin1String("SQLite") ? QStringLiteral("DROP TRIGGER refuse")
                                             : QStringLiteral("DROP TRIGGER refuse ON Trans"));
    m_page->btnProcess()->click();
    // FINE and BOOM are posted; the flagged row is dropped without reaching the register.
    QCOMPARE(count(QStringLiteral("Trans")), 2);
    QCOMPARE(count(QStringLiteral("ImportTrans")), 0);
}

// Posting takes the rows marked 0, drops those marked 1 and leaves any other mark (NULL, 2) staged.
void tst_ImportData::processKeepsRowsMarkedOtherwise()
{
    addAccount(QStringLiteral("Bank"), QStringLiteral("A1"));
    stageRow(QStringLiteral("A1"), QStringLiteral("1"), QStringLiteral("POSTED"), -1);
    stageRow(QStringLiteral("A1"), QStringLiteral("2"), QStringLiteral("MARKED TWO"), -2, 2);
    stageRow(QStringLiteral("A1"), QStringLiteral("3"), QStringLiteral("FLAGGED"), -3, 1);
    stageRow(QStringLiteral("A1"), QStringLiteral("4"), QStringLiteral("UNMARKED"), -4);
    stageRow(QStringLiteral("A1"), QStringLiteral("5"), QStringLiteral("ALSO POSTED"), -5);
    // stageRow takes an int and cannot store NULL, so the mark is cleared afterwards.
    exec(QStringLiteral("UPDATE ImportTrans SET DoesExist = NULL WHERE FITID = '4'"));
    m_page->Update();

    m_page->btnProcess()->click();
    QVERIFY(m_modal->messages.isEmpty());
    QCOMPARE(rows(QStringLiteral("SELECT FITID, Payee FROM Trans ORDER BY mKey")),
             (QStringList{"1|POSTED", "5|ALSO POSTED"}));
    QCOMPARE(rows(QStringLiteral("SELECT FITID, DoesExist FROM ImportTrans ORDER BY FITID")),
             (QStringList{"2|2", "4|"}));
    // Rows left with another mark are still listed, so the mark does not decide what the list
    // shows.
    QCOMPARE(m_page->lbImp()->ListCount(), 2);
}

void tst_ImportData::processWithoutConnectionChangesNothing()
{
    // The page must cope with an empty connection pointer from here on. The later reset in cleanup
    // does nothing to a pointer that is already empty.
    imDB::db.reset();
    m_page->Update();
    QCOMPARE(m_page->lbImp()->ListCount(), 0);
    QVERIFY(!m_page->btnProcess()->isEnabled());
    // The button is disabled, and click() on a disabled button does nothing, so the handler is
    // called directly. The page lives in this thread, so the call is finished before the next
    // line.
    QMetaObject::invokeMethod(m_page.get(), [this] { m_page->btnProcess_Action(); });
    QCOMPARE(m_modal->messages.size(), 1);
    QVERIFY(m_modal->messages[0].startsWith(QStringLiteral("Database Error.\n")));
}

void tst_ImportData::screenEditsAreNotStored()
{
    addAccount(QStringLiteral("Bank"), QStringLiteral("A1"));
    stageRow(QStringLiteral("A1"), QStringLiteral("1"), QStringLiteral("PAYEE"), -1);
    m_page->Update();
    SpecialLB *lb = m_page->lbImp();
    // With a third argument these calls set the cell and report whether that worked; without it
    // they read the cell. The edit stays in the list, and the next Update replaces it with what
    // ImportTrans holds.
    QVERIFY(lb->CellCheckBoxValue(0, 5, true));
    QVERIFY(lb->CellStringValue(0, 3, QStringLiteral("EDITED")));
    QCOMPARE(rows(QStringLiteral("SELECT Payee, DoesExist FROM ImportTrans")), QStringList{"PAYEE|0"});
    m_page->Update();
    QCOMPARE(lb->CellStringValue(0, 3), QStringLiteral("PAYEE"));
    QVERIFY(!lb->CellCheckBoxValue(0, 5));
}

// Supplies main() with the QApplication that the page's widgets need. The moc file is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_ImportData)
#include "tst_ImportData.moc"
