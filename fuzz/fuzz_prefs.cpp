// The preferences store's loader and writer on any bytes: no crash, no hang, no sanitizer report;
// what it would write is one JSON object again, never much larger than what was read.
#include "platform/JsonLimits.h"
#include "platform/PellixPrefs.h"
#include "platform/SystemLog.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool quiet = [] {
        SystemLog::SetSink([](const QString &) {});
        return true;
    }();
    (void)quiet;
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/ostrel-fuzz-prefs-XXXXXX"));

    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    PellixPrefs prefs(QStringLiteral("Ostrel"), home.path());
    prefs.LoadText(bytes);

    const QString windows = QStringLiteral("Windows");
    prefs.IntegerValue(windows, QStringLiteral("MainLeft"), 0);
    prefs.BooleanValue(windows, QStringLiteral("FullScreen"), false);
    prefs.DoubleValue(windows, QStringLiteral("MainTop"), 0.0);
    prefs.StringValue(QStringLiteral("Defaults"), QStringLiteral("AcTrans"), QString());
    prefs.SetIntegerValue(windows, QStringLiteral("MainLeft"), 12);
    prefs.SetStringValue(QStringLiteral("Defaults"), QStringLiteral("AcTrans"), QStringLiteral("Household"));
    prefs.RemoveItem(QStringLiteral("Splitters"), QStringLiteral("S01"));

    const QByteArray written = prefs.SourceText();
    const JsonLimits::Problem problem = JsonLimits::Check(written).problem;
    if (problem == JsonLimits::Problem::NotJSON || problem == JsonLimits::Problem::NotAnObject ||
        problem == JsonLimits::Problem::Empty)
        std::abort();
    // Never more than was read plus what changed (numbers may be written longer than typed).
    if (written.size() > bytes.size() + 64 * 1024 + 4096 * 24)
        std::abort();
    if (prefs.IntegerValue(windows, QStringLiteral("MainLeft"), 0) != 12)
        std::abort();
    return 0;
}
