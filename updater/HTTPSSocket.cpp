#include "updater/HTTPSSocket.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QUrl>

namespace Lift {

namespace {

constexpr auto kHttps = QLatin1String("https://");
constexpr auto kHttp = QLatin1String("http://");

QString WithoutScheme(const QString &address)
{
    if (address.startsWith(kHttps, Qt::CaseInsensitive))
        return address.mid(kHttps.size());
    if (address.startsWith(kHttp, Qt::CaseInsensitive))
        return address.mid(kHttp.size());
    return address;
}

// Every socket alive, so that their network parts go before the application object ends.
QSet<HTTPSSocket *> &liveSockets()
{
    static QSet<HTTPSSocket *> sockets;
    return sockets;
}

bool s_releaseAtEnd = false;

} // namespace

HTTPSSocket::HTTPSSocket(QObject *parent) : QObject(parent)
{
    liveSockets().insert(this);
    // The first thing the application object does as it ends: a socket that outlives it (one owned
    // by it, say, whose request was still waiting at the quit) loses its network manager while the
    // application is whole. Left to the application object's own end, the network thread's side
    // of a waiting request is never freed.
    if (!s_releaseAtEnd && QCoreApplication::instance() != nullptr) {
        s_releaseAtEnd = true;
        qAddPostRoutine([] {
            s_releaseAtEnd = false;
            for (HTTPSSocket *socket : std::as_const(liveSockets()))
                socket->ReleaseNetwork();
        });
    }
}

HTTPSSocket::~HTTPSSocket()
{
    liveSockets().remove(this);
    Disconnect();
}

QNetworkAccessManager *HTTPSSocket::Manager()
{
    if (m_manager == nullptr) {
        m_manager = new QNetworkAccessManager(this);
        connect(m_manager, &QNetworkAccessManager::authenticationRequired, this, &HTTPSSocket::OnAuthentication);
    }
    return m_manager;
}

void HTTPSSocket::ReleaseNetwork()
{
    Disconnect();
    delete m_manager;
    m_manager = nullptr;
}

HTTPSSocket::Target HTTPSSocket::ResolveAddress(const QString &address, bool forceSecure)
{
    Target target;
    target.Secure = forceSecure || address.trimmed().left(8).compare(kHttps, Qt::CaseInsensitive) == 0;
    target.Port = target.Secure ? 443 : 80;

    // "scheme://user:password@rest": the credentials answer the server's request, never travel in the URL.
    static const QRegularExpression credentials(QStringLiteral(R"(^(?:https?://)([^:/\x20@]+):([^:/\x20@]*)@(.*))"),
                                                QRegularExpression::CaseInsensitiveOption |
                                                    QRegularExpression::DotMatchesEverythingOption);
    QString rest = address;
    const QRegularExpressionMatch match = credentials.match(address);
    if (match.hasMatch()) {
        target.Username = QUrl::fromPercentEncoding(match.captured(1).toUtf8());
        target.Password = QUrl::fromPercentEncoding(match.captured(2).toUtf8());
        rest = match.captured(3);
    }

    // The connection chosen above decides the scheme; a port written in the address is kept.
    target.Url = (target.Secure ? QString(kHttps) : QString(kHttp)) + WithoutScheme(rest.trimmed());
    const QUrl url(target.Url);
    if (url.isValid() && url.port() > 0)
        target.Port = url.port();
    return target;
}

void HTTPSSocket::SetSecure(const QString &address)
{
    const Target target = ResolveAddress(address, ForceSecure);
    m_secure = target.Secure;
    m_port = target.Port;
    m_url = target.Url;
    Username = target.Username;
    Password = target.Password;
}

bool HTTPSSocket::IsConnected() const
{
    return m_reply && m_reply->isRunning();
}

void HTTPSSocket::Disconnect()
{
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (m_file) {
        m_file->close();
        m_file.reset();
    }
}

QNetworkReply *HTTPSSocket::Start(const QByteArray &method, const QString &address, bool headersOnly)
{
    Disconnect();
    SetSecure(address);
    m_status = 0;
    m_tooLarge = false;
    // Credentials of an earlier request must not answer this one.
    QNetworkAccessManager *manager = Manager();
    manager->clearAccessCache();

    QNetworkRequest request{QUrl(m_url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setMaximumRedirectsAllowed(0);

    QNetworkReply *reply = headersOnly ? manager->head(request) : manager->sendCustomRequest(request, method);
    reply->setProperty("authAnswered", false);
    m_reply = reply;
    return reply;
}

void HTTPSSocket::OnAuthentication(QNetworkReply *reply, QAuthenticator *authenticator)
{
    // Answer once per request: credentials the server refused are not offered again.
    if (reply != m_reply || reply->property("authAnswered").toBool())
        return;
    reply->setProperty("authAnswered", true);
    QString name;
    QString password;
    if (AuthenticationRequired &&
        AuthenticationRequired(authenticator->realm(), reply->rawHeaderPairs(), name, password)) {
        authenticator->setUser(name);
        authenticator->setPassword(password);
        return;
    }
    if (!Username.isEmpty()) {
        authenticator->setUser(Username);
        authenticator->setPassword(Password);
    }
}

bool HTTPSSocket::RunSync(const QByteArray &method, const QString &address, const QString &file, bool headersOnly,
                          int timeoutSeconds, QByteArray *body, Headers *headers)
{
    std::unique_ptr<QFile> output;
    if (!file.isEmpty()) {
        output = std::make_unique<QFile>(file);
        if (!output->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            m_status = 0;
            return false;
        }
    }

    QNetworkReply *reply = Start(method, address, headersOnly);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // The time-out is the request's own limit, not a hint the event loop may round down.
    timer.setTimerType(Qt::PreciseTimer);
    bool timedOut = false;
    bool writeFailed = false;
    connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The body is taken as it arrives, so that a limit holds while reading, not after.
    QByteArray received;
    qint64 receivedBytes = 0;
    const auto overLimit = [&](qint64 bytes) {
        const qint64 limit = bodyLimit(headersOnly);
        if (limit < 0 || bytes <= limit)
            return false;
        m_tooLarge = true;
        loop.quit();
        return true;
    };
    connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            overLimit(length.toLongLong());
    });
    connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        if (m_tooLarge)
            return;
        const QByteArray data = reply->readAll();
        receivedBytes += data.size();
        if (overLimit(receivedBytes))
            return;
        if (output) {
            if (output->write(data) != data.size())
                writeFailed = true;
        } else {
            received.append(data);
        }
    });
    timer.start(std::max(0, timeoutSeconds) * 1000);
    if (reply->isRunning())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (timedOut || m_tooLarge || reply != m_reply) {
        const bool tooLarge = m_tooLarge;
        Disconnect();
        m_status = 0;
        m_tooLarge = tooLarge;
        if (output)
            output->close();
        return false;
    }
    m_reply = nullptr;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    m_status = status.isValid() ? status.toInt() : 0;
    const QByteArray rest = reply->readAll();
    if (const qint64 limit = bodyLimit(headersOnly); limit >= 0 && receivedBytes + rest.size() > limit) {
        m_tooLarge = true;
        m_status = 0;
        reply->deleteLater();
        if (output)
            output->close();
        return false;
    }
    if (output && output->write(rest) != rest.size())
        writeFailed = true;
    received.append(rest);
    if (body && !output)
        *body = received;
    if (headers)
        *headers = reply->rawHeaderPairs();
    reply->deleteLater();
    if (output)
        output->close();
    return m_status > 0 && !writeFailed;
}

void HTTPSSocket::StartAsync(const QByteArray &method, const QString &address, const QString &file, bool headersOnly)
{
    Disconnect();
    if (!file.isEmpty()) {
        m_file = std::make_unique<QFile>(file);
        if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            m_file.reset();
            // The caller gets the failure as an event, as for any other request.
            QTimer::singleShot(0, this, [this] { Q_EMIT Error(int(QNetworkReply::UnknownContentError)); });
            return;
        }
    }
    std::unique_ptr<QFile> output = std::move(m_file);
    QNetworkReply *reply = Start(method, address, headersOnly);
    m_file = std::move(output);
    const QString url = m_url;
    auto received = std::make_shared<qint64>(0);
    auto page = std::make_shared<QByteArray>();

    // A response longer than the limit ends as an error the moment it says so or sends more.
    const auto tooLarge = [this, reply, headersOnly](qint64 bytes) {
        const qint64 limit = bodyLimit(headersOnly);
        if (limit < 0 || bytes <= limit || reply != m_reply)
            return false;
        Disconnect();
        m_tooLarge = true;
        QTimer::singleShot(0, this, [this] { Q_EMIT Error(kErrorTooLarge); });
        return true;
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, tooLarge] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            tooLarge(length.toLongLong());
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, received, page, tooLarge] {
        if (reply != m_reply)
            return;
        const QByteArray data = reply->readAll();
        *received += data.size();
        if (tooLarge(*received))
            return;
        if (m_file)
            m_file->write(data);
        else
            page->append(data);
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        Q_EMIT ReceiveProgress(*received, length.isValid() ? length.toLongLong() : -1, data);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, page, headersOnly, received, tooLarge] {
        if (reply != m_reply)
            return;
        const QByteArray rest = reply->readAll();
        if (tooLarge(*received + rest.size()))
            return;
        m_reply = nullptr;
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        m_status = status.isValid() ? status.toInt() : 0;
        QString file;
        bool writeFailed = false;
        if (m_file) {
            writeFailed = m_file->write(rest) != rest.size() || m_file->error() != QFileDevice::NoError;
            file = m_file->fileName();
            m_file->close();
            m_file.reset();
        } else {
            page->append(rest);
        }
        if (m_status <= 0 || writeFailed) {
            const int code = int(reply->error());
            Q_EMIT Error(code != 0 ? code : int(QNetworkReply::UnknownContentError));
            return;
        }
        const Headers headers = reply->rawHeaderPairs();
        if (headersOnly)
            Q_EMIT HeadersReceived(url, m_status, headers);
        else if (!file.isEmpty())
            Q_EMIT DownloadComplete(url, m_status, headers, file);
        else
            Q_EMIT PageReceived(url, m_status, headers, *page);
    });
}

void HTTPSSocket::Get(const QString &address)
{
    StartAsync(QByteArrayLiteral("GET"), address, {}, false);
}

void HTTPSSocket::Get(const QString &address, const QString &file)
{
    StartAsync(QByteArrayLiteral("GET"), address, file, false);
}

bool HTTPSSocket::Get(const QString &address, const QString &file, int timeoutSeconds)
{
    return RunSync(QByteArrayLiteral("GET"), address, file, false, timeoutSeconds, nullptr, nullptr);
}

QByteArray HTTPSSocket::Get(const QString &address, int timeoutSeconds)
{
    QByteArray body;
    RunSync(QByteArrayLiteral("GET"), address, {}, false, timeoutSeconds, &body, nullptr);
    return body;
}

void HTTPSSocket::GetHeaders(const QString &address)
{
    StartAsync(QByteArrayLiteral("HEAD"), address, {}, true);
}

std::optional<HTTPSSocket::Headers> HTTPSSocket::GetHeaders(const QString &address, int timeoutSeconds)
{
    Headers headers;
    if (!RunSync(QByteArrayLiteral("HEAD"), address, {}, true, timeoutSeconds, nullptr, &headers))
        return std::nullopt;
    return headers;
}

void HTTPSSocket::SendRequest(const QByteArray &method, const QString &address)
{
    StartAsync(method, address, {}, false);
}

void HTTPSSocket::SendRequest(const QByteArray &method, const QString &address, const QString &file)
{
    StartAsync(method, address, file, false);
}

bool HTTPSSocket::SendRequest(const QByteArray &method, const QString &address, const QString &file, int timeoutSeconds)
{
    return RunSync(method, address, file, false, timeoutSeconds, nullptr, nullptr);
}

QByteArray HTTPSSocket::SendRequest(const QByteArray &method, const QString &address, int timeoutSeconds)
{
    QByteArray body;
    RunSync(method, address, {}, false, timeoutSeconds, &body, nullptr);
    return body;
}

std::optional<QString> HTTPSSocket::NextHop(const QString &current, const Headers &headers)
{
    QByteArray location;
    for (const auto &header : headers) {
        if (header.first.compare("Location", Qt::CaseInsensitive) == 0) {
            location = header.second;
            break;
        }
    }
    if (location.isEmpty())
        return std::nullopt;
    // A relative location names a place on the same server. A server may move a plain address to
    // TLS, never the other way, and never to another scheme.
    const QUrl base(current.trimmed());
    const QUrl next = base.resolved(QUrl(QString::fromUtf8(location).trimmed()));
    const QString from = base.scheme().toLower();
    const QString to = next.scheme().toLower();
    const bool plain = from == QLatin1String("http");
    const bool secure = from == QLatin1String("https");
    if (!next.isValid() || !(plain || secure) ||
        !(to == QLatin1String("https") || (plain && to == QLatin1String("http"))))
        return std::nullopt;
    return next.toString(QUrl::FullyEncoded);
}

QString HTTPSSocket::GetRedirectAddress(const QString &address, int timeoutSeconds, int hopLimit)
{
    if (address.isEmpty())
        return {};
    QString current = address;
    // A limit below 1 follows nothing, so the walk always ends.
    int hops = hopLimit;
    while (hops > 0) {
        const std::optional<Headers> headers = GetHeaders(current, timeoutSeconds);
        if (!headers)
            break;
        const std::optional<QString> next = NextHop(current, *headers);
        if (!next)
            break;
        current = *next;
        if (--hops == 0)
            break;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
    return current.trimmed();
}

void HTTPSSocket::GetRedirectAddress(const QString &address, int timeoutSeconds, int hopLimit,
                                     std::function<void(const QString &)> done)
{
    // Each walk has a context of its own: its connections and timer go with it, and with this socket.
    auto *walk = new QObject(this);
    auto *timer = new QTimer(walk);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    struct State
    {
        QString Current;
        int Hops = 0;
        bool Ended = false;
    };
    auto state = std::make_shared<State>(State{address, hopLimit, false});
    auto finish = [walk, state, done] {
        if (state->Ended)
            return;
        state->Ended = true;
        walk->deleteLater();
        walk->disconnect();
        if (done)
            done(state->Current.trimmed());
    };
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, timer, state, finish, timeoutSeconds] {
        if (state->Current.isEmpty() || state->Hops <= 0) {
            // Reported from the event loop, as every other outcome of the walk.
            QTimer::singleShot(0, timer, finish);
            return;
        }
        GetHeaders(state->Current);
        timer->start(std::max(0, timeoutSeconds) * 1000);
    };
    connect(timer, &QTimer::timeout, walk, [this, finish] {
        Disconnect();
        finish();
    });
    connect(this, &HTTPSSocket::Error, walk, [timer, finish](int) {
        timer->stop();
        finish();
    });
    // The step function is held by the connection below, never by itself.
    connect(this, &HTTPSSocket::HeadersReceived, walk,
            [timer, state, finish, step](const QString &, int, const Headers &headers) {
                timer->stop();
                const std::optional<QString> next = NextHop(state->Current, headers);
                if (!next) {
                    finish();
                    return;
                }
                state->Current = *next;
                if (--state->Hops == 0) {
                    finish();
                    return;
                }
                (*step)();
            });
    (*step)();
}

} // namespace Lift
