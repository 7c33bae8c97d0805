/*
 * Prepares and cleans up the folders an update works in, and answers questions about files and
 * folder trees. A folder made here is locked straight away through a descriptor kept open in one
 * process-wide table; that lock is how RemoveLeftovers, in this or another process, tells a folder
 * in use from an abandoned one. The walking loops let pending events run between steps, so other
 * code of the application may run in the middle of a call.
 */
#include "updater/LiftFiles.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QQueue>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Lift {

namespace {

constexpr qint64 kHashChunk = 1000000;

// The updater's loops let pending events through once per step.
void LetEventsThrough()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

QFileInfoList ItemsOf(const QString &folder)
{
    // Hidden takes in names that start with a dot and System takes in dangling links, so a walk
    // misses neither.
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::NoSort);
}

} // namespace

QString TrueExecutableFile(const QString &executable)
{
    const QString file = executable.isEmpty() ? QCoreApplication::applicationFilePath() : executable;
    const QString start = QDir::cleanPath(QFileInfo(file).absolutePath());
#if !defined(Q_OS_MACOS)
    // Only a macOS bundle has a "Contents" folder of its own; elsewhere an ancestor of that name is
    // some other folder (a user's), and the update replaces exactly the folder holding the executable.
    return start;
#endif
    QString folder = start;
    // Walk up to the bundle's "Contents" folder; stop at the top of the file system.
    while (QFileInfo(folder).fileName().compare(QLatin1String("Contents"), Qt::CaseInsensitive) != 0) {
        const QString parent = QFileInfo(folder).path();
        // The parent of the root is the root itself, which would loop for ever; with no "Contents"
        // found, the answer is the starting folder.
        if (parent == folder || QDir(folder).isRoot())
            return start;
        folder = parent;
        LetEventsThrough();
    }
    // For "/Applications/X.app/Contents/MacOS/X" the walk goes from "MacOS" up to "Contents", and
    // this gives "/Applications/X.app".
    return QFileInfo(folder).path();
}

bool IsWriteableRecursive(const QString &item)
{
    if (item.isEmpty())
        return false;
    const QFileInfo info(item);
    // exists() looks through a link to its target, so a dangling link needs the second test to
    // count as an item.
    if (!info.exists() && !info.isSymLink())
        return false;
    // A file, a link or a folder that is itself read-only is settled here; only a writable folder
    // goes on to the walk.
    if (!info.isDir() || info.isSymLink() || !info.isWritable())
        return info.isWritable();

    QQueue<QString> folders;
    folders.enqueue(info.absoluteFilePath());
    while (!folders.isEmpty()) {
        const QString folder = folders.dequeue();
        for (const QFileInfo &child : ItemsOf(folder)) {
            LetEventsThrough();
            if (child.isSymLink()) {
                // A link is judged by itself (its folder lets it be replaced); it is not followed.
                continue;
            }
            if (!child.isWritable())
                return false;
            if (child.isDir())
                folders.enqueue(child.absoluteFilePath());
        }
    }
    return true;
}

namespace {

const QString kTemporaryPrefix = QStringLiteral("ostrel-update-");

QHash<QString, int> &heldFolders()
{
    static QHash<QString, int> held;
    return held;
}

int openFolder(const QString &folder)
{
    // O_NOFOLLOW refuses a link in the last place of the path, and O_CLOEXEC keeps the descriptor,
    // and with it the lock, from passing to a program this process starts.
    return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
}

} // namespace

bool HoldFolder(const QString &folder)
{
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // Holds are not counted: a second hold of the same folder changes nothing, and one
    // ReleaseFolder ends it.
    if (heldFolders().contains(path))
        return true;
    const int fd = openFolder(path);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    heldFolders().insert(path, fd);
    return true;
}

void ReleaseFolder(const QString &folder)
{
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const auto held = heldFolders().constFind(path);
    if (held == heldFolders().constEnd())
        return;
    ::close(*held);
    heldFolders().erase(held);
}

bool FolderInUse(const QString &folder)
{
    // A folder that cannot be opened, a missing one included, counts as not in use.
    const int fd = openFolder(folder);
    if (fd < 0)
        return false;
    // A second lock on the folder, from this process too, fails while any holder has it.
    const bool inUse = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return inUse;
}

void RemoveLeftovers(const QString &installedFolder)
{
    const auto sweep = [](const QString &parent, const QRegularExpression &name) {
        const QFileInfoList items = QDir(parent).entryInfoList(
            QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::NoSort);
        for (const QFileInfo &item : items) {
            // Three tests must pass before a folder is removed: the full name pattern, ownership
            // by the current user and a free lock.
            if (!name.match(item.fileName()).hasMatch() || item.ownerId() != ::getuid() ||
                FolderInUse(item.absoluteFilePath()))
                continue;
            QDir(item.absoluteFilePath()).removeRecursively();
        }
    };
    sweep(QDir::tempPath(), QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(kTemporaryPrefix) +
                                               QStringLiteral("[A-Za-z0-9]{6}$")));
    const QFileInfo installed(QDir::cleanPath(installedFolder));
    // For "/opt/App" this looks in "/opt" for names such as ".App-update-a1B2c3"; escaping makes a
    // dot in the application's name match only a dot.
    if (!installedFolder.isEmpty() && installed.isDir())
        sweep(installed.path(),
              QRegularExpression(QStringLiteral("^\\.") + QRegularExpression::escape(installed.fileName()) +
                                 QStringLiteral("-update-[A-Za-z0-9]{6}$")));
}

QString GetTemporaryFolder()
{
    QTemporaryDir dir(QDir::tempPath() + QLatin1Char('/') + kTemporaryPrefix + QStringLiteral("XXXXXX"));
    if (!dir.isValid())
        return {};
    // The folder has to outlive this local object, whose destructor would otherwise delete it.
    dir.setAutoRemove(false);
    HoldFolder(dir.path());
    return dir.path();
}

QString GetStagingFolder(const QString &installedFolder)
{
    const QFileInfo installed(QDir::cleanPath(installedFolder));
    if (installedFolder.isEmpty() || !installed.isDir())
        return {};
    // QTemporaryDir replaces the six X with random characters, the shape RemoveLeftovers searches
    // for, so name and pattern must change together.
    QTemporaryDir dir(
        QDir(installed.path()).filePath(QLatin1Char('.') + installed.fileName() + QStringLiteral("-update-XXXXXX")));
    if (!dir.isValid())
        return {};
    dir.setAutoRemove(false);
    HoldFolder(dir.path());
    return dir.path();
}

QString HashOfFile(const QString &file)
{
    if (file.isEmpty())
        return {};
    const QFileInfo info(file);
    if (!info.isFile() || !info.isReadable())
        return {};
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash digest(QCryptographicHash::Md5);
    while (!input.atEnd()) {
        const QByteArray chunk = input.read(kHashChunk);
        if (chunk.isEmpty() && input.error() != QFileDevice::NoError)
            return {};
        if (chunk.isEmpty())
            break;
        digest.addData(chunk);
        LetEventsThrough();
    }
    // A digest of only part of the file must not pass for the whole.
    if (input.error() != QFileDevice::NoError)
        return {};
    return QString::fromLatin1(digest.result().toHex());
}

void DeleteRecursive(const QString &item)
{
    if (item.isEmpty())
        return;
    const QFileInfo info(item);
    // Tested before exists(), which is false for a dangling link and would leave it in place.
    if (info.isSymLink()) {
        QFile::remove(info.absoluteFilePath());
        return;
    }
    if (!info.exists() || !info.isWritable())
        return;
    if (!info.isDir()) {
        QFile::remove(info.absoluteFilePath());
        return;
    }

    QStringList folders;
    QStringList files;
    for (const QFileInfo &child : ItemsOf(info.absoluteFilePath())) {
        // A link to a folder goes with the files, so the link is removed and its target keeps its
        // contents.
        if (child.isDir() && !child.isSymLink())
            folders.append(child.absoluteFilePath());
        else
            files.append(child.absoluteFilePath());
        LetEventsThrough();
    }
    for (const QString &folder : folders) {
        DeleteRecursive(folder);
        LetEventsThrough();
    }
    for (const QString &file : files) {
        const QFileInfo fileInfo(file);
        if (fileInfo.isSymLink() || fileInfo.isWritable())
            QFile::remove(file);
        LetEventsThrough();
    }
    // rmdir removes an empty folder only, so one that still holds an item left alone above stays,
    // and its lock stays too.
    QDir().rmdir(info.absoluteFilePath());
    if (!QFileInfo::exists(info.absoluteFilePath()))
        ReleaseFolder(info.absoluteFilePath());
}

} // namespace Lift
