#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>

// The per-user preferences: typed values addressed by header and item, kept in a JSON tree
// in memory and written whole to "<AppName>.prefs" in the folder <AppName> of the user's
// application-data folder. The file is read once, at construction, and written only by SaveData.
class PellixPrefs final
{
public:
    // For the running executable, in the user's application-data folder (the XDG data home).
    PellixPrefs();
    // For an executable of that display name, in the given application-data folder.
    PellixPrefs(const QString &executableName, const QString &applicationDataFolder);
    ~PellixPrefs();
    PellixPrefs(const PellixPrefs &) = delete;
    PellixPrefs &operator=(const PellixPrefs &) = delete;

    // The display name without a last part "exe", "app" or "debug" (letter case ignored).
    static QString DeriveAppName(const QString &executableName);

    // Getters answer the default whenever the application's member, the header or the item is
    // missing; they never change the tree.
    QString StringValue(const QString &header, const QString &item, const QString &defaultValue) const;
    qint64 IntegerValue(const QString &header, const QString &item, qint64 defaultValue) const;
    double DoubleValue(const QString &header, const QString &item, double defaultValue) const;
    bool BooleanValue(const QString &header, const QString &item, bool defaultValue) const;

    // Setters create what is missing (a new header or item goes last) and keep the place of an
    // existing item. In memory only. (A getter and its setter take the same argument types, so
    // the setters cannot share the getters' names.)
    void SetStringValue(const QString &header, const QString &item, const QString &value);
    void SetIntegerValue(const QString &header, const QString &item, qint64 value);
    void SetDoubleValue(const QString &header, const QString &item, double value);
    void SetBooleanValue(const QString &header, const QString &item, bool value);

    // In memory only; nothing happens when a level is missing. An emptied header stays.
    void RemoveItem(const QString &header, const QString &item);
    void RemoveHeader(const QString &header);

    // Writes the whole tree, replacing the file whole or not at all; false (one log line, and a
    // message the first time in a run) when it cannot, and the old file is then untouched.
    bool SaveData();
    // Replaces the tree with the file's; false (one log line, tree unchanged) when the file
    // cannot be read, is empty or holds no JSON object. A file beyond the limits of JsonLimits
    // (size, depth, number of values) is also refused with a message.
    bool GetData();
    // GetData for a text already read.
    bool LoadText(const QByteArray &bytes);
    // The text SaveData writes.
    QByteArray SourceText() const;

    const QString &AppName() const { return m_appName; }
    const QString &FilePath() const { return intFile; }

private:
    struct Tree;

    QString m_appName;
    QString intFile;
    std::unique_ptr<Tree> intStruct;
    bool m_saveFailureReported = false;
};
