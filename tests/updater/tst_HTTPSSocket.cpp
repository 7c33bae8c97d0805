#include "tests/updater/LoopbackHttpServer.h"
#include "tests/updater/UpdaterTestKit.h"
#include "updater/HTTPSSocket.h"
#include "updater/UpdateInformation.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using Lift::HTTPSSocket;

class tst_HTTPSSocket final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resolveAddress_data();
    void resolveAddress();
    void synchronousGetGivesBodyAndStatus();
    void synchronousGetTimesOutAndFailsEmpty();
    void redirectsAreFollowedUpToTheLimit();
    void redirectsChangeSchemeOnlyToTls_data();
    void redirectsChangeSchemeOnlyToTls();
    void credentialsFromAddressAnswerAuthentication();
    void authenticationHandlerComesFirst();
    void asynchronousDownloadReportsProgressAndCompletion();
    void asynchronousFailuresAndDisconnect();
    void synchronousGetIntoFile();
    void releasePictureIsFetchedOnceAndRetriedAfterFailure();
    void responsesAreCappedWhileRead_data();
    void responsesAreCappedWhileRead();

private:
    static quint16 ClosedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return port;
    }
};

void tst_HTTPSSocket::resolveAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("force");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("secure");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");

    QTest::newRow("https") << "https://x.example/a" << false << "https://x.example/a" << true << 443 << ""
                           << "";
    QTest::newRow("http") << "http://x.example/a" << false << "http://x.example/a" << false << 80 << ""
                          << "";
    QTest::newRow("forced") << "http://x.example/a" << true << "https://x.example/a" << true << 443 << ""
                            << "";
    QTest::newRow("upper-case scheme") << "HTTPS://x.example/a" << false << "https://x.example/a" << true << 443 << ""
                                       << "";
    QTest::newRow("blanks before https") << "  https://x.example/a" << false << "https://x.example/a" << true << 443
                                         << ""
                                         << "";
    QTest::newRow("credentials") << "https://me:p%40ss@x.example/a" << false << "https://x.example/a" << true << 443
                                 << "me"
                                 << "p@ss";
    QTest::newRow("empty password") << "http://me:@x.example/a" << false << "http://x.example/a" << false << 80 << "me"
                                    << "";
    QTest::newRow("user without colon") << "http://me@x.example/a" << false << "http://me@x.example/a" << false << 80
                                        << ""
                                        << "";
    QTest::newRow("own port") << "http://127.0.0.1:8080/a" << false << "http://127.0.0.1:8080/a" << false << 8080 << ""
                              << "";
}

void tst_HTTPSSocket::resolveAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, force);
    const HTTPSSocket::Target target = HTTPSSocket::ResolveAddress(address, force);
    QTEST(target.Url, "url");
    QTEST(target.Secure, "secure");
    QTEST(target.Port, "port");
    QTEST(target.Username, "user");
    QTEST(target.Password, "password");
}

void tst_HTTPSSocket::synchronousGetGivesBodyAndStatus()
{
    LoopbackHttpServer server;
    server.Set("/UpdateInformation.html", {200, "LIFT AB\n[]", {}, 0, -1, {}});
    server.Set("/broken", {500, "oops", {}, 0, -1, {}});
    HTTPSSocket socket;
    QCOMPARE(socket.Get(server.Url(QStringLiteral("/UpdateInformation.html")), 5), QByteArray("LIFT AB\n[]"));
    QCOMPARE(socket.HTTPStatusCode(), 200);
    QCOMPARE(socket.Secure(), false);
    QCOMPARE(socket.Get(server.Url(QStringLiteral("/missing")), 5), QByteArray("not found"));
    QCOMPARE(socket.HTTPStatusCode(), 404);
    QCOMPARE(socket.Get(server.Url(QStringLiteral("/broken")), 5), QByteArray("oops"));
    QCOMPARE(socket.HTTPStatusCode(), 500);
    QCOMPARE(server.Requests().size(), 3);
    QCOMPARE(server.Requests().first().Method, QByteArray("GET"));
}

void tst_HTTPSSocket::synchronousGetTimesOutAndFailsEmpty()
{
    LoopbackHttpServer server;
    server.Set("/slow", {200, "late", {}, 4000, -1, {}});
    HTTPSSocket socket;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(socket.Get(server.Url(QStringLiteral("/slow")), 1), QByteArray());
    QCOMPARE(socket.HTTPStatusCode(), 0);
    QVERIFY(clock.elapsed() >= 900);
    QVERIFY(clock.elapsed() < 3000);
    QVERIFY(!socket.IsConnected());

    QCOMPARE(socket.Get(QStringLiteral("http://127.0.0.1:%1/x").arg(ClosedPort()), 5), QByteArray());
    QCOMPARE(socket.HTTPStatusCode(), 0);
    QVERIFY(!socket.GetHeaders(QStringLiteral("http://127.0.0.1:%1/x").arg(ClosedPort()), 5).has_value());
}

void tst_HTTPSSocket::redirectsAreFollowedUpToTheLimit()
{
    LoopbackHttpServer server;
    for (int i = 0; i < 10; ++i) {
        const QByteArray next = server.Url(QStringLiteral("/r%1").arg(i + 1)).toUtf8();
        server.Set("/r" + QByteArray::number(i), {302, {}, {{"Location", next}}, 0, -1, {}});
    }
    server.Set("/final", {200, "ok", {}, 0, -1, {}});
    server.Set("/c0", {301, {}, {{"Location", server.Url(QStringLiteral("/c1")).toUtf8()}}, 0, -1, {}});
    server.Set("/c1", {301, {}, {{"Location", server.Url(QStringLiteral("/c2")).toUtf8()}}, 0, -1, {}});
    server.Set("/c2", {301, {}, {{"Location", server.Url(QStringLiteral("/final")).toUtf8()}}, 0, -1, {}});
    server.Set("/relative", {302, {}, {{"Location", "/final"}}, 0, -1, {}});
    HTTPSSocket socket;

    QCOMPARE(socket.GetRedirectAddress(
                 QStringLiteral("  ") + server.Url(QStringLiteral("/final")) + QStringLiteral(" "), 5, 5),
             server.Url(QStringLiteral("/final")));
    QCOMPARE(server.Requests().size(), 1);
    QCOMPARE(server.Requests().first().Method, QByteArray("HEAD"));

    server.ClearRequests();
    QCOMPARE(socket.GetRedirectAddress(server.Url(QStringLiteral("/c0")), 5, 5), server.Url(QStringLiteral("/final")));
    QCOMPARE(server.Requests().size(), 4);

    server.ClearRequests();
    QCOMPARE(socket.GetRedirectAddress(server.Url(QStringLiteral("/r0")), 5, 5), server.Url(QStringLiteral("/r5")));
    QCOMPARE(server.Requests().size(), 5);

    server.ClearRequests();
    // Relative locations are resolved against the address that answered.
    server.Set("/dir/up", {302, {}, {{"Location", "../dir/next?x=1"}}, 0, -1, {}});
    // An encoded character stays encoded.
    server.Set("/spaced", {302, {}, {{"Location", "a%20b.zip"}}, 0, -1, {}});
    server.Set("/dir/next?x=1", {302, {}, {{"Location", "final"}}, 0, -1, {}});
    server.Set("/dir/final",
               {302, {}, {{"Location", "//127.0.0.1:" + QByteArray::number(server.Port()) + "/final"}}, 0, -1, {}});
    QCOMPARE(socket.GetRedirectAddress(server.Url(QStringLiteral("/relative")), 5, 5),
             server.Url(QStringLiteral("/final")));
    QCOMPARE(socket.GetRedirectAddress(server.Url(QStringLiteral("/dir/up")), 5, 5),
             server.Url(QStringLiteral("/final")));
    QCOMPARE(socket.GetRedirectAddress(server.Url(QStringLiteral("/spaced")), 5, 5),
             server.Url(QStringLiteral("/a%20b.zip")));
    // A location of another scheme than http or https is not followed: the last address stands.
    for (const QByteArray &elsewhere : {QByteArray("file:///etc/passwd"), QByteArray("ftp://127.0.0.1/x")}) {
        server.Set("/other", {302, {}, {{"Location", elsewhere}}, 0, -1, {}});
        QCOMPARE(socket.GetRedirectAddress(server.Url(QStringLiteral("/other")), 5, 5),
                 server.Url(QStringLiteral("/other")));
    }

    QCOMPARE(socket.GetRedirectAddress(QString(), 5, 5), QString());
    server.ClearRequests();
    QCOMPARE(socket.GetRedirectAddress(server.Url(QStringLiteral("/r0")), 5, 0), server.Url(QStringLiteral("/r0")));
    QCOMPARE(server.Requests().size(), 0);
    // A dead server: the address itself.
    const QString dead = QStringLiteral("http://127.0.0.1:%1/x").arg(ClosedPort());
    QCOMPARE(socket.GetRedirectAddress(dead, 5, 5), dead);
}

void tst_HTTPSSocket::redirectsChangeSchemeOnlyToTls_data()
{
    QTest::addColumn<bool>("fromTls");
    QTest::addColumn<bool>("toTls");
    QTest::addColumn<bool>("followed");
    QTest::newRow("http to https is followed") << false << true << true;
    QTest::newRow("https to http is not") << true << false << false;
    QTest::newRow("https to https is followed") << true << true << true;
}

void tst_HTTPSSocket::redirectsChangeSchemeOnlyToTls()
{
    QFETCH(bool, fromTls);
    QFETCH(bool, toTls);
    QFETCH(bool, followed);
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS back end");
    static const TestTlsIdentity identity;
    identity.Trust();
    LoopbackHttpServer plain;
    LoopbackHttpServer secure(identity.Server());
    LoopbackHttpServer &from = fromTls ? secure : plain;
    LoopbackHttpServer &to = toTls ? secure : plain;
    const QString target = to.Url(QStringLiteral("/moved.zip"));
    from.Set("/a.zip", {301, {}, {{"Location", target.toUtf8()}}, 0, -1, {}});
    to.Set("/moved.zip", {200, "the archive", {}, 0, -1, {}});
    const QString start = from.Url(QStringLiteral("/a.zip"));
    const QString expected = followed ? target : start;

    // Both ways the updater walks: waiting, and in the background.
    HTTPSSocket socket;
    QCOMPARE(socket.GetRedirectAddress(start, 5, 5), expected);
    QString walked;
    socket.GetRedirectAddress(start, 5, 5, [&walked](const QString &address) { walked = address; });
    QVERIFY(walked.isEmpty()); // nothing comes before the event loop runs
    QTRY_COMPARE_WITH_TIMEOUT(walked, expected, 10000);
    if (followed) {
        QCOMPARE(socket.Get(walked, 5), QByteArray("the archive"));
        QCOMPARE(socket.HTTPStatusCode(), 200);
    }
}

void tst_HTTPSSocket::credentialsFromAddressAnswerAuthentication()
{
    LoopbackHttpServer server;
    server.Set("/secret", {200, "granted", {}, 0, -1, "me:p@ss"});
    server.Set("/open", {200, "public", {}, 0, -1, "me:"});
    HTTPSSocket socket;
    const QString withCredentials = QStringLiteral("http://me:p%40ss@127.0.0.1:%1/secret").arg(server.Port());
    QCOMPARE(socket.Get(withCredentials, 5), QByteArray("granted"));
    QCOMPARE(socket.HTTPStatusCode(), 200);
    // The credentials never travel in the request line.
    QCOMPARE(server.Requests().last().Path, QByteArray("/secret"));

    // The next request without credentials answers no authentication request.
    QCOMPARE(socket.Get(server.Url(QStringLiteral("/secret")), 5), QByteArray("denied"));
    QCOMPARE(socket.HTTPStatusCode(), 401);

    QCOMPARE(socket.Get(QStringLiteral("http://me:@127.0.0.1:%1/open").arg(server.Port()), 5), QByteArray("public"));

    // Wrong credentials are offered once, not forever.
    QCOMPARE(socket.Get(QStringLiteral("http://me:wrong@127.0.0.1:%1/secret").arg(server.Port()), 5),
             QByteArray("denied"));
    QCOMPARE(socket.HTTPStatusCode(), 401);
}

void tst_HTTPSSocket::authenticationHandlerComesFirst()
{
    LoopbackHttpServer server;
    server.Set("/secret", {200, "granted", {}, 0, -1, "handler:pw"});
    HTTPSSocket socket;
    QString realm;
    socket.AuthenticationRequired = [&realm](const QString &r, const HTTPSSocket::Headers &, QString &name,
                                             QString &password) {
        realm = r;
        name = QStringLiteral("handler");
        password = QStringLiteral("pw");
        return true;
    };
    QCOMPARE(socket.Get(QStringLiteral("http://me:other@127.0.0.1:%1/secret").arg(server.Port()), 5),
             QByteArray("granted"));
    QCOMPARE(realm, QStringLiteral("updates"));
}

void tst_HTTPSSocket::asynchronousDownloadReportsProgressAndCompletion()
{
    LoopbackHttpServer server;
    QByteArray archive(300000, 'z');
    server.Set("/Ostrel.zip", {200, archive, {}, 0, -1, {}});
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Ostrel.zip"));
    HTTPSSocket socket;
    QSignalSpy progress(&socket, &HTTPSSocket::ReceiveProgress);
    QSignalSpy complete(&socket, &HTTPSSocket::DownloadComplete);
    QSignalSpy error(&socket, &HTTPSSocket::Error);
    socket.Get(server.Url(QStringLiteral("/Ostrel.zip")), file);
    QVERIFY(socket.IsConnected());
    QVERIFY(complete.wait(5000));
    QCOMPARE(error.size(), 0);
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().at(0).toLongLong(), qint64(archive.size()));
    QCOMPARE(progress.last().at(1).toLongLong(), qint64(archive.size()));
    QCOMPARE(complete.first().at(1).toInt(), 200);
    QCOMPARE(complete.first().at(3).toString(), file);
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), archive);
    QVERIFY(!socket.IsConnected());

    // An HTTP failure still completes, with its status.
    socket.Get(server.Url(QStringLiteral("/gone.zip")), file);
    QVERIFY(complete.wait(5000));
    QCOMPARE(complete.last().at(1).toInt(), 404);

    // Without a file the page arrives in PageReceived.
    QSignalSpy page(&socket, &HTTPSSocket::PageReceived);
    socket.Get(server.Url(QStringLiteral("/Ostrel.zip")));
    QVERIFY(page.wait(5000));
    QCOMPARE(page.first().at(3).toByteArray(), archive);
}

void tst_HTTPSSocket::asynchronousFailuresAndDisconnect()
{
    LoopbackHttpServer server;
    server.Set("/stall.zip", {200, QByteArray(5000, 'a'), {}, 0, 1000, {}});
    QTemporaryDir dir;
    HTTPSSocket socket;
    QSignalSpy progress(&socket, &HTTPSSocket::ReceiveProgress);
    QSignalSpy complete(&socket, &HTTPSSocket::DownloadComplete);
    QSignalSpy error(&socket, &HTTPSSocket::Error);

    socket.Get(QStringLiteral("http://127.0.0.1:%1/x.zip").arg(ClosedPort()), dir.filePath(QStringLiteral("x.zip")));
    QVERIFY(error.wait(5000));
    QVERIFY(error.first().at(0).toInt() != 0);
    QCOMPARE(complete.size(), 0);

    // A stalled download dropped by Disconnect reports nothing afterwards.
    socket.Get(server.Url(QStringLiteral("/stall.zip")), dir.filePath(QStringLiteral("stall.zip")));
    QVERIFY(progress.wait(5000));
    QVERIFY(socket.IsConnected());
    socket.Disconnect();
    QVERIFY(!socket.IsConnected());
    QTest::qWait(300);
    QCOMPARE(complete.size(), 0);
    QCOMPARE(error.size(), 1);

    // A file that cannot be written is an error event, not a crash.
    socket.Get(server.Url(QStringLiteral("/stall.zip")), dir.filePath(QStringLiteral("no/such/folder/f.zip")));
    QVERIFY(error.wait(5000));
}

void tst_HTTPSSocket::synchronousGetIntoFile()
{
    LoopbackHttpServer server;
    server.Set("/a.zip", {200, "content", {}, 0, -1, {}});
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.zip"));
    HTTPSSocket socket;
    QVERIFY(socket.Get(server.Url(QStringLiteral("/a.zip")), file, 5));
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("content"));
    QVERIFY(!socket.Get(QStringLiteral("http://127.0.0.1:%1/x").arg(ClosedPort()), file, 5));
}

void tst_HTTPSSocket::releasePictureIsFetchedOnceAndRetriedAfterFailure()
{
    LoopbackHttpServer server;
    server.Set("/pic", {302, {}, {{"Location", server.Url(QStringLiteral("/pic.png")).toUtf8()}}, 0, -1, {}});
    server.Set("/pic.png", {200, "PICTURE", {}, 0, -1, {}});
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash("PICTURE", QCryptographicHash::Md5).toHex().toUpper());
    // A record without a hash takes the picture the server gives.
    Lift::UpdateInformation unsigned_;
    unsigned_.ImageURL = server.Url(QStringLiteral("/pic"));
    QCOMPARE(unsigned_.Image(), QByteArray("PICTURE"));
    server.ClearRequests();
    // Bytes that are not the ones the record vouches for are not kept.
    Lift::UpdateInformation other;
    other.ImageURL = server.Url(QStringLiteral("/pic"));
    other.ImageHash = QStringLiteral("0123456789abcdef0123456789abcdef");
    QCOMPARE(other.Image(), QByteArray());
    server.ClearRequests();

    Lift::UpdateInformation release;
    release.ImageURL = QStringLiteral(" ") + server.Url(QStringLiteral("/pic")) + QStringLiteral(" ");
    release.ImageHash = hash;
    QCOMPARE(release.Image(), QByteArray("PICTURE"));
    QCOMPARE(server.Requests().size(), 3); // two header requests, one GET
    QCOMPARE(release.Image(), QByteArray("PICTURE"));
    QCOMPARE(server.Requests().size(), 3);

    // Dropped (as the window does with one it cannot decode): fetched again.
    release.DropImage();
    QCOMPARE(release.Image(), QByteArray("PICTURE"));
    QCOMPARE(server.Requests().size(), 6);

    Lift::UpdateInformation missing;
    missing.ImageURL = server.Url(QStringLiteral("/none.png"));
    missing.ImageHash = hash;
    server.ClearRequests();
    QCOMPARE(missing.Image(), QByteArray());
    const auto first = server.Requests().size();
    QVERIFY(first > 0);
    QCOMPARE(missing.Image(), QByteArray());
    QCOMPARE(server.Requests().size(), first * 2);
}

void tst_HTTPSSocket::responsesAreCappedWhileRead_data()
{
    QTest::addColumn<bool>("statesLength");
    QTest::newRow("length stated") << true;
    QTest::newRow("no length: counted as it comes") << false;
}

void tst_HTTPSSocket::responsesAreCappedWhileRead()
{
    QFETCH(bool, statesLength);
    // A server that sends 64 MiB and more, without end when no length is stated.
    QTcpServer flood;
    QVERIFY(flood.listen(QHostAddress::LocalHost, 0));
    qint64 sent = 0;
    QObject::connect(&flood, &QTcpServer::newConnection, &flood, [&] {
        QTcpSocket *peer = flood.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer, statesLength, &sent] {
            if (!peer->readAll().contains("\r\n\r\n") || peer->property("answered").toBool())
                return;
            peer->setProperty("answered", true);
            peer->write(statesLength ? "HTTP/1.1 200 OK\r\nContent-Length: 67108864\r\n\r\n"
                                     : "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
            const auto more = [peer, &sent] {
                while (peer->state() == QAbstractSocket::ConnectedState && peer->bytesToWrite() < 1 << 20 &&
                       sent < (qint64(64) << 20)) {
                    peer->write(QByteArray(64 * 1024, 'x'));
                    sent += 64 * 1024;
                }
            };
            QObject::connect(peer, &QTcpSocket::bytesWritten, peer, more);
            more();
        });
        QObject::connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
    });
    const QString url = QStringLiteral("http://127.0.0.1:%1/list").arg(flood.serverPort());

    HTTPSSocket socket;
    socket.MaxBytes = 1024 * 1024;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(socket.Get(url, 20), QByteArray());
    QVERIFY(socket.TooLarge());
    QCOMPARE(socket.HTTPStatusCode(), 0);
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(sent < (qint64(64) << 20));

    // The same for a download into a file: an error of its own, the file holds no more than the limit.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.zip"));
    QSignalSpy failed(&socket, &HTTPSSocket::Error);
    QSignalSpy completed(&socket, &HTTPSSocket::DownloadComplete);
    socket.Get(url, file);
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.first().first().toInt(), HTTPSSocket::kErrorTooLarge);
    QCOMPARE(completed.size(), 0);
    QVERIFY(!socket.IsConnected());
    QVERIFY(QFileInfo(file).size() <= socket.MaxBytes);
}

QTEST_MAIN(tst_HTTPSSocket)
#include "tst_HTTPSSocket.moc"
