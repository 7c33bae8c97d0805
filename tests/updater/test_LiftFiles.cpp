#include "updater/LiftFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Lift;

namespace {

void WriteFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(data), data.size());
}

QString Md5(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

TEST(HashOfFile, HashesWholeFileAcrossChunkBoundaries)
{
    QTemporaryDir dir;
    for (const qsizetype size :
         {qsizetype(0), qsizetype(1), qsizetype(999999), qsizetype(1000000), qsizetype(1000001), qsizetype(2500000)}) {
        QByteArray data(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            data[i] = char((i * 31 + 7) % 251);
        const QString path = dir.filePath(QStringLiteral("f%1").arg(size));
        WriteFile(path, data);
        EXPECT_EQ(HashOfFile(path), Md5(data)) << size;
    }
    EXPECT_EQ(HashOfFile(dir.filePath(QStringLiteral("f0"))), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
}

TEST(HashOfFile, GivesEmptyForNoneMissingOrFolder)
{
    QTemporaryDir dir;
    EXPECT_EQ(HashOfFile(QString()), QString());
    EXPECT_EQ(HashOfFile(dir.filePath(QStringLiteral("missing"))), QString());
    EXPECT_EQ(HashOfFile(dir.path()), QString());
}

TEST(GetTemporaryFolder, GivesDistinctEmptyFolders)
{
    const QString a = GetTemporaryFolder();
    const QString b = GetTemporaryFolder();
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    EXPECT_NE(a, b);
    for (const QString &path : {a, b}) {
        EXPECT_TRUE(QFileInfo(path).isDir());
        EXPECT_TRUE(QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        // Private to the user: the update script and the unpacked release wait in these.
        EXPECT_EQ(QFileInfo(path).permissions() & 0x7077,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        DeleteRecursive(path);
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

TEST(DeleteRecursive, RemovesNestedTreeButNeverFollowsLinks)
{
    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("outside"));
    WriteFile(outside + QStringLiteral("/keep.txt"), "keep");
    const QString tree = dir.filePath(QStringLiteral("tree"));
    WriteFile(tree + QStringLiteral("/a/b/c/deep.txt"), "x");
    WriteFile(tree + QStringLiteral("/a/file.txt"), "y");
    WriteFile(tree + QStringLiteral("/.hidden"), "z");
    ASSERT_TRUE(QFile::link(outside, tree + QStringLiteral("/a/link-to-outside")));

    DeleteRecursive(tree);
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));

    DeleteRecursive(dir.filePath(QStringLiteral("does-not-exist")));
    DeleteRecursive(QString());
    const QString single = dir.filePath(QStringLiteral("single.txt"));
    WriteFile(single, "s");
    DeleteRecursive(single);
    EXPECT_FALSE(QFileInfo::exists(single));
}

TEST(IsWriteableRecursive, WriteableTreeAndNone)
{
    QTemporaryDir dir;
    WriteFile(dir.filePath(QStringLiteral("Bundle/Contents/MacOS/app")), "bin");
    EXPECT_TRUE(IsWriteableRecursive(dir.filePath(QStringLiteral("Bundle"))));
    EXPECT_TRUE(IsWriteableRecursive(dir.filePath(QStringLiteral("Bundle/Contents/MacOS/app"))));
    EXPECT_FALSE(IsWriteableRecursive(QString()));
    EXPECT_FALSE(IsWriteableRecursive(dir.filePath(QStringLiteral("missing"))));
}

TEST(IsWriteableRecursive, ReadOnlyItemDeepInsideFails)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "the super-user may write anything";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Bundle/Contents/Resources/data.txt"));
    WriteFile(file, "ro");
    QFile::setPermissions(file, QFileDevice::ReadOwner);
    EXPECT_FALSE(IsWriteableRecursive(dir.filePath(QStringLiteral("Bundle"))));
    EXPECT_FALSE(IsWriteableRecursive(file));
    // Not writeable: DeleteRecursive leaves it, and its folder, alone.
    DeleteRecursive(dir.filePath(QStringLiteral("Bundle")));
    EXPECT_TRUE(QFileInfo::exists(file));
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST(TrueExecutableFile, BundleOrExecutableFolder)
{
    QTemporaryDir dir;
    const QString inBundle = dir.filePath(QStringLiteral("Ostrel.app/Contents/MacOS/Ostrel"));
    const QString lower = dir.filePath(QStringLiteral("X.app/contents/bin/deep/Ostrel"));
#if defined(Q_OS_MACOS)
    EXPECT_EQ(TrueExecutableFile(inBundle), dir.filePath(QStringLiteral("Ostrel.app")));
    EXPECT_EQ(TrueExecutableFile(lower), dir.filePath(QStringLiteral("X.app")));
#else
    // No bundles here: a folder named "Contents" above the install (a user's own) is never taken.
    EXPECT_EQ(TrueExecutableFile(inBundle), dir.filePath(QStringLiteral("Ostrel.app/Contents/MacOS")));
    EXPECT_EQ(TrueExecutableFile(lower), dir.filePath(QStringLiteral("X.app/contents/bin/deep")));
#endif
    const QString plain = dir.filePath(QStringLiteral("opt/ostrel/bin/Ostrel"));
    EXPECT_EQ(TrueExecutableFile(plain), dir.filePath(QStringLiteral("opt/ostrel/bin")));
}

} // namespace
