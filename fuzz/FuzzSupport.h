#pragma once

// What the fuzz targets share: the readers take file paths, so each input is written to a file
// of this process first, and the Qt core objects some loaders need exist once per process.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace FuzzSupport {

// A Qt application object for code that asks for one (settings, paths); made on first use.
inline void EnsureApplication()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    static int argc = 1;
    static char name[] = "ostrel-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// The path of this process's input file: in memory (/dev/shm) where there is one, else in the
// temporary folder; never in the repository.
inline const QString &InputPath(const QString &suffix)
{
    static const QString folder =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    static const QString path = folder + QStringLiteral("/ostrel-fuzz-") +
                                QString::number(QCoreApplication::applicationPid()) + QLatin1Char('.') + suffix;
    // Removed when the process ends normally.
    static const struct Remover
    {
        ~Remover() { QFile::remove(path); }
    } remover;
    return path;
}

// Writes the input to this process's input file and gives its path; an empty path when it
// cannot be written (the input is then skipped).
inline QString WriteInput(const std::uint8_t *data, std::size_t size, const QString &suffix)
{
    const QString &path = InputPath(suffix);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    if (size > 0 && file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        return QString();
    file.close();
    return path;
}

} // namespace FuzzSupport
