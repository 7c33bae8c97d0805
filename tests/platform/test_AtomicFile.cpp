/*
 * Checks that AtomicFile::Write either replaces a file completely or leaves the old one as it was,
 * with no temporary file behind and an error text that starts with the path. Failures are produced
 * in three ways: by a substituted Layer for writing and flushing, by a small disk that is really
 * full, and by a folder standing where the file should be. After each attempt the tests look at
 * both the content and the folder listing.
 */
#include "platform/AtomicFile.h"

#include "tests/support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace {

// The marker text keeps a file that cannot be opened apart from an empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Hidden files are listed too, so that a leftover temporary file with a leading dot would show up.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(AtomicFile, ReplacesTheWholeFileAndKeepsItsPermissions)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ostrel.prefs"));
    ASSERT_TRUE(AtomicFile::Write(path, "first version, rather long"));
    // The word struct is required because stat is also the name of a function.
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file type bits; a new file is open to its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A mode other than the 0600 of a new file, so that keeping it can be told from setting it
    // afresh.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    QString error;
    ASSERT_TRUE(AtomicFile::Write(path, "second", &error)) << error.toStdString();
    EXPECT_EQ(readAll(path), QByteArray("second"));
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("Ostrel.prefs")});
}

// Each way the disk can refuse part-way: the old file stays whole and no temporary file is left.
TEST(AtomicFile, AFailingDiskLeavesTheOldFileUntouched)
{
    struct Case
    {
        const char *name;
        // The first function stands in for writing, the second for flushing to disk; each case
        // supplies just one of them.
        AtomicFile::Layer layer;
        const char *reason;
    };
    const Case cases[] = {
        {"full after a few bytes",
         {[](int fd, const void *data, size_t size) -> ssize_t {
              // Even calls write at most 3 bytes and odd calls fail. Of the 10000 bytes the first
              // call takes 3 and the second reports a full disk, so the writer meets the error
              // only if it carries on after a short write.
              static int calls = 0;
              if (calls++ % 2 == 0)
                  return ::write(fd, data, size < 3 ? size : 3);
              errno = ENOSPC;
              return -1;
          },
          {}},
         "No space left on device"},
        {"write error", {[](int, const void *, size_t) -> ssize_t { return errno = EIO, -1; }, {}}, "Input/output"},
        {"flush to disk fails", {{}, [](int) { return errno = ENOSPC, -1; }}, "No space left on device"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Ostrel.prefs"));
        ASSERT_TRUE(AtomicFile::Write(path, "the old content"));
        QString error;
        {
            // Installed after the old content is written and removed at the closing brace, so only
            // the second write meets the failing layer.
            AtomicFile::ScopedLayer failing(c.layer);
            EXPECT_FALSE(AtomicFile::Write(path, QByteArray(10000, 'n'), &error));
        }
        EXPECT_EQ(readAll(path), QByteArray("the old content"));
        EXPECT_TRUE(error.startsWith(path)) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("Ostrel.prefs")});
    }
}

TEST(AtomicFile, RealFullDiskLeavesTheOldFileUntouched)
{
    SmallDisk disk(64);
    // Where the small disk cannot be mounted, the test is skipped with the reason and does not
    // fail.
    if (!disk.Mounted())
        GTEST_SKIP() << disk.SkipReason().toStdString();
    const QString path = QDir(disk.Path()).filePath(QStringLiteral("Update.json"));
    ASSERT_TRUE(AtomicFile::Write(path, "{\"IgnoreVersionsPref\": [\"1.15.0\"]}"));
    disk.Fill();
    QString error;
    EXPECT_FALSE(AtomicFile::Write(path, QByteArray(20000, ' '), &error));
    EXPECT_TRUE(error.contains(QLatin1String("No space left on device"))) << error.toStdString();
    EXPECT_EQ(readAll(path), QByteArray("{\"IgnoreVersionsPref\": [\"1.15.0\"]}"));
    // The filler file comes from filling the disk; the sort is by case, so the capital U comes
    // first.
    EXPECT_EQ(entries(disk.Path()), (QStringList{QStringLiteral("Update.json"), QStringLiteral("filler")}));
    disk.Free();
    // The same write succeeds once there is room, so the failed attempt leaves nothing that blocks
    // a later one.
    EXPECT_TRUE(AtomicFile::Write(path, QByteArray(20000, ' '), &error)) << error.toStdString();
    EXPECT_EQ(readAll(path).size(), 20000);
}

TEST(AtomicFile, AFolderInPlaceOfTheFileIsNamed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ostrel.prefs"));
    ASSERT_TRUE(QDir().mkdir(path));
    QString error;
    EXPECT_FALSE(AtomicFile::Write(path, "x", &error));
    EXPECT_EQ(error, path + QStringLiteral(": Is a directory"));
}

} // namespace
