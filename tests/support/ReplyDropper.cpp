/*
 * Passes bytes between clients and the PostgreSQL server on loopback, and can lose one answer on
 * request. The constructor opens the listener and starts a thread in run(), which polls the
 * listener and both sockets of each pair. Data from a client goes to the server first and is then
 * searched for the marker; on a match the answer is swallowed and the pair closed. The marker is
 * shared under the mutex, while the pairs belong to the thread until the destructor has joined it.
 */
#include "tests/support/ReplyDropper.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// send() may take only part of the data, so the rest is sent in further rounds. MSG_NOSIGNAL turns
// a closed peer into an error return instead of a SIGPIPE that would end the process.
bool writeAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// The statement is on the server: wait for its answer and throw it away.
void swallowAnswer(int server)
{
    char buffer[65536];
    // Waits up to 10 seconds for the first bytes, then reads on until 100 ms pass in silence.
    pollfd wait{server, POLLIN, 0};
    if (::poll(&wait, 1, 10000) > 0)
        (void)::recv(server, buffer, sizeof buffer, 0);
    // Whatever follows in the same moment (the end of the answer) goes too.
    while (::poll(&wait, 1, 100) > 0 && ::recv(server, buffer, sizeof buffer, 0) > 0) {
    }
}

} // namespace

ReplyDropper::ReplyDropper(quint16 serverPort) : m_serverPort(serverPort)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one; getsockname() below reads which it was.
    address.sin_port = 0;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0)
        return;
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Started last, as the thread uses the listener. After a failure above there is no thread and
    // the port stays 0.
    m_thread = std::thread([this] { run(); });
}

ReplyDropper::~ReplyDropper()
{
    // The thread must be joined before the pairs are closed, since it works on them without a
    // lock.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    for (const auto &[client, server] : m_pairs) {
        ::close(client);
        ::close(server);
    }
    if (m_listener >= 0)
        ::close(m_listener);
}

void ReplyDropper::dropAnswerTo(const QByteArray &marker)
{
    // The marker is read by the forwarding thread. An empty one disarms it.
    const std::lock_guard lock(m_mutex);
    m_marker = marker;
}

int ReplyDropper::connectToServer() const
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(m_serverPort);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

void ReplyDropper::run()
{
    char buffer[65536];
    while (!m_stop) {
        // Slot 0 is the listener; pair i has its client at 2i+1 and its server at 2i+2, so pair 1
        // uses slots 3 and 4.
        std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
        for (const auto &[client, server] : m_pairs) {
            fds.push_back({client, POLLIN, 0});
            fds.push_back({server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), 50) <= 0)
            continue;
        // Taken before accept() can add a pair, which would have no slot in fds.
        const size_t polled = m_pairs.size();
        if (fds[0].revents & POLLIN) {
            const int client = ::accept(m_listener, nullptr, nullptr);
            const int server = client >= 0 ? connectToServer() : -1;
            if (server >= 0)
                m_pairs.emplace_back(client, server);
            else if (client >= 0)
                ::close(client);
        }
        std::vector<std::pair<int, int>> kept;
        for (size_t i = 0; i < polled; ++i) {
            const auto [client, server] = m_pairs[i];
            bool open = true;
            if ((fds[i * 2 + 1].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                // A read of 0 bytes (closed) or less (error) ends the pair, as does a failed
                // write.
                open = n > 0 && writeAll(server, buffer, n);
                if (open) {
                    const std::lock_guard lock(m_mutex);
                    // The search covers the bytes of this one read, which the server already has.
                    if (!m_marker.isEmpty() && QByteArray::fromRawData(buffer, n).contains(m_marker)) {
                        // Cleared at the match, so one arming drops one answer.
                        m_marker.clear();
                        swallowAnswer(server);
                        // Counted before the sockets are closed below, so a client that sees the
                        // break finds the new count.
                        ++m_dropped;
                        open = false;
                    }
                }
            }
            if (open && (fds[i * 2 + 2].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
                open = n > 0 && writeAll(client, buffer, n);
            }
            if (open) {
                kept.emplace_back(client, server);
            } else {
                ::close(client);
                ::close(server);
            }
        }
        // Pairs accepted during this round have no poll entry yet: they are kept as they are.
        for (size_t i = polled; i < m_pairs.size(); ++i)
            kept.push_back(m_pairs[i]);
        m_pairs = std::move(kept);
    }
}
