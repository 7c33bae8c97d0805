#include "data/JIn.h"

#include "platform/Modal.h"

#include <QFile>
#include <QFileInfo>

namespace {

QString nodeText(const nlohmann::ordered_json &node)
{
    if (node.is_string())
        return QString::fromStdString(node.get<std::string>());
    if (node.is_null())
        return {};
    return QString::fromStdString(node.dump());
}

} // namespace

void JIn::InFile(const QString &path)
{
    mInfile = path;
    m_accepted = false;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reject(QStringLiteral("could not be read"));
        return;
    }
    const QByteArray text = file.readAll();
    file.close();

    const auto root = nlohmann::ordered_json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        reject(QStringLiteral("is not valid JSON"));
        return;
    }
    const auto fInfo = root.find("FileInfo");
    if (fInfo == root.end() || !fInfo->is_object()) {
        reject(QStringLiteral("has no FileInfo"));
        return;
    }
    processFileInfo(*fInfo);
    const auto body = root.find("Body");
    if (body == root.end() || !body->is_object()) {
        reject(QStringLiteral("has no Body"));
        return;
    }
    m_accepted = true;
    Process(*body);
}

void JIn::processFileInfo(const nlohmann::ordered_json &fInfo)
{
    if (const auto it = fInfo.find("FileName"); it != fInfo.end())
        FileName = nodeText(*it);
    if (const auto it = fInfo.find("FileType"); it != fInfo.end())
        FileType = nodeText(*it);
    if (const auto it = fInfo.find("FileAuthor"); it != fInfo.end())
        FileAuthor = nodeText(*it);
    if (const auto it = fInfo.find("FileDate"); it != fInfo.end()) {
        const QString date = nodeText(*it).trimmed();
        if (date.size() > 10)
            FileDate.SetSQLDateTime(date);
        else
            FileDate.SetSQLDate(date);
    }
    if (const auto it = fInfo.find("Copyright"); it != fInfo.end())
        Copyright = nodeText(*it);
}

void JIn::reject(const QString &why)
{
    Modal::Get().MsgBox(QStringLiteral("The settings file ") + QFileInfo(mInfile).fileName() + QLatin1Char(' ') + why +
                        QStringLiteral(".\n") + mInfile);
}
