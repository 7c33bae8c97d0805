/*
 * Works through signals in the event loop of the thread that owns it, so that loop must run for a
 * request to be answered. Accept() gathers a request's header, logs it, picks the answer by path
 * and sets a timer that calls Respond(). Each connection serves one answer and is then closed,
 * except a stalled one, which stays open. Answers must be set before the request arrives, and
 * neither they nor the log are locked.
 */
#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the updater's tests: fixed answers per path, optional
// delay, a stall after part of the body, Basic authentication, and a log of the requests. Given a
// TLS configuration it answers over TLS only (https addresses).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <optional>

class LoopbackHttpServer final
{
public:
    struct Answer
    {
        int Status = 200;
        QByteArray Body;
        QList<QPair<QByteArray, QByteArray>> Headers;
        int DelayMs = 0;           // wait before answering
        qsizetype StallAfter = -1; // send only this many body bytes, then keep the connection open
        QByteArray BasicAuth;      // "user:password" required, else 401
    };
    struct Request
    {
        QByteArray Method;
        QByteArray Path;
        QByteArray Authorization;
    };

    LoopbackHttpServer() : LoopbackHttpServer(std::nullopt) {}
    explicit LoopbackHttpServer(const std::optional<QSslConfiguration> &tls) : m_tls(tls.has_value())
    {
        if (tls) {
            auto secure = std::make_unique<QSslServer>();
            secure->setSslConfiguration(*tls);
            m_server = std::move(secure);
        } else {
            m_server = std::make_unique<QTcpServer>();
        }
        QTcpServer *server = m_server.get();
        // One signal may stand for several connections, so all are taken. With both signals
        // connected a second call may find none, which does no harm.
        const auto drain = [this, server] {
            while (QTcpSocket *socket = server->nextPendingConnection())
                Accept(socket);
        };
        // Over TLS a connection is pending only once its handshake is done.
        QObject::connect(server, &QTcpServer::newConnection, server, drain);
        QObject::connect(server, &QTcpServer::pendingConnectionAvailable, server, drain);
        // Port 0 picks a free port, which Port() reports afterwards.
        server->listen(QHostAddress::LocalHost, 0);
    }

    quint16 Port() const { return m_server->serverPort(); }
    QString Url(const QString &path) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(Port())
            .arg(path);
    }
    // The key is compared with the request's target as sent, so a query string belongs to it.
    // Setting a path again replaces its answer.
    void Set(const QByteArray &path, const Answer &answer) { m_answers.insert(path, answer); }
    const QList<Request> &Requests() const { return m_requests; }
    void ClearRequests() { m_requests.clear(); }

private:
    void Accept(QTcpSocket *socket)
    {
        // Shared with the handler below, because a header may arrive in several reads.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // The blank line ends the header; until it is there, wait for more.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            buffer->clear();
            // "GET /a HTTP/1.1" gives the method "GET" and the path "/a". value() returns empty
            // bytes for a missing word instead of reading out of range.
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            Request request{first.value(0), first.value(1), {}};
            for (const QByteArray &line : lines.mid(1)) {
                const qsizetype colon = line.indexOf(':');
                // Header names are compared without regard to case, while the value keeps its own.
                if (colon > 0 && line.left(colon).trimmed().toLower() == "authorization")
                    request.Authorization = line.mid(colon + 1).trimmed();
            }
            m_requests.append(request);
            // A copy, so a Set() during the delay does not change this answer. An unknown path
            // gets 404.
            const Answer answer = m_answers.value(request.Path, Answer{404, "not found", {}, 0, -1, {}});
            // The client may leave during the delay: the timer is bound to the socket and is
            // dropped with it, and the guard checks once more.
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(answer.DelayMs, socket, [this, guard, request, answer] {
                if (guard)
                    Respond(guard, request, answer);
            });
        });
    }

    static void Respond(QTcpSocket *socket, const Request &request, Answer answer)
    {
        // "user:password" must arrive as "Basic dXNlcjpwYXNzd29yZA==". Otherwise the whole answer
        // is replaced, including any stall, but the delay has already passed.
        if (!answer.BasicAuth.isEmpty() && request.Authorization != "Basic " + answer.BasicAuth.toBase64()) {
            answer = Answer{401, "denied", {{"WWW-Authenticate", "Basic realm=\"updates\""}}, 0, -1, {}};
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.Status) + " Status\r\n";
        // Gives the full size even for HEAD or a stall: with 1000 bytes and StallAfter 100, the
        // client goes on waiting for 900.
        head += "Content-Length: " + QByteArray::number(answer.Body.size()) + "\r\n";
        head += "Connection: close\r\n";
        for (const auto &header : answer.Headers)
            head += header.first + ": " + header.second + "\r\n";
        head += "\r\n";
        socket->write(head);
        if (request.Method == "HEAD") {
            socket->disconnectFromHost();
            return;
        }
        if (answer.StallAfter >= 0) {
            socket->write(answer.Body.left(answer.StallAfter));
            return; // the rest never comes
        }
        socket->write(answer.Body);
        // Closes only after the bytes still waiting have been written.
        socket->disconnectFromHost();
    }

    // Without a TLS configuration a plain TCP server.
    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
    QHash<QByteArray, Answer> m_answers;
    QList<Request> m_requests;
};
