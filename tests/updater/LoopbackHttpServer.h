#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the updater's tests: fixed answers per path, optional
// delay, a stall after part of the body, Basic authentication, and a log of the requests.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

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

    LoopbackHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                Accept(socket);
        });
    }

    quint16 Port() const { return m_server.serverPort(); }
    QString Url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(Port()).arg(path); }
    void Set(const QByteArray &path, const Answer &answer) { m_answers.insert(path, answer); }
    const QList<Request> &Requests() const { return m_requests; }
    void ClearRequests() { m_requests.clear(); }

private:
    void Accept(QTcpSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            buffer->clear();
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            Request request{first.value(0), first.value(1), {}};
            for (const QByteArray &line : lines.mid(1)) {
                const qsizetype colon = line.indexOf(':');
                if (colon > 0 && line.left(colon).trimmed().toLower() == "authorization")
                    request.Authorization = line.mid(colon + 1).trimmed();
            }
            m_requests.append(request);
            const Answer answer = m_answers.value(request.Path, Answer{404, "not found", {}, 0, -1, {}});
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(answer.DelayMs, socket, [this, guard, request, answer] {
                if (guard)
                    Respond(guard, request, answer);
            });
        });
    }

    static void Respond(QTcpSocket *socket, const Request &request, Answer answer)
    {
        if (!answer.BasicAuth.isEmpty() && request.Authorization != "Basic " + answer.BasicAuth.toBase64()) {
            answer = Answer{401, "denied", {{"WWW-Authenticate", "Basic realm=\"updates\""}}, 0, -1, {}};
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.Status) + " Status\r\n";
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
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    QList<Request> m_requests;
};
