// The OFX statement reader on arbitrary bytes, as the import pane runs it on a chosen file.

#include "fuzz/FuzzSupport.h"
#include "import/TOFXIn.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = FuzzSupport::WriteInput(data, size, QStringLiteral("ofx"));
    if (path.isEmpty())
        return 0;
    TOFXIn reader;
    try {
        reader.Filename(path);
    } catch (const OFXReadError &) {
        return 0;
    }
    // What the import reads back must agree with itself.
    if (reader.NumTransactions() != qint64(reader.Transactions.size()) - 1 ||
        reader.FinancialTransactions.size() != reader.Transactions.size())
        std::abort();
    qint64 counted = 0;
    for (qint64 n = 1; n <= reader.NumBankStatements() + 1; ++n)
        counted += reader.NumBankTransByStatement(n);
    for (qint64 n = 1; n <= reader.NumCreditCardStatements() + 1; ++n)
        counted += reader.NumCCTransByStatement(n);
    if (counted != qint64(reader.Transactions.size()))
        std::abort();
    for (const OFXModule::TFinTran &t : reader.FinancialTransactions) {
        if (t.PAYEE.Text().toUtf8().size() > 120 || t.FITID.Text().toUtf8().size() > 30)
            std::abort();
    }
    return 0;
}
