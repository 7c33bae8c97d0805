/*
 * Saves a file by preparing the new content under a temporary name in the target's folder and
 * renaming it over the target as the last step that can fail. Write makes and fills that file
 * itself; for content written elsewhere, TemporaryPathFor gives the name and Replace finishes the
 * job. Both keep the first errno in a code that skips the later steps except close, and on failure
 * remove the temporary file. Data writes and file syncs go through one process-wide Layer that
 * SetLayer swaps.
 */
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {

namespace {

Layer &currentLayer()
{
    static Layer layer;
    return layer;
}

ssize_t doWrite(int fd, const void *data, size_t size)
{
    const Layer &layer = currentLayer();
    return layer.write ? layer.write(fd, data, size) : ::write(fd, data, size);
}

int doSync(int fd)
{
    const Layer &layer = currentLayer();
    return layer.sync ? layer.sync(fd) : ::fsync(fd);
}

bool fail(QString *error, const QString &path, int code)
{
    if (error != nullptr)
        *error = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code));
    return false;
}

// Makes the rename itself durable; a folder that cannot be synced is no reason to fail the save.
void syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

void SetLayer(Layer layer)
{
    currentLayer() = std::move(layer);
}

bool Write(const QString &path, const QByteArray &bytes, QString *error, mode_t newFileMode)
{
    const QFileInfo info(path);
    if (info.isDir())
        return fail(error, path, EISDIR);
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());

    mode_t mode = newFileMode;
    struct stat existing
    {
    };
    // When stat fails, newFileMode stays in force; 07777 keeps the permission bits and drops the
    // file type.
    if (::stat(target.constData(), &existing) == 0)
        mode = existing.st_mode & 07777;

    QByteArray temporary = target + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(error, path, errno);

    int code = 0;
    // mkostemp creates the file with 0600; fchmod is not narrowed by the umask, so the mode is set
    // exactly.
    if (::fchmod(fd, mode) != 0)
        code = errno;
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    // write may take fewer bytes than asked: of 100 bytes it may store 60, and the next turn
    // offers the other 40.
    while (code == 0 && left > 0) {
        const ssize_t written = doWrite(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            code = errno;
        } else if (written == 0) {
            // Without this, a write that keeps storing nothing would loop forever.
            code = EIO;
        } else {
            data += written;
            left -= written;
        }
    }
    if (code == 0 && doSync(fd) != 0)
        code = errno;
    // The file is closed after an earlier error too, and that earlier error is the one reported.
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code == 0 && ::rename(temporary.constData(), target.constData()) != 0)
        code = errno;
    if (code != 0) {
        ::unlink(temporary.constData());
        return fail(error, path, code);
    }
    syncFolder(folder);
    return true;
}

QString TemporaryPathFor(const QString &path)
{
    // /data/a.db gives /data/.a.db.ostrel-part, the same at each call.
    const QFileInfo info(path);
    return QDir(info.absolutePath()).filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".ostrel-part"));
}

bool Replace(const QString &temporary, const QString &path, QString *error)
{
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray target = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    int code = 0;
    // The writer must have finished with the file by now: anything it wrote later would miss this
    // sync.
    const int fd = ::open(from.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        code = errno;
    } else {
        struct stat existing
        {
        };
        if (::stat(target.constData(), &existing) == 0 && ::fchmod(fd, existing.st_mode & 07777) != 0)
            code = errno;
        if (code == 0 && doSync(fd) != 0)
            code = errno;
        if (::close(fd) != 0 && code == 0)
            code = errno;
    }
    if (code == 0 && ::rename(from.constData(), target.constData()) != 0)
        code = errno;
    if (code != 0) {
        ::unlink(from.constData());
        return fail(error, path, code);
    }
    syncFolder(QFile::encodeName(QFileInfo(path).absolutePath()));
    return true;
}

} // namespace AtomicFile
