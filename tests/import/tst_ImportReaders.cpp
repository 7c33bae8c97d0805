#include "controls/SpecialLB.h"
#include "data/DBAccounts.h"
#include "data/imDB.h"
#include "import/AcSelect.h"
#include "import/ccImportData.h"
#include "platform/ScriptedModal.h"
#include "tests/support/DbTestEngines.h"

#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

// What the import page tells about a file from what its reader found: dates it could not read,
// dates written two ways, a file too large to read.
namespace {

// The staged rows in key order: id|date|payee|amount.
QStringList staged()
{
    QStringList rows;
    const RecordSetPtr rs = imDB::db->SQLSelect(
        SQLStatement(QStringLiteral("SELECT FITID, DtPosted, Payee, TrnAmt FROM ImportTrans ORDER BY mKey")));
    for (; rs && !rs->AfterLastRow(); rs->MoveNext()) {
        QStringList fields;
        for (int i = 1; i <= 4; ++i)
            fields << rs->IdxField(i).StringValue();
        rows << fields.join(QLatin1Char('|'));
    }
    return rows;
}

// An OFX file of one bank statement (bank id 11, account 22) with these transactions.
QByteArray ofxFile(const QByteArray &transactions)
{
    return "OFXHEADER:100\r\nDATA:OFXSGML\r\n\r\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>GBP<BANKACCTFROM>"
           "<BANKID>11<ACCTID>22</BANKACCTFROM><BANKTRANLIST>" +
           transactions + "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\r\n";
}

} // namespace

class tst_ImportReaders final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();
    void ofxDatesThatAreNotWholeDates();
    void undatedNoteCountsOnlyStagedLines_data();
    void undatedNoteCountsOnlyStagedLines();
    void qifFileWithBothDateForms();
    void tooLargeFilesGiveTheReasonAndTheLimit_data();
    void tooLargeFilesGiveTheReasonAndTheLimit();

private:
    QString write(const QByteArray &bytes, const char *suffix);
    // Clicks the page's import button as a person does; the file dialog answers with files and,
    // for QIF, the account picker chooses ACC1.
    void importOFX(const QStringList &files);
    void importQIF(const QStringList &files);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedModal> m_modal;
    std::unique_ptr<ccImportData> m_page;
    int m_files = 0;
};

// Every test runs on each engine: SQLite always, PostgreSQL where a test server is set.
void tst_ImportReaders::initTestCase_data()
{
    AddTestEngineRows();
}

void tst_ImportReaders::init()
{
    QFETCH_GLOBAL(int, engine);
    AvailableTestEngines().at(size_t(engine)).open();
    for (const char *id : {"ACC1", "1122"}) {
        DBAccounts account;
        account.AcctID = QLatin1String(id);
        account.AcName = QLatin1String(id);
        account.AcType = QStringLiteral("CHECKING");
        account.SaveData();
    }
    m_dir = std::make_unique<QTemporaryDir>();
    m_modal = std::make_unique<ScriptedModal>();
    m_page = std::make_unique<ccImportData>();
}

void tst_ImportReaders::cleanup()
{
    m_page.reset();
    m_modal.reset();
    m_dir.reset();
    imDB::db.reset();
}

QString tst_ImportReaders::write(const QByteArray &bytes, const char *suffix)
{
    const QString path = m_dir->filePath(QStringLiteral("f%1.").arg(++m_files) + QLatin1String(suffix));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

void tst_ImportReaders::importOFX(const QStringList &files)
{
    m_modal->fileAnswers.push_back(files);
    m_page->btnOFX()->click();
}

void tst_ImportReaders::importQIF(const QStringList &files)
{
    m_modal->fileAnswers.push_back(files);
    m_modal->pickerActions.push_back([](QObject *window) {
        auto *picker = qobject_cast<AcSelect *>(window);
        QVERIFY(picker);
        for (int row = 0; row < picker->lbAc()->ListCount(); ++row)
            if (picker->lbAc()->RowTag(row).toString() == QLatin1String("ACC1"))
                picker->lbAc()->ListIndex(row);
        picker->btnOK_Action();
    });
    m_page->btnQIF()->click();
}

// A year alone, month 13 or no date at all is no date: staged without one, and the user is told,
// as for a QIF date that cannot be read.
void tst_ImportReaders::ofxDatesThatAreNotWholeDates()
{
    const QString file = write(ofxFile("<STMTTRN><FITID>A<DTPOSTED>2024<TRNAMT>-1<NAME>YEAR</STMTTRN>"
                                       "<STMTTRN><FITID>B<DTPOSTED>20241332<TRNAMT>-2<NAME>MONTH13</STMTTRN>"
                                       "<STMTTRN><FITID>C<TRNAMT>-3<NAME>NONE</STMTTRN>"
                                       "<STMTTRN><FITID>D<DTPOSTED>20240229093000<TRNAMT>-4<NAME>LEAP</STMTTRN>"),
                               "ofx");
    importOFX({file});
    QCOMPARE(staged(), (QStringList{"A|1904-01-01|YEAR|-1", "B|1904-01-01|MONTH13|-2", "C|1904-01-01|NONE|-3",
                                    "D|2024-02-29|LEAP|-4"}));
    QCOMPARE(m_modal->messages,
             QStringList{QStringLiteral("3 transactions of ") + file +
                         QStringLiteral(" have a date that could not be read; staged without a date.")});
}

void tst_ImportReaders::undatedNoteCountsOnlyStagedLines_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("QIF") << "qif";
    QTest::newRow("OFX") << "ofx";
}

// Imported again, a file's undated lines are known already: nothing is staged, nothing is told.
// A line of amount 0 is never staged, so it is not counted either.
void tst_ImportReaders::undatedNoteCountsOnlyStagedLines()
{
    QFETCH(QString, kind);
    const bool qif = kind == QLatin1String("qif");
    const QString file = qif ? write("!Type:Bank\nPNO DATE\nT-1\n^\nD31/02/2024\nPBAD "
                                     "DATE\nT-2\n^\nPZERO\nT0\n^\nD01/03/2024\nPOK\nT-3\n^\n",
                                     "qif")
                             : write(ofxFile("<STMTTRN><FITID>A<TRNAMT>-1<NAME>NO DATE</STMTTRN>"
                                             "<STMTTRN><FITID>B<DTPOSTED>20240231<TRNAMT>-2<NAME>BAD DATE</STMTTRN>"
                                             "<STMTTRN><FITID>Z<TRNAMT>0<NAME>ZERO</STMTTRN>"
                                             "<STMTTRN><FITID>C<DTPOSTED>20240301<TRNAMT>-3<NAME>OK</STMTTRN>"),
                                     "ofx");
    const auto import = [&] { qif ? importQIF({file}) : importOFX({file}); };
    import();
    QCOMPARE(staged().size(), 3);
    QCOMPARE(m_modal->messages,
             QStringList{QStringLiteral("2 transactions of ") + file +
                         QStringLiteral(" have a date that could not be read; staged without a date.")});
    m_modal->messages.clear();
    import();
    QCOMPARE(staged().size(), 3);
    // Nothing new was staged: no note about dates, only that the file was in already.
    QCOMPARE(m_modal->messages.size(), 1);
    QVERIFY2(m_modal->messages.constFirst().startsWith(QStringLiteral("No new transactions: ")),
             qPrintable(m_modal->messages.constFirst()));
}

// One file writes 25/03/2024 and 03/25/2024: nothing of it is staged and the user is told why;
// the other files of the same import are staged.
void tst_ImportReaders::qifFileWithBothDateForms()
{
    const QString mixed =
        write("!Type:Bank\nD25/03/2024\nPA\nT-1\n^\nD03/05/2024\nPB\nT-2\n^\nD03/25/2024\nPC\nT-3\n^\n", "qif");
    const QString monthFirst = write("!Type:Bank\nD03/05/2024\nPX\nT-4\n^\nD03/25/2024\nPY\nT-5\n^\n", "qif");
    importQIF({mixed, monthFirst});
    QCOMPARE(staged(), (QStringList{"2024030500001|2024-03-05|X|-4", "2024032500001|2024-03-25|Y|-5"}));
    QCOMPARE(m_modal->messages.size(), 1);
    QCOMPARE(m_modal->messages.first(),
             QStringLiteral("The file could not be read:\n") + mixed +
                 QStringLiteral("\nThe file mixes date forms: line 2 (D25/03/2024) writes the day first, line 10 "
                                "(D03/25/2024) the month first."));
}

void tst_ImportReaders::tooLargeFilesGiveTheReasonAndTheLimit_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("QIF") << "qif";
    QTest::newRow("OFX") << "ofx";
}

// The same reason and limit from each reader; the other files are still imported.
void tst_ImportReaders::tooLargeFilesGiveTheReasonAndTheLimit()
{
    QFETCH(QString, kind);
    const bool qif = kind == QLatin1String("qif");
    const QString big = write(QByteArray(), qif ? "qif" : "ofx");
    {
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(116LL * 1024 * 1024)); // sparse: nothing is written
    }
    const QString small =
        qif ? write("!Type:Bank\nD01/03/2024\nPOK\nT-3\n^\n", "qif")
            : write(ofxFile("<STMTTRN><FITID>C<DTPOSTED>20240301<TRNAMT>-3<NAME>OK</STMTTRN>"), "ofx");
    qif ? importQIF({big, small}) : importOFX({big, small});
    QCOMPARE(
        m_modal->messages,
        QStringList{QStringLiteral("The file could not be read:\n") + big +
                    QStringLiteral("\nThe file is too large (116.0 MB): a statement file may hold at most 64 MB.")});
    QCOMPARE(staged().size(), 1);
}

QTEST_MAIN(tst_ImportReaders)
#include "tst_ImportReaders.moc"
