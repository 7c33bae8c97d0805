/*
 * Gives each test a PostgreSQL database of its own on the server named by environment variables.
 * One PgTestServer per process holds the administering connection, the template's name and the
 * list of databases it made. A request first drops databases whose connection is gone, then, if
 * the schema is wanted, finds or builds the template and copies it. OpenPgTestDatabase() also
 * connects to the copy, has it tracked through a weak pointer and publishes it in imDB's static
 * members. Failures reach the caller as std::runtime_error.
 */
#include "tests/support/PgTestEngine.h"

#include "data/imDB.h"
#include "data/imDB_PostgreSQLDatabase.h"
#include "platform/PostgreSQLDatabase.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <stdexcept>
#include <vector>

namespace {

// What the schema script asks of a database.
constexpr const char *kLocale = " ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'";

// Names made here are plain lower-case words, safe to write as quoted identifiers.
QString quoted(const QString &identifier)
{
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

// Takes the message from the connection at once, so call it before another statement runs there.
std::runtime_error failure(const QString &what, const PostgreSQLDatabase &db)
{
    return std::runtime_error(QString(what + QStringLiteral(": ") + db.ErrorMessage()).toStdString());
}

class PgTestServer final
{
public:
    explicit PgTestServer(PgTestLogin login) : m_login(std::move(login)) {}
    // A copy would hold the same list and drop the same databases a second time.
    PgTestServer(const PgTestServer &) = delete;
    PgTestServer &operator=(const PgTestServer &) = delete;

    ~PgTestServer()
    {
        // Whatever a test still holds is cut off: the databases are this process's own.
        for (const auto &name : m_created)
            dropDatabase(name.database, true);
    }

    const PgTestLogin &login() const { return m_login; }

    QString createDatabase(bool withSchema)
    {
        dropUnused();
        // Copies of the template inherit its encoding and locale. Only template0 takes the
        // settings of kLocale, because PostgreSQL lets a copy of it differ from the original in
        // these.
        const QString source = withSchema ? templateName() : QStringLiteral("template0");
        PostgreSQLDatabase &admin = this->admin();
        // The process id, a random number and a counter keep parallel and successive runs apart:
        // process 4321 may get "ostrel_t4321_98765_1" for its first database.
        const QString name = QStringLiteral("ostrel_t%1_%2_%3")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(QRandomGenerator::global()->bounded(1000000))
                                 .arg(++m_counter);
        admin.SQLExecute(SQLStatement(QStringLiteral("CREATE DATABASE ") + quoted(name) + QStringLiteral(" TEMPLATE ") +
                                      quoted(source) + (withSchema ? QString() : QString::fromLatin1(kLocale))));
        if (admin.Error())
            throw failure(QStringLiteral("creating a test database"), admin);
        // Recorded only after the server accepted it. The holder stays empty until track() is
        // called.
        m_created.push_back({name, {}});
        return name;
    }

    void track(const QString &name, const std::shared_ptr<imDBInterface> &db)
    {
        // Keeps a weak reference only: the list must not keep a test's connection alive, or
        // dropUnused() would find nothing to drop.
        for (auto &created : m_created) {
            if (created.database == name)
                created.holder = db;
        }
    }

private:
    struct Created
    {
        QString database;
        std::weak_ptr<imDBInterface> holder;
    };

    PostgreSQLDatabase &admin()
    {
        // Connects on first use, and again if the connection has been lost since.
        if (!m_admin.IsConnected()) {
            m_admin.SetHost(m_login.host);
            m_admin.SetPort(m_login.port);
            m_admin.SetUserName(m_login.user);
            m_admin.SetDatabaseName(m_login.database);
            if (!m_admin.Connect())
                throw failure(QStringLiteral("connecting to the PostgreSQL test server"), m_admin);
        }
        return m_admin;
    }

    // One template per text of the schema script, made once for every process that shares the server.
    QString templateName()
    {
        // After the first success the process neither reads the script nor takes the lock again.
        if (!m_template.isEmpty())
            return m_template;
        QFile file(PgSchemaScriptPath());
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(
                QString(QStringLiteral("the schema script cannot be read: ") + PgSchemaScriptPath()).toStdString());
        const QByteArray script = file.readAll();
        // The name carries the first 16 hexadecimal digits of the script's hash, so an edited
        // script leads to a new template instead of a stale one. With the prefix that is 27
        // characters, and 35 with "_loading", within PostgreSQL's limit of 63 bytes.
        const QString name =
            QStringLiteral("ostrel_tpl_") +
            QString::fromLatin1(QCryptographicHash::hash(script, QCryptographicHash::Sha1).toHex().left(16));

        PostgreSQLDatabase &admin = this->admin();
        // Makes processes that administer from the same database take turns, as advisory locks
        // count per database. The one that waited then finds the finished template and skips the
        // load.
        admin.SQLExecute(SQLStatement(QStringLiteral("SELECT pg_advisory_lock(73110)")));
        if (admin.Error())
            throw failure(QStringLiteral("locking the template"), admin);
        SQLStatement exists(QStringLiteral("SELECT 1 AS found FROM pg_database WHERE datname = :name"));
        exists.Bind(QStringLiteral("name"), name);
        const RecordSetPtr rs = admin.SQLSelect(exists);
        // Errors are collected here instead of thrown, so that the unlock below is still reached;
        // loadTemplate() returns its errors as text for the same reason.
        QString problem;
        if (!rs) {
            problem = QStringLiteral("looking for the template: ") + admin.ErrorMessage();
        } else if (rs->AfterLastRow()) {
            // A new record set that already stands after its last row is empty: no template has
            // this name yet.
            problem = loadTemplate(name, QString::fromUtf8(script));
        }
        admin.SQLExecute(SQLStatement(QStringLiteral("SELECT pg_advisory_unlock(73110)")));
        if (!problem.isEmpty())
            throw std::runtime_error(problem.toStdString());
        // Stored only on success, so a later call tries again after a failure.
        m_template = name;
        return m_template;
    }

    // Loads the script into a new database under a temporary name, then gives it its final one,
    // so no other process ever copies a half-loaded template.
    QString loadTemplate(const QString &name, const QString &script)
    {
        // Must run under the lock taken in templateName(), because the temporary name is the same
        // for every process with this script. Returns an empty text on success.
        PostgreSQLDatabase &admin = this->admin();
        const QString loading = name + QStringLiteral("_loading");
        // Removes what an interrupted load may have left under the temporary name; CREATE DATABASE
        // would fail on it.
        admin.SQLExecute(SQLStatement(QStringLiteral("DROP DATABASE IF EXISTS ") + quoted(loading)));
        admin.SQLExecute(SQLStatement(QStringLiteral("CREATE DATABASE ") + quoted(loading) +
                                      QStringLiteral(" TEMPLATE template0") + QString::fromLatin1(kLocale)));
        if (admin.Error())
            return QStringLiteral("creating the template: ") + admin.ErrorMessage();
        {
            // The block ends the loader's session before the renaming, which PostgreSQL refuses
            // while anyone is connected to the database.
            PostgreSQLDatabase loader;
            loader.SetHost(m_login.host);
            loader.SetPort(m_login.port);
            loader.SetUserName(m_login.user);
            loader.SetDatabaseName(loading);
            if (!loader.Connect())
                return QStringLiteral("connecting to the template: ") + loader.ErrorMessage();
            loader.SQLExecute(SQLStatement(script));
            if (loader.Error())
                return QStringLiteral("the schema script failed: ") + loader.ErrorMessage();
        }
        // The loader's session ends on the server a moment after it closed.
        for (int attempt = 0; attempt < 50; ++attempt) {
            // SQLSTATE 55006 means the database is still in use. Only that is retried, up to 50
            // times 100 ms apart, so about 5 seconds; any other error ends the loop at once.
            admin.SQLExecute(SQLStatement(QStringLiteral("ALTER DATABASE ") + quoted(loading) +
                                          QStringLiteral(" RENAME TO ") + quoted(name)));
            if (!admin.Error() || admin.SQLState() != QLatin1String("55006"))
                break;
            QThread::msleep(100);
        }
        if (admin.Error())
            return QStringLiteral("naming the template: ") + admin.ErrorMessage();
        return {};
    }

    void dropDatabase(const QString &name, bool force)
    {
        // Uses m_admin directly, not admin(): that could reconnect and throw, and the destructor
        // calls this too.
        if (!m_admin.IsConnected())
            return;
        // WITH (FORCE) ends sessions still open on the database, which would otherwise make the
        // drop fail. The outcome is not checked.
        m_admin.SQLExecute(SQLStatement(QStringLiteral("DROP DATABASE IF EXISTS ") + quoted(name) +
                                        (force ? QStringLiteral(" WITH (FORCE)") : QString())));
    }

    // Databases whose connection every test has let go of.
    void dropUnused()
    {
        std::vector<Created> kept;
        for (auto &created : m_created) {
            // An empty weak pointer counts as expired too, so a database that was never passed to
            // track() goes at the next createDatabase().
            if (created.holder.expired())
                dropDatabase(created.database, true);
            else
                kept.push_back(created);
        }
        m_created = std::move(kept);
    }

    PgTestLogin m_login;
    PostgreSQLDatabase m_admin;
    QString m_template;
    std::vector<Created> m_created;
    int m_counter = 0;
};

PgTestServer &server()
{
    const auto login = PgTestLoginFromEnvironment();
    if (!login)
        throw std::runtime_error("OSTREL_TEST_PG_HOST, _PORT, _USER and _DB are not set: start a server with "
                                 "scripts/pg-test-server.sh (scripts/test.sh does)");
    // Built with the login of the first successful call; later changes to the environment do not
    // reach it. Its destructor runs at process exit and drops what is left.
    static PgTestServer instance(*login);
    return instance;
}

} // namespace

std::optional<PgTestLogin> PgTestLoginFromEnvironment()
{
    const QString host = qEnvironmentVariable("OSTREL_TEST_PG_HOST");
    const QString port = qEnvironmentVariable("OSTREL_TEST_PG_PORT");
    const QString user = qEnvironmentVariable("OSTREL_TEST_PG_USER");
    const QString database = qEnvironmentVariable("OSTREL_TEST_PG_DB");
    if (host.isEmpty() || port.isEmpty() || user.isEmpty() || database.isEmpty())
        return std::nullopt;
    // A port that is not a number becomes 0 here; it is not treated as unset.
    return PgTestLogin{host, port.toLongLong(), user, database};
}

bool PgTestServerRequired()
{
    // "TRUE" counts as well, but "1" does not.
    return qEnvironmentVariable("CI").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QString PgSchemaScriptPath()
{
    // The source folder is compiled in, so the script is read from the source tree at run time.
    return QStringLiteral(OSTREL_SOURCE_DIR "/resources/SQL/PostgreSQL/CreateSchema.sql");
}

QString CreatePgTestDatabase(bool withSchema)
{
    return server().createDatabase(withSchema);
}

std::shared_ptr<imDBInterface> OpenPgTestDatabase()
{
    PgTestServer &pg = server();
    // Comes before the imDB members are set, so a failure to create the database leaves them as
    // they were.
    const QString name = pg.createDatabase(true);
    imDB::Host = pg.login().host;
    imDB::Port = pg.login().port;
    imDB::DBName = name;
    imDB::UserName = pg.login().user;
    imDB::Password.clear();
    auto db = std::make_shared<imDB_PostgreSQLDatabase>();
    if (!db->Connect())
        throw std::runtime_error(
            QString(QStringLiteral("connecting to the test database: ") + db->ErrorMessage()).toStdString());
    // From here on the database lives as long as some shared pointer to this connection does.
    pg.track(name, db);
    imDB::db = db;
    return db;
}
