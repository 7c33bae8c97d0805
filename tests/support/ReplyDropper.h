#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// A forwarder on loopback between a connection and the PostgreSQL test server, for a network that
// breaks at the worst moment. It forwards every connection made to it. Once armed with a marker,
// the first message from a client that holds it reaches the server; the server's answer is read
// and dropped, and both sides are closed. Later connections are forwarded as before.
class ReplyDropper final
{
public:
    explicit ReplyDropper(quint16 serverPort);
    ~ReplyDropper();
    ReplyDropper(const ReplyDropper &) = delete;
    ReplyDropper &operator=(const ReplyDropper &) = delete;

    // The loopback port to connect to instead of the server's; 0 when none could be opened.
    quint16 port() const { return m_port; }
    void dropAnswerTo(const QByteArray &marker);
    // How many answers were dropped so far.
    int dropped() const { return m_dropped; }

private:
    int connectToServer() const;
    void run();

    quint16 m_serverPort = 0;
    quint16 m_port = 0;
    int m_listener = -1;
    std::vector<std::pair<int, int>> m_pairs; // client, server; the forwarding thread's own
    std::mutex m_mutex;
    QByteArray m_marker;
    std::atomic<int> m_dropped = 0;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};
