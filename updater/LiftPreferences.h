#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace Lift {

// The update checker's persisted preferences: the file "Lift_Preferences" in the updater's
// preferences folder, one JSON object with a member per preference ("IgnoreVersionsPref").
class LiftPreferences final
{
public:
    static constexpr const char *kFileName = "Lift_Preferences";
    static constexpr const char *kIgnoreVersionsPref = "IgnoreVersionsPref";
    static constexpr const char *kRefusedVersionsPref = "RefusedVersionsPref";

    // folder: the preferences folder; the file is <folder>/Lift_Preferences.
    explicit LiftPreferences(const QString &folder);

    const QString &PrefFile() const { return m_prefFile; }

    // The skipped versions in the file. A missing file, one that cannot be read or parsed, or a
    // member that is not an array gives an empty list (logged, never thrown).
    QStringList LoadIgnoreVersions() const;
    // The versions whose release could not be installed ("RefusedVersionsPref"), read likewise.
    QStringList LoadRefusedVersions() const;
    // Writes the object with indented JSON, replacing the whole file. False when it cannot. The
    // refused versions are written only when there are any.
    bool SaveIgnoreVersions(const QStringList &ignoreVersionsPref, const QStringList &refusedVersionsPref = {}) const;

    // Adds a version unless it is empty or already listed.
    static void IgnoreVersion(QStringList &ignoreVersionsPref, const QString &version);

    // Element texts: strings unchanged, numbers and booleans in their JSON text form.
    static QStringList JSONToStringArray(const nlohmann::ordered_json &array);
    static nlohmann::ordered_json StringArrayToJSON(const QStringList &strings);

private:
    QStringList LoadList(const char *key) const;

    QString m_prefFile;
};

} // namespace Lift
