#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class DBImportTrans;
class QLabel;
class QProgressDialog;
class QToolButton;
class SpecialLB;
class ListBoxHeading;

// The "Import Data" page: four buttons start the OFX import, the QIF import, the posting of
// the staged transactions and the replacement of the direct debits from a CSV file; the list
// shows what waits in ImportTrans. The page keeps no data: the list is re-read at every Update.
class ccImportData final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ccImportData)

public:
    explicit ccImportData(QWidget *parent = nullptr);
    ~ccImportData() override;

    void Update();
    // How often Update ran (the shell's tests read it).
    int UpdateCount() const { return m_updates; }

    QLabel *Label1() const { return m_label1; }
    QToolButton *btnOFX() const { return m_btnOFX; }
    QToolButton *btnQIF() const { return m_btnQIF; }
    SpecialLB *lbImp() const { return m_lbImp; }
    QToolButton *btnProcess() const { return m_btnProcess; }
    QToolButton *btnDDM() const { return m_btnDDM; }
    ListBoxHeading *lbHead() const { return m_lbHead; }

    // One file read and staged as the import buttons do it, without the list being rebuilt or
    // the closing note; true when it was staged. (The benchmarks time these.)
    bool StageOFXFile(const QString &file);
    bool StageQIFFile(const QString &file, const QString &acctID);

    // How long an import works before its progress window shows (500 ms; tests take 0).
    void ProgressDelay(int ms) { m_progressDelay = ms; }

    void btnOFX_Action();
    void btnQIF_Action();
    void btnProcess_Action();
    void btnDDM_Action();

protected:
    void Layout();
    void CreateControls();

private:
    // What one import (one choice of files) carries from file to file: one progress window for
    // all of them, what was staged, and whether the user cancelled.
    struct ImportRun
    {
        ImportRun(ccImportData &page, qsizetype files);
        ~ImportRun();
        Q_DISABLE_COPY_MOVE(ImportRun)

        QHash<QString, qint64> stagedPerAccount;
        QStringList notes;
        QStringList stagedFiles; // staged whole, in order
        QString cancelledFile;   // the file being staged when the user cancelled
        qsizetype files = 1;
        qsizetype fileIndex = 0; // of the file being staged
        std::unique_ptr<QProgressDialog> progress;
    };

    void ImportOFX(const QStringList &files);
    // Stages the files one after the other with stageFile (which stages one file of the run)
    // until one is cancelled, then reports the run and updates the page.
    void importFiles(const QStringList &files, const std::function<void(const QString &, ImportRun &)> &stageFile);
    bool importOFXFile(const QString &file, ImportRun &run);
    bool importQIFFile(const QString &file, const QString &acctID, ImportRun &run);
    void UpdateInput();
    void processInput();
    // The QIF import and the direct-debit import live in their own source files.
    void ImportQIF(const QStringList &files);
    void ImportDDM(const QString &file);
    // The staging rule of both statement imports, for the lines of one file that the caller has
    // filled in (DtPosted with its time of day): an amount of exactly 0 is skipped; otherwise the
    // day is kept without its time, DoesExist is set by the duplicate test, and only a line whose
    // account id and transaction id are in neither Trans nor ImportTrans (nor staged before it)
    // is stored. The file is staged in one database transaction, whole or not at all; a failure
    // shows one message naming the file and the reason. A cancel in the progress window leaves
    // the file unstaged and marks the run cancelled: the caller stages no further file. A file
    // staged adds its notes to the run: none of its lines new, lines staged without a date.
    bool StageFile(const QString &file, std::vector<DBImportTrans> &lines, ImportRun &run);
    // After an import: says what a cancel left staged, how many of the lines staged belong to
    // account ids that no account has (naming the ids), plus the other notes; nothing when all
    // is well.
    void ReportImport(ImportRun &run);
    // The note for the lines of a staged file that were stored without a date; empty when none was.
    static QString UndatedNote(const QString &file, const std::vector<DBImportTrans> &lines);

    int m_updates = 0;
    int m_progressDelay = 500;
    QLabel *m_label1 = nullptr;
    QLabel *m_label2 = nullptr;
    QToolButton *m_btnOFX = nullptr;
    QToolButton *m_btnQIF = nullptr;
    QToolButton *m_btnDDM = nullptr;
    QToolButton *m_btnProcess = nullptr;
    SpecialLB *m_lbImp = nullptr;
    ListBoxHeading *m_lbHead = nullptr;
};
