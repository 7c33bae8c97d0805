/*
 * Exports the accounts to a workbook and reads the file's XML parts back, so that cells are
 * compared as they are stored. A test opens a fresh database, adds accounts and transactions,
 * queues the answer to the file dialog in a ScriptedModal and calls ExcelModule::ExportAccounts().
 * It then checks the rows, the dialog requests and the messages. The answer has to be queued
 * before the export, which asks for the file while it runs. The connection is the shared imDB::db,
 * so no test may rely on one left by another.
 */
#include "accounts/ExcelModule.h"
#include "platform/ScriptedModal.h"
#include "tests/accounts/AccountsTestSupport.h"
#include "tests/support/WorkbookParts.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QXmlStreamReader>

using namespace AccountsTest;

namespace {

// The sheet's rows read back, each cell as its text ("n:" before a number's value).
QList<QStringList> readRows(const QString &file)
{
    // A cell of type "s" holds only an index into this list, so the list is read before the sheet.
    // It gets one entry for each t element, which matches the index as long as every shared string
    // is a single run of text.
    QStringList shared;
    {
        QXmlStreamReader xml(WorkbookParts::Part(file, QStringLiteral("xl/sharedStrings.xml")));
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"t")
                shared << xml.readElementText();
    }
    QList<QStringList> rows;
    QXmlStreamReader xml(WorkbookParts::Part(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    QString type;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Cells are added to the last row, so the row element has to come first. A cell with
        // neither a value nor an inline text adds nothing, and the cells after it then move one
        // place left.
        if (xml.name() == u"row") {
            rows.append(QStringList());
        } else if (xml.name() == u"c") {
            // Kept for the v or t element that follows inside this cell. A cell without the
            // attribute gives an empty type and is read as a number.
            type = xml.attributes().value(QStringLiteral("t")).toString();
        } else if (xml.name() == u"t" && type == u"inlineStr") {
            rows.last() << xml.readElementText();
        } else if (xml.name() == u"v") {
            const QString v = xml.readElementText();
            // With type "s", a value of 3 gives the fourth shared string, and an index outside the
            // list gives an empty text. Without a type, 10.5 gives "n:10.5", so a number stored as
            // text cannot pass for a number.
            rows.last() << (type == u"s" ? shared.value(v.toInt()) : QStringLiteral("n:") + v);
        }
    }
    return rows;
}

const QStringList kTitles{"Account Name", "Account ID",      "Account Type",     "Opening Balance",
                          "Credit Limit", "Current Balance", "Available Balance"};

} // namespace

class tst_AccountsExport final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void summaryRows();
    void noAccountsGivesTitlesOnly();
    void cancelWritesNothing();
    void failuresAreReported();
    void textsACellCannotHold();
};

void tst_AccountsExport::cleanup()
{
    // Qt Test runs this after each test, also after a failed one. The failure test needs it, as it
    // starts by expecting no connection.
    imDB::db.reset();
}

void tst_AccountsExport::summaryRows()
{
    OpenFreshDatabase();
    AddAccount(QStringLiteral("Visa"), QStringLiteral("V1"), QStringLiteral("CCARD"), 100, 500);
    AddAccount(QStringLiteral("Bank"), QStringLiteral("B1"), QStringLiteral("CHECKING"), 10.5);
    AddTrans(QStringLiteral("V1"), DateTime(2020, 1, 1), -100.1);
    AddTrans(QStringLiteral("V1"), DateTime(2020, 1, 2), -199.9);
    AddTrans(QStringLiteral("V1"), DateTime(2999, 1, 1), -0.01); // far in the future: still counted
    AddTrans(QStringLiteral("XX"), DateTime(2020, 1, 1), 1000);  // no account has this id

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("summary.xlsx"));
    ScriptedModal modal;
    modal.fileAnswers.push_back({file});
    ExcelModule::ExportAccounts();
    QCOMPARE(modal.fileRequests.size(), 1);
    QCOMPARE(modal.fileRequests.first().suggestedName, QStringLiteral("Accounts.xlsx"));
    QVERIFY(modal.messages.isEmpty());

    const QList<QStringList> rows = readRows(file);
    // The titles and two accounts: the transaction of the unknown id "XX" adds no row.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0), kTitles);
    // The sums of binary fractions come out at whole cents.
    QCOMPARE(rows.at(1), (QStringList{"Bank", "B1", "CHECKING", "n:10.5", "n:0", "n:10.5", "n:10.5"}));
    // 100 - 100.1 - 199.9 - 0.01 = -200.01, and the credit limit of 500 added to that leaves
    // 299.99 available. Visa was added first but is expected after Bank, so the order of insertion
    // does not pass.
    QCOMPARE(rows.at(2), (QStringList{"Visa", "V1", "CCARD", "n:100", "n:500", "n:-200.01", "n:299.99"}));
}

void tst_AccountsExport::noAccountsGivesTitlesOnly()
{
    OpenFreshDatabase();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("empty.xlsx"));
    ScriptedModal modal;
    modal.fileAnswers.push_back({file});
    ExcelModule::ExportAccounts();
    const QList<QStringList> rows = readRows(file);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0), kTitles);
}

void tst_AccountsExport::cancelWritesNothing()
{
    OpenFreshDatabase();
    AddAccount(QStringLiteral("Bank"), QStringLiteral("B1"), QStringLiteral("CHECKING"), 1);
    QTemporaryDir dir;
    ScriptedModal modal; // no answer: the dialog is cancelled
    ExcelModule::ExportAccounts();
    // The dialog was asked once and no message followed: cancelling is not reported as an error.
    QCOMPARE(modal.fileRequests.size(), 1);
    QVERIFY(modal.messages.isEmpty());
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

void tst_AccountsExport::failuresAreReported()
{
    ScriptedModal modal;
    ExcelModule::ExportAccounts(); // no connection
    QCOMPARE(modal.messages, QStringList{QStringLiteral("Database Error.\nThere is no database connection.")});
    QVERIFY(modal.fileRequests.isEmpty());

    OpenFreshDatabase();
    Execute(QStringLiteral("DROP VIEW IF EXISTS UnpostedTrans"));
    // The connection is open this time, so the failure comes from reading the data.
    Execute(QStringLiteral("DROP TABLE Trans"));
    // Cleared so that the count below covers the second export alone.
    modal.messages.clear();
    ExcelModule::ExportAccounts();
    QCOMPARE(modal.messages.size(), 1);
    QVERIFY(modal.messages.first().startsWith(QStringLiteral("Database Error.\n")));
    // The requests were not cleared, so this covers both exports: a failure is told before any
    // file name is asked for.
    QVERIFY(modal.fileRequests.isEmpty());
}

// Names as a statement can bring them in: a non-character and a text longer than a cell holds.
void tst_AccountsExport::textsACellCannotHold()
{
    OpenFreshDatabase();
    // 233 characters over the limit of 32,767. Being all digits, it also shows that an ID stays
    // text, since a number would come back with "n:".
    const QString longID = QString(33000, QLatin1Char('7'));
    // XML 1.0 allows neither U+FFFE nor U+FFFF, so the name is expected back as plain "Bank".
    AddAccount(QStringLiteral("Bank\uFFFE\uFFFF"), longID, QStringLiteral("CHECKING"), 1);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("summary.xlsx"));
    ScriptedModal modal;
    modal.fileAnswers.push_back({file});
    ExcelModule::ExportAccounts();

    // Checked before the rows are read: the stream reader stops at the first XML error, and the
    // rows would then merely seem to be missing.
    const QStringList bad = WorkbookParts::Malformed(file);
    QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QLatin1Char('|'))));
    const QList<QStringList> rows = readRows(file);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(1).mid(0, 3), (QStringList{"Bank", longID.left(32767), "CHECKING"}));
    QCOMPARE(modal.messages.size(), 1);
    QVERIFY2(modal.messages.first().contains(QLatin1String("one text was longer than the 32,767 characters")),
             qPrintable(modal.messages.first()));
}

QTEST_MAIN(tst_AccountsExport)
#include "tst_AccountsExport.moc"
