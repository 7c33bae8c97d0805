#include "import/ccImportData.h"

#include "data/DBImportTrans.h"
#include "import/AcSelect.h"
#include "import/TQIFIn.h"
#include "platform/Modal.h"
#include "platform/TextUtil.h"
#include "platform/widgets/Shell.h"

#include <algorithm>

namespace {

// The width of the reader's account id field.
constexpr int kAcctIDBytes = 30;

} // namespace

void ccImportData::ImportQIF(const QStringList &files)
{
    QString acctID;
    {
        AcSelect picker(Shell::MainWindow() ? Shell::MainWindow() : window());
        acctID = picker.GetAccountID();
    }
    if (acctID.isEmpty())
        return;
    // A longer id would be cut in every record and then name no account.
    if (LeftBytes(acctID, kAcctIDBytes) != acctID) {
        Modal::Get().MsgBox(QStringLiteral("The account id \"") + acctID +
                            QStringLiteral("\" is too long for a QIF import (at most 30 bytes)."));
        return;
    }

    importFiles(files, [this, &acctID](const QString &file, ImportRun &run) { importQIFFile(file, acctID, run); });
}

bool ccImportData::StageQIFFile(const QString &file, const QString &acctID)
{
    ImportRun run(*this, 1);
    return importQIFFile(file, acctID, run);
}

bool ccImportData::importQIFFile(const QString &file, const QString &acctID, ImportRun &run)
{
    TQIFIn reader;
    reader.FileName(file);
    if (!reader.ReadError().isEmpty()) {
        // The other files are still imported; what was staged before stays staged.
        Modal::Get().MsgBox(QStringLiteral("The file could not be read:\n") + file + QLatin1Char('\n') +
                            reader.ReadError());
        return false;
    }
    reader.AcctID(acctID);
    std::vector<DBImportTrans> lines(reader.FinancialTrans.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const TQIFIn::TFinTran &tran = reader.FinancialTrans[i];
        // A QIF line is neither a bank nor a card statement line: no letter, type or reference.
        DBImportTrans &staged = lines[i];
        staged.AcctID = tran.ACCTID;
        staged.BankOrCredit = QString();
        staged.FITID = tran.FITID;
        staged.TrnType = tran.TRNTYPE;
        staged.DtPosted = DateTime::FromTotalSeconds(qint64(tran.DTPOSTED));
        staged.RefNum = tran.REFNUM;
        staged.Payee = tran.PAYEE;
        staged.TrnAmt = tran.TRNAMT.ToDouble();
    }
    return StageFile(file, lines, run);
}

QString ccImportData::UndatedNote(const QString &file, const std::vector<DBImportTrans> &lines)
{
    // Only the lines staged count: not those already known, nor those of amount 0 (never staged).
    const auto n = qint64(std::count_if(lines.cbegin(), lines.cend(), [](const DBImportTrans &line) {
        return line.TrnAmt != 0 && !line.DoesExist && line.DtPosted.TotalSeconds() == 0;
    }));
    if (n == 0)
        return QString();
    return QString::number(n) + (n == 1 ? QStringLiteral(" transaction") : QStringLiteral(" transactions")) +
           QStringLiteral(" of ") + file + (n == 1 ? QStringLiteral(" has") : QStringLiteral(" have")) +
           QStringLiteral(" a date that could not be read; staged without a date.");
}
