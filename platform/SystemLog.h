#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The system log (syslog). Tests replace the sink to read what was written.
namespace SystemLog {

void Write(const QString &line);

using Sink = std::function<void(const QString &line)>;
// Replaces where lines go; an empty sink restores syslog.
void SetSink(Sink sink);

// Collects every line written while it lives (for tests).
class Capture final
{
public:
    Capture();
    ~Capture();
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;
    const QStringList &Lines() const { return m_lines; }

private:
    QStringList m_lines;
};

} // namespace SystemLog
