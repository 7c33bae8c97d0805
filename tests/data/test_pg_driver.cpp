// The PostgreSQL driver: placeholder rewriting, typed values both ways, error state, scripts,
// transactions, and the back end's key of a new row. Server tests need OSTREL_TEST_PG_*.
#include "data/imDB.h"
#include "data/imDB_PostgreSQLDatabase.h"
#include "platform/PostgreSQLDatabase.h"
#include "platform/SystemLog.h"
#include "tests/support/PgTestEngine.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// One row of the table below. names lists the placeholders in the order of their numbers, so
// names[0] is the value sent as $1.
struct RewriteCase
{
    const char *name;
    const char *sql;
    const char *expected;
    QStringList names;
};

// googletest finds this by the argument's namespace, so it has to stay in the same one as
// RewriteCase. Without it a failure would print the struct in googletest's generic form instead of
// the case's name.
void PrintTo(const RewriteCase &c, std::ostream *os)
{
    *os << c.name;
}

class PgRewrite : public ::testing::TestWithParam<RewriteCase>
{
};

// RewritePlaceholders is static and needs no connection, so these cases run without a server.
TEST_P(PgRewrite, PlaceholdersBecomePositionalOutsideQuotedText)
{
    const RewriteCase &c = GetParam();
    const PgStatementText out = PostgreSQLDatabase::RewritePlaceholders(QString::fromUtf8(c.sql));
    EXPECT_EQ(QString::fromUtf8(out.text), QString::fromUtf8(c.expected));
    // Names come back in lower case and once each, however often they occur in the statement.
    // Binding by name relies on that order.
    EXPECT_EQ(out.names, c.names);
}

// In the repeated case :MKEY and :mKey are one name and share $3. A backslash hides the next quote
// only in an E'' string: E'a\':x' is one literal, while 'a\' already ends at its second quote, and
// the e of type does not make an E string. Comments nest, as PostgreSQL allows. A $1 already in
// the text stays and does not move the numbering, so :a beside it also becomes $1: the two styles
// cannot be mixed in one statement.
INSTANTIATE_TEST_SUITE_P(
    Table, PgRewrite,
    ::testing::Values(
        RewriteCase{"plain", "SELECT * FROM Trans WHERE mKey = :mkey", "SELECT * FROM Trans WHERE mKey = $1", {"mkey"}},
        RewriteCase{"repeated name any case",
                    "UPDATE T SET a = :A, b = :b WHERE k = :MKEY OR k = :mKey",
                    "UPDATE T SET a = $1, b = $2 WHERE k = $3 OR k = $3",
                    {"a", "b", "mkey"}},
        RewriteCase{"no placeholder", "DELETE FROM DDM", "DELETE FROM DDM", {}},
        RewriteCase{"string literal", "SELECT ':x' || :y", "SELECT ':x' || $1", {"y"}},
        RewriteCase{"doubled quote in literal", "SELECT 'it''s :x' , :y", "SELECT 'it''s :x' , $1", {"y"}},
        RewriteCase{"time in literal",
                    "WHERE d > '2019-10-11 14:05:00' AND p = :p",
                    "WHERE d > '2019-10-11 14:05:00' AND p = $1",
                    {"p"}},
        RewriteCase{"escape string", "SELECT E'a\\':x' , :y", "SELECT E'a\\':x' , $1", {"y"}},
        RewriteCase{"backslash in plain literal", "SELECT 'a\\' , :y", "SELECT 'a\\' , $1", {"y"}},
        RewriteCase{"name ending in e before literal", "SELECT type':x', :y", "SELECT type':x', $1", {"y"}},
        RewriteCase{"quoted identifier", "SELECT a AS \"Name :x\" , :y", "SELECT a AS \"Name :x\" , $1", {"y"}},
        RewriteCase{"line comment", "SELECT :a -- not :b\n, :c", "SELECT $1 -- not :b\n, $2", {"a", "c"}},
        RewriteCase{"block comment nests", "SELECT /* :a /* :b */ :c */ :d", "SELECT /* :a /* :b */ :c */ $1", {"d"}},
        RewriteCase{"cast", "SELECT :v::text, x::int", "SELECT $1::text, x::int", {"v"}},
        RewriteCase{"dollar quoting", "SELECT $$ :a $$, $f$ :b $f$, :c", "SELECT $$ :a $$, $f$ :b $f$, $1", {"c"}},
        RewriteCase{"positional stays", "SELECT $1, :a", "SELECT $1, $1", {"a"}},
        RewriteCase{"underscore and digits", "VALUES (:dt_posted2, :x1)", "VALUES ($1, $2)", {"dt_posted2", "x1"}},
        RewriteCase{"lone colon", "SELECT ': ' , a : b", "SELECT ': ' , a : b", {}},
        RewriteCase{"unterminated literal", "SELECT ':a", "SELECT ':a", {}}));

// A fresh database on the test server, reached directly through the driver.
class PgDriver : public ::testing::Test
{
protected:
    // FAIL and GTEST_SKIP both return from SetUp, and the test body then does not run. A developer
    // without a server sees skipped tests, but where a server is required its absence is a
    // failure, so the suite cannot go unrun unnoticed.
    void SetUp() override
    {
        const auto login = PgTestLoginFromEnvironment();
        if (!login) {
            if (PgTestServerRequired())
                FAIL() << "CI=true but OSTREL_TEST_PG_* are not set";
            GTEST_SKIP() << "no PostgreSQL test server (OSTREL_TEST_PG_*)";
        }
        m_login = *login;
        // A database of its own for each test, so fixed table names such as t or x do not collide
        // between tests.
        m_database = CreatePgTestDatabase();
        db.SetHost(m_login.host);
        db.SetPort(m_login.port);
        db.SetUserName(m_login.user);
        db.SetDatabaseName(m_database);
        ASSERT_TRUE(db.Connect()) << db.ErrorMessage().toStdString();
    }

    // For statements without values. Gives null if the statement fails, with the reason left in
    // db.
    RecordSetPtr select(const QString &sql) { return db.SQLSelect(SQLStatement(sql)); }

    PgTestLogin m_login;
    QString m_database;
    PostgreSQLDatabase db;
};

// Each value is stored, then looked for by the same text, so both directions of the conversion
// have to agree. A fault that changed the text on both ways alike would still show in the
// comparison with the local value.
TEST_F(PgDriver, TextValuesRoundTripUnchanged)
{
    db.SQLExecute(SQLStatement(QStringLiteral("CREATE TABLE t (k BIGINT, a TEXT, b TEXT)")));
    ASSERT_FALSE(db.Error()) << db.ErrorMessage().toStdString();
    // Each text has something the rewriting or the server could mistake for syntax: quotes, LIKE
    // wildcards, colons, backslashes, dollar signs, comment marks and casts. The last is a null
    // QString, which must be stored as an empty text; as NULL, the search a = :a below would not
    // find its row.
    const QStringList values{QStringLiteral("O'Brien's \"shop\""),
                             QStringLiteral("100% off_50%"),
                             QStringLiteral("ref: 12:30:00"),
                             QStringLiteral("C:\\path\\to\\file \\' \\\\"),
                             QStringLiteral(":b"),
                             QStringLiteral(":Payee $1 $$ ? @a"),
                             QStringLiteral("-- not a comment /* nor this */"),
                             QStringLiteral("a::text"),
                             QStringLiteral("Zürich – 東京 🙂"),
                             QString()};
    qint64 key = 0;
    for (const QString &value : values) {
        SQLStatement insert(QStringLiteral("INSERT INTO t (k, a, b) VALUES (:k, :a, :b)"));
        insert.Bind(QStringLiteral("k"), ++key);
        insert.Bind(QStringLiteral("a"), value);
        // The value of b looks like the placeholder of a. If values were put into the text one
        // after another, this one would be replaced in its turn by a's value.
        insert.Bind(QStringLiteral("b"), QStringLiteral(":a"));
        db.SQLExecute(insert);
        ASSERT_FALSE(db.Error()) << db.ErrorMessage().toStdString();
        EXPECT_EQ(db.AffectedRows(), 1);
    }
    // Found again by the same text bound as a parameter.
    key = 0;
    for (const QString &value : values) {
        SCOPED_TRACE(value.toStdString());
        // The placeholders come in another order than in the insert, a first and then k, while the
        // binding stays by name. The key is included so that each search can find only its own
        // row.
        SQLStatement query(QStringLiteral("SELECT k, a, b FROM t WHERE a = :a AND k = :k"));
        query.Bind(QStringLiteral("a"), value);
        query.Bind(QStringLiteral("k"), ++key);
        const RecordSetPtr rs = db.SQLSelect(query);
        ASSERT_TRUE(rs);
        // Asserted before the fields are read: a search that finds nothing gives a set without
        // rows, not a null pointer.
        ASSERT_FALSE(rs->AfterLastRow());
        EXPECT_EQ(rs->Field(QStringLiteral("A")).StringValue(), value);
        EXPECT_FALSE(rs->Field(QStringLiteral("a")).IsNull());
        EXPECT_EQ(rs->Field(QStringLiteral("b")).StringValue(), QStringLiteral(":a"));
    }
}

TEST_F(PgDriver, NumbersAndNullsRoundTrip)
{
    db.SQLExecute(SQLStatement(QStringLiteral("CREATE TABLE n (i BIGINT, d DOUBLE PRECISION, s TEXT)")));
    struct Row
    {
        SQLValue i, d, s;
    };
    // The limits of 64 bits, a sum (0.1 + 0.2) that needs 17 digits to come back exactly, a tiny
    // exponent, and NULL in each of the three columns. The null QString in the first row is an
    // empty text and not NULL, as it is in the SQLite driver.
    const std::vector<Row> rows{
        {qint64(0), 0.0, QString()},
        {std::numeric_limits<qint64>::max(), 1234567.89, QStringLiteral("x")},
        {std::numeric_limits<qint64>::min(), -0.75, QStringLiteral("")},
        {qint64(999999999), 0.1 + 0.2, QStringLiteral("y")},
        {SQLValue(), SQLValue(), SQLValue()},
        {qint64(-1), 1e-300, QStringLiteral("z")},
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        SQLStatement insert(QStringLiteral("INSERT INTO n (i, d, s) VALUES (:i, :d, :s)"));
        insert.Bind(QStringLiteral("i"), rows[r].i);
        insert.Bind(QStringLiteral("d"), rows[r].d);
        insert.Bind(QStringLiteral("s"), rows[r].s);
        db.SQLExecute(insert);
        ASSERT_FALSE(db.Error()) << db.ErrorMessage().toStdString();
    }
    // The table has no key to sort by. ctid is a row's place in the table, which in a new table
    // with no updates or deletes follows the order of the inserts.
    const RecordSetPtr rs = select(QStringLiteral("SELECT i, d, s FROM n ORDER BY ctid"));
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->RecordCount(), int(rows.size()));
    // The type is that of the column, so it holds although one of the rows is NULL throughout.
    EXPECT_EQ(rs->ColumnType(0), SQLColumnType::Int64);
    EXPECT_EQ(rs->ColumnType(1), SQLColumnType::Double);
    EXPECT_EQ(rs->ColumnType(2), SQLColumnType::Text);
    for (const Row &row : rows) {
        // Compares whole SQLValues, so the kind of value has to match as well: 0.0 may not come
        // back as the integer 0. Doubles are compared exactly, without a tolerance.
        EXPECT_EQ(rs->Field(QStringLiteral("i")).Value(), row.i);
        EXPECT_EQ(rs->Field(QStringLiteral("d")).Value(), row.d);
        EXPECT_EQ(rs->Field(QStringLiteral("s")).Value(), row.s);
        rs->MoveNext();
    }
}

TEST_F(PgDriver, UnboundPlaceholderIsNull)
{
    // Both names become parameters, but only one has a value. The other has to be sent as NULL
    // instead of making the statement fail for want of a parameter.
    SQLStatement query(QStringLiteral("SELECT :missing AS v, :given AS w"));
    query.Bind(QStringLiteral("given"), qint64(5));
    const RecordSetPtr rs = db.SQLSelect(query);
    ASSERT_TRUE(rs) << db.ErrorMessage().toStdString();
    EXPECT_TRUE(rs->Field(QStringLiteral("v")).IsNull());
    EXPECT_EQ(rs->Field(QStringLiteral("w")).IntegerValue(), 5);
}

TEST_F(PgDriver, ColumnTypesFollowTheServerTypes)
{
    // The last two columns follow PostgreSQL's own rules: COUNT(*) is a bigint and so Int64, while
    // SUM over bigint is a numeric and so Double. Code that adds up keys or counts gets a Double
    // column.
    const RecordSetPtr rs = select(QStringLiteral(
        "SELECT 1::int2 AS a, 2::int4 AS b, 3::int8 AS c, 1.5::float4 AS d, 2.5::float8 AS e, 12.25::numeric AS f, "
        "'x'::text AS g, 'y'::varchar(5) AS h, DATE '2019-10-11' AS i, TIMESTAMP '2019-10-11 14:05:00' AS j, "
        "true AS k, NULL::text AS l, COUNT(*) AS m, SUM(3::bigint) AS n"));
    ASSERT_TRUE(rs) << db.ErrorMessage().toStdString();
    const std::vector<int> expected{SQLColumnType::Integer,   SQLColumnType::Integer, SQLColumnType::Int64,
                                    SQLColumnType::Double,    SQLColumnType::Double,  SQLColumnType::Double,
                                    SQLColumnType::Text,      SQLColumnType::Text,    SQLColumnType::Date,
                                    SQLColumnType::TimeStamp, SQLColumnType::Boolean, SQLColumnType::Text,
                                    SQLColumnType::Int64,     SQLColumnType::Double};
    // Asserted before the loop, which uses the result's column number as an index into expected.
    ASSERT_EQ(rs->FieldCount(), int(expected.size()));
    for (int c = 0; c < rs->FieldCount(); ++c)
        EXPECT_EQ(rs->ColumnType(c), expected[size_t(c)]) << rs->Columns().at(c).toStdString();
    // The small integer types arrive as qint64 and float4 as double, so callers meet one integer
    // and one floating type. The values 1.5 and 12.25 are exact in binary, which is why == is
    // enough here.
    EXPECT_EQ(rs->IdxField(1).Value(), SQLValue(qint64(1)));
    EXPECT_EQ(rs->IdxField(4).Value(), SQLValue(1.5));
    EXPECT_EQ(rs->IdxField(6).Value(), SQLValue(12.25));
    EXPECT_EQ(rs->IdxField(8).StringValue(), QStringLiteral("y"));
    EXPECT_EQ(rs->IdxField(9).DateValue(), DateTime(2019, 10, 11));
    EXPECT_EQ(rs->IdxField(10).DateValue(), DateTime(2019, 10, 11, 14, 5, 0));
    EXPECT_TRUE(rs->IdxField(11).BooleanValue());
    EXPECT_TRUE(rs->IdxField(12).IsNull());
    EXPECT_EQ(rs->IdxField(13).IntegerValue(), 1);
    // A column of type Double can still be read as an integer.
    EXPECT_EQ(rs->IdxField(14).IntegerValue(), 3);
}

TEST_F(PgDriver, ColumnNamesFoldButAreFoundInAnyCase)
{
    db.SQLExecute(SQLStatement(QStringLiteral("CREATE TABLE Accounts (mKey BIGINT, AcName TEXT)")));
    db.SQLExecute(SQLStatement(QStringLiteral("INSERT INTO Accounts (mKey, AcName) VALUES (7, 'Bank')")));
    const RecordSetPtr rs =
        select(QStringLiteral("SELECT Accounts.mKey, Accounts.AcName AS \"Account Name\" FROM Accounts"));
    ASSERT_TRUE(rs) << db.ErrorMessage().toStdString();
    // PostgreSQL folds unquoted names to lower case, so mKey is listed as mkey, while the quoted
    // alias keeps its capitals and its blank. Field() has to find both whatever the case, or code
    // written against SQLite's spelling would miss its columns.
    EXPECT_EQ(rs->Columns(), QStringList({QStringLiteral("mkey"), QStringLiteral("Account Name")}));
    EXPECT_EQ(rs->Field(QStringLiteral("mKey")).IntegerValue(), 7);
    EXPECT_EQ(rs->Field(QStringLiteral("account name")).StringValue(), QStringLiteral("Bank"));
}

TEST_F(PgDriver, ErrorStateIsThatOfTheLastOperation)
{
    db.SQLExecute(SQLStatement(QStringLiteral("SELEC 1")));
    EXPECT_TRUE(db.Error());
    // 42601 is PostgreSQL's code for a syntax error.
    EXPECT_EQ(db.SQLState(), QStringLiteral("42601"));
    // ErrorCode is the five characters of the SQLSTATE read as one number in base 36. Here 4, 2,
    // 6, 0, 1 give 6819553, and turning that back gives "42601". Since these codes can hold
    // letters, a decimal reading would not do.
    EXPECT_EQ(QString::number(db.ErrorCode(), 36).toUpper(), QStringLiteral("42601"));
    EXPECT_FALSE(db.ErrorMessage().isEmpty());

    EXPECT_EQ(select(QStringLiteral("SELECT * FROM NoSuchTable")), nullptr);
    EXPECT_TRUE(db.Error());
    // The server names the table in its folded form, so the message is searched for the lower-case
    // spelling.
    EXPECT_TRUE(db.ErrorMessage().contains(QLatin1String("nosuchtable"))) << db.ErrorMessage().toStdString();

    // A success clears flag, code and message, so an old failure is not taken for one of this
    // statement.
    EXPECT_TRUE(select(QStringLiteral("SELECT 1 AS one")));
    EXPECT_FALSE(db.Error());
    EXPECT_EQ(db.ErrorCode(), 0);
    EXPECT_TRUE(db.ErrorMessage().isEmpty());

    // A text the server cannot hold is refused, not cut short.
    SQLStatement nul(QStringLiteral("SELECT :t AS t"));
    // PostgreSQL text cannot hold a zero character, and a parameter passed as a C string would end
    // at the "a". The driver has to report an error, or the shortened text would be taken as the
    // real one.
    nul.Bind(QStringLiteral("t"), QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    EXPECT_EQ(db.SQLSelect(nul), nullptr);
    EXPECT_TRUE(db.Error());
}

TEST_F(PgDriver, ScriptWithoutValuesRunsEveryStatementAsOneStep)
{
    // With nothing bound, several statements may go in one call. The colon in the comment and the
    // one in 'one: 1' must not be read as placeholders, nor the semicolon in 'two; 2' as the end
    // of a statement.
    db.SQLExecute(SQLStatement(QStringLiteral("CREATE TABLE s (a TEXT);\n"
                                              "-- a comment: with :colons\n"
                                              "INSERT INTO s VALUES ('one: 1');\n"
                                              "INSERT INTO s VALUES ('two; 2');")));
    ASSERT_FALSE(db.Error()) << db.ErrorMessage().toStdString();
    RecordSetPtr rs = select(QStringLiteral("SELECT COUNT(*) AS c FROM s"));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->Field(QStringLiteral("c")).IntegerValue(), 2);

    // A failing statement leaves nothing of the script.
    db.SQLExecute(SQLStatement(QStringLiteral("INSERT INTO s VALUES ('three'); INSERT INTO nowhere VALUES (1);")));
    EXPECT_TRUE(db.Error());
    rs = select(QStringLiteral("SELECT COUNT(*) AS c FROM s"));
    ASSERT_TRUE(rs);
    // Still 2: the server runs such a script as one transaction, so 'three' is undone by the
    // failure after it. The SQLite driver differs here and keeps what ran before the failing
    // statement.
    EXPECT_EQ(rs->Field(QStringLiteral("c")).IntegerValue(), 2);
}

TEST_F(PgDriver, TransactionsCommitAndRollBack)
{
    db.SQLExecute(SQLStatement(QStringLiteral("CREATE TABLE x (a BIGINT)")));
    ASSERT_TRUE(db.Begin());
    db.SQLExecute(SQLStatement(QStringLiteral("INSERT INTO x VALUES (1)")));
    ASSERT_TRUE(db.Rollback());
    ASSERT_TRUE(db.Begin());
    db.SQLExecute(SQLStatement(QStringLiteral("INSERT INTO x VALUES (2)")));
    db.SQLExecute(SQLStatement(QStringLiteral("UPDATE x SET a = a + 1")));
    // Exactly one row shows that the insert of 1 was rolled back; otherwise the UPDATE would
    // change two.
    EXPECT_EQ(db.AffectedRows(), 1);
    ASSERT_TRUE(db.Commit());
    const RecordSetPtr rs = select(QStringLiteral("SELECT COALESCE(SUM(a), 0) AS s, COUNT(*) AS c FROM x"));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->Field(QStringLiteral("c")).IntegerValue(), 1);
    // 2 was inserted and raised by one. Had the first insert survived, the sum would be 5.
    EXPECT_EQ(rs->Field(QStringLiteral("s")).IntegerValue(), 3);
    // PostgreSQL answers a COMMIT outside a transaction with a warning, not an error. Either
    // result is accepted, as long as success is not reported together with an error.
    EXPECT_FALSE(db.Commit() && db.Error());
}

TEST_F(PgDriver, ClosedConnectionReportsInsteadOfFailingSilently)
{
    db.Close();
    EXPECT_FALSE(db.IsConnected());
    db.SQLExecute(SQLStatement(QStringLiteral("SELECT 1")));
    EXPECT_TRUE(db.Error());
    EXPECT_EQ(select(QStringLiteral("SELECT 1")), nullptr);
    // Begin has to fail too. A caller that took it for a success would believe its next statements
    // were protected by a transaction.
    EXPECT_FALSE(db.Begin());
}

TEST_F(PgDriver, FailedConnectSaysWhyOnOneLineWithoutThePassword)
{
    // Set only so that its absence from the message can be checked.
    const QString password = QStringLiteral("Secret-pw-4711");
    PostgreSQLDatabase other;
    other.SetHost(m_login.host);
    other.SetPort(m_login.port);
    other.SetUserName(QStringLiteral("no_such_role"));
    other.SetDatabaseName(QStringLiteral("no_such_db"));
    other.SetPassword(password);
    EXPECT_FALSE(other.Connect());
    EXPECT_FALSE(other.IsConnected());
    EXPECT_TRUE(other.Error());
    EXPECT_FALSE(other.ErrorMessage().isEmpty());
    // libpq's messages can run over several lines; callers of Connect get one line to show.
    EXPECT_FALSE(other.ErrorMessage().contains(QLatin1Char('\n')));
    EXPECT_FALSE(other.ErrorMessage().contains(password));

    // A name that looks like a connection string stays a name.
    PostgreSQLDatabase smuggled;
    smuggled.SetHost(m_login.host);
    smuggled.SetPort(m_login.port);
    smuggled.SetUserName(m_login.user);
    // libpq can read a database name that contains an equals sign as a whole connection string.
    // The name inside is the test's own database, so if it were expanded the login would succeed;
    // it has to fail because no database bears the full name.
    smuggled.SetDatabaseName(QStringLiteral("dbname=") + m_database + QStringLiteral(" sslmode=disable"));
    EXPECT_FALSE(smuggled.Connect());
}

// The back end over the schema script: keys of new rows and its own connection state.
class PgBackEnd : public ::testing::Test
{
protected:
    // The same rule as in the driver suite: skip without a server, fail where one is required.
    // Then the database is opened through the back end instead of the driver alone.
    void SetUp() override
    {
        if (!PgTestLoginFromEnvironment()) {
            if (PgTestServerRequired())
                FAIL() << "CI=true but OSTREL_TEST_PG_* are not set";
            GTEST_SKIP() << "no PostgreSQL test server (OSTREL_TEST_PG_*)";
        }
        db = OpenPgTestDatabase();
        ASSERT_TRUE(db);
    }
    // Empties the global handle so that the next test does not start with this one's database. It
    // also runs after a skipped SetUp. The fixture's own pointer is released later, when the
    // fixture is destroyed.
    void TearDown() override { imDB::db.reset(); }

    std::shared_ptr<imDBInterface> db;
};

TEST_F(PgBackEnd, LastInsertIDGivesTheKeyOfTheRowJustInserted)
{
    EXPECT_EQ(db->GetTypeName(), QStringLiteral("P"));
    // No table name means no key, and asking must not count as a failed operation.
    EXPECT_EQ(db->LastInsertID(QString()), 0);
    EXPECT_FALSE(db->Error());

    // A table name cannot be a bound parameter, so it is joined into the text; these are fixed
    // names. PostAcs takes another column than the other two.
    for (const QString &table : {QStringLiteral("Accounts"), QStringLiteral("PostAcs"), QStringLiteral("Trans")}) {
        SQLStatement insert(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (AcctID) VALUES (:a)"));
        if (table == QLatin1String("PostAcs"))
            insert = SQLStatement(QStringLiteral("INSERT INTO PostAcs (AcName) VALUES (:a)"));
        insert.Bind(QStringLiteral("a"), QStringLiteral("x"));
        db->SQLExecute(insert);
        ASSERT_FALSE(db->Error()) << db->ErrorMessage().toStdString();
        // Inserted a second time before the key is asked for, so the answer has to be for the
        // latest row.
        db->SQLExecute(insert);
        const qint64 key = db->LastInsertID(table);
        EXPECT_GT(key, 0) << table.toStdString();
        SQLStatement find(QStringLiteral("SELECT COUNT(*) AS c, MAX(mKey) AS k FROM ") + table +
                          QStringLiteral(" WHERE mKey = :k"));
        find.Bind(QStringLiteral("k"), key);
        const RecordSetPtr rs = db->SQLSelect(find);
        ASSERT_TRUE(rs);
        // Looking the key up in the table shows that it belongs to a real row and is not merely a
        // number above 0.
        EXPECT_EQ(rs->Field(QStringLiteral("c")).IntegerValue(), 1);
    }
    // Another table's insert in between does not change the answer for the first.
    const qint64 trans = db->LastInsertID(QStringLiteral("trans"));
    db->SQLExecute(SQLStatement(QStringLiteral("INSERT INTO DDM (AcName) VALUES ('d')")));
    // Keys are remembered per table, and without regard to case: it was asked for as trans above
    // and as Trans here.
    EXPECT_EQ(db->LastInsertID(QStringLiteral("Trans")), trans);
    // Nothing inserted into Filters yet in this session, and no other name is asked about.
    EXPECT_EQ(db->LastInsertID(QStringLiteral("Filters")), 0);
    // Anything that is not the name of a known table gives 0. The name is not passed on as SQL, so
    // Trans is still there afterwards.
    EXPECT_EQ(db->LastInsertID(QStringLiteral("Trans; DROP TABLE Trans")), 0);
    EXPECT_EQ(db->LastInsertID(QStringLiteral("pg_class")), 0);
}

TEST_F(PgBackEnd, SchemaHoldsTheReservedRowsAndAcceptsExplicitKeys)
{
    RecordSetPtr rs =
        db->SQLSelect(SQLStatement(QStringLiteral("SELECT DBInfo.GNumber FROM DBInfo WHERE DBInfo.mKey = 1")));
    ASSERT_TRUE(rs);
    // The schema script itself puts this row in, as it does the Transfer account with key 0 below;
    // the test has inserted nothing yet.
    EXPECT_EQ(rs->Field(QStringLiteral("GNumber")).IntegerValue(), 2);
    rs = db->SQLSelect(SQLStatement(QStringLiteral("SELECT mKey, AcName, AcType FROM PostAcs")));
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->Field(QStringLiteral("mKey")).IntegerValue(), 0);
    EXPECT_EQ(rs->Field(QStringLiteral("AcName")).StringValue(), QStringLiteral("Transfer"));
    EXPECT_EQ(rs->Field(QStringLiteral("AcType")).StringValue(), QStringLiteral("Expense"));

    // Text sorts by code point, as in SQLite.
    db->SQLExecute(SQLStatement(
        QStringLiteral("INSERT INTO PostAcs (AcName, AcType) VALUES ('b', 'Income'), ('B', 'Income'), ('a b', 'x'), "
                       "('ab', 'x'), ('_z', 'x')")));
    ASSERT_FALSE(db->Error()) << db->ErrorMessage().toStdString();
    // Leaves out the reserved row with key 0, so only the five names inserted above are compared.
    rs = db->SQLSelect(SQLStatement(QStringLiteral("SELECT AcName FROM PostAcs WHERE mKey <> 0 ORDER BY AcName")));
    ASSERT_TRUE(rs);
    QStringList names;
    for (; !rs->AfterLastRow(); rs->MoveNext())
        names << rs->Field(QStringLiteral("AcName")).StringValue();
    // By code point B (66) comes before _ (95) and both before a (97), and the blank in "a b" (32)
    // sorts before the b of "ab". A language's own sorting rules would mix the cases and could
    // pass over the blank, so lists would differ between the two back ends.
    EXPECT_EQ(names, QStringList({QStringLiteral("B"), QStringLiteral("_z"), QStringLiteral("a b"),
                                  QStringLiteral("ab"), QStringLiteral("b")}));

    // An unposted transaction whose account id names no account is still in the view.
    db->SQLExecute(SQLStatement(
        QStringLiteral("INSERT INTO Trans (AcctID, DtPosted, Payee, TrnAmt, SecAc) VALUES ('none', '2020-01-02', "
                       "'P', -1.5, 999999999)")));
    rs = db->SQLSelect(SQLStatement(QStringLiteral("SELECT * FROM UnpostedTrans")));
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->RecordCount(), 1);
    // The row is kept with its account name as NULL. If the view dropped transactions without a
    // matching account, the user would not see them at all.
    EXPECT_TRUE(rs->Field(QStringLiteral("AcName")).IsNull());
    EXPECT_EQ(rs->Field(QStringLiteral("TrnAmt")).DoubleValue(), -1.5);
}

TEST_F(PgBackEnd, LastInsertIDComesFromTheInsertItself)
{
    // A key given by the statement leaves the table's sequence unused in this session: asking
    // the sequence afterwards would fail on the server.
    SQLStatement insert(QStringLiteral("insert into Filters(mKey, Contains, SecAc) values (:mkey, :c, :s);"));
    // The insert is written in lower case, with no blank before the column list and a semicolon at
    // the end, and the value bound next has a semicolon of its own. The back end still has to
    // recognise the statement as an insert into Filters.
    insert.Bind(QStringLiteral("mkey"), qint64(4711));
    insert.Bind(QStringLiteral("c"), QStringLiteral("GROCER; LTD"));
    insert.Bind(QStringLiteral("s"), qint64(3));
    db->SQLExecute(insert);
    ASSERT_FALSE(db->Error()) << db->ErrorMessage().toStdString();
    EXPECT_EQ(db->AffectedRows(), 1);
    // The key is the one the statement gave, so it comes from the inserted row and not from a
    // counter.
    EXPECT_EQ(db->LastInsertID(QStringLiteral("Filters")), 4711);
    EXPECT_FALSE(db->Error()) << db->ErrorMessage().toStdString();
    // Only for the table inserted into.
    EXPECT_EQ(db->LastInsertID(QStringLiteral("Trans")), 0);
    db->SQLExecute(SQLStatement(QStringLiteral("UPDATE Filters SET SecAc = 4")));
    // An UPDATE leaves the remembered key as it was, so a caller may run other statements before
    // asking for it.
    EXPECT_EQ(db->LastInsertID(QStringLiteral("Filters")), 4711);
    // A failed insert gives no key.
    db->SQLExecute(insert);
    // The second run repeats key 4711 and breaks the primary key. It is checked before
    // LastInsertID is called.
    EXPECT_TRUE(db->Error());
    // The remembered 4711 has to be dropped, or a caller that overlooked the error would go on
    // working with the key of the older row.
    EXPECT_EQ(db->LastInsertID(QStringLiteral("Filters")), 0);
}

TEST_F(PgBackEnd, ConnectionStateFollowsTheDriverObject)
{
    // Before Connect the back end has no driver object. Its methods still have to answer, with 0
    // or an error, instead of following a null pointer.
    imDB_PostgreSQLDatabase fresh;
    EXPECT_FALSE(fresh.IsConnected());
    EXPECT_EQ(fresh.LastInsertID(QStringLiteral("Trans")), 0);
    fresh.SQLExecute(SQLStatement(QStringLiteral("SELECT 1")));
    EXPECT_TRUE(fresh.Error());
    EXPECT_EQ(fresh.GetLastErrorMsg(), fresh.ErrorMessage());

    // A refused login still makes the driver: connected in the interface's sense, yet every
    // statement fails.
    imDB::Port = 1;
    // Port is a global setting that is read when connecting, so db, which is already connected, is
    // not affected. Because IsConnected() turns true even after this refusal, callers must go by
    // Connect's result or Error() to learn whether the login worked.
    EXPECT_FALSE(fresh.Connect());
    EXPECT_TRUE(fresh.IsConnected());
    EXPECT_TRUE(fresh.Error());
    fresh.SQLExecute(SQLStatement(QStringLiteral("SELECT 1")));
    EXPECT_TRUE(fresh.Error());

    // GetLastErrorMsg is empty after a statement that worked, even after one that failed.
    db->SQLExecute(SQLStatement(QStringLiteral("SELEC 1")));
    // The two statements run on one object in a row, so the empty message after the second shows
    // that the first one's text was cleared.
    EXPECT_FALSE(db->GetLastErrorMsg().isEmpty());
    db->SQLExecute(SQLStatement(QStringLiteral("SELECT 1")));
    EXPECT_TRUE(db->GetLastErrorMsg().isEmpty());
}

} // namespace

namespace {

// Only a statement that changes nothing may be asked again after its answer was lost.
TEST(PgRetry, OnlyASingleSelectCountsAsChangingNothing)
{
    // The answer errs towards false, since repeating a change would apply it twice. Leading
    // comments and brackets are passed over and select must be a whole word, so "selection" fails.
    // SELECT INTO creates a table, a second statement may change data, and a WITH can hide a
    // DELETE although it ends in a SELECT. An empty text is no select either.
    const std::pair<const char *, bool> cases[] = {
        {"SELECT count(*) FROM Trans WHERE mKey = :k", true},
        {"  -- a note\n /* and another */ select 1;", true},
        {"(SELECT 1) UNION (SELECT 2)", true},
        {"INSERT INTO Trans (Payee) VALUES (:p) RETURNING mKey", false},
        {"UPDATE Trans SET Payee = 'select'", false},
        {"SELECT * INTO copy FROM Trans", false},
        {"SELECT 1; DELETE FROM Trans", false},
        {"WITH gone AS (DELETE FROM Trans RETURNING *) SELECT count(*) FROM gone", false},
        {"selection", false},
        {"", false},
    };
    for (const auto &[sql, expected] : cases)
        EXPECT_EQ(PostgreSQLDatabase::ChangesNothing(QString::fromUtf8(sql)), expected) << sql;
}

} // namespace

namespace {

// A server of the test's own (the shared one serves other suites at the same time), stopped and
// started again on its port by the test.
class PgRestart : public ::testing::Test
{
protected:
    // The environment only tells whether server tests are wanted on this machine. The connection
    // goes to a server started here, on a port the script chooses.
    void SetUp() override
    {
        if (!PgTestLoginFromEnvironment()) {
            if (PgTestServerRequired())
                FAIL() << "CI=true but OSTREL_TEST_PG_* are not set";
            GTEST_SKIP() << "no PostgreSQL test server (OSTREL_TEST_PG_*)";
        }
        ASSERT_TRUE(m_dir.isValid());
        const QString out = script(QStringLiteral("start"));
        for (const QString &line : out.split(QLatin1Char('\n'))) {
            // The script prints its settings as shell export lines. For a line ending in
            // PORT=5433, the part after the first equals sign is 5433. If the line is absent or
            // not a number m_port stays 0, and the assertion below shows the script's whole
            // output.
            if (line.startsWith(QLatin1String("export OSTREL_TEST_PG_PORT=")))
                m_port = line.section(QLatin1Char('='), 1).toLongLong();
        }
        ASSERT_GT(m_port, 0) << out.toStdString();
        m_started = true;
        db.SetHost(QStringLiteral("127.0.0.1"));
        db.SetPort(m_port);
        db.SetUserName(QStringLiteral("ostrel_test"));
        db.SetDatabaseName(QStringLiteral("postgres"));
        ASSERT_TRUE(db.Connect()) << db.ErrorMessage().toStdString();
    }
    // The client closes first, so the server has no open connection when it is told to stop.
    // m_started keeps the script from being asked to stop a server after a skipped or failed
    // start.
    void TearDown() override
    {
        db.Close();
        if (m_started)
            script(QStringLiteral("stop"));
    }

    // The directory passed to the script ties start, stop and restart to the same server. The exit
    // code is checked with EXPECT, because an ASSERT cannot be used in a function that returns a
    // value; the test goes on and the output is returned even after a failure.
    QString script(const QString &action)
    {
        QProcess process;
        process.start(QStringLiteral("bash"),
                      {QStringLiteral(OSTREL_SOURCE_DIR "/scripts/pg-test-server.sh"), action, m_dir.path()});
        // Waits up to two minutes, as starting a server can take longer than QProcess's usual 30
        // seconds.
        process.waitForFinished(120000);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    void restart() { script(QStringLiteral("restart")); }

    // Gives -1 both for a failed statement and for a set without rows. The queries used here give
    // no negative result, so -1 can stand for failure.
    qint64 value(const char *sql)
    {
        const RecordSetPtr rs = db.SQLSelect(SQLStatement(QString::fromLatin1(sql)));
        return rs && !rs->AfterLastRow() ? rs->IdxField(1).IntegerValue() : -1;
    }

    // Declared before db, so it is removed last, after the connection object is gone.
    QTemporaryDir m_dir;
    qint64 m_port = 0;
    bool m_started = false;
    PostgreSQLDatabase db;
};

TEST_F(PgRestart, AStatementAfterARestartSucceedsAfterOneReset)
{
    db.SQLExecute(SQLStatement(QStringLiteral("CREATE TABLE kept (v INTEGER)")));
    ASSERT_FALSE(db.Error()) << db.ErrorMessage().toStdString();
    // Cuts the connection while the driver still believes it is open. The loss shows only when the
    // next statement is sent.
    restart();
    SQLStatement insert(QStringLiteral("INSERT INTO kept (v) VALUES (:v)"));
    insert.Bind(QStringLiteral("v"), qint64(7));
    db.SQLExecute(insert);
    EXPECT_FALSE(db.Error()) << db.ErrorMessage().toStdString();
    // The row has to be there once. A count of 0 would mean the reset lost the statement, and 2
    // that it was sent again after it had already run.
    EXPECT_EQ(value("SELECT count(*) FROM kept WHERE v = 7"), 1) << "run once, not twice";
    restart();
    // The same for a select after a second restart, so one recovery does not use up the next.
    EXPECT_EQ(value("SELECT 2"), 2) << db.ErrorMessage().toStdString();
}

TEST_F(PgRestart, ATransactionCutOffIsNotReplayedButTheNextOneRuns)
{
    db.SQLExecute(SQLStatement(QStringLiteral("CREATE TABLE kept (v INTEGER)")));
    ASSERT_TRUE(db.Begin());
    db.SQLExecute(SQLStatement(QStringLiteral("INSERT INTO kept (v) VALUES (1)")));
    // The restart falls in the middle of an open transaction, and the server discards the insert
    // of 1.
    restart();
    // The first half went with the connection: the second half must not run on its own.
    db.SQLExecute(SQLStatement(QStringLiteral("INSERT INTO kept (v) VALUES (2)")));
    // Outside a transaction the driver would reconnect and run the statement. Here that would save
    // the 2 without the 1, half of what the caller meant as one step, so it has to fail.
    EXPECT_TRUE(db.Error());
    EXPECT_TRUE(db.ErrorMessage().startsWith(
        QStringLiteral("The connection to the PostgreSQL server broke, so the last change was not saved.\nReason: ")))
        << db.ErrorMessage().toStdString();
    // Commit must not report success for work that is gone. Rollback succeeds, since nothing is
    // left to undo, and ends the driver's transaction so that the next statement may connect
    // again.
    EXPECT_FALSE(db.Commit());
    EXPECT_TRUE(db.Rollback());
    // Neither 1 nor 2 was stored. The query itself also shows that the driver works again after
    // the rollback.
    EXPECT_EQ(value("SELECT count(*) FROM kept"), 0);

    // A transaction that begins on a broken connection starts again from its start.
    restart();
    // Begin may reconnect on its own, because nothing of this transaction has been sent yet that
    // could be lost.
    ASSERT_TRUE(db.Begin()) << db.ErrorMessage().toStdString();
    db.SQLExecute(SQLStatement(QStringLiteral("INSERT INTO kept (v) VALUES (3)")));
    ASSERT_TRUE(db.Commit()) << db.ErrorMessage().toStdString();
    // The sum is 3 only if the insert of 3 ran once and neither of the earlier values came back.
    EXPECT_EQ(value("SELECT sum(v) FROM kept"), 3);
}

TEST_F(PgRestart, AServerThatStaysDownGivesOneFailurePerStatement)
{
    script(QStringLiteral("stop"));
    EXPECT_EQ(value("SELECT 1"), -1);
    EXPECT_TRUE(db.Error());
    // One plain sentence, then libpq's reason on one line without its hints.
    const QStringList lines = db.ErrorMessage().split(QLatin1Char('\n'));
    // Asserted because the lines are read by index below.
    ASSERT_EQ(lines.size(), 2) << db.ErrorMessage().toStdString();
    EXPECT_EQ(lines.at(0), QStringLiteral("The PostgreSQL server cannot be reached; nothing was changed."));
    EXPECT_TRUE(lines.at(1).startsWith(QLatin1String("Reason: "))) << lines.at(1).toStdString();
    EXPECT_TRUE(lines.at(1).contains(QLatin1String("Connection refused"))) << lines.at(1).toStdString();
    // libpq adds a question about whether the server is running. The first line already says this
    // in plain words, so the hint is left out.
    EXPECT_FALSE(lines.at(1).contains(QLatin1String("Is the server running"))) << lines.at(1).toStdString();
    // Kept to compare with later messages: while the driver is not trying again, it has to repeat
    // this reason.
    const QString reason = lines.at(1);
    restart();
    // Within the pause after a failed reset the next statements fail at once, without waiting
    // for the server again, even though it is back by now; a change says it was not saved.
    db.SetReconnectPause(60000);
    // The server is up again, so -1 can only come from the pause. It is set long enough for the
    // following statements to fall within it on a slow machine too.
    EXPECT_EQ(value("SELECT 2"), -1);
    EXPECT_TRUE(db.ErrorMessage().endsWith(reason)) << db.ErrorMessage().toStdString();
    db.SQLExecute(SQLStatement(QStringLiteral("CREATE TABLE later (v INTEGER)")));
    // The first sentence depends on the statement: a select says that nothing was changed, a
    // change says that it was not saved. The reason below it is the same for both.
    EXPECT_EQ(db.ErrorMessage(),
              QStringLiteral("The PostgreSQL server cannot be reached, so the last change was not saved.\n") + reason);
    // With no pause the next statement tries the server at once. It succeeds on the same object,
    // so a caller need not call Connect again after an outage.
    db.SetReconnectPause(0);
    EXPECT_EQ(value("SELECT 1"), 1) << db.ErrorMessage().toStdString();
}

} // namespace
