#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <functional>

// Whole-file saves that either replace a file with the complete new content or leave the old
// file untouched: the bytes go to a temporary file beside the target, every write is checked,
// the file is flushed to the disk and only then renamed over the target.
namespace AtomicFile {

// Writes bytes as the whole new content of path. A new file gets the given permission bits; an
// existing one keeps its own. On failure the target is unchanged, the temporary file is gone
// and *error (when given) names the file and the reason, as "<path>: No space left on device".
bool Write(const QString &path, const QByteArray &bytes, QString *error = nullptr, mode_t newFileMode = 0600);

// For writers that make the file themselves (a library given a path): the path to write the new
// content of path to, beside it, so that Replace can rename it on the same file system.
QString TemporaryPathFor(const QString &path);
// Flushes the finished temporary file to the disk and renames it over path (which keeps its
// permission bits when it exists). On failure the temporary file is removed, path is unchanged and
// *error (when given) is "<path>: <reason>".
bool Replace(const QString &temporary, const QString &path, QString *error = nullptr);

// The file-system calls the saves go through. Tests put a failing layer in place to make a
// full or failing disk real; an empty function stands for the system's own call.
struct Layer
{
    std::function<ssize_t(int fd, const void *data, size_t size)> write;
    std::function<int(int fd)> sync;
};
void SetLayer(Layer layer);

// Installs a layer while it lives and restores the system's calls afterwards.
class ScopedLayer final
{
public:
    explicit ScopedLayer(Layer layer) { SetLayer(std::move(layer)); }
    ~ScopedLayer() { SetLayer({}); }
    ScopedLayer(const ScopedLayer &) = delete;
    ScopedLayer &operator=(const ScopedLayer &) = delete;
};

} // namespace AtomicFile
