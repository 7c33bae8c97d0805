/*
 * Gives the test suites their database engines and a private place to keep data. An engine list
 * starts with SQLite, followed by the registered engines and those of other back ends;
 * AddTestEngineRows stores positions in that list, which a suite later uses to pick an engine and
 * open it. Opening SQLite replaces the current TestDataHome, which redirects the environment while
 * it lives, and connects a new database as imDB::db.
 */
#include "tests/support/DbTestEngines.h"

#include "data/imDB.h"
#include "data/imDB_SQLITE.h"
#include "platform/xFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtGlobal>

#include <stdexcept>

namespace {

// A static inside a function is created on first use, so an engine can be registered even from
// another file's static initialiser.
std::vector<TestEngine> &registered()
{
    static std::vector<TestEngine> engines;
    return engines;
}

// Each SQLite test database lives in its own folder, kept until the suite ends.
std::shared_ptr<imDBInterface> openSQLite()
{
    static std::vector<std::unique_ptr<TestDataHome>> homes;
    static int counter = 0;
    // Must come before the new home is made: the old one first puts back the original
    // XDG_DATA_HOME, which the new one then saves. The other way round, the old home's destructor
    // would undo the new setting.
    homes.clear(); // the previous test's folder is no longer in use
    homes.push_back(std::make_unique<TestDataHome>());
    // The home restores its environment when dropped; keep it set for the test that follows.
    imDB::DBName = QStringLiteral("EngineTest%1.db").arg(++counter);
    auto db = std::make_shared<imDB_SQLITE>();
    imDB::db = db;
    if (!db->Connect())
        throw std::runtime_error("the SQLite test database could not be created");
    return db;
}

} // namespace

QString TestResourcesFolder()
{
    return QStringLiteral(OSTREL_BINARY_DIR "/resources");
}

std::vector<TestEngine> AvailableTestEngines()
{
    std::vector<TestEngine> engines;
    engines.push_back({QStringLiteral("SQLite"), openSQLite, {}});
    for (const auto &engine : registered())
        engines.push_back(engine);
    RegisterExtraTestEngines(engines);
    return engines;
}

std::vector<TestEngine> ListedTestEngines()
{
    std::vector<TestEngine> engines;
    engines.push_back({QStringLiteral("SQLite"), openSQLite, {}});
    for (const auto &engine : registered())
        engines.push_back(engine);
    RegisterExtraTestEngines(engines, true);
    return engines;
}

void RegisterTestEngine(TestEngine engine)
{
    registered().push_back(std::move(engine));
}

struct TestDataHome::Private
{
    QTemporaryDir dir;
    QByteArray previousDataHome;
    bool hadDataHome = false;
};

TestDataHome::TestDataHome() : d(std::make_unique<Private>())
{
    // qgetenv returns an empty array both for an unset and for an empty variable; this flag tells
    // the destructor which to restore.
    d->hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    d->previousDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", d->dir.path().toLocal8Bit());
    xFolders::SetResourcesOverride(TestResourcesFolder());
}

TestDataHome::~TestDataHome()
{
    if (d->hadDataHome)
        qputenv("XDG_DATA_HOME", d->previousDataHome);
    else
        qunsetenv("XDG_DATA_HOME");
    xFolders::SetResourcesOverride(QString());
}

QString TestDataHome::Path() const
{
    return d->dir.path();
}

bool TestDataHome::WithoutUpdateCheck() const
{
    const QDir home(Path());
    if (!home.mkpath(QStringLiteral("Ostrel")))
        return false;
    QFile update(home.filePath(QStringLiteral("Ostrel/Update.json")));
    return update.open(QIODevice::WriteOnly) && update.write(R"({"UpdateURL": ""})") > 0;
}

void AddTestEngineRows()
{
    QTest::addColumn<int>("engine");
    const std::vector<TestEngine> engines = AvailableTestEngines();
    for (size_t i = 0; i < engines.size(); ++i)
        QTest::newRow(qPrintable(engines[i].name)) << int(i);
}
