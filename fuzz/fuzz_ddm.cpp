// The direct-debit file check on arbitrary bytes: the whole file is read and every record
// checked before the import would touch the database.

#include "fuzz/FuzzSupport.h"
#include "import/csvDDM.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = FuzzSupport::WriteInput(data, size, QStringLiteral("csv"));
    if (path.isEmpty())
        return 0;
    csvDDM reader;
    const bool ok = reader.DDMFile(path);
    // A refused file gives a reason and no records; an accepted one no reason.
    if (ok != reader.ErrorText().isEmpty())
        std::abort();
    if (!ok && !reader.Field.empty())
        std::abort();
    return 0;
}
