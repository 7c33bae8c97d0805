// The connection-settings reader (DBHandling over JIn) on any bytes: no crash, no hang, no
// sanitizer report; an accepted file always gives a port from 0 to 65535.
#include "data/DBHandling.h"
#include "platform/SystemLog.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Every rejection is a message (the silent modal logs it): keep the system log out of it.
    static const bool quiet = [] {
        SystemLog::SetSink([](const QString &) {});
        return true;
    }();
    (void)quiet;

    DBHandling handling;
    handling.InText(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (handling.Accepted()) {
        for (const DBHandling::struct_db &login : handling.Logins()) {
            if (login.dbPort < 0 || login.dbPort > 65535)
                std::abort();
            if (login.dbType().toUtf8().size() > 20 || login.dbName().toUtf8().size() > 60)
                std::abort();
        }
    }
    return 0;
}
