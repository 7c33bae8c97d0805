#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class QProcess;

namespace Lift {

// Packs and unpacks zip archives with the system's zip tools, run as a separate process with an
// argument list (never through a shell). In asynchronous mode exactly one of the completion
// signals or Error follows each operation, through the event loop.
class ZipShell final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ZipShell)

public:
    enum class Operation : qint64
    {
        None = 0,
        Compress = 1,
        Decompress = 2,
    };
    enum Mode
    {
        Synchronous = 0,
        Asynchronous = 1,
    };

    explicit ZipShell(QObject *parent = nullptr);
    ~ZipShell() override;

    void SetMode(int mode) { m_mode = mode; }
    int GetMode() const { return m_mode; }

    // Unpacks the archive into folder (created when missing); no folder: the archive's own folder.
    // Refuses (Error, nothing written) an archive whose directory does not hold exactly the entries
    // its end record counts, or with an entry whose name is absolute, holds a ".." step or lies
    // under a link of the archive; links that lead out of the folder are removed after unpacking
    // and reported as Error. Unpacked files keep only "executable or not" of their modes (owner
    // writes, everyone reads); folders are 0755.
    void Decompress(const QString &archive, const QString &folder = {});
    // Packs a file or folder (the folder itself becomes the top entry). No destination: source +
    // ".zip" beside it; a destination folder: source's name + ".zip" inside it; else that file.
    void Compress(const QString &source, const QString &destination = {});
    // The name of the archive's first entry, without a trailing "/"; "" when it cannot be listed.
    static QString ContentsOf(const QString &archive);
    Operation CurrentOperation() const { return mCurrentOperation; }

    // Exit code of the last command (-1 when it could not run or was refused).
    int ExitCode() const { return m_exitCode; }
    bool IsRunning() const;
    // Ends a running command; no event of it follows.
    void Close();

    // Windows-only unpacking; not available here: always throws LiftException.
    [[noreturn]] static void WindowsUnzip(const QString &archive, const QString &folder);

    // Entries of the last unpacked archive (names as cleaned paths) that carried no Unix modes:
    // whether they are programs the archive does not tell.
    const QSet<QString> &UnpackedWithoutModes() const { return m_withoutModes; }

    // True when the last Error came from the archive itself (entries that are unsafe, an
    // inconsistent directory, a tree that is not what the directory lists), not from the tool or
    // the disk.
    bool ArchiveRefused() const { return m_archiveRefused; }
    // Bytes the archive's entries take once unpacked, each rounded up to whole 4 KiB blocks (a
    // folder takes one); none for a file that is not a readable archive.
    static std::optional<qint64> UnpackedSize(const QString &archive);

    // Entry names that are safe to unpack into a folder; false for absolute names or ".." steps.
    static bool IsSafeEntryName(const QString &name);

Q_SIGNALS:
    void CompressCompleted(const QString &archive);
    void DecompressCompleted(const QString &archive, const QString &folder);
    void Error();

private:
    void Run(const QString &program, const QStringList &arguments, const QString &workingFolder);
    void DoCompleted(int exitCode);
    // Reports Error without running the tool; ofArchive: the archive itself is at fault.
    void Refuse(bool ofArchive = true);
    // After unpacking: modes, links and the tree against the checked entries.
    void CheckUnpacked();

    QProcess *m_process = nullptr;
    int m_mode = Asynchronous;
    int m_exitCode = 0;
    Operation mCurrentOperation = Operation::None;
    QString ResultFolderItem;
    QString ZipFile;
    QStringList m_entryNames;
    QSet<QString> m_withoutModes;
    QSet<QString> m_itemsBefore;
    bool m_archiveRefused = false;
};

} // namespace Lift
