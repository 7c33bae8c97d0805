/*
 * Checks that ccImportData replaces the stored direct debits with those of a CSV file, or leaves
 * them alone when anything goes wrong. init() opens the chosen engine and stores two old records;
 * a test then hands a file to import(), which scripts the file dialog and clicks the button.
 * table() turns the stored records into lines of text, so a test can compare the list before and
 * after in one step. The messages collected by m_modal tell success from failure.
 */
#include "data/DBDDM.h"
#include "data/imDB.h"
#include "import/ccImportData.h"
#include "platform/ScriptedModal.h"
#include "tests/support/DbTestEngines.h"

#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

const QString kDone = QStringLiteral("Direct Debits have been imported.");

// The reference and the 2019 dates differ from those in the sample file, so an old record left
// behind by an import is easy to spot in table().
void addDDM(const QString &name)
{
    DBDDM ddm;
    ddm.AcName = name;
    ddm.AcRef = QStringLiteral("OLD");
    ddm.Amount = 1;
    ddm.Freq = QStringLiteral("M");
    ddm.LastDate = DateTime(2019, 1, 1);
    ddm.NextDate = DateTime(2019, 2, 1);
    ddm.SaveData();
}

// The direct debits in key order: payee|reference|amount|frequency|last|next.
QStringList table()
{
    QStringList rows;
    const RecordSetPtr rs = imDB::db->SQLSelect(
        SQLStatement(QStringLiteral("SELECT AcName, AcRef, Amount, Freq, LastDate, NextDate FROM DDM ORDER BY mKey")));
    // A select that gives no record set yields an empty list rather than a crash. Key order is the
    // order of insertion, so imported rows appear as they stood in the file.
    for (; rs && !rs->AfterLastRow(); rs->MoveNext()) {
        QStringList fields;
        // IdxField() counts from 1, so 1 to 6 are the six columns of the select in the order
        // written there.
        for (int i = 1; i <= 6; ++i)
            fields << rs->IdxField(i).StringValue();
        rows << fields.join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace

class tst_ImportDDM final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();
    void replacesEveryDirectDebit();
    void badFileChangesNothing_data();
    void badFileChangesNothing();
    void cancelledDialogDoesNothing();
    void failedInsertChangesNothing();
    void longFieldsAreCut();

private:
    QString write(const QByteArray &bytes);
    void import(const QString &file);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedModal> m_modal;
    std::unique_ptr<ccImportData> m_page;
    // Numbers the files written by write(), so that each one gets a name of its own.
    int m_files = 0;
};

// Every test runs on each engine: SQLite always, PostgreSQL where a test server is set.
void tst_ImportDDM::initTestCase_data()
{
    AddTestEngineRows();
}

void tst_ImportDDM::init()
{
    QFETCH_GLOBAL(int, engine);
    AvailableTestEngines().at(size_t(engine)).open();
    addDDM(QStringLiteral("Old One"));
    addDDM(QStringLiteral("Old Two"));
    m_dir = std::make_unique<QTemporaryDir>();
    m_modal = std::make_unique<ScriptedModal>();
    m_page = std::make_unique<ccImportData>();
}

void tst_ImportDDM::cleanup()
{
    // The page goes first, while the modal script and the database it works with still exist.
    m_page.reset();
    m_modal.reset();
    m_dir.reset();
    imDB::db.reset();
}

QString tst_ImportDDM::write(const QByteArray &bytes)
{
    const QString path = m_dir->filePath(QStringLiteral("f%1.csv").arg(++m_files));
    // The file closes when this object goes out of scope, so all bytes are on disk before the
    // import opens the path.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

void tst_ImportDDM::import(const QString &file)
{
    // The answer must be queued before the click, because the dialog opens and the import runs
    // within it. An empty path queues an empty list, which stands for a cancelled dialog.
    m_modal->fileAnswers.push_back(file.isEmpty() ? QStringList() : QStringList{file});
    m_page->btnDDM()->click();
}

void tst_ImportDDM::replacesEveryDirectDebit()
{
    import(QStringLiteral(OSTREL_TEST_SAMPLES "/direct_debits.csv"));
    QCOMPARE(m_modal->fileRequests.size(), 1);
    QCOMPARE(m_modal->fileRequests.first().title, QStringLiteral("Import a CSV File of DDMs"));
    // The old records are gone and the three new ones stand in file order. "Water, Sewerage" shows
    // that a comma inside a quoted field does not split it.
    QCOMPARE(table(),
             (QStringList{"City Council|TAX-1|120.5|M|2019-10-01|2019-11-01",
                          "Water, Sewerage|W-77|35|Q|2019-09-15|2019-12-15", "Gym|G1|20|4|2019-10-03|2019-10-31"}));
    QCOMPARE(m_modal->messages, QStringList{kDone});
    // The record class reads a row back as the import meant it.
    const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(QStringLiteral("SELECT MIN(mKey) AS k FROM DDM")));
    DBDDM first;
    first.mKey(rs->Field(QStringLiteral("k")).IntegerValue());
    QCOMPARE(first.Amount, 120.5);
    QCOMPARE(first.LastDate, DateTime(2019, 10, 1));
}

void tst_ImportDDM::badFileChangesNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason"); // the message's last line, where it matters
    const QByteArray head = "Payee,Ref,Amount,Freq,Last,Next\r\n";
    const QString noData = QStringLiteral("The file holds no data line.");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("heading only") << head << noData;
    // Empty rows as a spreadsheet saves them: no direct debit, so nothing to replace the list with.
    QTest::newRow("blank rows only") << head + ",,,,,\r\n , ,,, ,\r\n,,,,,\r\n" << noData;
    // Without quotes the payee splits in two and the rest moves along: the line has seven fields
    // under a six-field heading, and "W" lands in the amount column.
    QTest::newRow("unquoted comma") << head + "Water, Sewerage,W,1,M,2019-10-01,2019-11-01\r\n" << QString();
    QTest::newRow("five-field heading") << QByteArray("P,R,A,F,L\nA,B,1,M,2019-10-01\n") << QString();
    QTest::newRow("bad amount") << head + "A,B,12.50 GBP,M,2019-10-01,2019-11-01\n" << QString();
    QTest::newRow("bad date") << head + "A,B,12.50,M,2019-10-01,next week\n" << QString();
    QTest::newRow("short line") << head + "A,B,12.50,M\n" << QString();
    static const char kBinary[] = "\xFF\xFE\x00\x01,,\n\x00\x00\x00";
    // The length is passed explicitly because the data contains zero bytes, at which a plain C
    // string would end. Subtracting 1 drops the terminator the compiler adds.
    QTest::newRow("binary") << QByteArray(kBinary, sizeof kBinary - 1) << QString();
}

void tst_ImportDDM::badFileChangesNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QStringList before = table();
    const QString file = write(bytes);
    import(file);
    QCOMPARE(table(), before);
    QCOMPARE(m_modal->messages.size(), 1);
    // The message names the file on its second line and ends with the reason. The reason is
    // compared only for data rows that give one.
    QVERIFY(m_modal->messages.first().startsWith(
        QStringLiteral("The direct debits could not be imported from the file:\n") + file + QLatin1Char('\n')));
    if (!reason.isEmpty())
        QVERIFY2(m_modal->messages.first().endsWith(QLatin1Char('\n') + reason), qPrintable(m_modal->messages.first()));
}

void tst_ImportDDM::cancelledDialogDoesNothing()
{
    const QStringList before = table();
    import(QString());
    QCOMPARE(table(), before);
    QVERIFY(m_modal->messages.isEmpty());
}

void tst_ImportDDM::failedInsertChangesNothing()
{
    const bool sqlite = imDB::db->GetTypeName() == QLatin1String("S");
    // Refuses Gym, the last of the three sample lines, so the failure comes when the others have
    // already been accepted. The old list must nevertheless come back complete, which takes more
    // than stopping at the bad row.
    imDB::db->SQLExecute(SQLStatement(
        sqlite ? QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON DDM WHEN NEW.AcName = 'Gym' "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END")
               : QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN IF NEW.AcName = 'Gym' THEN "
                                "RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql")));
    QVERIFY(!imDB::db->Error());
    if (!sqlite)
        imDB::db->SQLExecute(SQLStatement(
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON DDM FOR EACH ROW EXECUTE FUNCTION refuse()")));
    QVERIFY(!imDB::db->Error());
    const QStringList before = table();
    import(QStringLiteral(OSTREL_TEST_SAMPLES "/direct_debits.csv"));
    QCOMPARE(table(), before);
    QCOMPARE(m_modal->messages.size(), 1);
    QVERIFY(m_modal->messages.first().startsWith(QStringLiteral("Database Error.\n")));
}

void tst_ImportDDM::longFieldsAreCut()
{
    import(write("P,R,A,F,L,N,Extra\n" + QByteArray(300, 'x') + ",\"R,1\", 7.25 ,Z,2020-02-29,2020-03-29,more\n"));
    // One line covers several rules: 300 letters are cut to 256, the quoted comma stays in the
    // reference, blanks around 7.25 are dropped, 29 February 2020 is a valid date, and a seventh
    // column is ignored when the heading has it too.
    QCOMPARE(table(),
             QStringList{QString(256, QLatin1Char('x')) + QStringLiteral("|R,1|7.25|Z|2020-02-29|2020-03-29")});
    QCOMPARE(m_modal->messages, QStringList{kDone});
}

QTEST_MAIN(tst_ImportDDM)
#include "tst_ImportDDM.moc"
