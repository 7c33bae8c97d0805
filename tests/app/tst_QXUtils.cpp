/*
 * Checks the file, yes/no and window helpers of QXUtils and qxExtendsOther, mostly without a real
 * dialog. A ScriptedModal local to the test is loaded with answers, the helpers are called without
 * being handed it, and what it recorded is compared afterwards. Answers are used up call by call,
 * and a call that finds none left counts as cancelled or refused. One test installs a QtModal
 * instead and types into the actual Qt dialog. Slots ending in _data supply the rows for the slot
 * of the same name, which runs once per row.
 */
#include "platform/QXUtils.h"
#include "platform/ScriptedModal.h"
#include "platform/SystemLog.h"
#include "platform/qxExtendsOther.h"

#include "platform/widgets/QtModal.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

class tst_QXUtils final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileTypeFilter_data();
    void fileTypeFilter();
    void saveDialog();
    void savedNameTakesTheExtension_data();
    void savedNameTakesTheExtension();
    void saveDialogShowsPromptAndAddsExtension();
    void openDialogs_data();
    void openDialogs();
    void yesNo_data();
    void yesNo();
    void windowOnTop();
};

void tst_QXUtils::fileTypeFilter_data()
{
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("filter");
    QTest::newRow("ofx") << "ofx"
                         << "text/ofx (*.ofx *.OFX)";
    QTest::newRow("xlsx") << "xlsx"
                          << "text/xlsx (*.xlsx *.XLSX)";
    // Digits have no capital form, so "123" must give the single pattern *.123 and not the same
    // pattern twice.
    QTest::newRow("no letters") << "123"
                                << "text/123 (*.123)";
}

void tst_QXUtils::fileTypeFilter()
{
    QFETCH(QString, ext);
    QFETCH(QString, filter);
    QCOMPARE(QXUtils::FileTypeFilter(ext), QStringList{filter});
}

void tst_QXUtils::saveDialog()
{
    ScriptedModal modal;
    // One answer for two calls: the first call takes it, and the second finds nothing and so
    // returns an empty string.
    modal.fileAnswers.push_back({QStringLiteral("/tmp/out/Accounts.xlsx")});
    QCOMPARE(QXUtils::GetSaveTextDialog(QStringLiteral("xlsx"), QStringLiteral("Save Excel File"),
                                        QStringLiteral("Specify Excel file name"), QStringLiteral("Accounts.xlsx"),
                                        QString()),
             QStringLiteral("/tmp/out/Accounts.xlsx"));
    // Cancelled: nothing.
    QCOMPARE(QXUtils::GetSaveTextDialog(QStringLiteral("xlsx"), QStringLiteral("T"), QStringLiteral("P"),
                                        QStringLiteral("N.xlsx"), QStringLiteral("/home")),
             QString());

    // The cancelled call is recorded too, hence two. Checking the size first also guards the
    // indexing below, since a failed QCOMPARE leaves the function.
    QCOMPARE(modal.fileRequests.size(), 2);
    const FileDialogRequest &r = modal.fileRequests[0];
    QCOMPARE(r.title, QStringLiteral("Save Excel File"));
    QCOMPARE(r.prompt, QStringLiteral("Specify Excel file name"));
    QCOMPARE(r.suggestedName, QStringLiteral("Accounts.xlsx"));
    QCOMPARE(r.initialFolder, QString()); // the dialog's own folder
    QCOMPARE(r.nameFilters, QStringList{QStringLiteral("text/xlsx (*.xlsx *.XLSX)")});
    QCOMPARE(modal.fileRequests[1].initialFolder, QStringLiteral("/home"));
}

void tst_QXUtils::savedNameTakesTheExtension_data()
{
    QTest::addColumn<QString>("answered");
    QTest::addColumn<QString>("returned");
    QTest::newRow("without extension") << "/tmp/out/noext"
                                       << "/tmp/out/noext.xlsx";
    QTest::newRow("with it") << "/tmp/out/a.xlsx"
                             << "/tmp/out/a.xlsx";
    // The extension is matched without regard to case, and the name comes back as typed.
    QTest::newRow("in capitals") << "/tmp/out/a.XLSX"
                                 << "/tmp/out/a.XLSX";
    // Only the expected extension counts: "2024" is another suffix, so .xlsx is appended to it and
    // does not replace it.
    QTest::newRow("another one") << "/tmp/out/summary.2024"
                                 << "/tmp/out/summary.2024.xlsx";
    // A cancelled dialog must stay empty and not turn into ".xlsx".
    QTest::newRow("cancelled") << ""
                               << "";
}

void tst_QXUtils::savedNameTakesTheExtension()
{
    QFETCH(QString, answered);
    QFETCH(QString, returned);
    ScriptedModal modal;
    // Cancelling is scripted by queueing no answer at all, which differs from queueing an empty
    // name.
    if (!answered.isEmpty())
        modal.fileAnswers.push_back({answered});
    QCOMPARE(QXUtils::GetSaveTextDialog(QStringLiteral("xlsx"), QStringLiteral("Save Excel File"),
                                        QStringLiteral("Specify Excel file name"), QStringLiteral("Accounts.xlsx"),
                                        QString()),
             returned);
}

// The application's own dialog, answered as a person does: the prompt is read, a name is typed.
void tst_QXUtils::saveDialogShowsPromptAndAddsExtension()
{
    QTemporaryDir folder;
    QtModal qtModal;
    Modal::Set(&qtModal);
    QStringList shownTexts;
    QString title;
    // GetSaveTextDialog blocks until the dialog closes, so the typing has to be arranged
    // beforehand. The zero timer fires once an event loop runs, which is the dialog's own. The
    // locals captured by reference are still alive then, because the call has not yet returned.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        title = dialog->windowTitle();
        // Hidden labels are passed over, so a prompt that exists but is not shown fails the test.
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            if (label->isVisible())
                shownTexts << label->text();
        // The object name that Qt gives the name field in its own widget-based file dialog.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        // Closing the dialog lets the blocked call return, so the test fails on its checks and
        // does not hang.
        if (!name)
            return dialog->reject();
        // Selecting what the field already holds makes the typed keys replace it.
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("noext"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    const QString chosen = QXUtils::GetSaveTextDialog(QStringLiteral("xlsx"), QStringLiteral("Save Excel File"),
                                                      QStringLiteral("Specify Excel file name"),
                                                      QStringLiteral("Accounts.xlsx"), folder.path());
    // Done before the checks, as a failing one returns at once and would leave the pointer set to
    // a destroyed qtModal.
    Modal::Set(nullptr);
    QCOMPARE(title, QStringLiteral("Save Excel File"));
    QVERIFY2(shownTexts.contains(QStringLiteral("Specify Excel file name")), qPrintable(shownTexts.join(u'|')));
    QCOMPARE(chosen, QDir(folder.path()).filePath(QStringLiteral("noext.xlsx")));
}

void tst_QXUtils::openDialogs_data()
{
    QTest::addColumn<QStringList>("chosen"); // empty: cancelled
    QTest::newRow("cancelled") << QStringList();
    QTest::newRow("one file") << QStringList{QStringLiteral("/s/a.OFX")};
    // "b" before "a" shows that the list is not sorted on the way back.
    QTest::newRow("several, in the dialog's order")
        << QStringList{QStringLiteral("/s/b.ofx"), QStringLiteral("/s/a.ofx")};
}

void tst_QXUtils::openDialogs()
{
    QFETCH(QStringList, chosen);
    ScriptedModal modal;
    // Two calls follow, each using up one answer, so the same list is queued twice.
    if (!chosen.isEmpty()) {
        modal.fileAnswers.push_back(chosen);
        modal.fileAnswers.push_back(chosen);
    }
    const QStringList many = QXUtils::GetOpenTextDialogMulti(
        QStringLiteral("ofx"), QStringLiteral("Import an OFX Financial File"), QStringLiteral("Select OFX File"), {});
    QCOMPARE(many, chosen);
    const QString one = QXUtils::GetOpenTextDialog(QStringLiteral("csv"), QStringLiteral("Import a CSV File of DDMs"),
                                                   QStringLiteral("Select CSV File"), {});
    // The single-file helper returns the first path, "/s/b.ofx" in the last row. For the cancelled
    // row value(0) on the empty list gives an empty string, which is what the helper must return.
    QCOMPARE(one, chosen.value(0));

    QCOMPARE(modal.fileRequests.size(), 2);
    QCOMPARE(modal.fileRequests[0].title, QStringLiteral("Import an OFX Financial File"));
    QCOMPARE(modal.fileRequests[0].prompt, QStringLiteral("Select OFX File"));
    QCOMPARE(modal.fileRequests[0].nameFilters, QStringList{QStringLiteral("text/ofx (*.ofx *.OFX)")});
    QCOMPARE(modal.fileRequests[1].nameFilters, QStringList{QStringLiteral("text/csv (*.csv *.CSV)")});
}

void tst_QXUtils::yesNo_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void tst_QXUtils::yesNo()
{
    QFETCH(bool, answer);
    ScriptedModal modal;
    // One answer for each of the first two questions; the third, at the end, finds none.
    modal.yesNoAnswers = {answer, answer};
    QCOMPARE(QXUtils::YesNoDialog(QStringLiteral("Transactions exist for this Category, Food"),
                                  QStringLiteral("Are you sure you wish to remove the Category?")),
             answer ? QStringLiteral("Y") : QStringLiteral("N"));
    QCOMPARE(qxExtendsOther::YesNoMessageBox(QStringLiteral("Delete Filter Tesco?")), answer);
    // YesNoDialog puts its two texts into one question with a blank line between them, while
    // YesNoMessageBox passes its text unchanged.
    QCOMPARE(modal.questions, QStringList({QStringLiteral("Transactions exist for this Category, Food\n\n"
                                                          "Are you sure you wish to remove the Category?"),
                                           QStringLiteral("Delete Filter Tesco?")}));
    // Unanswered (the box dismissed): no consent.
    QCOMPARE(qxExtendsOther::YesNoMessageBox(QStringLiteral("Again?")), false);
}

void tst_QXUtils::windowOnTop()
{
    QWidget parent;
    parent.show();
    // Created without a parent. SetWindowOnTop makes it a child of parent, which from then on owns
    // it and deletes it when the test ends.
    auto *child = new QWidget;
    child->show();
    QXUtils::SetWindowOnTop(&parent, child);
    QCOMPARE(child->parentWidget(), &parent);
    // A widget given a parent is normally embedded in it; the Qt::Tool type keeps this one a
    // window of its own.
    QVERIFY(child->isWindow());
    QCOMPARE(child->windowType(), Qt::Tool);
    // Qt hides a widget when its parent changes, so this holds only if the helper shows it again.
    QVERIFY(child->isVisible());

    // Started only now, so that just the lines logged by the call with a null parent are counted.
    // That call must log once and leave the existing parent in place.
    SystemLog::Capture log;
    QXUtils::SetWindowOnTop(nullptr, child);
    QCOMPARE(log.Lines().size(), 1);
    QCOMPARE(child->parentWidget(), &parent);
}

QTEST_MAIN(tst_QXUtils)
#include "tst_QXUtils.moc"
