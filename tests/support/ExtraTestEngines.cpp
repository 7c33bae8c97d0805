#include "tests/support/DbTestEngines.h"
#include "tests/support/PgTestEngine.h"

#include <stdexcept>

// Engines of the server back ends register here.
void RegisterExtraTestEngines(std::vector<TestEngine> &engines, bool listAll)
{
    if (PgTestLoginFromEnvironment()) {
        engines.push_back({QStringLiteral("PostgreSQL"), OpenPgTestDatabase, {}});
    } else if (PgTestServerRequired() || listAll) {
        // In CI the PostgreSQL runs are part of the suite: their absence fails every one of them.
        engines.push_back({QStringLiteral("PostgreSQL"),
                           []() -> std::shared_ptr<imDBInterface> {
                               throw std::runtime_error("CI=true but no PostgreSQL test server is set "
                                                        "(OSTREL_TEST_PG_HOST, _PORT, _USER, _DB)");
                           },
                           []() -> QString {
                               if (PgTestServerRequired())
                                   return {}; // opening fails the test
                               return QStringLiteral("no PostgreSQL test server (OSTREL_TEST_PG_*)");
                           }});
    }
}
