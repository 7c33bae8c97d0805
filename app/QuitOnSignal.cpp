/*
 * Carries a signal into the event loop: the handler writes one byte to a socket pair, the notifier
 * on the other end wakes, and onSignal quits through ordinary code. The descriptors are shared by
 * the whole process, since a handler receives no object, so only one instance may live at a time.
 */
#include "app/QuitOnSignal.h"

#include "app/App.h"
#include "platform/SystemLog.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int s_fds[2] = {-1, -1};

void handleSignal(int signal)
{
    // Only async-signal-safe work here: wake the event loop. A second signal of the same kind
    // then ends the program at once, should the orderly quit hang.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(signal, &fallback, nullptr);
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(s_fds[0], &byte, 1);
}

} // namespace

QuitOnSignal::QuitOnSignal(QObject *parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_fds) != 0) {
        SystemLog::Write(QStringLiteral("QuitOnSignal: no socket pair; signals end the application directly"));
        return;
    }
    m_notifier = new QSocketNotifier(s_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitOnSignal::onSignal);

    struct sigaction action = {};
    // Installed last, so that the first signal already finds an open socket and a notifier.
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

QuitOnSignal::~QuitOnSignal()
{
    if (m_notifier == nullptr)
        return;
    // The handlers go before the sockets close; otherwise a late signal could write to a reused
    // descriptor.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    delete m_notifier;
    ::close(s_fds[0]);
    ::close(s_fds[1]);
    s_fds[0] = s_fds[1] = -1;
}

void QuitOnSignal::onSignal()
{
    char byte = 0;
    // An unread byte would make the notifier fire again.
    [[maybe_unused]] const ssize_t n = ::read(s_fds[1], &byte, 1);
    App::Quit();
}
