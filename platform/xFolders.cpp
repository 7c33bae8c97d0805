/*
 * Works out the program's data and resources folders and creates the data folders when asked for
 * them. The overrides and the last resources path are statics shared by all xFolders objects.
 * ProgName is taken once, in the constructor, so a name override has to be set before the object
 * is made, while a resources override works at once.
 */
#include "platform/xFolders.h"

#include "platform/TextUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString &resourcesOverride()
{
    static QString path;
    return path;
}

QString &executableNameOverride()
{
    static QString name;
    return name;
}

QString &keptResourcesFolder()
{
    static QString path;
    return path;
}

} // namespace

xFolders::xFolders()
{
    const QString name = ExecutableDisplayName();
    ProgName = name.contains(QLatin1String(".debug"), Qt::CaseInsensitive)
                   ? RemoveAllNoCase(name, QStringLiteral(".debug"))
                   : name;
}

// An empty result means that a name was missing or a folder could not be made. The program's
// folder comes before Data, because MakePrivateFolder creates a single level.
QString xFolders::folderData()
{
    const QString appData = ApplicationDataFolder();
    if (appData.isEmpty() || ProgName.isEmpty())
        return {};
    // A fresh account may not have its application-data folder yet.
    if (!MakePrivatePath(appData))
        return {};
    const QString progFolder = QDir(appData).filePath(ProgName);
    const QString dataFolder = QDir(progFolder).filePath(QStringLiteral("Data"));
    if (!MakePrivateFolder(progFolder) || !MakePrivateFolder(dataFolder))
        return {};
    return dataFolder;
}

QString xFolders::folderResources()
{
    QString &kept = keptResourcesFolder();
    if (!resourcesOverride().isEmpty())
        return resourcesOverride();
    // The kept path is used again only while it is a folder; otherwise it is rebuilt beside the
    // executable. Nothing is created, so the result may not exist.
    if (kept.isEmpty() || !QFileInfo(kept).isDir())
        kept = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("resources"));
    return kept;
}

QString xFolders::ApplicationDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString xFolders::ExecutableDisplayName()
{
    if (!executableNameOverride().isEmpty())
        return executableNameOverride();
    if (QCoreApplication::instance() != nullptr)
        return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QStringLiteral("Ostrel");
}

// mkdir also fails when the folder is already there, so the second isDir accepts one that another
// process made in between.
bool xFolders::MakePrivateFolder(const QString &path)
{
    if (QFileInfo(path).isDir())
        return true;
    // The permissions apply only to the level created here; existing folders are left alone.
    return QDir().mkdir(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) ||
           QFileInfo(path).isDir();
}

bool xFolders::MakePrivatePath(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(clean).isDir())
        return true;
    // Climbs to the nearest existing folder, then creates downwards: with only /a present, /a/b/c
    // makes b, then c. At the root the parent equals the path itself, which ends the climb.
    const QString parent = QFileInfo(clean).path();
    if (parent == clean || !MakePrivatePath(parent))
        return false;
    return MakePrivateFolder(clean);
}

void xFolders::SetResourcesOverride(const QString &path)
{
    resourcesOverride() = path;
}

void xFolders::SetExecutableNameOverride(const QString &name)
{
    executableNameOverride() = name;
}
