#pragma once

#include <QString>

// File helpers of the updater. A folder item is an absolute path; an empty text stands for none.
namespace Lift {

// The application bundle: on macOS the parent of the nearest ancestor folder named "Contents" (any
// letter case) of the executable, or without one the folder that holds the executable; on other
// systems always the folder that holds the executable (the installed application folder). An
// empty argument means the running executable.
QString TrueExecutableFile(const QString &executable = {});

// False for none or a missing item; a file's own flag; for a folder, true when it and everything
// below it can be written. Links are checked themselves, never followed.
bool IsWriteableRecursive(const QString &item);

// A new, empty folder (private to the user) in the system's temporary folder; empty on failure.
QString GetTemporaryFolder();

// A new, empty folder (private to the user) beside the installed application folder, on its file
// system, named "." + its name + "-update-" and six random characters; empty on failure.
QString GetStagingFolder(const QString &installedFolder);

// The updater's folders (made by the two functions above) are held by the copy that made them for
// as long as it uses them: a lock on the folder that the system lets go when the process ends, in
// whatever way. A folder another process holds is in use.
bool HoldFolder(const QString &folder);
void ReleaseFolder(const QString &folder);
bool FolderInUse(const QString &folder);

// Removes what earlier runs left and no running copy holds: release folders unpacked beside the
// installed application folder (a crash while an update was ready) and the updater's folders in
// the system's temporary folder. Only the user's own folders are touched.
void RemoveLeftovers(const QString &installedFolder);

// MD5 of the file as 32 lower-case hexadecimal digits, read in chunks of 1,000,000 bytes;
// "" for none, a folder, or a file that cannot be read.
QString HashOfFile(const QString &file);

// Removes a file, or a folder with everything in it (deepest folders first). Leaves alone what is
// missing or not writeable; links are removed, never followed.
void DeleteRecursive(const QString &item);

} // namespace Lift
