#include "DialogRecorder.h"
#include "LoopbackHttpServer.h"
#include "UpdaterTestKit.h"

#include "platform/ScriptedModal.h"
#include "updater/LiftException.h"
#include "updater/LiftLocale.h"
#include "updater/LiftUpdateChecker.h"
#include "updater/LiftUpdateWindow.h"
#include "updater/UpdateInformation.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

namespace {

const QByteArray kPath = "/UpdateInformation.html";

TestSigningKey &signingKey()
{
    static TestSigningKey key;
    return key;
}

// One release for Linux (unless linux is false), as the packet lists it.
Json release(const char *version, const char *minimum = "", bool linux = true)
{
    Json r = {{"AppName", "Ostrel"},
              {"Version", version},
              {"ReleaseNotes", "<p>notes</p>"},
              {"MinimumRequiredVersion", minimum}};
    if (linux)
        r["LinuxBinary"] = {{"URL", "http://127.0.0.1:9/Ostrel.zip"}, {"Hash", "00"}, {"ExecutableName", "Ostrel"}};
    else
        r["MacBinary"] = {{"URL", "http://127.0.0.1:9/Ostrel.zip"}, {"Hash", "00"}};
    return r;
}

QByteArray signedList(const Json &releases)
{
    return signingKey().Packet(QByteArray::fromStdString(releases.dump(2)) + "\n");
}

void closeUpdateWindow()
{
    if (LiftUpdateWindow *w = LiftUpdateWindow::Existing())
        w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class tst_LiftUpdateCheck final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void answers_data();
    void answers();
    void nothingIsFetchedWhenTheCheckCannotInstall();
    void blankAddressRaises();
    void requestsEndWithinTheirTimeOut_data();
    void requestsEndWithinTheirTimeOut();
    void skippedVersionsFileWrittenWhenCheckerEnds();
    void liftCheckUsesTheUserOverride();
    void refusedReleaseIsNotOfferedAgain();
    void backgroundCheckTriesAgainWithoutWaiting();
    void backgroundCheckResolvesRedirectsWithoutWaiting();

private:
    std::shared_ptr<Lift::UpdateChecker> makeChecker();

    std::optional<QTemporaryDir> m_home;
    std::optional<LoopbackHttpServer> m_server;
    std::optional<ScriptedModal> m_modal;
    std::optional<DialogRecorder> m_dialogs;
    QString m_prefsFolder;
    QString m_executable;
};

void tst_LiftUpdateCheck::initTestCase()
{
    signingKey(); // made once, before the first table needs it
    LiftUpdateWindow::SetQuitHook([](int) { QFAIL("the check must not quit the application"); });
}

void tst_LiftUpdateCheck::init()
{
    m_home.emplace();
    m_server.emplace();
    m_modal.emplace();
    m_dialogs.emplace();
    m_dialogs->Install(*m_modal);
    m_prefsFolder = m_home->filePath(QStringLiteral("Ostrel"));
    QVERIFY(QDir().mkpath(m_prefsFolder));
    // The installed application: a folder holding the executable.
    QVERIFY(QDir().mkpath(m_home->filePath(QStringLiteral("opt/ostrel"))));
    m_executable = m_home->filePath(QStringLiteral("opt/ostrel/Ostrel"));
    QFile exe(m_executable);
    QVERIFY(exe.open(QIODevice::WriteOnly));
}

void tst_LiftUpdateCheck::cleanup()
{
    closeUpdateWindow();
    m_modal.reset();
    m_dialogs.reset();
    m_server.reset();
    m_home.reset();
}

std::shared_ptr<Lift::UpdateChecker> tst_LiftUpdateCheck::makeChecker()
{
    auto checker = std::make_shared<Lift::UpdateChecker>(m_prefsFolder);
    checker->ExecutableFile = m_executable;
    checker->UpdateURL = m_server->Url(QString::fromLatin1(kPath));
    checker->ServerPublicRSAKey = signingKey().PublicKeyHex();
    return checker;
}

void tst_LiftUpdateCheck::answers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<QStringList>("skipped");
    QTest::addColumn<uint>("interaction");
    QTest::addColumn<int>("tryAgain"); // how many dialogs are answered "Try Again"
    QTest::addColumn<qint64>("result");
    QTest::addColumn<QString>("explanation"); // of each dialog; empty: no dialog
    QTest::addColumn<int>("requests");
    QTest::addColumn<QStringList>("offered"); // versions in the window; empty: no window

    const QByteArray body = QByteArray::fromStdString(Json::array({release("1.15")}).dump()) + "\n";
    const QByteArray signature = signingKey().Sign(body).toHex().toUpper();
    const QString noData = LiftLocale::kErrorNoUpdateData();
    const QString marker = LiftLocale::kErrorIncorrectPacketMarker();
    const QString badSignature = LiftLocale::kErrorIncorrectPacketSignature();
    const QString badData = LiftLocale::kErrorBadUpdateData();
    const uint all = 0xFFFF;

    QTest::newRow("404 whatever the body") << 404 << signedList(Json::array({release("1.15")})) << QStringList() << all
                                           << 0 << qint64(0) << QString() << 1 << QStringList();
    QTest::newRow("500 without body") << 500 << QByteArray() << QStringList() << all << 0 << qint64(-1) << noData << 1
                                      << QStringList();
    QTest::newRow("500 without marker") << 500 << QByteArray("error page\n") << QStringList() << all << 0 << qint64(-1)
                                        << marker << 1 << QStringList();
    QTest::newRow("marker in lower case") << 200 << "lift " + signature + "\n" + body << QStringList() << all << 0
                                          << qint64(-1) << marker << 1 << QStringList();
    QTest::newRow("marker without blank") << 200 << "LIFT" + signature + "\n" + body << QStringList() << all << 0
                                          << qint64(-1) << marker << 1 << QStringList();
    QTest::newRow("no line break") << 200 << "LIFT " + signature << QStringList() << all << 0 << qint64(-1)
                                   << badSignature << 1 << QStringList();
    QTest::newRow("body changed after signing") << 200 << "LIFT " + signature + "\n" + body + " " << QStringList()
                                                << all << 0 << qint64(-1) << badSignature << 1 << QStringList();
    QTest::newRow("signed text that is not JSON") << 200 << signingKey().Packet("not json") << QStringList() << all << 0
                                                  << qint64(-1) << badData << 1 << QStringList();
    QTest::newRow("element not an object") << 200 << signedList(Json::array({1})) << QStringList() << all << 0
                                           << qint64(-1) << badData << 1 << QStringList();
    QTest::newRow("malformed version") << 200 << signedList(Json::array({release("1.2 b4")})) << QStringList() << all
                                       << 0 << qint64(-1) << badData << 1 << QStringList();
    QTest::newRow("try again, then later")
        << 200 << signingKey().Packet("[") << QStringList() << all << 1 << qint64(-1) << badData << 2 << QStringList();
    QTest::newRow("dialogs not allowed") << 500 << QByteArray() << QStringList() << (all & ~8u) << 0 << qint64(-1)
                                         << QString() << 1 << QStringList();
    QTest::newRow("empty list") << 200 << signedList(Json::array()) << QStringList() << all << 0 << qint64(0)
                                << QString() << 1 << QStringList();
    QTest::newRow("same version, other platform only")
        << 200 << signedList(Json::array({release("1.14"), release("1.16", "", false)})) << QStringList() << all << 0
        << qint64(0) << QString() << 1 << QStringList();
    QTest::newRow("newer releases, newest first")
        << 200 << signedList(Json::array({release("1.2"), release("1.15"), release("1.16b2"), release("1.15.1")}))
        << QStringList() << all << 0 << qint64(2) << QString() << 1
        << QStringList{QStringLiteral("1.16b2"), QStringLiteral("1.15.1"), QStringLiteral("1.15")};
    QTest::newRow("skipped versions left out")
        << 200 << signedList(Json::array({release("1.15"), release("1.16")})) << QStringList{QStringLiteral("1.15")}
        << all << 0 << qint64(2) << QString() << 1 << QStringList{QStringLiteral("1.16")};
    QTest::newRow("every newer release skipped")
        << 200 << signedList(Json::array({release("1.15")})) << QStringList{QStringLiteral("1.15")} << all << 0
        << qint64(1) << QString() << 1 << QStringList();
    QTest::newRow("required release offered although skipped")
        << 200 << signedList(Json::array({release("1.15", "1.14.1")})) << QStringList{QStringLiteral("1.15")} << all
        << 0 << qint64(3) << QString() << 1 << QStringList{QStringLiteral("1.15")};
    QTest::newRow("minimum at the running version is not required")
        << 200 << signedList(Json::array({release("1.15", "1.14")})) << QStringList() << all << 0 << qint64(2)
        << QString() << 1 << QStringList{QStringLiteral("1.15")};
    Json large = release("1.15");
    large["ReleaseNotes"] = std::string(1100 * 1024, 'x');
    QTest::newRow("release list over 1 MiB, signed or not") << 200 << signedList(Json::array({large})) << QStringList()
                                                            << all << 0 << qint64(-1) << badData << 1 << QStringList();
    // Size is any JSON number with a whole, non-negative value; a record with another one is left
    // out alone.
    const auto sized = [](const char *version, const Json &size) {
        Json r = release(version);
        r["LinuxBinary"]["Size"] = size;
        return r;
    };
    QTest::newRow("sizes written as decimals or with an exponent")
        << 200
        << signedList(
               Json::array({sized("1.15", 1048576.0), sized("1.16", Json::parse("1e6")), sized("1.17", 1048576)}))
        << QStringList() << all << 0 << qint64(2) << QString() << 1
        << QStringList{QStringLiteral("1.17"), QStringLiteral("1.16"), QStringLiteral("1.15")};
    QTest::newRow("a size that is no byte count leaves out its release only")
        << 200
        << signedList(Json::array({sized("1.15", 1.5), sized("1.16", -1), sized("1.17", "many"),
                                   sized("1.18", Json::parse("-2.0")), sized("1.19", 2048)}))
        << QStringList() << all << 0 << qint64(2) << QString() << 1 << QStringList{QStringLiteral("1.19")};
    QTest::newRow("window not allowed still tells the offer")
        << 200 << signedList(Json::array({release("1.15", "2.0")})) << QStringList() << (all & ~128u) << 0 << qint64(3)
        << QString() << 1 << QStringList();
}

void tst_LiftUpdateCheck::answers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, response);
    QFETCH(QStringList, skipped);
    QFETCH(uint, interaction);
    QFETCH(int, tryAgain);
    QFETCH(qint64, result);
    QFETCH(QString, explanation);
    QFETCH(int, requests);
    QFETCH(QStringList, offered);

    m_server->Set(kPath, {status, response, {}, 0, -1, {}});
    for (int i = 0; i < tryAgain; ++i)
        m_dialogs->answers.push_back(QStringLiteral("Try Again"));
    m_dialogs->answers.push_back(QStringLiteral("Later"));
    auto checker = makeChecker();
    for (const QString &version : skipped)
        checker->IgnoreVersion(version);
    checker->AllowedInteraction = interaction;

    checker->Execute();

    QCOMPARE(checker->Result(), result);
    QCOMPARE(m_server->Requests().size(), requests);
    QCOMPARE(m_dialogs->shown.size(), explanation.isEmpty() ? 0 : tryAgain + 1);
    for (const QString &shown : std::as_const(m_dialogs->shown))
        QCOMPARE(shown,
                 QStringLiteral("An error has occurred. Would you like to try again now or later?|") + explanation);
    for (const QStringList &captions : std::as_const(m_dialogs->captions))
        QCOMPARE(captions, (QStringList{QStringLiteral("Later"), QStringLiteral("Try Again")}));
    QVERIFY(m_modal->messages.isEmpty());
    QVERIFY(m_modal->questions.isEmpty());
    QCOMPARE(checker->DryRun(), false);

    LiftUpdateWindow *window = LiftUpdateWindow::Existing();
    QCOMPARE(window != nullptr, !offered.isEmpty());
    if (window) {
        QStringList shown;
        for (const auto &r : window->Offered())
            shown << r->Version;
        QCOMPARE(shown, offered);
        QCOMPARE(window->Checker(), checker);
        QCOMPARE(checker->UpdateWindowIsOpen(), true);
    }
}

void tst_LiftUpdateCheck::nothingIsFetchedWhenTheCheckCannotInstall()
{
    m_server->Set(kPath, {200, signedList(Json::array({release("1.15")})), {}, 0, -1, {}});

    // The update window already open: a second check does nothing.
    LiftUpdateWindow::Instance();
    auto checker = makeChecker();
    checker->Execute();
    QCOMPARE(checker->Result(), qint64(Lift::UpdateChecker::WindowAlreadyOpen));
    closeUpdateWindow();

    // An application folder that cannot be written (here: one that is not there).
    checker = makeChecker();
    checker->ExecutableFile = m_home->filePath(QStringLiteral("gone/Ostrel"));
    checker->Execute();
    QCOMPARE(checker->Result(), qint64(Lift::UpdateChecker::BundleNotWriteable));

    QCOMPARE(m_server->Requests().size(), 0);
    QVERIFY(m_dialogs->shown.isEmpty());
}

void tst_LiftUpdateCheck::blankAddressRaises()
{
    auto checker = makeChecker();
    checker->UpdateURL = QStringLiteral("  \t");
    try {
        checker->Execute();
        QFAIL("no exception");
    } catch (const Lift::LiftException &e) {
        QCOMPARE(e.Message(), QStringLiteral("The update URL is missing."));
        QCOMPARE(e.Stack().last(), QStringLiteral("Lift.UpdateChecker.Execute"));
    }
    QCOMPARE(checker->Result(), qint64(Lift::UpdateChecker::NotChecked));
    QCOMPARE(m_server->Requests().size(), 0);
}

void tst_LiftUpdateCheck::requestsEndWithinTheirTimeOut_data()
{
    QTest::addColumn<bool>("stall");
    QTest::newRow("nothing listens on the port") << false;
    QTest::newRow("server never finishes its answer") << true;
}

void tst_LiftUpdateCheck::requestsEndWithinTheirTimeOut()
{
    QFETCH(bool, stall);
    auto checker = makeChecker();
    if (stall) {
        m_server->Set(kPath, {200, signedList(Json::array({release("1.15")})), {}, 0, 10, {}});
    } else {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        checker->UpdateURL = QStringLiteral("http://127.0.0.1:%1/UpdateInformation.html").arg(closed.serverPort());
    }

    QElapsedTimer timer;
    timer.start();
    checker->Execute();
    const qint64 elapsed = timer.elapsed();

    QVERIFY2(elapsed < 6500, qPrintable(QString::number(elapsed)));
    if (stall)
        QVERIFY2(elapsed >= 4900, qPrintable(QString::number(elapsed)));
    QCOMPARE(checker->Result(), qint64(Lift::UpdateChecker::CheckFailed));
    QCOMPARE(m_dialogs->shown.size(), 1);
    QVERIFY(m_dialogs->shown.first().endsWith(LiftLocale::kErrorNoUpdateData()));
}

void tst_LiftUpdateCheck::skippedVersionsFileWrittenWhenCheckerEnds()
{
    const QString file = QDir(m_prefsFolder).filePath(QStringLiteral("Lift_Preferences"));
    m_server->Set(kPath, {404, {}, {}, 0, -1, {}});
    {
        auto checker = makeChecker();
        checker->Execute();
        QVERIFY(!QFile::exists(file)); // written when the checker ends, not before
    }
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const Json written = Json::parse(f.readAll().toStdString());
    QCOMPARE(QString::fromStdString(written.dump()), QStringLiteral(R"({"IgnoreVersionsPref":[]})"));
    f.close();

    {
        auto checker = makeChecker();
        checker->IgnoreVersion(QStringLiteral("1.15"));
        checker->IgnoreVersion(QStringLiteral("1.15"));
        checker->IgnoreVersion(QString());
    }
    auto checker = makeChecker();
    QCOMPARE(checker->IgnoreVersionsPref(), QStringList{QStringLiteral("1.15")});
}

void tst_LiftUpdateCheck::liftCheckUsesTheUserOverride()
{
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", m_home->path().toLocal8Bit());
    const auto restore = qScopeGuard([&previous] { qputenv("XDG_DATA_HOME", previous); });

    // The user's Update.json sends the check to loopback, which answers "no update".
    m_server->Set(kPath, {404, {}, {}, 0, -1, {}});
    QFile settings(QDir(m_prefsFolder).filePath(QStringLiteral("Update.json")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(QByteArray(R"({"UpdateURL": ")") + m_server->Url(QString::fromLatin1(kPath)).toUtf8() + "\"}");
    settings.close();
    // The check does not wait for the server: it returns at once and the answer comes later.
    m_server->Set(kPath, {404, {}, {}, 500, -1, {}});
    Lift::LiftCheck(QStringLiteral("Ostrel"));
    QVERIFY(!QFile::exists(QDir(m_prefsFolder).filePath(QStringLiteral("Lift_Preferences"))));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->Requests().size(), 1, 5000);
    // The checker ends once the answer is handled, and writes its file.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(m_prefsFolder).filePath(QStringLiteral("Lift_Preferences"))), 5000);

    // A blank address there turns the check off: the error is raised, no request is made.
    QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write(R"({"UpdateURL": ""})");
    settings.close();
    QVERIFY_THROWS_EXCEPTION(Lift::LiftException, Lift::LiftCheck(QStringLiteral("Ostrel")));
    QCOMPARE(m_server->Requests().size(), 1);
    QVERIFY(m_dialogs->shown.isEmpty());
}

void tst_LiftUpdateCheck::refusedReleaseIsNotOfferedAgain()
{
    // A release that could not be installed, refused in an earlier run.
    makeChecker()->RefuseVersion(QStringLiteral("1.15"));

    // The next run: not offered, also when it is required.
    m_server->Set(kPath, {200, signedList(Json::array({release("1.15", "1.14.5")})), {}, 0, -1, {}});
    auto checker = makeChecker();
    QCOMPARE(checker->RefusedVersionsPref(), QStringList{QStringLiteral("1.15")});
    checker->Execute();
    QCOMPARE(checker->Result(), qint64(Lift::UpdateChecker::NoNewerRelease));
    QVERIFY(!LiftUpdateWindow::Existing());

    // A newer release is offered.
    m_server->Set(kPath, {200, signedList(Json::array({release("1.15", "1.14.5"), release("1.16")})), {}, 0, -1, {}});
    checker->Execute();
    QCOMPARE(checker->Result(), qint64(Lift::UpdateChecker::NewerReleases));
    QVERIFY(LiftUpdateWindow::Existing());
    QCOMPARE(LiftUpdateWindow::Existing()->Offered().size(), 1);
    QCOMPARE(LiftUpdateWindow::Existing()->Offered().first()->Version, QStringLiteral("1.16"));
}

void tst_LiftUpdateCheck::backgroundCheckTriesAgainWithoutWaiting()
{
    m_server->Set(kPath, {500, {}, {}, 300, -1, {}});
    m_dialogs->answers.push_back(QStringLiteral("Try Again"));
    m_dialogs->answers.push_back(QStringLiteral("Later"));
    bool finished = false;
    std::weak_ptr<Lift::UpdateChecker> watch;
    {
        auto checker = makeChecker();
        watch = checker;
        checker->ExecuteInBackground([&finished] { finished = true; });
        // Returned before any answer was handled: no dialog yet, nothing finished.
        QVERIFY(!finished);
        QVERIFY(m_dialogs->shown.isEmpty());
    }
    // Held by its request, not by the caller; the retry is a new request, again in the background.
    QVERIFY(!watch.expired());
    QTRY_VERIFY_WITH_TIMEOUT(finished, 5000);
    QCOMPARE(m_server->Requests().size(), 2);
    QCOMPARE(m_dialogs->shown.size(), 2);
    QCOMPARE(watch.lock() ? watch.lock()->Result() : qint64(Lift::UpdateChecker::CheckFailed),
             qint64(Lift::UpdateChecker::CheckFailed));
    QTRY_VERIFY_WITH_TIMEOUT(watch.expired(), 5000);
}

void tst_LiftUpdateCheck::backgroundCheckResolvesRedirectsWithoutWaiting()
{
    // The service has moved; the old address answers slowly.
    m_server->Set("/old", {302, {}, {{"Location", QByteArray(kPath)}}, 300, -1, {}});
    m_server->Set(kPath, {200, signedList(Json::array({release("1.15")})), {}, 0, -1, {}});
    bool finished = false;
    auto checker = makeChecker();
    checker->UpdateURL = m_server->Url(QStringLiteral("/old"));
    checker->AllowRedirection = true;
    checker->ExecuteInBackground([&finished] { finished = true; });
    // Returned at once, before the server has seen any request: the lookup goes on in the event loop.
    QVERIFY(!finished);
    QCOMPARE(m_server->Requests().size(), 0);
    QVERIFY(!LiftUpdateWindow::Existing());
    QTRY_VERIFY_WITH_TIMEOUT(finished, 5000);
    QCOMPARE(checker->Result(), qint64(Lift::UpdateChecker::NewerReleases));
    QVERIFY(LiftUpdateWindow::Existing());
    QStringList requests;
    for (const auto &request : m_server->Requests())
        requests << QString::fromLatin1(request.Method + ' ' + request.Path);
    QCOMPARE(requests, (QStringList{QStringLiteral("HEAD /old"), QStringLiteral("HEAD ") + QString::fromLatin1(kPath),
                                    QStringLiteral("GET ") + QString::fromLatin1(kPath)}));
}

QTEST_MAIN(tst_LiftUpdateCheck)
#include "tst_LiftUpdateCheck.moc"
