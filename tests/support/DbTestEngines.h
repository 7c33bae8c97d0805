#pragma once

#include "data/imDBInterface.h"

#include <QString>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// A database engine the data-store suites run against. open() gives a fresh, empty database at
// schema generation 2 (the reserved category row and DBInfo row 1 only) and makes it imDB::db.
struct TestEngine
{
    QString name;
    std::function<std::shared_ptr<imDBInterface>()> open;
    // Why the engine cannot run here (its server is not set up); empty or unset when it can.
    std::function<QString()> unavailable;
};

inline void PrintTo(const TestEngine &engine, std::ostream *os)
{
    *os << engine.name.toStdString();
}

// SQLite always, then every engine registered.
std::vector<TestEngine> AvailableTestEngines();
// For GoogleTest's parameterised suites: every engine whether or not its server is set up now,
// so the list that ctest caches never lacks one. A test of an engine that is not set up skips
// at run time (outside CI; in CI it fails): open it with OSTREL_OPEN_ENGINE_OR_SKIP.
std::vector<TestEngine> ListedTestEngines();

// In a GoogleTest SetUp: skips the test when the engine cannot run here, else opens it as imDB::db.
#define OSTREL_OPEN_ENGINE_OR_SKIP(engine)                                                                             \
    do {                                                                                                               \
        const QString unavailableWhy = (engine).unavailable ? (engine).unavailable() : QString();                      \
        if (!unavailableWhy.isEmpty())                                                                                 \
            GTEST_SKIP() << unavailableWhy.toStdString();                                                              \
        imDB::db = (engine).open();                                                                                    \
    } while (false)
void RegisterTestEngine(TestEngine engine);
// Adds the engines of other back ends (defined in ExtraTestEngines.cpp); with listAll, also those
// whose server is not set up, marked unavailable.
void RegisterExtraTestEngines(std::vector<TestEngine> &engines, bool listAll = false);

// QtTest global data for suites that run on every engine: an int column "engine" with one row per
// available engine, named after it (read back with QFETCH_GLOBAL(int, engine)).
void AddTestEngineRows();

// Points the program at a private application-data folder and at the built resources while it
// lives; restores both afterwards.
class TestDataHome final
{
public:
    TestDataHome();
    ~TestDataHome();
    TestDataHome(const TestDataHome &) = delete;
    TestDataHome &operator=(const TestDataHome &) = delete;

    // The application-data folder ($XDG_DATA_HOME).
    QString Path() const;
    // Gives the application's folder an Update.json with a blank address, so that the main
    // window's update check ends at once instead of reaching the network. False when it cannot
    // be written.
    bool WithoutUpdateCheck() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The built resources folder (copied from resources/ by the build).
QString TestResourcesFolder();
