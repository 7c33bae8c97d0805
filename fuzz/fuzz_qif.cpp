// The QIF statement reader on arbitrary bytes, as the QIF import runs it on a chosen file.

#include "fuzz/FuzzSupport.h"
#include "import/TQIFIn.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = FuzzSupport::WriteInput(data, size, QStringLiteral("qif"));
    if (path.isEmpty())
        return 0;
    TQIFIn reader;
    reader.AcctID(QStringLiteral("12345678"));
    reader.FileName(path);
    for (const TQIFIn::TFinTran &t : reader.FinancialTrans) {
        if (t.ACCTID.Text() != QLatin1String("12345678") || t.FITID.Text().isEmpty() ||
            t.PAYEE.Text().toUtf8().size() > 120 || t.MEMO.Text().toUtf8().size() > 60)
            std::abort();
    }
    return 0;
}
