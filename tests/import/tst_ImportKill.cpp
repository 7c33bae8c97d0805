// A process killed while it stages a statement leaves the file staged whole or not at all.
// The test runs itself as the staging process (with --stage) and kills it at several moments.

#include "data/imDB.h"
#include "data/imDB_SQLITE.h"
#include "import/ccImportData.h"
#include "platform/ScriptedModal.h"
#include "tests/support/DbTestEngines.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <csignal>

namespace {

constexpr int kTransactions = 20000;

QByteArray bigStatement()
{
    QByteArray text = "OFXHEADER:100\r\n\r\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>GBP<BANKACCTFROM><BANKID>1"
                      "<ACCTID>2</BANKACCTFROM><BANKTRANLIST>\r\n";
    for (int i = 0; i < kTransactions; ++i)
        text += QStringLiteral("<STMTTRN>\r\n<TRNTYPE>DEBIT\r\n<DTPOSTED>20240105\r\n<TRNAMT>-%1.25\r\n<FITID>K%1\r\n"
                               "<NAME>SHOP %1\r\n</STMTTRN>\r\n")
                    .arg(i + 1)
                    .toUtf8();
    return text + "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\r\n";
}

// The staging process: opens the test's database and imports the file as the page does.
int stage(const QString &dbName, const QString &file)
{
    imDB::DBName = dbName;
    auto db = std::make_shared<imDB_SQLITE>();
    imDB::db = db;
    if (!db->Connect())
        return 2;
    ScriptedModal modal;
    ccImportData page;
    modal.fileAnswers.push_back({file});
    std::fputs("staging\n", stdout);
    std::fflush(stdout);
    page.btnOFX()->click();
    return 0;
}

qint64 stagedRows()
{
    const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(QStringLiteral("SELECT count(*) FROM ImportTrans")));
    return rs && !rs->AfterLastRow() ? rs->IdxField(1).IntegerValue() : -1;
}

} // namespace

class tst_ImportKill final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedStagingLeavesAllOrNothing();
};

void tst_ImportKill::killedStagingLeavesAllOrNothing()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("big.ofx"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bigStatement());
    }
    int partial = 0;
    int killedBeforeEnd = 0;
    // From at once to well after the start: at least some of these land inside the staging.
    for (const int delayMs : {0, 5, 20, 50, 100, 200, 400}) {
        const auto db = AvailableTestEngines().front().open();
        QVERIFY(stagedRows() == 0);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--stage"), imDB::DBName, file});
        QVERIFY(child.waitForStarted());
        // Wait for the child to open the database and start the import.
        QVERIFY(child.waitForReadyRead(30000));
        QTest::qWait(delayMs);
        const bool finished = child.state() == QProcess::NotRunning;
        if (!finished)
            ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(30000);
        const qint64 rows = stagedRows();
        if (!finished && child.exitStatus() == QProcess::CrashExit && rows == 0)
            ++killedBeforeEnd;
        if (rows != 0 && rows != kTransactions)
            ++partial;
        QVERIFY2(rows == 0 || rows == kTransactions,
                 qPrintable(QStringLiteral("killed after %1 ms: %2 rows staged").arg(delayMs).arg(rows)));
        imDB::db.reset();
    }
    QCOMPARE(partial, 0);
    // The kills really happened while the file was being staged, not only after it.
    QVERIFY(killedBeforeEnd > 0);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--stage")
        return stage(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    tst_ImportKill test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ImportKill.moc"
