/*
 * Drives SQLiteDatabase against a real database file in a temporary directory, and checks what
 * comes back from both the driver and the bytes on disk. A fixture creates the file and one table
 * T, and each test binds values into an SQLStatement, runs it through SQLExecute and reads rows
 * back through a RecordSetPtr, either whole or streamed. The error state lives in the driver
 * object and is replaced by the next operation, so Error() has to be asked before a helper such as
 * count() runs another query. The later suites close the file, alter it with plain SQLite or
 * QFile, and open it again to see when the damage check runs. There the order of close, alteration
 * and reopening is what is being tested.
 */
#include "platform/SQLiteDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cctype>
#include <map>
#include <string>

namespace {

// googletest builds a new fixture object for each test, so each starts with its own directory, its
// own file and an empty T. The suites on opening and checking derive from it and close m_db
// themselves before they touch the file.
class SQLiteDriver : public ::testing::Test
{
protected:
    // A failed ASSERT here also keeps the test body from running, so the bodies may take an open
    // database and an existing T for granted.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db.DatabaseFile = m_dir.filePath(QStringLiteral("driver.db"));
        ASSERT_TRUE(m_db.CreateDatabaseFile());
        m_db.SQLExecute(SQLStatement(QStringLiteral("CREATE TABLE T (mKey INTEGER PRIMARY KEY, Txt TEXT, Amt REAL, "
                                                    "N INTEGER, D TEXT)")));
        ASSERT_FALSE(m_db.Error()) << m_db.ErrorMessage().toStdString();
    }

    // Gives -1 when the query itself fails, a number no real count can equal, so a broken
    // connection cannot pass for an empty table. It runs a select on m_db and so replaces the
    // error state: check Error() first, then count.
    qint64 count()
    {
        const RecordSetPtr rs = m_db.SQLSelect(SQLStatement(QStringLiteral("SELECT count(*) AS n FROM T")));
        return rs ? rs->Field(QStringLiteral("n")).IntegerValue() : -1;
    }

    // Declared before m_db so that it is destroyed after it: the driver lets go of the file before
    // the directory is removed.
    QTemporaryDir m_dir;
    SQLiteDatabase m_db;
};

TEST_F(SQLiteDriver, NewFileIsPrivateAndRefusesToOverwrite)
{
    const QFileInfo info(m_db.DatabaseFile);
    // Only the bits of group and others are looked at; the owner's are masked out. Mode 0600
    // leaves nothing, while 0644 would leave ReadGroup and ReadOther and fail.
    EXPECT_EQ(info.permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // A second object is needed because m_db already has this file open. Creating over an existing
    // file has to fail and set the error, or the data in it would be lost.
    SQLiteDatabase second;
    second.DatabaseFile = m_db.DatabaseFile;
    EXPECT_FALSE(second.CreateDatabaseFile());
    EXPECT_TRUE(second.Error());
}

TEST_F(SQLiteDriver, ConnectNeedsAnExistingDatabase)
{
    SQLiteDatabase missing;
    missing.DatabaseFile = m_dir.filePath(QStringLiteral("none.db"));
    EXPECT_FALSE(missing.Connect());
    // SQLite's plain open call creates a file that does not exist. A mistyped path must not leave
    // an empty database behind, so the file's absence is checked as well as the refusal.
    EXPECT_FALSE(QFileInfo::exists(missing.DatabaseFile));

    QFile junk(m_dir.filePath(QStringLiteral("junk.db")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // A full 4096 bytes that do not start with SQLite's header text. The file exists and is not
    // empty, so only reading its contents can show that it is no database.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    SQLiteDatabase notADatabase;
    notADatabase.DatabaseFile = junk.fileName();
    EXPECT_FALSE(notADatabase.Connect());
    EXPECT_TRUE(notADatabase.Error());

    // The counterpart to the two refusals: a real file is accepted, even while m_db still has it
    // open.
    SQLiteDatabase existing;
    existing.DatabaseFile = m_db.DatabaseFile;
    EXPECT_TRUE(existing.Connect());
}

TEST_F(SQLiteDriver, ValuesTravelAsParametersAndComeBackTyped)
{
    // Holds whatever would do harm if the value were pasted into the SQL: a quote, a semicolon
    // with a second statement, a comment mark, something shaped like a placeholder, LIKE
    // wildcards, a backslash and a letter beyond ASCII.
    const QString tricky = QStringLiteral("O'Brien; DROP TABLE T; -- :Amt \"q\" %_ \\ ümlaut");
    // The placeholders are spelled :txt, :AMT and :n but bound below as Txt, amt and N, so names
    // have to match without regard to case. :d is left unbound on purpose.
    SQLStatement insert(QStringLiteral("INSERT INTO T (Txt, Amt, N, D) VALUES (:txt, :AMT, :n, :d)"));
    insert.Bind(QStringLiteral("Txt"), tricky);
    insert.Bind(QStringLiteral("amt"), 12.5);
    // This is 2^53 + 1, the first whole number a double cannot hold. If the value passed through a
    // double on either way it would come back as 9007199254740992.
    insert.Bind(QStringLiteral("N"), qint64(9007199254740993));
    m_db.SQLExecute(insert);
    ASSERT_FALSE(m_db.Error()) << m_db.ErrorMessage().toStdString();
    EXPECT_EQ(m_db.AffectedRows(), 1);
    // mKey is an INTEGER PRIMARY KEY and so stands for SQLite's row id, which starts at 1 in an
    // empty table.
    EXPECT_EQ(m_db.LastInsertRowID(), 1);

    const RecordSetPtr rs = m_db.SQLSelect(SQLStatement(QStringLiteral("SELECT * FROM T")));
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->Field(QStringLiteral("txt")).StringValue(), tricky);
    EXPECT_DOUBLE_EQ(rs->Field(QStringLiteral("Amt")).DoubleValue(), 12.5);
    EXPECT_EQ(rs->Field(QStringLiteral("N")).IntegerValue(), qint64(9007199254740993));
    EXPECT_TRUE(rs->Field(QStringLiteral("D")).IsNull()) << "an unbound placeholder is NULL";
    // ColumnType counts columns from 0, while IdxField counts from 1. Column 0 here is mKey.
    EXPECT_EQ(rs->ColumnType(0), SQLColumnType::Int64);
    EXPECT_EQ(rs->ColumnType(1), SQLColumnType::Text);
    EXPECT_EQ(rs->ColumnType(2), SQLColumnType::Double);
    EXPECT_EQ(count(), 1) << "the value's text never reached the statement";
}

TEST_F(SQLiteDriver, ReusedStatementTakesFreshValues)
{
    // Each round builds a new SQLStatement with the same text, so anything carried over between
    // rounds could only come from the driver. N is bound in round 0 alone; rounds 1 and 2 must
    // store NULL and not the 7 from before.
    for (int i = 0; i < 3; ++i) {
        SQLStatement insert(QStringLiteral("INSERT INTO T (Txt, N) VALUES (:txt, :n)"));
        insert.Bind(QStringLiteral("txt"), QStringLiteral("row %1").arg(i));
        if (i == 0)
            insert.Bind(QStringLiteral("n"), qint64(7));
        m_db.SQLExecute(insert);
        ASSERT_FALSE(m_db.Error());
    }
    // Sorting by key puts the rows in the order they were inserted, so the first has N = 7 and the
    // second is "row 1" without an N.
    const RecordSetPtr rs = m_db.SQLSelect(SQLStatement(QStringLiteral("SELECT Txt, N FROM T ORDER BY mKey")));
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->RecordCount(), 3);
    EXPECT_EQ(rs->Field(QStringLiteral("N")).IntegerValue(), 7);
    rs->MoveNext();
    EXPECT_EQ(rs->Field(QStringLiteral("Txt")).StringValue(), QStringLiteral("row 1"));
    EXPECT_TRUE(rs->Field(QStringLiteral("N")).IsNull()) << "no value left over from the previous run";
}

// The texts of one statement are bound side by side: each keeps its own bytes, an empty text
// stays a text (not NULL), and the values follow their names whatever order they were bound in.
TEST_F(SQLiteDriver, EveryTextOfAStatementKeepsItsBytes)
{
    m_db.SQLExecute(SQLStatement(QStringLiteral("CREATE TABLE S (A TEXT, B TEXT, C TEXT, N INTEGER)")));
    ASSERT_FALSE(m_db.Error());
    const QString insertText = QStringLiteral("INSERT INTO S (A, B, C, N) VALUES (:a, :b, :c, :n)");
    // Half of a surrogate pair has no UTF-8 form, so this text cannot come back as it was. The
    // comparison below therefore expects what Qt's own conversion to UTF-8 and back makes of it.
    const QString lone = QString(QChar(0xD800)) + QStringLiteral("x"); // a lone surrogate
    // A zero character in the middle: code that took the text as a C string would store only "be".
    const QString withNul = QStringLiteral("be") + QChar(0) + QStringLiteral("fore");
    // One letter of two UTF-8 bytes after 5000 of one byte: 5001 characters but 5002 bytes, so a
    // length counted in characters would cut the last letter in half.
    const QString longText = QString(5000, QLatin1Char('w')) + QStringLiteral("é");
    struct Row
    {
        QString a, b, c;
        // Chooses whether the values are bound in the order of the placeholders or backwards.
        bool reversed;
    };
    // The rows mix null, empty, short and long texts in changing positions, so that a buffer
    // shared between parameters, or left from the row before, would show up as a wrong value.
    const Row rows[] = {
        {QStringLiteral("plain"), QStringLiteral("Café Nero ✓ 😀"), QString(), false},
        {QString(QLatin1String("")), lone, withNul, true},
        {longText, QStringLiteral("ü"), QStringLiteral("end"), false},
        {QStringLiteral("short"), QString(), longText, true},
    };
    // Raised once per row in whichever branch binds it, so N runs from 1 to 4 and ORDER BY N
    // returns the rows in the order of the array.
    qint64 n = 0;
    for (const Row &row : rows) {
        SQLStatement insert(insertText);
        if (row.reversed) {
            insert.Bind(QStringLiteral("N"), ++n);
            insert.Bind(QStringLiteral("c"), row.c);
            insert.Bind(QStringLiteral("B"), row.b);
            insert.Bind(QStringLiteral("a"), row.a);
        } else {
            insert.Bind(QStringLiteral("a"), row.a);
            insert.Bind(QStringLiteral("b"), row.b);
            insert.Bind(QStringLiteral("c"), row.c);
            insert.Bind(QStringLiteral("n"), ++n);
        }
        m_db.SQLExecute(insert);
        ASSERT_FALSE(m_db.Error()) << m_db.ErrorMessage().toStdString();
    }
    // Result columns 1 to 3 are the texts, 4 is N, 5 to 7 are the stored types and 8 is the size
    // of C in bytes. The cast to BLOB matters: SQLite's length() of a text stops at the first zero
    // character and would give 2 for "be", zero, "fore" instead of 7.
    const RecordSetPtr rs = m_db.SQLSelect(
        SQLStatement(QStringLiteral("SELECT A, B, C, N, typeof(A), typeof(B), typeof(C), length(CAST(C AS BLOB)) "
                                    "FROM S ORDER BY N")));
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->RecordCount(), 4);
    for (const Row &row : rows) {
        for (int column = 1; column <= 3; ++column) {
            const QString &expected = column == 1 ? row.a : column == 2 ? row.b : row.c;
            EXPECT_EQ(rs->IdxField(column).StringValue(), QString::fromUtf8(expected.toUtf8()))
                << "row " << rs->IdxField(4).IntegerValue() << " column " << column;
            // Column + 4 is the typeof() of the same text. A null QString counts as an empty text
            // here, so even row 1's C and row 4's B must be stored as text; only a value bound as
            // an empty SQLValue, or not bound, is NULL.
            EXPECT_EQ(rs->IdxField(column + 4).StringValue(), QStringLiteral("text"));
        }
        EXPECT_EQ(rs->IdxField(8).IntegerValue(), row.c.toUtf8().size());
        rs->MoveNext();
    }
}

TEST_F(SQLiteDriver, ScriptRunsEveryStatementAndStopsAtTheFirstFailure)
{
    // The semicolon inside 'a; b' must not end the statement, the leading comment must not hide
    // the insert after it, and the blank lines at the end must not count as a failing statement.
    m_db.SQLExecute(SQLStatement(QStringLiteral("-- a comment\nINSERT INTO T (Txt) VALUES ('a; b');\n"
                                                "INSERT INTO T (Txt) VALUES ('c');\n\n")));
    EXPECT_FALSE(m_db.Error());
    EXPECT_EQ(count(), 2);

    // The insert before the failure stays and the one after it does not run: 2 rows from the first
    // script plus 'd' makes 3. The script is not one transaction; a caller who needs all or
    // nothing has to call Begin and Rollback.
    m_db.SQLExecute(SQLStatement(QStringLiteral("INSERT INTO T (Txt) VALUES ('d'); INSERT INTO Missing VALUES (1); "
                                                "INSERT INTO T (Txt) VALUES ('e');")));
    EXPECT_TRUE(m_db.Error());
    EXPECT_TRUE(m_db.ErrorMessage().contains(QLatin1String("Missing")));
    EXPECT_EQ(count(), 3);
}

TEST_F(SQLiteDriver, ErrorStateBelongsToTheLastOperation)
{
    EXPECT_EQ(m_db.SQLSelect(SQLStatement(QStringLiteral("SELECT nothing FROM nowhere"))), nullptr);
    EXPECT_TRUE(m_db.Error());
    EXPECT_NE(m_db.ErrorCode(), 0);
    EXPECT_FALSE(m_db.ErrorMessage().isEmpty());
    // An UPDATE that matches no row is a success with 0 affected rows. It must also clear the code
    // and message left by the failed select above.
    m_db.SQLExecute(SQLStatement(QStringLiteral("UPDATE T SET Txt = 'x' WHERE mKey = 99")));
    EXPECT_FALSE(m_db.Error());
    EXPECT_TRUE(m_db.ErrorMessage().isEmpty());
    EXPECT_EQ(m_db.AffectedRows(), 0);
}

TEST_F(SQLiteDriver, RollbackUndoesTheTransaction)
{
    // The same insert is done twice, once rolled back and once committed. The count of 0 in
    // between shows that the rollback took effect, and the later 1 that the driver can begin again
    // after it.
    ASSERT_TRUE(m_db.Begin());
    m_db.SQLExecute(SQLStatement(QStringLiteral("INSERT INTO T (Txt) VALUES ('gone')")));
    ASSERT_TRUE(m_db.Rollback());
    EXPECT_EQ(count(), 0);
    ASSERT_TRUE(m_db.Begin());
    m_db.SQLExecute(SQLStatement(QStringLiteral("INSERT INTO T (Txt) VALUES ('kept')")));
    ASSERT_TRUE(m_db.Commit());
    EXPECT_EQ(count(), 1);
    EXPECT_FALSE(m_db.Commit()) << "no transaction is open";
}

TEST_F(SQLiteDriver, ClosedDriverReportsFailure)
{
    // A closed driver must answer with an error and a null set, not crash. Callers can then handle
    // it like any other failed statement.
    m_db.Close();
    m_db.SQLExecute(SQLStatement(QStringLiteral("INSERT INTO T (Txt) VALUES ('x')")));
    EXPECT_TRUE(m_db.Error());
    EXPECT_EQ(m_db.SQLSelect(SQLStatement(QStringLiteral("SELECT 1"))), nullptr);
}

} // namespace

namespace {

// A streamed listing gives the rows and values a whole one gives, one at a time.
TEST_F(SQLiteDriver, StreamedRowsAreTheRowsOfTheWholeSet)
{
    // One statement is bound again for each row, so a new Bind of a name has to replace its former
    // value. If the first one stuck, N would stay 0 and the query for N >= 5 would find nothing.
    SQLStatement insert(QStringLiteral("INSERT INTO T (Txt, Amt, N, D) VALUES (:t, :a, :n, :d)"));
    for (int i = 0; i < 50; ++i) {
        // A default SQLValue is NULL, unlike an empty QString. Rows 0, 7, 14 up to 49 get one.
        insert.Bind(QStringLiteral("t"), i % 7 == 0 ? SQLValue() : SQLValue(QStringLiteral("text %1").arg(i)));
        insert.Bind(QStringLiteral("a"), i * 1.25);
        insert.Bind(QStringLiteral("n"), qint64(i));
        // Days run from 01 to 28 and then repeat, so rows 0 and 28 share 2024-01-01. The query
        // therefore sorts by mKey after D; without that, tied rows would have no fixed order and
        // the two sets could not be compared row by row.
        insert.Bind(QStringLiteral("d"), QStringLiteral("2024-01-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')));
        m_db.SQLExecute(insert);
    }
    SQLStatement query(QStringLiteral("SELECT mKey, Txt, Amt, N, D FROM T WHERE N >= :low ORDER BY D, mKey"));
    query.Bind(QStringLiteral("low"), qint64(5));
    const RecordSetPtr whole = m_db.SQLSelect(query);
    const RecordSetPtr stream = m_db.SQLSelectStream(query);
    ASSERT_TRUE(whole && stream);
    EXPECT_EQ(stream->Columns(), whole->Columns());
    // FieldIndex counts from 1 and ignores case, so 0 is free to mean that there is no such
    // column.
    EXPECT_EQ(stream->FieldIndex(QStringLiteral("amt")), 3);
    EXPECT_EQ(stream->FieldIndex(QStringLiteral("none")), 0);
    // Other statements run while the stream is open.
    EXPECT_EQ(count(), 50);
    int rows = 0;
    // The whole set drives the loop and the stream must keep pace. It may not end early, which is
    // asserted on each round, nor late, which is checked after the loop. Of N = 0 to 49, the
    // values 5 to 49 remain, which is 45 rows.
    for (; !whole->AfterLastRow(); whole->MoveNext(), stream->MoveNext(), ++rows) {
        ASSERT_FALSE(stream->AfterLastRow());
        for (int c = 1; c <= whole->FieldCount(); ++c)
            EXPECT_EQ(stream->IdxField(c).Value(), whole->IdxField(c).Value()) << "row " << rows << " column " << c;
    }
    EXPECT_EQ(rows, 45);
    EXPECT_TRUE(stream->AfterLastRow());
    // Asked here once the stream has been read to its end, where the count agrees with the rows
    // that were read.
    EXPECT_EQ(stream->RecordCount(), 45);
    EXPECT_FALSE(stream->Failed());
    stream->MoveNext(); // past the end stays there
    EXPECT_TRUE(stream->AfterLastRow());
}

// A streamed listing shares one string among the rows of a repeated text, and still gives every
// row its own value exactly as a whole set does (an empty text too, NULL or not alike), a column's
// type may change from row to row, and a column whose texts hardly repeat stops sharing them.
TEST_F(SQLiteDriver, StreamedTextsAreSharedAndStayExact)
{
    // All 5500 inserts go into one transaction. Without it each would be a transaction of its own
    // with its own write to disk, and the test would be far slower.
    ASSERT_TRUE(m_db.Begin());
    SQLStatement insert(QStringLiteral("INSERT INTO T (mKey, Txt, D) VALUES (:k, :t, :d)"));
    const auto textOf = [](int i) -> SQLValue {
        // The order of the checks decides overlaps: row 221 divides by both 17 and 13 and becomes
        // NULL, not empty. Rows 2 and 4 both give "run 0", and row 1 gives the accented text
        // ending in 0.
        if (i < 300) { // runs of five, with empty texts, NULLs and letters beyond ASCII between
            if (i % 17 == 0)
                return {};
            if (i % 13 == 0)
                return QString(QLatin1String(""));
            return i % 2 == 0 ? QStringLiteral("run %1").arg(i / 5)
                              : QStringLiteral("Caf\u00e9 \u20ac%1").arg(i / 5 % 3);
        }
        // Rows 300 to 5399 make 5100 different texts in a row, and rows 5400 on return to "run 0"
        // to "run 3", which the first 20 rows already used. Values must stay right across both
        // changes.
        if (i < 5400) // more distinct texts than are kept
            return QStringLiteral("distinct %1").arg(i);
        return QStringLiteral("run %1").arg(i % 4); // known ones again, after sharing stopped
    };
    for (int i = 0; i < 5500; ++i) {
        // The key is given, not left to SQLite, because the Mixed column below works out its type
        // from mKey.
        insert.Bind(QStringLiteral("k"), qint64(i + 1));
        insert.Bind(QStringLiteral("t"), textOf(i));
        // The date changes once in 400 rows, from 2024-01-01 up to 2024-01-14, so this column
        // repeats in long runs while Txt beside it hardly repeats.
        insert.Bind(QStringLiteral("d"), QStringLiteral("2024-01-%1").arg(1 + i / 400 % 28, 2, 10, QLatin1Char('0')));
        m_db.SQLExecute(insert);
    }
    ASSERT_TRUE(m_db.Commit());
    // Mixed changes its type with the key: 1 gives the text 'n1', 2 the real 1.0, 3 NULL, 4 the
    // integer 4 and 7 an empty text. A reader that settled the column's type from its first row
    // would get the following ones wrong.
    const SQLStatement query(
        QStringLiteral("SELECT Txt, D, CASE mKey % 4 WHEN 0 THEN mKey WHEN 1 THEN 'n' || mKey WHEN 2 THEN mKey * 0.5 "
                       "WHEN 3 THEN CASE WHEN mKey % 8 = 3 THEN NULL ELSE '' END END AS Mixed FROM T ORDER BY mKey"));
    const RecordSetPtr whole = m_db.SQLSelect(query);
    const RecordSetPtr stream = m_db.SQLSelectStream(query);
    ASSERT_TRUE(whole && stream);
    // The stored copies share their buffers with the strings first read, as QString copies do.
    // That keeps those buffers alive, so an equal address later on means real sharing and not
    // memory that was freed and used again.
    std::map<QString, QString> firstSeen; // the run texts of the first rows, as first read
    int rows = 0;
    for (; !whole->AfterLastRow(); whole->MoveNext(), stream->MoveNext(), ++rows) {
        ASSERT_FALSE(stream->AfterLastRow());
        for (int c = 1; c <= 3; ++c) {
            // References to the current row's values, used only before the loop's MoveNext.
            const SQLValue &mine = stream->IdxValue(c);
            const SQLValue &theirs = whole->IdxValue(c);
            // Compares the kind of value first, so that a failure tells a wrong type from a wrong
            // value. It also makes the std::get on theirs below valid.
            ASSERT_EQ(mine.index(), theirs.index()) << "row " << rows << " column " << c;
            ASSERT_EQ(mine, theirs) << "row " << rows << " column " << c;
            if (const auto *text = std::get_if<QString>(&mine)) {
                // QString's == takes a null and an empty string as equal, so the difference has to
                // be compared on its own.
                ASSERT_EQ(text->isNull(), std::get<QString>(theirs).isNull()) << "row " << rows;
            }
        }
        // Sharing is expected only in the first 300 rows, where texts repeat. The check compares
        // buffer addresses, not contents; NULLs and empty texts are left out.
        if (rows < 300) {
            if (const auto *text = std::get_if<QString>(&stream->IdxValue(1)); text && !text->isEmpty()) {
                const auto [at, added] = firstSeen.emplace(*text, *text);
                EXPECT_EQ(at->second.constData(), text->constData()) << "row " << rows << " shares its text";
            }
        }
    }
    EXPECT_EQ(rows, 5500);
    EXPECT_TRUE(stream->AfterLastRow());
    EXPECT_FALSE(stream->Failed());
}

// Taking a field's text gives what StringValue gives for every type; a streamed record gives its
// text up (the field then reads NULL), a set held whole keeps it.
TEST_F(SQLiteDriver, TakenTextsAreTheFieldsTexts)
{
    m_db.SQLExecute(SQLStatement(QStringLiteral("INSERT INTO T (Txt, Amt, N) VALUES ('caf\u00e9', 2.5, 7)")));
    // One column for each case: a text, a real, an integer, a NULL (D was not inserted) and an
    // empty text.
    const SQLStatement query(QStringLiteral("SELECT Txt, Amt, N, D, '' AS E FROM T"));
    const RecordSetPtr stream = m_db.SQLSelectStream(query);
    const RecordSetPtr whole = m_db.SQLSelect(query);
    ASSERT_TRUE(stream && whole);
    for (int c = 1; c <= 5; ++c) {
        // Read from the whole set before anything is taken, as the measure for both sets. Null and
        // empty strings are told apart again with isNull().
        const QString expected = whole->IdxField(c).StringValue();
        const QString streamed = stream->TakeText(c);
        EXPECT_EQ(streamed, expected) << "column " << c;
        EXPECT_EQ(streamed.isNull(), expected.isNull()) << "column " << c;
        EXPECT_EQ(whole->TakeText(c), expected) << "column " << c;
        EXPECT_EQ(whole->IdxField(c).StringValue(), expected) << "column " << c;
    }
    // Column 1 held a text, which the stream handed over and no longer has. Column 3 held an
    // integer, so taking its text made a new string and left the number in place.
    EXPECT_TRUE(stream->IdxField(1).IsNull());
    EXPECT_EQ(stream->IdxField(3).IntegerValue(), 7);
    // A column number beyond the five gives an empty string, and so does a record past the end.
    // The caller needs no check of its own before taking a text.
    EXPECT_EQ(stream->TakeText(9), QString());
    stream->MoveNext();
    EXPECT_TRUE(stream->AfterLastRow());
    EXPECT_EQ(stream->TakeText(1), QString());
}

// A query the engine refuses gives no set; one that fails after some rows ends early and says so,
// so a register never shows part of a listing as the whole of it.
TEST_F(SQLiteDriver, StreamedFailuresAreReported)
{
    EXPECT_EQ(m_db.SQLSelectStream(SQLStatement(QStringLiteral("SELECT nothing FROM nowhere"))), nullptr);
    EXPECT_TRUE(m_db.Error());

    for (int i = 1; i <= 5; ++i)
        m_db.SQLExecute(SQLStatement(QStringLiteral("INSERT INTO T (N) VALUES (%1)").arg(i)));
    // abs() of the smallest integer overflows when the third row is read (rows in the order written).
    const RecordSetPtr rs = m_db.SQLSelectStream(SQLStatement(
        QStringLiteral("SELECT CASE WHEN N >= 3 THEN abs(-9223372036854775807 - (N - 2)) ELSE N END AS v FROM T")));
    ASSERT_NE(rs, nullptr);
    // Counts the rows and doubles as the expected value, since v equals N for rows 1 and 2. At N =
    // 3 the sum is -9223372036854775807 - 1, whose absolute value does not fit in 64 bits, so the
    // loop ends with read at 2.
    int read = 0;
    for (; !rs->AfterLastRow(); rs->MoveNext())
        EXPECT_EQ(rs->Field(QStringLiteral("v")).IntegerValue(), ++read);
    EXPECT_EQ(read, 2);
    // AfterLastRow() is true for a complete listing and for a broken one alike. Only Failed(),
    // asked after the loop, tells them apart.
    EXPECT_TRUE(rs->Failed());
    EXPECT_FALSE(rs->FailureMessage().isEmpty());

    // Failing at the first row is a refused query.
    EXPECT_EQ(m_db.SQLSelectStream(SQLStatement(QStringLiteral("SELECT abs(-9223372036854775807 - 1)"))), nullptr);
    EXPECT_TRUE(m_db.Error());
}

} // namespace

namespace {

// Opening reads the whole file for damage unless the file is exactly as a checked session of this
// program closed it. Anything else that touched it since is checked again.
class SQLiteOpeningCheck : public SQLiteDriver, public ::testing::WithParamInterface<const char *>
{
};

// Each way of changing the file is one parameter. The file first goes through a checked session
// and a clean close, so a driver that trusted that session without comparing the file would open
// it and fail the test.
TEST_P(SQLiteOpeningCheck, AFileChangedSinceItsCheckedCloseIsCheckedAgain)
{
    ASSERT_TRUE(m_db.Begin());
    for (int i = 0; i < 2000; ++i) {
        SQLStatement insert(QStringLiteral("INSERT INTO T (Txt, N) VALUES (:t, :n)"));
        insert.Bind(QStringLiteral("t"), QStringLiteral("row %1 of the table, long enough to fill pages").arg(i));
        insert.Bind(QStringLiteral("n"), qint64(i));
        m_db.SQLExecute(insert);
    }
    ASSERT_TRUE(m_db.Commit());
    // Closed before the checked session starts, so that session is the only one on the file and
    // the last to close it.
    m_db.Close();
    {
        SQLiteDatabase again; // a checked session, closed cleanly
        again.DatabaseFile = m_db.DatabaseFile;
        ASSERT_TRUE(again.Connect());
    }

    const QByteArray path = QFile::encodeName(m_db.DatabaseFile);
    // Held as a std::string so that == compares the words; on two const char pointers it would
    // compare addresses.
    const std::string how = GetParam();
    QFile file(m_db.DatabaseFile);
    constexpr qint64 pageSize = 4096;
    if (how == "written elsewhere, then damaged") {
        // Plain SQLite is used so that the change goes past the driver, as another program's
        // would. It is closed again before QFile writes to the same file.
        sqlite3 *other = nullptr;
        ASSERT_EQ(sqlite3_open(path.constData(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "UPDATE T SET N = N + 1 WHERE mKey = 1", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
        // ReadWrite keeps the contents. WriteOnly alone would empty the file, and the test would
        // no longer be about a damaged page.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(pageSize)); // the table's root page
        // Overwrites the start of the page, where SQLite keeps the page's type and layout, so T
        // can no longer be read as a table.
        file.write(QByteArray(16, '\xff'));
    } else {
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Takes 8192 bytes, two whole pages, off the end. The 2000 rows above make the file long
        // enough for that.
        ASSERT_TRUE(file.resize(file.size() - 2 * pageSize)); // cut short
    }
    file.close();

    SQLiteDatabase reopened;
    reopened.DatabaseFile = m_db.DatabaseFile;
    // CheckBeside is not set here, so the check is over before Connect returns and the damage
    // shows in Connect's own answer.
    EXPECT_FALSE(reopened.Connect());
    EXPECT_TRUE(reopened.ErrorMessage().startsWith(QStringLiteral("The database is damaged")))
        << reopened.ErrorMessage().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ways, SQLiteOpeningCheck, ::testing::Values("written elsewhere, then damaged", "cut short"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             // Test names may hold only letters, digits and underscores, so "cut
                             // short" becomes cut_short, and a comma followed by a blank becomes
                             // two underscores. The cast is needed because std::isalnum is
                             // undefined for negative char values.
                             std::string name = info.param;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// A file not closed cleanly is read whole beside the caller's work: Connect answers before the
// check has ended, and no write reaches the file until the check has passed.
class SQLiteCheckBeside : public SQLiteDriver, public ::testing::WithParamInterface<bool>
{
};

// Runs once with a sound file and once with a damaged one. Both take the same path up to the first
// write, which is where the outcome of the check must show.
TEST_P(SQLiteCheckBeside, WritesWaitForTheCheckAndADamagedFileIsNeverWritten)
{
    const bool damaged = GetParam();
    ASSERT_TRUE(m_db.Begin());
    for (int i = 0; i < 4000; ++i) {
        SQLStatement insert(QStringLiteral("INSERT INTO T (Txt, N) VALUES (:t, :n)"));
        insert.Bind(QStringLiteral("t"), QStringLiteral("row %1 of the table, long enough to fill pages").arg(i));
        insert.Bind(QStringLiteral("n"), qint64(i));
        m_db.SQLExecute(insert);
    }
    // A second table, so that the write below does not go to the table whose root page is damaged.
    // Without the check, that insert could succeed and the damage would go unnoticed.
    m_db.SQLExecute(SQLStatement(QStringLiteral("CREATE TABLE Other (x INTEGER)")));
    ASSERT_TRUE(m_db.Commit());
    m_db.Close();
    const QByteArray path = QFile::encodeName(m_db.DatabaseFile);
    {
        // The last session wrote and never closed: the file carries no mark of a checked close.
        sqlite3 *other = nullptr;
        ASSERT_EQ(sqlite3_open(path.constData(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "PRAGMA user_version = 0", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
    }
    if (damaged) {
        QFile file(m_db.DatabaseFile);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(4096)); // the table's root page, behind the file's header
        file.write(QByteArray(16, '\xff'));
    }
    QFile before(m_db.DatabaseFile);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    // A copy of the file as it stands before the driver opens it, compared byte for byte at the
    // end of the damaged case.
    const QByteArray bytes = before.readAll();
    before.close();

    // Atomic because the check runs beside the caller and may report from another thread. Declared
    // before the driver that holds the callback, so it outlives that driver.
    std::atomic<int> ended{0};
    SQLiteDatabase beside;
    beside.DatabaseFile = m_db.DatabaseFile;
    // Both the switch and the callback are set before Connect, which is what starts the check.
    beside.CheckBeside = true;
    beside.CheckEnded = [&ended] { ++ended; };
    // Succeeds for the damaged file too: the header page is intact, and the check's result is not
    // part of Connect's answer here.
    ASSERT_TRUE(beside.Connect()) << beside.ErrorMessage().toStdString();
    // This call has to wait until the check has ended. Afterwards nothing is pending and the
    // callback has run exactly once, whatever the check found.
    beside.SQLExecute(SQLStatement(QStringLiteral("INSERT INTO Other (x) VALUES (1)")));
    EXPECT_FALSE(beside.CheckPending()) << "the write waited for the check";
    EXPECT_EQ(ended.load(), 1);
    if (damaged) {
        EXPECT_TRUE(beside.Error());
        EXPECT_TRUE(beside.ErrorMessage().startsWith(QStringLiteral("The database is damaged: ")))
            << beside.ErrorMessage().toStdString();
        // WaitForCheck returns the finding as text, and an empty one means the file is sound.
        // Asking again after the check has ended still gives the same answer.
        EXPECT_FALSE(beside.WaitForCheck().isEmpty());
        // Closed before the file is compared, since closing is when a driver would write its mark.
        beside.Close();
        QFile after(m_db.DatabaseFile);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), bytes) << "nothing reached the damaged file, not even a mark";
    } else {
        EXPECT_FALSE(beside.Error()) << beside.ErrorMessage().toStdString();
        EXPECT_TRUE(beside.WaitForCheck().isEmpty());
        beside.Close();
        // Checked and closed cleanly: the next opening has nothing to check.
        SQLiteDatabase next;
        next.DatabaseFile = m_db.DatabaseFile;
        next.CheckBeside = true;
        ASSERT_TRUE(next.Connect());
        EXPECT_FALSE(next.CheckPending());
        // next has no callback of its own, so this shows that the first driver did not report a
        // second time.
        EXPECT_EQ(ended.load(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, SQLiteCheckBeside, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Damaged" : "Sound");
                         });

} // namespace
