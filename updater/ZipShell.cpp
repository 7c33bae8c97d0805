#include "updater/ZipShell.h"

#include "updater/LiftException.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QtEndian>

#include <limits>
#include <optional>

namespace Lift {

namespace {

const QString kUnzip = QStringLiteral("/usr/bin/unzip");
const QString kZip = QStringLiteral("/usr/bin/zip");

struct Entry
{
    QString Name;
    // The name a Unicode Path extra field gives the entry, when it has one (the tool is told to
    // ignore it; it must be as safe as the name all the same).
    std::optional<QString> UnicodeName;
    quint64 Size = 0; // unpacked
    bool IsLink = false;
    // False when the archive was made where files carry no Unix modes.
    bool HasUnixModes = false;
    bool IsExecutable = false;
};

quint16 U16(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint16>(data.constData() + at);
}
quint32 U32(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint32>(data.constData() + at);
}
quint64 U64(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint64>(data.constData() + at);
}

// The entries of the archive's central directory, in its order; none for a file that is not a
// readable zip archive, or one whose directory holds more or fewer entries than its end record
// counts (the unpacking tool reads the directory, not the count: every entry it could write is
// listed here).
std::optional<QList<Entry>> ListEntries(const QString &archive)
{
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    constexpr qint64 kEndRecord = 22;
    if (size < kEndRecord)
        return std::nullopt;
    const qint64 tailSize = std::min<qint64>(size, kEndRecord + 0xFFFF);
    if (!file.seek(size - tailSize))
        return std::nullopt;
    const QByteArray tail = file.read(tailSize);
    if (tail.size() != tailSize)
        return std::nullopt;
    qsizetype end = tail.size() - kEndRecord;
    while (end >= 0 && !(tail[end] == 'P' && tail[end + 1] == 'K' && tail[end + 2] == 5 && tail[end + 3] == 6))
        --end;
    if (end < 0)
        return std::nullopt;

    quint64 count = U16(tail, end + 10);
    quint64 directorySize = U32(tail, end + 12);
    quint64 directoryOffset = U32(tail, end + 16);
    if (count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
        // ZIP64: the locator just before the end record gives the real record.
        const qsizetype locator = end - 20;
        if (locator < 0 || U32(tail, locator) != 0x07064b50)
            return std::nullopt;
        const quint64 recordOffset = U64(tail, locator + 8);
        if (recordOffset > quint64(size) || !file.seek(qint64(recordOffset)))
            return std::nullopt;
        const QByteArray record = file.read(56);
        if (record.size() != 56 || U32(record, 0) != 0x06064b50)
            return std::nullopt;
        count = U64(record, 32);
        directorySize = U64(record, 40);
        directoryOffset = U64(record, 48);
    }
    if (directoryOffset + directorySize > quint64(size) || directorySize > quint64(256) * 1024 * 1024 ||
        !file.seek(qint64(directoryOffset)))
        return std::nullopt;
    const QByteArray directory = file.read(qint64(directorySize));
    if (quint64(directory.size()) != directorySize)
        return std::nullopt;

    QList<Entry> entries;
    qsizetype at = 0;
    while (at < directory.size()) {
        if (quint64(entries.size()) >= count || at + 46 > directory.size() || U32(directory, at) != 0x02014b50)
            return std::nullopt;
        const quint16 madeBy = U16(directory, at + 4);
        const quint16 flags = U16(directory, at + 8);
        const quint16 nameLength = U16(directory, at + 28);
        const quint16 extraLength = U16(directory, at + 30);
        const quint16 commentLength = U16(directory, at + 32);
        const quint32 external = U32(directory, at + 38);
        if (at + 46 + nameLength + extraLength > directory.size())
            return std::nullopt;
        const QByteArray rawName = directory.mid(at + 46, nameLength);
        Entry entry;
        entry.Size = U32(directory, at + 24);
        // Extra fields: the ZIP64 sizes and the Unicode Path.
        const QByteArray extra = directory.mid(at + 46 + nameLength, extraLength);
        for (qsizetype e = 0; e + 4 <= extra.size();) {
            const quint16 tag = U16(extra, e);
            const quint16 length = U16(extra, e + 2);
            if (e + 4 + length > extra.size())
                return std::nullopt;
            const QByteArray field = extra.mid(e + 4, length);
            if (tag == 0x0001 && entry.Size == 0xFFFFFFFF && field.size() >= 8)
                entry.Size = U64(field, 0);
            else if (tag == 0x7075 && field.size() >= 5)
                entry.UnicodeName = QString::fromUtf8(field.mid(5));
            e += 4 + length;
        }
        entry.Name = (flags & 0x0800) ? QString::fromUtf8(rawName) : QString::fromLatin1(rawName);
        if (rawName.contains('\0'))
            entry.Name = QString(); // never safe
        constexpr quint32 kUnixHost = 3;
        constexpr quint32 kMacOSXHost = 19;
        const quint32 host = madeBy >> 8;
        const quint32 mode = external >> 16;
        entry.HasUnixModes = (host == kUnixHost || host == kMacOSXHost) && mode != 0;
        entry.IsLink = entry.HasUnixModes && (mode & 0170000) == 0120000;
        entry.IsExecutable = entry.HasUnixModes && (mode & 0111) != 0;
        entries.append(entry);
        at += 46 + nameLength + extraLength + commentLength;
    }
    if (quint64(entries.size()) != count)
        return std::nullopt;
    return entries;
}

// A link unpacked into folder must lead to something inside folder.
bool LinksStayInside(const QString &folder)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return true;
    const QString prefix = root + QLatin1Char('/');
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (!info.isSymLink())
            continue;
        const QString resolved = info.canonicalFilePath();
        const QString target = resolved.isEmpty() ? QDir::cleanPath(info.symLinkTarget()) : resolved;
        if (target != root && !target.startsWith(prefix))
            return false;
    }
    return true;
}

// Modes from the archive count only as "executable or not": no set-uid, set-gid or sticky bit, and
// nothing writeable by others than the owner. Links are left as they are.
void NormaliseModes(const QString &folder, const QStringList &names)
{
    const QFileDevice::Permissions plain = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                           QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const QFileDevice::Permissions executable =
        plain | QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    const QDir root(folder);
    for (const QString &name : names) {
        const QString path = root.filePath(name);
        const QFileInfo info(path);
        if (info.isSymLink() || !info.exists())
            continue;
        const bool exe = info.isDir() ||
                         (info.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
        // QFile::setPermissions sets exactly these bits: the set-uid bits of the tool's chmod go.
        QFile::setPermissions(path, exe ? executable : plain);
    }
}

void RemoveOutsideLinks(const QString &folder)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString prefix = root + QLatin1Char('/');
    QStringList bad;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (!info.isSymLink())
            continue;
        const QString resolved = info.canonicalFilePath();
        const QString target = resolved.isEmpty() ? QDir::cleanPath(info.symLinkTarget()) : resolved;
        if (target != root && !target.startsWith(prefix))
            bad.append(info.absoluteFilePath());
    }
    for (const QString &link : bad)
        QFile::remove(link);
}

} // namespace

ZipShell::ZipShell(QObject *parent) : QObject(parent) {}

ZipShell::~ZipShell()
{
    Close();
}

bool ZipShell::IsSafeEntryName(const QString &name)
{
    if (name.isEmpty() || name.contains(QChar(0)))
        return false;
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return false;
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (drive.match(name).hasMatch())
        return false;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList steps = name.split(separators);
    return !steps.contains(QStringLiteral(".."));
}

bool ZipShell::IsRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

void ZipShell::Close()
{
    if (m_process) {
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(3000);
        }
        m_process->deleteLater();
        m_process = nullptr;
    }
    mCurrentOperation = Operation::None;
    ResultFolderItem.clear();
    ZipFile.clear();
}

void ZipShell::Decompress(const QString &archive, const QString &folder)
{
    if (archive.isEmpty())
        throw LiftException(QStringLiteral("No archive to unpack."), QStringLiteral("Lift.ZipShell.Decompress"));
    const QString archivePath = QFileInfo(archive).absoluteFilePath();
    const QString target =
        folder.isEmpty() ? QFileInfo(archivePath).absolutePath() : QFileInfo(folder).absoluteFilePath();
    ResultFolderItem = target;
    ZipFile = archivePath;
    if (m_mode != Synchronous)
        mCurrentOperation = Operation::Decompress;

    // Nothing is written unless every entry stays inside the folder.
    const std::optional<QList<Entry>> entries = ListEntries(archivePath);
    if (!entries) {
        Refuse();
        return;
    }
    QSet<QString> links;
    QStringList names;
    names.reserve(entries->size());
    m_withoutModes.clear();
    for (const Entry &entry : *entries) {
        if (!IsSafeEntryName(entry.Name) || (entry.UnicodeName && !IsSafeEntryName(*entry.UnicodeName))) {
            Refuse();
            return;
        }
        const QString name = QDir::cleanPath(entry.Name);
        names.append(name);
        if (entry.IsLink)
            links.insert(name);
        if (!entry.HasUnixModes)
            m_withoutModes.insert(name);
    }
    // Nothing may be written through a link the archive itself makes: no entry lies below one.
    // Each name's leading folders are looked up, so the check grows with the names' length only.
    if (!links.isEmpty()) {
        for (const QString &name : std::as_const(names)) {
            for (qsizetype slash = name.indexOf(QLatin1Char('/')); slash > 0;
                 slash = name.indexOf(QLatin1Char('/'), slash + 1)) {
                if (links.contains(name.left(slash))) {
                    Refuse();
                    return;
                }
            }
        }
    }
    m_entryNames = names;
    // The tool creates one missing level only; the caller may name a deeper one.
    if (!QDir().mkpath(target)) {
        Refuse(false);
        return;
    }
    // What the folder held before (the archive itself, when unpacked beside it) is no entry.
    m_itemsBefore = QSet<QString>();
    for (const QString &item :
         QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        m_itemsBefore.insert(item);
    // -UU: the tool takes the names checked above, never those of Unicode Path extra fields.
    Run(kUnzip,
        {QStringLiteral("-qq"), QStringLiteral("-UU"), QStringLiteral("-o"), archivePath, QStringLiteral("-d"), target},
        {});
}

void ZipShell::Compress(const QString &source, const QString &destination)
{
    if (source.isEmpty())
        throw LiftException(QStringLiteral("No item to pack."), QStringLiteral("Lift.ZipShell.Compress"));
    const QFileInfo sourceInfo(QFileInfo(source).absoluteFilePath());
    QString archive;
    if (destination.isEmpty())
        archive = sourceInfo.absolutePath() + QLatin1Char('/') + sourceInfo.fileName() + QStringLiteral(".zip");
    else if (QFileInfo(destination).isDir())
        archive = QFileInfo(destination).absoluteFilePath() + QLatin1Char('/') + sourceInfo.fileName() +
                  QStringLiteral(".zip");
    else
        archive = QFileInfo(destination).absoluteFilePath();
    ResultFolderItem = archive;

    // A new archive, not an update of an old one.
    if (QFileInfo(archive).isFile())
        QFile::remove(archive);
    // The source's name is the top entry: run beside it; "./" keeps a leading "-" from being an option.
    QString name = sourceInfo.fileName();
    if (name.startsWith(QLatin1Char('-')))
        name.prepend(QStringLiteral("./"));
    Run(kZip, {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-y"), archive, name},
        sourceInfo.absolutePath());
    if (m_mode != Synchronous)
        mCurrentOperation = Operation::Compress;
}

std::optional<qint64> ZipShell::UnpackedSize(const QString &archive)
{
    const std::optional<QList<Entry>> entries = ListEntries(archive);
    if (!entries)
        return std::nullopt;
    // Each item takes whole blocks of the file system, and a folder at least one.
    constexpr quint64 kBlock = 4096;
    quint64 total = 0;
    for (const Entry &entry : *entries) {
        const quint64 blocks = entry.Size / kBlock + 1;
        if (blocks > quint64(std::numeric_limits<qint64>::max()) / kBlock - total / kBlock - 1)
            return std::numeric_limits<qint64>::max();
        total += blocks * kBlock;
    }
    return qint64(total);
}

QString ZipShell::ContentsOf(const QString &archive)
{
    const std::optional<QList<Entry>> entries = ListEntries(archive);
    if (!entries || entries->isEmpty())
        return {};
    QString first = entries->first().Name;
    first = first.left(first.indexOf(QLatin1Char('\n')) < 0 ? first.size() : first.indexOf(QLatin1Char('\n')));
    if (first.endsWith(QLatin1Char('/')))
        first.chop(1);
    return first;
}

void ZipShell::WindowsUnzip(const QString &archive, const QString &folder)
{
    Q_UNUSED(archive)
    Q_UNUSED(folder)
    throw LiftException(LiftException::kErrorImproperFunction(), QStringLiteral("Lift.ZipShell.WindowsUnzip"));
}

void ZipShell::Run(const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    if (m_process) {
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(3000);
        }
        m_process->deleteLater();
    }
    m_process = new QProcess(this);
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    if (!workingFolder.isEmpty())
        m_process->setWorkingDirectory(workingFolder);

    if (m_mode == Synchronous) {
        m_process->start();
        if (!m_process->waitForFinished(-1) || m_process->exitStatus() != QProcess::NormalExit)
            m_exitCode = -1;
        else
            m_exitCode = m_process->exitCode();
        if (program == kUnzip)
            CheckUnpacked();
        ResultFolderItem.clear();
        ZipFile.clear();
        return;
    }

    QProcess *process = m_process;
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        if (process != m_process)
            return;
        DoCompleted(status == QProcess::NormalExit ? exitCode : -1);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (process == m_process && error == QProcess::FailedToStart)
            DoCompleted(-1);
    });
    m_process->start();
}

void ZipShell::DoCompleted(int exitCode)
{
    m_exitCode = exitCode;
    m_archiveRefused = false;
    // Also after a failed run: whatever the tool left must not lead outside the folder.
    if (mCurrentOperation == Operation::Decompress)
        CheckUnpacked();
    const Operation operation = mCurrentOperation;
    const QString result = QFileInfo(ResultFolderItem).absoluteFilePath();
    const QString archive = ZipFile;
    ResultFolderItem.clear();
    ZipFile.clear();
    mCurrentOperation = Operation::None;

    if (m_exitCode != 0)
        Q_EMIT Error();
    else if (operation == Operation::Compress)
        Q_EMIT CompressCompleted(result);
    else if (operation == Operation::Decompress)
        Q_EMIT DecompressCompleted(archive, result);
}

void ZipShell::CheckUnpacked()
{
    m_archiveRefused = false;
    NormaliseModes(ResultFolderItem, m_entryNames);
    if (!LinksStayInside(ResultFolderItem)) {
        RemoveOutsideLinks(ResultFolderItem);
        m_exitCode = -1;
        m_archiveRefused = true;
    }
    // The tree holds exactly the checked entries and the folders above them: a name the tool took
    // from anywhere else (an extra field, a translation) is an archive that says two things.
    QSet<QString> expected;
    for (const QString &name : std::as_const(m_entryNames)) {
        for (qsizetype slash = name.indexOf(QLatin1Char('/')); slash > 0;
             slash = name.indexOf(QLatin1Char('/'), slash + 1))
            expected.insert(name.left(slash));
        expected.insert(name);
    }
    const QDir root(ResultFolderItem);
    QDirIterator it(ResultFolderItem, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = root.relativeFilePath(it.next());
        // What the folder held before, and everything under it, is not the archive's.
        const bool before = m_itemsBefore.contains(relative.section(QLatin1Char('/'), 0, 0));
        if (!before && !expected.contains(relative)) {
            m_exitCode = -1;
            m_archiveRefused = true;
            return;
        }
    }
}

void ZipShell::Refuse(bool ofArchive)
{
    m_archiveRefused = ofArchive;
    m_exitCode = -1;
    ResultFolderItem.clear();
    ZipFile.clear();
    if (m_mode == Synchronous)
        return;
    mCurrentOperation = Operation::None;
    // Reported later, as a failing command would be.
    QTimer::singleShot(0, this, [this] { Q_EMIT Error(); });
}

} // namespace Lift
