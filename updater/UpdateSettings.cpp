/*
 * Reads the update address and public key as two strings from a JSON file. Failure to open or
 * parse the file is logged and leaves both members empty, so callers must test for that.
 */
#include "updater/UpdateSettings.h"

#include "platform/SystemLog.h"
#include "platform/xFolders.h"

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

namespace Lift {

UpdateSettings UpdateSettings::Load(const QString &resourcesFolder)
{
    const QString folder = resourcesFolder.isEmpty() ? xFolders().folderResources() : resourcesFolder;
    const QString path = QDir(folder).filePath(QStringLiteral("Base/Update.json"));
    UpdateSettings settings;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        SystemLog::Write(QStringLiteral("Lift: cannot read ") + path);
        return settings;
    }
    const QByteArray text = file.readAll();
    try {
        // Throws on malformed text, an empty file included; the handler below then returns the
        // still empty settings.
        const auto object = nlohmann::json::parse(text.constData(), text.constData() + text.size());
        // A missing member or one of another type, such as a number, reads as an empty string and
        // is not logged.
        const auto read = [&object](const char *key) {
            const auto member = object.find(key);
            return member != object.end() && member->is_string() ? QString::fromStdString(member->get<std::string>())
                                                                 : QString();
        };
        if (object.is_object()) {
            settings.UpdateURL = read("UpdateURL");
            settings.ServerPublicRSAKey = read("ServerPublicRSAKey");
        }
    } catch (const std::exception &e) {
        SystemLog::Write(QStringLiteral("Lift: malformed ") + path + QStringLiteral(": ") +
                         QString::fromUtf8(e.what()));
    }
    return settings;
}

} // namespace Lift
