/*
 * Drives a ZipShell object through unpacking and packing in temporary folders and checks the files
 * left on disk, the signals raised and the state it reports. Most input is a byte array laid out
 * by hand in MakeZip and saved with WriteFile, so a test can state names, links, modes and counts
 * freely. Asynchronous tests attach their signal spies first, start a command, then wait:
 * QSignalSpy::wait counts only signals that arrive while it runs, so the outcome has to come from
 * the event loop after Decompress or Compress has returned. Synchronous runs are judged by
 * ExitCode instead.
 */
#include "updater/LiftException.h"
#include "updater/ZipShell.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <sys/stat.h>

using Lift::ZipShell;

namespace {

// One archive entry. MakeZip picks its kind in a fixed order: IsLink first, then a trailing slash
// in Name for a folder, otherwise a plain file. Mode is consulted only for that last kind.
struct ZipItem
{
    QByteArray Name;
    // For a link this holds the target path, as zip stores links that way.
    QByteArray Data;
    bool IsLink = false;
    quint32 Mode = 0;      // Unix mode of a plain entry; 0: 0755 for folders, 0644 for files
    QByteArray Extra = {}; // extra fields, in both headers
};

// Departures from a well-formed archive. The defaults give a correct one, so a test sets only what
// it wants to bend.
struct ZipShape
{
    // Flips the lowest CRC bit of the first entry in both headers alike, so the headers agree with
    // each other and only the data contradicts them.
    bool BreakFirstCrc = false;
    int ClaimedCount = -1; // the end record's entry count; -1: the real one
    bool UnixModes = true; // false: made where files carry no modes (no external attributes)
};

// The CRC-32 that zip uses, worked out bit by bit without a table. Empty data gives 0, which is
// what folder entries carry.
quint32 Crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= quint8(c);
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is mixed in only when the bit shifted out was 1.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Appends the low byte first whatever the host's byte order, as zip demands: 0x0102 becomes the
// bytes 02 01.
void Put16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}
void Put32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// A stored (uncompressed) archive written byte by byte, so that the test can hold entries no
// well-behaved tool would make.
QByteArray MakeZip(const QList<ZipItem> &items, const ZipShape &shape = {})
{
    // Each round appends a local header with its data to out and the matching central record to
    // directory. The directory has to follow all the data, so it is collected apart and joined on
    // at the end.
    const bool breakFirstCrc = shape.BreakFirstCrc;
    QByteArray out;
    QByteArray directory;
    for (const ZipItem &item : items) {
        // Taken before anything is appended for this entry, since the central record must point at
        // the start of the local header. It is 0 for the first entry alone, which is how the CRC
        // line below recognises it.
        const quint32 offset = quint32(out.size());
        const quint32 crc = Crc32(item.Data) ^ ((breakFirstCrc && offset == 0) ? 1u : 0u);
        Put32(out, 0x04034b50);
        // Version needed, flags, method, time and date. Method 0 means stored, which is why the
        // two sizes further down are the same number.
        Put16(out, 10);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        Put32(out, crc);
        Put32(out, quint32(item.Data.size()));
        Put32(out, quint32(item.Data.size()));
        // Name and extra lengths are 16-bit fields, so each must stay below 65536 bytes or the
        // headers no longer match what follows them.
        Put16(out, quint16(item.Name.size()));
        Put16(out, quint16(item.Extra.size()));
        out += item.Name + item.Extra + item.Data;

        Put32(directory, 0x02014b50);
        // The high byte names the system that made the entry and tells a reader how to take the
        // external attributes: 3 << 8 | 30 is 0x031E for Unix, and plain 30 is 0x001E for MS-DOS.
        Put16(directory, quint16(((shape.UnixModes ? 3 : 0) << 8) | 30)); // made on Unix, or MS-DOS
        Put16(directory, 10);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, crc);
        Put32(directory, quint32(item.Data.size()));
        Put32(directory, quint32(item.Data.size()));
        Put16(directory, quint16(item.Name.size()));
        Put16(directory, quint16(item.Extra.size()));
        // Comment length, disk number and internal attributes, none of which these archives use.
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        // Full Unix mode with the file type bits, in octal: 0120000 marks a link, 040000 a folder,
        // 0100000 a regular file. An item Mode of 0700 becomes 0100700.
        const quint32 mode = item.IsLink               ? 0120777
                             : item.Name.endsWith('/') ? 040755
                             : item.Mode != 0          ? (0100000 | item.Mode)
                                                       : 0100644;
        // The Unix mode sits in the upper 16 bits, so 0100644 is stored as 0x81A40000. Without
        // modes only the MS-DOS folder flag 0x10 remains, and files get 0.
        Put32(directory, shape.UnixModes ? mode << 16 : (item.Name.endsWith('/') ? 0x10 : 0));
        Put32(directory, offset);
        directory += item.Name + item.Extra;
    }
    const quint32 directoryOffset = quint32(out.size());
    out += directory;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    // A claim of 0 is written as 0; only a negative value selects the real count. The size and
    // offset of the directory stay true either way, so a reader can still find records the count
    // leaves out.
    const quint16 count = quint16(shape.ClaimedCount >= 0 ? shape.ClaimedCount : items.size());
    // Entries on this disk, then entries in total; the same for an archive in one piece.
    Put16(out, count);
    Put16(out, count);
    Put32(out, quint32(directory.size()));
    Put32(out, directoryOffset);
    Put16(out, 0);
    return out;
}

// A Unicode Path extra field that gives the entry called name the name path instead.
QByteArray UnicodePath(const QByteArray &name, const QByteArray &path)
{
    // The length covers a version byte, the four CRC bytes and the path: "../../evil.txt" has 14
    // bytes, so 19 is written. The CRC is that of the header name, because a reader is to ignore
    // the field when it does not match the name beside it.
    QByteArray field;
    Put16(field, 0x7075);
    Put16(field, quint16(5 + path.size()));
    field.append(char(1));
    Put32(field, Crc32(name));
    return field + path;
}

// Creates missing parent folders and replaces an existing file, so a test may write the same
// archive path twice. The checks return from this helper only; the calling test goes on, though it
// is marked as failed. The file is closed on return, before another process reads it.
void WriteFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
}

// A file that cannot be opened gives the same empty result as an empty file, so callers compare
// with content that is not empty.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots in the order declared, initTestCase first, and runs a test once
// per row of the slot with the same name plus _data. There are no data members: each test builds
// its own folder and shell.
class tst_ZipShell final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void decompressIntoNewFolder();
    void decompressBesideArchive();
    void failingUnpackRaisesError();
    void unsafeEntriesAreRefused_data();
    void unsafeEntriesAreRefused();
    void linksInsideTheFolderAreKept();
    void nothingIsWrittenThroughALink();
    void everyEntryIsChecked_data();
    void everyEntryIsChecked();
    void linkCheckGrowsLinearly();
    void modesAreOnlyExecutableOrNot();
    void archiveWithoutModes();
    void compressPlacesTheArchive_data();
    void compressPlacesTheArchive();
    void synchronousModeRaisesNoEvents();
    void closeEndsTheCommandSilently();
    void windowsUnzipIsNotAvailable();
};

// A skip here skips every test in the class, not just this slot.
void tst_ZipShell::initTestCase()
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/unzip")) || !QFileInfo::exists(QStringLiteral("/usr/bin/zip")))
        QSKIP("zip and unzip are needed (scripts/deps.sh installs them)");
}

void tst_ZipShell::decompressIntoNewFolder()
{
    // Declared ahead of the shell, so the folder is deleted only after the shell has been
    // destroyed.
    QTemporaryDir dir;
    // Spaces and double quotes in the name show whether the path reaches the tool as one unaltered
    // argument.
    const QString archive = dir.filePath(QStringLiteral("My \"Update\" 1.15.zip"));
    WriteFile(archive, MakeZip({{"Ostrel.app/", {}}, {"Ostrel.app/Contents/info.txt", "hello"}, {"_skip/", {}}}));
    // Neither "deep" nor "decompressed" exists yet; the unpacking has to create both.
    const QString target = dir.filePath(QStringLiteral("deep/decompressed"));

    ZipShell shell;
    QSignalSpy done(&shell, &ZipShell::DecompressCompleted);
    QSignalSpy failed(&shell, &ZipShell::Error);
    shell.Decompress(archive, target);
    // The operation is already set when Decompress returns and must be back to None once
    // completion has been signalled.
    QCOMPARE(shell.CurrentOperation(), ZipShell::Operation::Decompress);
    QVERIFY(done.wait(10000));
    QCOMPARE(failed.size(), 0);
    QCOMPARE(done.first().at(0).toString(), archive);
    QCOMPARE(done.first().at(1).toString(), target);
    QCOMPARE(ReadFile(target + QStringLiteral("/Ostrel.app/Contents/info.txt")), QByteArray("hello"));
    QCOMPARE(shell.CurrentOperation(), ZipShell::Operation::None);
    // The archive has two top-level folders, and the answer expected is Ostrel.app, not _skip.
    QCOMPARE(ZipShell::ContentsOf(archive), QStringLiteral("Ostrel.app"));
}

void tst_ZipShell::decompressBesideArchive()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("a b.zip"));
    WriteFile(archive, MakeZip({{"readme.txt", "text"}}));
    // What the folder already holds is no entry of the archive, and no reason to refuse it.
    WriteFile(dir.filePath(QStringLiteral("earlier/inside.txt")), "kept");
    ZipShell shell;
    QSignalSpy done(&shell, &ZipShell::DecompressCompleted);
    // With no target given, the archive's own folder is used, and the completion signal reports
    // that folder.
    shell.Decompress(archive);
    QVERIFY(done.wait(10000));
    QCOMPARE(done.first().at(1).toString(), dir.path());
    QCOMPARE(ReadFile(dir.filePath(QStringLiteral("readme.txt"))), QByteArray("text"));
}

void tst_ZipShell::failingUnpackRaisesError()
{
    QTemporaryDir dir;
    const QString notZip = dir.filePath(QStringLiteral("not.zip"));
    WriteFile(notZip, "this is no archive at all");
    const QString damaged = dir.filePath(QStringLiteral("damaged.zip"));
    // A well-formed archive whose stored CRC is off by one bit, so the fault shows only when the
    // data is checked.
    WriteFile(damaged, MakeZip({{"file.txt", "payload"}}, ZipShape{true, -1, true}));

    for (const QString &archive : {notZip, damaged, dir.filePath(QStringLiteral("missing.zip"))}) {
        ZipShell shell;
        QSignalSpy done(&shell, &ZipShell::DecompressCompleted);
        QSignalSpy failed(&shell, &ZipShell::Error);
        shell.Decompress(archive, dir.filePath(QStringLiteral("out")));
        QVERIFY2(failed.wait(10000), qPrintable(archive));
        // Leaves time for a late second signal, so the counts below prove exactly one Error and no
        // completion.
        QTest::qWait(50);
        QCOMPARE(done.size(), 0);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(shell.CurrentOperation(), ZipShell::Operation::None);
    }
}

void tst_ZipShell::unsafeEntriesAreRefused_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("isLink");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("unicodePath"); // of a Unicode Path extra field; empty: none

    QTest::newRow("parent step") << QByteArray("../evil.txt") << false << QByteArray("x") << QByteArray();
    QTest::newRow("parent step inside") << QByteArray("app/../../evil.txt") << false << QByteArray("x") << QByteArray();
    QTest::newRow("absolute") << QByteArray("/tmp/ostrel-evil.txt") << false << QByteArray("x") << QByteArray();
    // Read with backslashes as separators, this is the same climb as the row before last.
    QTest::newRow("backslash parent") << QByteArray("app\\..\\..\\evil.txt") << false << QByteArray("x")
                                      << QByteArray();
    // If the drive prefix were merely dropped, evil.txt would appear in the target itself, which
    // the test looks for as well.
    QTest::newRow("drive") << QByteArray("C:evil.txt") << false << QByteArray("x") << QByteArray();
    QTest::newRow("link to absolute") << QByteArray("app/evil") << true << QByteArray("/etc") << QByteArray();
    // Counted from the link's folder, decompressed/app, three steps up reach the temporary folder,
    // two levels above the target.
    QTest::newRow("link climbing out") << QByteArray("app/evil") << true << QByteArray("../../..") << QByteArray();
    // The header name is harmless; only the path in the extra field climbs, to evil.txt in the
    // temporary folder. A check of header names alone would let it pass.
    QTest::newRow("plain name, Unicode path climbing out")
        << QByteArray("app/zz/evil.txt") << false << QByteArray("x") << QByteArray("../../evil.txt");
}

void tst_ZipShell::unsafeEntriesAreRefused()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, isLink);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, unicodePath);
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("update.zip"));
    const QByteArray extra = unicodePath.isEmpty() ? QByteArray() : UnicodePath(name, unicodePath);
    // Two ordinary entries come first, so the bad one has to be found among good ones.
    WriteFile(archive, MakeZip({{"app/", {}}, {"app/ok.txt", "fine"}, {name, data, isLink, 0, extra}}));
    const QString target = dir.filePath(QStringLiteral("work/decompressed"));

    ZipShell shell;
    QSignalSpy done(&shell, &ZipShell::DecompressCompleted);
    QSignalSpy failed(&shell, &ZipShell::Error);
    shell.Decompress(archive, target);
    QVERIFY(failed.wait(10000));
    QCOMPARE(done.size(), 0);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("work/evil.txt"))));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("evil.txt"))));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/ostrel-evil.txt")));
    // Asks about the link itself, since QFileInfo::exists would follow it and report on its
    // target.
    QVERIFY(!QFileInfo(target + QStringLiteral("/app/evil")).isSymLink());
    QVERIFY(!QFileInfo::exists(target + QStringLiteral("/evil.txt")));
    // Error is raised for a damaged archive too, so the signal alone does not show that the entry
    // was refused.
    QVERIFY(shell.ArchiveRefused());
}

void tst_ZipShell::linksInsideTheFolderAreKept()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("update.zip"));
    // The target is relative to the link's own folder, so app/lib.so leads to app/lib.so.1 and
    // stays inside.
    WriteFile(archive, MakeZip({{"app/", {}}, {"app/lib.so.1", "lib"}, {"app/lib.so", "lib.so.1", true}}));
    const QString target = dir.filePath(QStringLiteral("decompressed"));
    ZipShell shell;
    QSignalSpy done(&shell, &ZipShell::DecompressCompleted);
    shell.Decompress(archive, target);
    QVERIFY(done.wait(10000));
    QVERIFY(QFileInfo(target + QStringLiteral("/app/lib.so")).isSymLink());
    // Reading follows the link, so the content of lib.so.1 is expected.
    QCOMPARE(ReadFile(target + QStringLiteral("/app/lib.so")), QByteArray("lib"));
}

void tst_ZipShell::nothingIsWrittenThroughALink()
{
    QTemporaryDir dir;
    // The link's target must really exist. Otherwise a write through it would fail by itself and
    // the absence of pwned.txt would prove nothing.
    QDir().mkpath(dir.filePath(QStringLiteral("outside")));
    const QString archive = dir.filePath(QStringLiteral("update.zip"));
    // From decompressed/app, "../../outside" leads to the outside folder beside decompressed, and
    // the third entry would then be written there.
    WriteFile(archive, MakeZip({{"app/", {}}, {"app/door", "../../outside", true}, {"app/door/pwned.txt", "x"}}));
    ZipShell shell;
    QSignalSpy done(&shell, &ZipShell::DecompressCompleted);
    QSignalSpy failed(&shell, &ZipShell::Error);
    shell.Decompress(archive, dir.filePath(QStringLiteral("decompressed")));
    // Waits for either outcome, so a wrong completion fails at once on the checks below instead of
    // running into the timeout.
    QVERIFY(QTest::qWaitFor([&] { return !done.isEmpty() || !failed.isEmpty(); }, 10000));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("outside/pwned.txt"))));
    QVERIFY(!QFileInfo(dir.filePath(QStringLiteral("decompressed/app/door"))).isSymLink());
    // Refused before anything is unpacked, even for a link that stays inside.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(done.size(), 0);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("decompressed/app"))));
    WriteFile(archive, MakeZip({{"app/", {}}, {"app/sub/", {}}, {"app/door", "sub", true}, {"app/door/x.txt", "x"}}));
    shell.Decompress(archive, dir.filePath(QStringLiteral("again")));
    // The spy still holds the first Error; wait returns true only for a further one.
    QVERIFY(failed.wait(10000));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("again/app"))));
}

void tst_ZipShell::everyEntryIsChecked_data()
{
    QTest::addColumn<int>("claimed");
    // The end record hides the entry that writes through the link; the tool unpacks it anyway.
    QTest::newRow("fewer than the directory holds") << 2;
    // The archive built by the test has three entries, so 2 is one too few and 4 one too many.
    QTest::newRow("more than the directory holds") << 4;
    // Zero is a claim of its own here, not the default; an archive said to be empty must still be
    // checked.
    QTest::newRow("none") << 0;
}

void tst_ZipShell::everyEntryIsChecked()
{
    QFETCH(int, claimed);
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("outside")));
    const QString archive = dir.filePath(QStringLiteral("update.zip"));
    ZipShape shape;
    shape.ClaimedCount = claimed;
    WriteFile(archive,
              MakeZip({{"app/", {}}, {"app/door", "../../outside", true}, {"app/door/pwned.txt", "x"}}, shape));
    ZipShell shell;
    QSignalSpy done(&shell, &ZipShell::DecompressCompleted);
    QSignalSpy failed(&shell, &ZipShell::Error);
    shell.Decompress(archive, dir.filePath(QStringLiteral("decompressed")));
    QVERIFY(QTest::qWaitFor([&] { return !done.isEmpty() || !failed.isEmpty(); }, 10000));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(done.size(), 0);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("outside/pwned.txt"))));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("decompressed/app"))));
}

void tst_ZipShell::linkCheckGrowsLinearly()
{
    // 20,000 links and 20,000 files, the last file below the last link: refused, in well under
    // the time a comparison of every entry with every link takes (about 23 s).
    QList<ZipItem> items;
    // One folder, 20,000 links, 20,000 files and the last file make 40,002, which still fits the
    // 16-bit entry count.
    items.reserve(40002);
    items.append(ZipItem{"app/", {}});
    // Link l7 points to f7 in the same folder, so no link is a reason for refusal by its target.
    for (int i = 0; i < 20000; ++i)
        items.append(ZipItem{"app/l" + QByteArray::number(i), "f" + QByteArray::number(i), true});
    for (int i = 0; i < 20000; ++i)
        items.append(ZipItem{"app/f" + QByteArray::number(i), "x"});
    // The only entry below a link, placed last and under the last link, so a search cannot end
    // early by luck.
    items.append(ZipItem{"app/l19999/pwned.txt", "x"});
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("update.zip"));
    WriteFile(archive, MakeZip(items));
    ZipShell shell;
    QSignalSpy failed(&shell, &ZipShell::Error);
    QElapsedTimer timer;
    timer.start();
    shell.Decompress(archive, dir.filePath(QStringLiteral("decompressed")));
    // Read before the wait, so the limit applies to the Decompress call alone.
    const qint64 elapsed = timer.elapsed();
    QVERIFY(failed.wait(10000));
    QVERIFY2(elapsed < 3000, qPrintable(QString::number(elapsed)));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("decompressed/app"))));
}

void tst_ZipShell::modesAreOnlyExecutableOrNot()
{
    // An archive made by the zip tool from files with set-uid and group- or world-writeable modes.
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("src/app"));
    WriteFile(source + QStringLiteral("/suid"), "#!/bin/sh\n");
    WriteFile(source + QStringLiteral("/shared.txt"), "text");
    WriteFile(source + QStringLiteral("/private"), "#!/bin/sh\n");
    QVERIFY(QDir().mkpath(source + QStringLiteral("/open")));
    // The chmod program is used because Qt's permission flags have no set-uid or sticky bit; it
    // also sets the exact mode whatever the umask.
    QVERIFY(QProcess::execute(QStringLiteral("/bin/chmod"),
                              {QStringLiteral("4777"), source + QStringLiteral("/suid")}) == 0);
    QVERIFY(QProcess::execute(QStringLiteral("/bin/chmod"),
                              {QStringLiteral("0666"), source + QStringLiteral("/shared.txt")}) == 0);
    QVERIFY(QProcess::execute(QStringLiteral("/bin/chmod"),
                              {QStringLiteral("0700"), source + QStringLiteral("/private")}) == 0);
    QVERIFY(QProcess::execute(QStringLiteral("/bin/chmod"),
                              {QStringLiteral("1777"), source + QStringLiteral("/open")}) == 0);
    ZipShell packer;
    // In this mode the archive is finished when Compress returns, so the next shell can open it
    // straight away.
    packer.SetMode(ZipShell::Synchronous);
    packer.Compress(source, dir.filePath(QStringLiteral("update.zip")));
    QCOMPARE(packer.ExitCode(), 0);

    ZipShell shell;
    QSignalSpy done(&shell, &ZipShell::DecompressCompleted);
    shell.Decompress(dir.filePath(QStringLiteral("update.zip")), dir.filePath(QStringLiteral("decompressed")));
    QVERIFY(done.wait(10000));
    // Keeps the set-uid, set-gid and sticky bits in the result, so a leftover 04755 would not pass
    // as 0755. A failed stat gives -1, which equals none of the expected modes.
    const auto mode = [&](const char *name) {
        struct stat st
        {
        };
        const QByteArray path =
            QFile::encodeName(dir.filePath(QStringLiteral("decompressed/app/")) + QLatin1String(name));
        return ::stat(path.constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    // What survives is whether a file can be executed: 4777 and 0700 both become 0755, while 0666
    // becomes 0644. Execute permission for the owner alone is enough, as "private" shows.
    QCOMPARE(mode("suid"), 0755);
    QCOMPARE(mode("shared.txt"), 0644);
    QCOMPARE(mode("private"), 0755);
    QCOMPARE(mode("open"), 0755);
    QVERIFY(shell.UnpackedWithoutModes().isEmpty());
}

void tst_ZipShell::archiveWithoutModes()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("update.zip"));
    ZipShape shape;
    shape.UnixModes = false;
    WriteFile(archive, MakeZip({{"app/", {}}, {"app/Ostrel", "#!/bin/sh\n"}, {"app/readme.txt", "x"}}, shape));
    ZipShell shell;
    QSignalSpy done(&shell, &ZipShell::DecompressCompleted);
    shell.Decompress(archive, dir.filePath(QStringLiteral("decompressed")));
    QVERIFY(done.wait(10000));
    // Nothing tells which file is a program: none is made one, and the shell says so.
    QVERIFY(!QFileInfo(dir.filePath(QStringLiteral("decompressed/app/Ostrel"))).isExecutable());
    // Names are listed without a trailing slash, so the entry "app/" appears as "app". A set is
    // compared, so order does not matter.
    QCOMPARE(shell.UnpackedWithoutModes(),
             (QSet<QString>{QStringLiteral("app"), QStringLiteral("app/Ostrel"), QStringLiteral("app/readme.txt")}));
}

void tst_ZipShell::compressPlacesTheArchive_data()
{
    QTest::addColumn<QString>("destination"); // relative to the temporary folder; "" for none
    QTest::addColumn<QString>("expected");

    QTest::newRow("beside the source") << QString() << QStringLiteral("src/My 'App'.app.zip");
    // The test creates "out" beforehand, so this destination is an existing folder and the archive
    // inside it is named after the source with .zip added.
    QTest::newRow("into a folder") << QStringLiteral("out") << QStringLiteral("out/My 'App'.app.zip");
    QTest::newRow("to a file") << QStringLiteral("out/named.zip") << QStringLiteral("out/named.zip");
}

void tst_ZipShell::compressPlacesTheArchive()
{
    QFETCH(QString, destination);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("src/My 'App'.app"));
    WriteFile(source + QStringLiteral("/Contents/data.txt"), "data");
    QDir().mkpath(dir.filePath(QStringLiteral("out")));

    ZipShell shell;
    QSignalSpy done(&shell, &ZipShell::CompressCompleted);
    // An empty destination must be passed on as empty; filePath would turn it into the path of the
    // temporary folder.
    shell.Compress(source, destination.isEmpty() ? QString() : dir.filePath(destination));
    QCOMPARE(shell.CurrentOperation(), ZipShell::Operation::Compress);
    QVERIFY(done.wait(10000));
    QCOMPARE(done.first().at(0).toString(), dir.filePath(expected));
    // The same answer is expected for named.zip, so the name has to come from the contents and not
    // from the archive's file name.
    QCOMPARE(ZipShell::ContentsOf(dir.filePath(expected)), QStringLiteral("My 'App'.app"));

    // And it unpacks back to the same tree.
    QSignalSpy unpacked(&shell, &ZipShell::DecompressCompleted);
    shell.Decompress(dir.filePath(expected), dir.filePath(QStringLiteral("back")));
    QVERIFY(unpacked.wait(10000));
    QCOMPARE(ReadFile(dir.filePath(QStringLiteral("back/My 'App'.app/Contents/data.txt"))), QByteArray("data"));
}

void tst_ZipShell::synchronousModeRaisesNoEvents()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("s.zip"));
    WriteFile(archive, MakeZip({{"s.txt", "sync"}}));
    ZipShell shell;
    shell.SetMode(ZipShell::Synchronous);
    QSignalSpy done(&shell, &ZipShell::DecompressCompleted);
    QSignalSpy failed(&shell, &ZipShell::Error);
    shell.Decompress(archive, dir.filePath(QStringLiteral("out")));
    // No waiting is needed: when the call returns, the files are in place, the exit code is set
    // and the operation is over.
    QCOMPARE(shell.ExitCode(), 0);
    QCOMPARE(shell.CurrentOperation(), ZipShell::Operation::None);
    QCOMPARE(ReadFile(dir.filePath(QStringLiteral("out/s.txt"))), QByteArray("sync"));
    // Replaces the archive with one that has to be refused; with no signal to expect, the exit
    // code is the only report of it.
    WriteFile(archive, MakeZip({{"../s.txt", "sync"}}));
    shell.Decompress(archive, dir.filePath(QStringLiteral("out2")));
    QVERIFY(shell.ExitCode() != 0);
    // Runs the event loop, so a signal queued by either run would reach the spies before they are
    // counted.
    QTest::qWait(50);
    QCOMPARE(done.size(), 0);
    QCOMPARE(failed.size(), 0);
}

void tst_ZipShell::closeEndsTheCommandSilently()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("big.zip"));
    // 20 MiB of stored data, so that unpacking is unlikely to be over before Close is called.
    WriteFile(archive, MakeZip({{"big.bin", QByteArray(20 * 1024 * 1024, 'b')}}));
    ZipShell shell;
    QSignalSpy done(&shell, &ZipShell::DecompressCompleted);
    QSignalSpy failed(&shell, &ZipShell::Error);
    shell.Decompress(archive, dir.filePath(QStringLiteral("out")));
    shell.Close();
    // Checked without running the event loop: the command must have ended by the time Close
    // returns.
    QVERIFY(!shell.IsRunning());
    QCOMPARE(shell.CurrentOperation(), ZipShell::Operation::None);
    // A late completion or error from the ended command would show up during this wait.
    QTest::qWait(300);
    QCOMPARE(done.size(), 0);
    QCOMPARE(failed.size(), 0);
}

void tst_ZipShell::windowsUnzipIsNotAvailable()
{
    try {
        ZipShell::WindowsUnzip(QStringLiteral("a.zip"), QStringLiteral("b"));
        // Reached only when the call returns normally, which must not happen on this platform.
        QFAIL("no exception");
    } catch (const Lift::LiftException &e) {
        QCOMPARE(e.Message(), QStringLiteral("This function cannot be used on this platform."));
        // The last entry of the stack names the function that raised the exception.
        QCOMPARE(e.Stack().last(), QStringLiteral("Lift.ZipShell.WindowsUnzip"));
    }
}

// Supplies main and the application object whose event loop the waits need. The .moc file is
// included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_ZipShell)
#include "tst_ZipShell.moc"
