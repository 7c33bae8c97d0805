#pragma once

#include <QString>
#include <QTemporaryDir>

// A small file system of its own (tmpfs) mounted on a temporary folder, so a test can fill the
// disk for real. Mounting needs root; elsewhere Mounted() is false and SkipReason() says why.
class SmallDisk final
{
public:
    explicit SmallDisk(int kilobytes = 64);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool Mounted() const { return m_mounted; }
    const QString &SkipReason() const { return m_reason; }
    QString Path() const { return m_dir.path(); }
    // Fills what is left with one file named "filler"; Free() removes it again.
    void Fill();
    void Free();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_reason;
};
