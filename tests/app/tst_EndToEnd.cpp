#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <optional>
#include <sys/stat.h>

using Json = nlohmann::ordered_json;

// Starts the real application offscreen with its own data home, quits it the way a desktop
// session does (SIGTERM, handled as the Quit item), and reads what it left on disk.
class tst_EndToEnd final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void firstStartThenQuit();
    void windowStateSurvivesARun();
    void updateCheckDoesNotHoldTheWindow();

private:
    // Starts the application, quits it as soon as its database exists, and waits for its end;
    // elapsed: the milliseconds from the start to the end.
    void runOnce(qint64 *elapsed = nullptr);
    QString path(const QString &relative) const { return m_home->filePath(relative); }
    Json readPrefs() const;

    std::optional<QTemporaryDir> m_home;
};

void tst_EndToEnd::init()
{
    m_home.emplace();
    QVERIFY(m_home->isValid());
    QVERIFY(QDir().mkpath(path(QStringLiteral("data"))));
    // The update check must not reach the network: a blank address in the user's override ends it.
    QVERIFY(QDir().mkpath(path(QStringLiteral("data/Ostrel"))));
    QFile update(path(QStringLiteral("data/Ostrel/Update.json")));
    QVERIFY(update.open(QIODevice::WriteOnly));
    update.write(R"({"UpdateURL": ""})");
    update.close();
    QVERIFY(QDir().mkpath(path(QStringLiteral("runtime"))));
    QFile::setPermissions(path(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void tst_EndToEnd::cleanup()
{
    m_home.reset();
}

void tst_EndToEnd::runOnce(qint64 *elapsed)
{
    QElapsedTimer timer;
    const QString binary = QStringLiteral(OSTREL_BINARY_DIR "/Ostrel");
    if (!QFileInfo::exists(binary))
        QFAIL("The Ostrel executable is not built yet: build every target before running the tests.");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), m_home->path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));

    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    timer.start();
    app.start(binary, {});
    QVERIFY2(app.waitForStarted(10000), qPrintable(app.errorString()));

    // The database exists before the main window is made; the quit request is read by the event
    // loop, which runs only once the window is up.
    const QString database = path(QStringLiteral("data/Ostrel/Data/Ostrel.db"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(database) || app.state() == QProcess::NotRunning, 20000);
    QCOMPARE(app.state(), QProcess::Running);
    app.terminate();
    QVERIFY(app.waitForFinished(20000));
    if (elapsed)
        *elapsed = timer.elapsed();
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
}

Json tst_EndToEnd::readPrefs() const
{
    QFile f(path(QStringLiteral("data/Ostrel/Ostrel.prefs")));
    if (!f.open(QIODevice::ReadOnly))
        return Json();
    const QByteArray bytes = f.readAll();
    return Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
}

void tst_EndToEnd::firstStartThenQuit()
{
    runOnce();

    // The settings file, copied from the resources, readable by the user only.
    const QString settings = path(QStringLiteral("data/Ostrel/Data/JSON/DBHandling.json"));
    QVERIFY(QFileInfo::exists(settings));
    struct stat info = {};
    QCOMPARE(::stat(QFile::encodeName(settings).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 0777), 0600);
    QFile copied(settings);
    QFile shipped(QStringLiteral(OSTREL_BINARY_DIR "/resources/Base/DBHandling.json"));
    QVERIFY(copied.open(QIODevice::ReadOnly) && shipped.open(QIODevice::ReadOnly));
    QCOMPARE(copied.readAll(), shipped.readAll());

    // The database, created at generation 2.
    sqlite3 *db = nullptr;
    const QByteArray dbPath = path(QStringLiteral("data/Ostrel/Data/Ostrel.db")).toUtf8();
    QCOMPARE(sqlite3_open_v2(dbPath.constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *stmt = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db, "SELECT GNumber FROM DBInfo WHERE mKey = 1", -1, &stmt, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
    const int generation = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    QCOMPARE(generation, 2);

    // The preferences written at the close: the window state under "Windows" and "Splitters".
    const Json prefs = readPrefs();
    QVERIFY(prefs.is_object());
    QCOMPARE(prefs.size(), size_t(1));
    const Json &app = prefs["Ostrel"];
    QVERIFY(app.contains("Windows") && app.contains("Splitters"));
    for (const char *item : {"MainLeft", "MainTop", "MainWidth", "MainHeight", "FullScreen"})
        QVERIFY2(app["Windows"].contains(item), item);
    for (const char *item : {"S01", "S02", "S03"})
        QVERIFY2(app["Splitters"].contains(item), item);
    QCOMPARE(app["Windows"]["MainWidth"].get<int>(), 1034);
    QCOMPARE(app["Windows"]["MainHeight"].get<int>(), 744);
    QCOMPARE(app["Windows"]["FullScreen"].get<bool>(), false);
}

void tst_EndToEnd::windowStateSurvivesARun()
{
    QVERIFY(QDir().mkpath(path(QStringLiteral("data/Ostrel"))));
    QFile f(path(QStringLiteral("data/Ostrel/Ostrel.prefs")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(R"({"Ostrel": {"Defaults": {"AcTrans": "Current"},
               "Windows": {"MainLeft": 50, "MainTop": 60, "MainWidth": 900, "MainHeight": 620,
                           "FullScreen": false}}})");
    f.close();

    runOnce();

    // The stored window state comes back unchanged and in its order; the splitters follow the pages' layouts.
    const Json app = readPrefs()["Ostrel"];
    QCOMPARE(QString::fromStdString(app["Defaults"].dump()), QStringLiteral(R"({"AcTrans":"Current"})"));
    QCOMPARE(QString::fromStdString(app["Windows"].dump()),
             QStringLiteral(R"({"MainLeft":50,"MainTop":60,"MainWidth":900,"MainHeight":620,"FullScreen":false})"));
    QStringList order;
    for (auto it = app.begin(); it != app.end(); ++it)
        order << QString::fromStdString(it.key());
    QCOMPARE(order, (QStringList{QStringLiteral("Defaults"), QStringLiteral("Windows"), QStringLiteral("Splitters")}));
    for (const char *item : {"S01", "S02", "S03"})
        QVERIFY2(app["Splitters"][item].is_number_integer(), item);
}

void tst_EndToEnd::updateCheckDoesNotHoldTheWindow()
{
    // An update address that takes the connection and never answers: the check waits 5 s for it.
    // The main window is up (and the quit read) long before.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    QFile update(path(QStringLiteral("data/Ostrel/Update.json")));
    QVERIFY(update.open(QIODevice::WriteOnly | QIODevice::Truncate));
    update.write(QStringLiteral(R"({"UpdateURL": "http://127.0.0.1:%1/UpdateInformation.html"})")
                     .arg(silent.serverPort())
                     .toUtf8());
    update.close();

    qint64 withSilentServer = -1;
    runOnce(&withSilentServer);
    QVERIFY2(withSilentServer >= 0 && withSilentServer < 4000, qPrintable(QString::number(withSilentServer)));

    // The same first start with checks off, for comparison.
    QVERIFY(QDir(path(QStringLiteral("data/Ostrel/Data"))).removeRecursively());
    QVERIFY(update.open(QIODevice::WriteOnly | QIODevice::Truncate));
    update.write(R"({"UpdateURL": ""})");
    update.close();
    qint64 withoutCheck = -1;
    runOnce(&withoutCheck);
    qInfo("start to quit: %lld ms with a silent update server, %lld ms with checks off", withSilentServer,
          withoutCheck);
}

QTEST_GUILESS_MAIN(tst_EndToEnd)
#include "tst_EndToEnd.moc"
