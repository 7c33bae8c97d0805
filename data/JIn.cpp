/*
 * Takes a JSON settings file from disk to a derived reader in stages, each of which can end in a
 * message box. InFile reads the bytes and hands them to InText, which checks the limits, parses,
 * fills the header fields and passes the body to Process. The accepted flag is cleared at the
 * start of both, so a failure at one stage cannot leave an earlier file's success standing.
 */
#include "data/JIn.h"

#include "platform/JsonLimits.h"
#include "platform/Modal.h"

#include <QFile>
#include <QFileInfo>

namespace {

QString nodeText(const nlohmann::ordered_json &node)
{
    // A string is taken without its quotes and null becomes empty text; other values keep their
    // JSON spelling, so 12 gives "12" and true gives "true".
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
    if (QFileInfo(path).isDir()) {
        reject(QStringLiteral("is a folder, not a file"));
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        reject(QStringLiteral("could not be read (") + file.errorString() + QLatin1Char(')'));
        return;
    }
    // One byte past the limit is enough to know the file is too large.
    const QByteArray text = file.read(JsonLimits::Limits{}.maxBytes + 1);
    // Reading can fail after a successful open; the part read so far must not reach the parser.
    if (file.error() != QFileDevice::NoError) {
        reject(QStringLiteral("could not be read (") + file.errorString() + QLatin1Char(')'));
        return;
    }
    file.close();
    InText(text);
}

void JIn::InText(const QByteArray &text)
{
    m_accepted = false;
    // Depth and size first: the tree parser recurses and must never meet a hostile nesting.
    const JsonLimits::Verdict verdict = JsonLimits::Check(text);
    if (!verdict.Ok()) {
        reject(verdict.reason);
        return;
    }
    // The last argument turns parse exceptions off: broken text comes back as a discarded value.
    // An array or a bare number parses well but is refused too, as the lookups below need an
    // object.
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
    // The header fields are set before Body is looked for, so they keep the new values even if the
    // file is then rejected.
    processFileInfo(*fInfo);
    const auto body = root.find("Body");
    if (body == root.end() || !body->is_object()) {
        reject(QStringLiteral("has no Body"));
        return;
    }
    m_accepted = true;
    Process(*body);
    // Process cannot stop the file itself; it leaves a cause through Refuse, which is acted on
    // once it returns. Clearing the cause keeps it from rejecting the next file.
    if (!m_refusal.isEmpty()) {
        m_accepted = false;
        reject(m_refusal);
        m_refusal.clear();
    }
}

void JIn::Refuse(const QString &why)
{
    if (m_refusal.isEmpty())
        m_refusal = why;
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
        // A plain date such as 2024-05-01 has exactly 10 characters; anything longer is read as a
        // date with a time.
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
