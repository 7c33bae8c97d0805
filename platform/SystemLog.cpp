/*
 * Folds each text to one line and hands it to the current sink, or to syslog when that sink is
 * empty. The sink is shared by the whole process and guarded by one mutex. Captures stack: each
 * saves the sink it displaces and puts it back when destroyed, so they must end in reverse order.
 */
#include "platform/SystemLog.h"

#include <QMutex>
#include <QMutexLocker>

#include <syslog.h>

namespace SystemLog {

namespace {

QMutex &sinkMutex()
{
    static QMutex mutex;
    return mutex;
}

Sink &currentSink()
{
    static Sink sink;
    return sink;
}

void writeToSyslog(const QString &line)
{
    static const bool opened = [] {
        openlog("Ostrel", LOG_PID, LOG_USER);
        return true;
    }();
    Q_UNUSED(opened);
    // The fixed format keeps a percent sign in the text from being read as a conversion.
    syslog(LOG_USER | LOG_NOTICE, "%s", line.toUtf8().constData());
}

} // namespace

void Write(const QString &line)
{
    // One Write is one log line: line ends inside the text become blanks.
    QString folded = line;
    // The pair goes first, so CRLF becomes one blank, not two.
    folded.replace(QLatin1String("\r\n"), QLatin1String(" "));
    folded.replace(QLatin1Char('\r'), QLatin1Char(' '));
    folded.replace(QLatin1Char('\n'), QLatin1Char(' '));
    folded.replace(QLatin1Char('\v'), QLatin1Char(' '));
    folded.replace(QLatin1Char('\f'), QLatin1Char(' '));
    folded.replace(QChar(0x0085), QLatin1Char(' '));
    folded.replace(QChar(0x2028), QLatin1Char(' '));
    folded.replace(QChar(0x2029), QLatin1Char(' '));
    Sink sink;
    {
        // The sink is copied under the lock but called after it, so it may itself call Write.
        QMutexLocker lock(&sinkMutex());
        sink = currentSink();
    }
    if (sink)
        sink(folded);
    else
        writeToSyslog(folded);
}

void SetSink(Sink sink)
{
    QMutexLocker lock(&sinkMutex());
    currentSink() = std::move(sink);
}

namespace {
// The sink in place before each live Capture, innermost last.
std::vector<Sink> &savedSinks()
{
    static std::vector<Sink> saved;
    return saved;
}
} // namespace

Capture::Capture()
{
    QMutexLocker lock(&sinkMutex());
    savedSinks().push_back(currentSink());
    currentSink() = [this](const QString &line) { m_lines.append(line); };
}

Capture::~Capture()
{
    QMutexLocker lock(&sinkMutex());
    currentSink() = savedSinks().back();
    savedSinks().pop_back();
}

} // namespace SystemLog
