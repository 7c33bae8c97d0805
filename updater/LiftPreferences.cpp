/*
 * Keeps the skipped and the refused versions as two arrays in one JSON file. Both loads go through
 * LoadList, which reads and parses the file anew each time and turns a failure into a logged,
 * empty list. Saving builds a new object from the lists it is given and replaces the file, so a
 * caller must pass both: a refused list left out is gone from the file afterwards.
 */
#include "updater/LiftPreferences.h"

#include "platform/AtomicFile.h"
#include "platform/JsonLimits.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>

namespace Lift {

using json = nlohmann::ordered_json;

LiftPreferences::LiftPreferences(const QString &folder)
    : m_prefFile(QDir(folder).filePath(QString::fromLatin1(kFileName)))
{
}

QStringList LiftPreferences::LoadIgnoreVersions() const
{
    return LoadList(kIgnoreVersionsPref);
}

QStringList LiftPreferences::LoadRefusedVersions() const
{
    return LoadList(kRefusedVersionsPref);
}

QStringList LiftPreferences::LoadList(const char *key) const
{
    QFile file(m_prefFile);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        SystemLog::Write(QStringLiteral("Lift: cannot read ") + m_prefFile);
        return {};
    }
    // Reads at most one byte past the limit: memory stays bounded, and an overlong file still
    // shows as longer than allowed.
    const QByteArray text = file.read(JsonLimits::Limits{}.maxBytes + 1);
    // An unreadable file counts as absent: the check must still run and offer updates. Nesting
    // is bounded before parsing: writing a deeply nested element back as text would recurse.
    if (const JsonLimits::Verdict verdict = JsonLimits::Check(text); !verdict.Ok()) {
        SystemLog::Write(QStringLiteral("Lift: ignoring ") + m_prefFile + QStringLiteral(", which ") + verdict.reason);
        return {};
    }
    try {
        const json object = json::parse(text.constData(), text.constData() + text.size());
        if (!object.is_object())
            throw std::runtime_error("not an object");
        const auto member = object.find(key);
        // A missing member is normal, since saving leaves the refused versions out when there are
        // none, so it is not logged as a wrong type is.
        if (member == object.end())
            return {};
        if (!member->is_array())
            throw std::runtime_error(std::string(key) + " is not an array");
        return JSONToStringArray(*member);
    } catch (const std::exception &e) {
        SystemLog::Write(QStringLiteral("Lift: ignoring malformed ") + m_prefFile + QStringLiteral(": ") +
                         QString::fromUtf8(e.what()));
        return {};
    }
}

bool LiftPreferences::SaveIgnoreVersions(const QStringList &ignoreVersionsPref,
                                         const QStringList &refusedVersionsPref) const
{
    json object = json::object();
    object[kIgnoreVersionsPref] = StringArrayToJSON(ignoreVersionsPref);
    if (!refusedVersionsPref.isEmpty())
        object[kRefusedVersionsPref] = StringArrayToJSON(refusedVersionsPref);
    const std::string text = object.dump(2) + "\n";

    // Whole or not at all: a full disk leaves the versions skipped so far as they were.
    QString error;
    if (!AtomicFile::Write(m_prefFile, QByteArray::fromStdString(text), &error)) {
        SystemLog::Write(QStringLiteral("Lift: cannot write ") + error);
        return false;
    }
    return true;
}

void LiftPreferences::IgnoreVersion(QStringList &ignoreVersionsPref, const QString &version)
{
    // Versions are compared as exact text: "1.0" and "1.0.0" are two entries.
    if (version.isEmpty() || ignoreVersionsPref.contains(version))
        return;
    ignoreVersionsPref.append(version);
}

QStringList LiftPreferences::JSONToStringArray(const json &array)
{
    QStringList strings;
    if (!array.is_array())
        return strings;
    for (const json &element : array) {
        // Anything but a string is kept as its compact JSON text, so 2.5 gives "2.5" and null
        // gives "null"; the next save writes it as a string.
        if (element.is_string())
            strings.append(QString::fromStdString(element.get<std::string>()));
        else
            strings.append(QString::fromStdString(element.dump()));
    }
    return strings;
}

json LiftPreferences::StringArrayToJSON(const QStringList &strings)
{
    json array = json::array();
    for (const QString &s : strings)
        array.push_back(s.toStdString());
    return array;
}

} // namespace Lift
