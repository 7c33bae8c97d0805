// The CSV reader on arbitrary bytes. The first byte picks the delimiter and whether the file has
// a heading line; the rest is the file. Every record is selected once.

#include "fuzz/FuzzSupport.h"
#include "import/TCSVIn.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t mode = data[0];
    const QString path = FuzzSupport::WriteInput(data + 1, size - 1, QStringLiteral("csv"));
    if (path.isEmpty())
        return 0;
    TCSVIn csv;
    csv.Delimiter(TCSVIn::TCSVDelimiter(mode % 4));
    csv.Header((mode & 4) != 0);
    csv.FileName(path);
    if (!csv.OpenFile())
        return 0;
    for (qint64 n = csv.Header() ? 1 : 0; n < csv.NumberRecords(); ++n) {
        if (!csv.RecordNumber(n))
            continue;
        if (csv.Header() && csv.FieldValues.size() != csv.ColNames.size())
            std::abort();
    }
    return 0;
}
