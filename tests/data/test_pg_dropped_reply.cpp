// The connection breaks after the server has run a statement and before its answer arrives: a
// forwarder on loopback passes the statement on, reads the server's answer, drops it and closes
// both sides. A change is then never sent a second time (it is stored once and the caller is told
// it may not have been saved); a read is simply asked again. Server tests need OSTREL_TEST_PG_*.
#include "data/DBTrans.h"
#include "data/imDB.h"
#include "data/imDB_PostgreSQLDatabase.h"
#include "platform/PostgreSQLDatabase.h"
#include "platform/ScriptedModal.h"
#include "tests/support/PgTestEngine.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Forwards every connection made to it to the server. Once armed with a marker, the first message
// from a client that holds it reaches the server; the server's answer is read and dropped, and
// both sides are closed, as a broken network would leave them.
class ReplyDropper final
{
public:
    explicit ReplyDropper(quint16 serverPort) : m_serverPort(serverPort)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 16) != 0)
            return;
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~ReplyDropper()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        for (const auto &[client, server] : m_pairs) {
            ::close(client);
            ::close(server);
        }
        if (m_listener >= 0)
            ::close(m_listener);
    }
    ReplyDropper(const ReplyDropper &) = delete;
    ReplyDropper &operator=(const ReplyDropper &) = delete;

    quint16 port() const { return m_port; }
    void dropAnswerTo(const QByteArray &marker)
    {
        const std::lock_guard lock(m_mutex);
        m_marker = marker;
    }
    int dropped() const { return m_dropped; }

private:
    int connectToServer() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(m_serverPort);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }

    static bool writeAll(int fd, const char *data, ssize_t size)
    {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= n;
        }
        return true;
    }

    // The statement is on the server: wait for its answer and throw it away.
    static void swallowAnswer(int server)
    {
        char buffer[65536];
        pollfd wait{server, POLLIN, 0};
        if (::poll(&wait, 1, 10000) > 0)
            (void)::recv(server, buffer, sizeof buffer, 0);
        // Whatever follows in the same moment (the end of the answer) goes too.
        while (::poll(&wait, 1, 100) > 0 && ::recv(server, buffer, sizeof buffer, 0) > 0) {
        }
    }

    void run()
    {
        char buffer[65536];
        while (!m_stop) {
            std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
            for (const auto &[client, server] : m_pairs) {
                fds.push_back({client, POLLIN, 0});
                fds.push_back({server, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            const size_t polled = m_pairs.size();
            if (fds[0].revents & POLLIN) {
                const int client = ::accept(m_listener, nullptr, nullptr);
                const int server = client >= 0 ? connectToServer() : -1;
                if (server >= 0)
                    m_pairs.emplace_back(client, server);
                else if (client >= 0)
                    ::close(client);
            }
            std::vector<std::pair<int, int>> kept;
            for (size_t i = 0; i < polled; ++i) {
                const auto [client, server] = m_pairs[i];
                bool open = true;
                if ((fds[i * 2 + 1].revents & (POLLIN | POLLHUP | POLLERR))) {
                    const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                    open = n > 0 && writeAll(server, buffer, n);
                    if (open) {
                        const std::lock_guard lock(m_mutex);
                        if (!m_marker.isEmpty() && QByteArray::fromRawData(buffer, n).contains(m_marker)) {
                            m_marker.clear();
                            swallowAnswer(server);
                            ++m_dropped;
                            open = false;
                        }
                    }
                }
                if (open && (fds[i * 2 + 2].revents & (POLLIN | POLLHUP | POLLERR))) {
                    const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
                    open = n > 0 && writeAll(client, buffer, n);
                }
                if (open) {
                    kept.emplace_back(client, server);
                } else {
                    ::close(client);
                    ::close(server);
                }
            }
            // Pairs accepted during this round have no poll entry yet: they are kept as they are.
            for (size_t i = polled; i < m_pairs.size(); ++i)
                kept.push_back(m_pairs[i]);
            m_pairs = std::move(kept);
        }
    }

    quint16 m_serverPort = 0;
    quint16 m_port = 0;
    int m_listener = -1;
    std::vector<std::pair<int, int>> m_pairs; // client, server; the forwarding thread's own
    std::mutex m_mutex;
    QByteArray m_marker;
    std::atomic<int> m_dropped = 0;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

class PgDroppedReply : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto login = PgTestLoginFromEnvironment();
        if (!login) {
            if (PgTestServerRequired())
                FAIL() << "CI=true but OSTREL_TEST_PG_* are not set";
            GTEST_SKIP() << "no PostgreSQL test server (OSTREL_TEST_PG_*)";
        }
        m_login = *login;
        m_database = CreatePgTestDatabase(true);
        m_dropper = std::make_unique<ReplyDropper>(quint16(m_login.port));
        ASSERT_GT(m_dropper->port(), 0);
        direct.SetHost(m_login.host);
        direct.SetPort(m_login.port);
        direct.SetUserName(m_login.user);
        direct.SetDatabaseName(m_database);
        ASSERT_TRUE(direct.Connect()) << direct.ErrorMessage().toStdString();
    }
    void TearDown() override
    {
        imDB::db.reset();
        direct.Close();
        m_dropper.reset();
    }

    // A driver that reaches the server through the forwarder.
    void connectThroughDropper(PostgreSQLDatabase &db) const
    {
        db.SetHost(QStringLiteral("127.0.0.1"));
        db.SetPort(m_dropper->port());
        db.SetUserName(m_login.user);
        db.SetDatabaseName(m_database);
        ASSERT_TRUE(db.Connect()) << db.ErrorMessage().toStdString();
    }

    // Counted on a connection of its own, not through the forwarder.
    qint64 count(const QString &sql)
    {
        const RecordSetPtr rs = direct.SQLSelect(SQLStatement(sql));
        return rs && !rs->AfterLastRow() ? rs->IdxField(1).IntegerValue() : -1;
    }

    PgTestLogin m_login;
    QString m_database;
    std::unique_ptr<ReplyDropper> m_dropper;
    PostgreSQLDatabase direct;
};

struct DropCase
{
    const char *name;
    bool transaction;   // the insert runs inside Begin/Commit
    const char *marker; // the message whose answer is lost
    bool expectFailure; // the caller is told the change may not have been saved
};

class PgDroppedReplyCases : public PgDroppedReply, public ::testing::WithParamInterface<DropCase>
{
};

TEST_P(PgDroppedReplyCases, AChangeIsStoredOnceAndTheCallerToldItMayNotHaveBeenSaved)
{
    const DropCase &c = GetParam();
    PostgreSQLDatabase db;
    connectThroughDropper(db);
    db.SQLExecute(SQLStatement(QStringLiteral("CREATE TABLE kept (v INTEGER, note TEXT)")));
    ASSERT_FALSE(db.Error()) << db.ErrorMessage().toStdString();

    m_dropper->dropAnswerTo(c.marker);
    bool ok = !c.transaction || db.Begin();
    SQLStatement insert(QStringLiteral("INSERT INTO kept (v, note) VALUES (:v, :note)"));
    insert.Bind(QStringLiteral("v"), qint64(7));
    insert.Bind(QStringLiteral("note"), QStringLiteral("lost-answer"));
    db.SQLExecute(insert);
    ok = ok && !db.Error();
    if (c.transaction)
        ok = db.Commit() && ok;
    EXPECT_EQ(m_dropper->dropped(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM kept WHERE v = 7")), 1) << "stored once";

    EXPECT_EQ(!ok, c.expectFailure);
    EXPECT_EQ(db.Error(), c.expectFailure);
    if (c.expectFailure) {
        EXPECT_TRUE(db.ErrorMessage().contains(QLatin1String("may not have been saved")))
            << db.ErrorMessage().toStdString();
        // One sentence, then the reason: libpq's lines are not run together.
        EXPECT_EQ(db.ErrorMessage().count(QLatin1Char('\n')), 1) << db.ErrorMessage().toStdString();
    }
    // The connection is made again for what follows, which reads what the server holds.
    const RecordSetPtr rs = db.SQLSelect(SQLStatement(QStringLiteral("SELECT count(*) FROM kept")));
    ASSERT_TRUE(rs) << db.ErrorMessage().toStdString();
    EXPECT_EQ(rs->IdxField(1).IntegerValue(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, PgDroppedReplyCases,
                         ::testing::Values(DropCase{"insert", false, "lost-answer", true},
                                           DropCase{"commit", true, "COMMIT", true},
                                           // A lost BEGIN left nothing to keep: it is asked again.
                                           DropCase{"begin", true, "BEGIN", false}),
                         [](const ::testing::TestParamInfo<DropCase> &info) { return info.param.name; });

TEST_F(PgDroppedReply, AReadIsAskedAgain)
{
    PostgreSQLDatabase db;
    connectThroughDropper(db);
    m_dropper->dropAnswerTo("lost-answer");
    const RecordSetPtr rs = db.SQLSelect(SQLStatement(QStringLiteral("SELECT 'lost-answer' AS t, 42 AS n")));
    EXPECT_EQ(m_dropper->dropped(), 1);
    ASSERT_TRUE(rs) << db.ErrorMessage().toStdString();
    EXPECT_FALSE(db.Error());
    EXPECT_EQ(rs->Field(QStringLiteral("n")).IntegerValue(), 42);
}

TEST_F(PgDroppedReply, ASavedTransactionIsStoredOnceAndTheUserTold)
{
    imDB::Host = QStringLiteral("127.0.0.1");
    imDB::Port = m_dropper->port();
    imDB::DBName = m_database;
    imDB::UserName = m_login.user;
    imDB::Password.clear();
    auto db = std::make_shared<imDB_PostgreSQLDatabase>();
    ASSERT_TRUE(db->Connect()) << db->ErrorMessage().toStdString();
    imDB::db = db;

    ScriptedModal modal;
    m_dropper->dropAnswerTo("lost-answer");
    DBTrans trans;
    trans.AcctID = QStringLiteral("111");
    trans.DtPosted = DateTime(2026, 3, 4, 0, 0, 0);
    trans.Payee = QStringLiteral("lost-answer");
    trans.TrnAmt = -12.5;
    EXPECT_FALSE(trans.SaveData());
    EXPECT_EQ(m_dropper->dropped(), 1);

    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Trans WHERE Payee = 'lost-answer'")), 1);
    ASSERT_EQ(modal.messages.size(), 1) << modal.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(modal.messages.first().contains(QLatin1String("may not have been saved")))
        << modal.messages.first().toStdString();
    // What the page reads next comes from the server again.
    const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(QStringLiteral("SELECT count(*) AS n FROM Trans")));
    ASSERT_TRUE(rs) << imDB::db->ErrorMessage().toStdString();
    EXPECT_EQ(rs->Field(QStringLiteral("n")).IntegerValue(), 1);
}

} // namespace
