/*
 * Mounts a tmpfs of limited size over a temporary folder, so that writes there meet a disk that is
 * really full. The constructor either mounts it or leaves a reason for skipping.
 */
#include "SmallDisk.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

SmallDisk::SmallDisk(int kilobytes)
{
    if (::geteuid() != 0) {
        m_reason = QStringLiteral("a full disk needs a tmpfs mount, which needs root");
        return;
    }
    // 64 gives "size=64k,mode=0700".
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0700";
    const QByteArray where = QFile::encodeName(m_dir.path());
    if (::mount("tmpfs", where.constData(), "tmpfs", 0, options.constData()) != 0) {
        m_reason = QStringLiteral("tmpfs could not be mounted: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH works even while files are open there. The folder itself is removed afterwards,
    // with m_dir.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

void SmallDisk::Fill()
{
    // Call only when Mounted() is true: otherwise the path is an ordinary folder, and the loops
    // would fill the disk it lies on.
    const QByteArray path = QFile::encodeName(QDir(Path()).filePath(QStringLiteral("filler")));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const QByteArray block(4096, 'x');
    while (::write(fd, block.constData(), size_t(block.size())) > 0) {
    }
    // tmpfs counts whole pages: a last write of single bytes takes what a page left over.
    while (::write(fd, "x", 1) > 0) {
    }
    ::close(fd);
}

void SmallDisk::Free()
{
    QFile::remove(QDir(Path()).filePath(QStringLiteral("filler")));
}
