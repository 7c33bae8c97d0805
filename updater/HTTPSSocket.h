#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAuthenticator;
class QFile;
class QNetworkAccessManager;
class QNetworkReply;

namespace Lift {

// The updater's HTTP client. Every request chooses TLS from the address (or always, with
// ForceSecure), takes "user:password@" out of the address to answer the server's authentication
// request, and never follows redirects by itself (GetRedirectAddress does that on request).
// Synchronous calls wait in a local event loop; asynchronous ones report through the signals.
// One request at a time per instance.
class HTTPSSocket final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HTTPSSocket)

public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    explicit HTTPSSocket(QObject *parent = nullptr);
    ~HTTPSSocket() override;

    // Use TLS on port 443 whatever the address says.
    bool ForceSecure = false;
    // Most body bytes a request may receive; -1 for no limit. A response that states a longer
    // body, or sends more, is dropped as it arrives: a synchronous call fails as without an
    // answer (TooLarge() tells), an asynchronous one ends in Error(kErrorTooLarge).
    qint64 MaxBytes = -1;
    static constexpr int kErrorTooLarge = -2;
    // True when the last request was dropped for exceeding MaxBytes.
    bool TooLarge() const { return m_tooLarge; }

    // Asked first when the server wants credentials: fill name and password and answer true.
    // Otherwise the credentials of the address are given, if it had any.
    std::function<bool(const QString &realm, const Headers &headers, QString &name, QString &password)>
        AuthenticationRequired;

    // Asynchronous GET: PageReceived follows (or Error).
    void Get(const QString &address);
    // Asynchronous GET into a file: ReceiveProgress, then DownloadComplete (or Error).
    void Get(const QString &address, const QString &file);
    // Synchronous GET into a file; true when a response arrived (any status) and was written.
    bool Get(const QString &address, const QString &file, int timeoutSeconds);
    // Synchronous GET: the response body; empty on failure or time-out. HTTPStatusCode() tells the
    // status of the response (0 when none came).
    QByteArray Get(const QString &address, int timeoutSeconds);

    // Asynchronous header-only request: HeadersReceived follows (or Error).
    void GetHeaders(const QString &address);
    // Synchronous header-only request; none on failure or time-out.
    std::optional<Headers> GetHeaders(const QString &address, int timeoutSeconds);

    void SendRequest(const QByteArray &method, const QString &address);
    void SendRequest(const QByteArray &method, const QString &address, const QString &file);
    bool SendRequest(const QByteArray &method, const QString &address, const QString &file, int timeoutSeconds);
    QByteArray SendRequest(const QByteArray &method, const QString &address, int timeoutSeconds);

    // Follows "Location" headers with header requests, at most hopLimit of them; a relative
    // location is resolved against the address it answers. Only http to http, http to https and
    // https to https are followed (never back from TLS, never another scheme). Gives the last
    // address reached, trimmed. Never fails.
    QString GetRedirectAddress(const QString &address, int timeoutSeconds, int hopLimit);
    // The same walk without waiting: done gets the address from the event loop. The walk uses this
    // socket's one request; Disconnect() ends it early (done then follows at its time-out).
    void GetRedirectAddress(const QString &address, int timeoutSeconds, int hopLimit,
                            std::function<void(const QString &)> done);
    // The address a redirect answer leads to, when it may be followed.
    static std::optional<QString> NextHop(const QString &current, const Headers &headers);

    // Status of the last response, 0 before any or when none came.
    int HTTPStatusCode() const { return m_status; }
    // Connection chosen for the last request.
    bool Secure() const { return m_secure; }
    int Port() const { return m_port; }

    // Drops the running request and lets the network manager go (a later request makes a new
    // one). Done for every socket as the application object ends.
    void ReleaseNetwork();

    // True while a request is running.
    bool IsConnected() const;
    // Drops the running request; no event of it follows.
    void Disconnect();

    // How an address is turned into a request: the URL, TLS and port, and the credentials taken
    // out of it.
    struct Target
    {
        QString Url;
        bool Secure = false;
        int Port = 80;
        QString Username;
        QString Password;
    };
    static Target ResolveAddress(const QString &address, bool forceSecure);

Q_SIGNALS:
    void ReceiveProgress(qint64 bytesReceived, qint64 totalBytes, const QByteArray &newData);
    void DownloadComplete(const QString &url, int httpStatus, const Lift::HTTPSSocket::Headers &headers,
                          const QString &file);
    void PageReceived(const QString &url, int httpStatus, const Lift::HTTPSSocket::Headers &headers,
                      const QByteArray &content);
    void HeadersReceived(const QString &url, int httpStatus, const Lift::HTTPSSocket::Headers &headers);
    // A request that ended without an HTTP response (connection refused, host not found, TLS...).
    void Error(int code);

private:
    struct Request;
    // The most body bytes a request may take (-1: no limit). A header request carries no body:
    // the length it states is the one a GET would get, so no limit applies to it.
    qint64 bodyLimit(bool headersOnly) const { return headersOnly ? -1 : MaxBytes; }
    void SetSecure(const QString &address);
    QNetworkReply *Start(const QByteArray &method, const QString &address, bool headersOnly);
    void StartAsync(const QByteArray &method, const QString &address, const QString &file, bool headersOnly);
    bool RunSync(const QByteArray &method, const QString &address, const QString &file, bool headersOnly,
                 int timeoutSeconds, QByteArray *body, Headers *headers);
    void OnAuthentication(QNetworkReply *reply, QAuthenticator *authenticator);
    // Made on first use, and again after ReleaseNetwork.
    QNetworkAccessManager *Manager();

    QNetworkAccessManager *m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QFile> m_file;
    QString m_url;
    QString Username;
    QString Password;
    bool m_secure = false;
    int m_port = 80;
    int m_status = 0;
    bool m_tooLarge = false;
};

} // namespace Lift
