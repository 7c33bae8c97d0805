#pragma once

#include <QString>

// Locates the program's folders: its data folder in the user's application-data folder and
// the resources that ship beside the executable. Folders are absolute paths.
class xFolders
{
public:
    // Sets ProgName from the executable's display name, every ".debug" removed.
    xFolders();

    QString ProgName;

    // <application data>/<ProgName>/Data, each missing level created (private to the user).
    // Empty when a level cannot be created.
    QString folderData();
    // The resources folder beside the executable, kept after the first call.
    QString folderResources();

    // The user's application-data folder: $XDG_DATA_HOME, else ~/.local/share.
    static QString ApplicationDataFolder();
    // The display name of the application's executable file.
    static QString ExecutableDisplayName();
    // Creates one folder level readable by the user only; true when it exists afterwards.
    static bool MakePrivateFolder(const QString &path);
    // Creates every missing level of the path, each readable by the user only; true when the
    // folder exists afterwards.
    static bool MakePrivatePath(const QString &path);

    // For tests: where the resources are, and which executable name to assume.
    // An empty text restores the normal lookup.
    static void SetResourcesOverride(const QString &path);
    static void SetExecutableNameOverride(const QString &name);
};
