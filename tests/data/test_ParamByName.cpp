/*
 * Checks which value ParamByName binds for numbers, dates, text, integers and flags, and that
 * NumberText writes a number the way it is bound. Most tests bind into an SQLStatement and read
 * the binding straight back through bound(), with no engine involved. The last test sends an
 * insert and then an update to a temporary SQLite file and reads the row back, so it also covers
 * how placeholders in the SQL find their values.
 */
#include "data/qxDatabaseExtends.h"

#include "platform/SQLiteDatabase.h"

#include <QTemporaryDir>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

using qxDatabaseExtends::ParamByName;

namespace {

// The static fallback gives the returned reference something lasting to refer to when the name has
// no binding, so a missing parameter shows up as a failed comparison instead of a null
// dereference.
const SQLValue &bound(const SQLStatement &statement, const char *name)
{
    const SQLValue *value = statement.Binding(QString::fromLatin1(name));
    static const SQLValue none;
    return value != nullptr ? *value : none;
}

// The type held in stored matters as much as its number: 12.6 with 0 decimals must bind as qint64
// 13, and a double 13.0 would not compare equal.
struct NumberCase
{
    double value;
    // Zero and negative counts both ask for a whole number: -12.6 with -1 gives -13, not the tens
    // value -10.
    qint64 decimals;
    SQLValue stored;
    const char *text;
};

class NumberBinding : public ::testing::TestWithParam<NumberCase>
{
};

TEST_P(NumberBinding, RoundsToTheDecimalsAndWritesPlainText)
{
    const NumberCase &c = GetParam();
    SQLStatement statement(QStringLiteral("update T set Amt = :Amt"));
    ParamByName(statement, QStringLiteral("Amt"), c.decimals, c.value);
    // Bound as Amt but looked up as amt, so this also relies on names matching in any letter case.
    EXPECT_EQ(bound(statement, "amt"), c.stored);
    EXPECT_EQ(qxDatabaseExtends::NumberText(c.value, c.decimals), QString::fromLatin1(c.text));
}

// The text column catches what the stored column cannot: 0.0 and -0.0 compare equal as doubles, so
// only "0.00" shows that -0.001 loses its minus sign. It also fixes the trailing zeros, as in
// "1234.50".
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberBinding,
    ::testing::Values(NumberCase{1234.567, 2, 1234.57, "1234.57"}, NumberCase{-12.345678, 2, -12.35, "-12.35"},
                      NumberCase{1234567.891, 2, 1234567.89, "1234567.89"}, NumberCase{1234.5, 2, 1234.5, "1234.50"},
                      NumberCase{-0.75, 2, -0.75, "-0.75"}, NumberCase{12.5, 2, 12.5, "12.50"},
                      NumberCase{-0.001, 2, 0.0, "0.00"}, NumberCase{12.6, 0, qint64(13), "13"},
                      NumberCase{-12.6, -1, qint64(-13), "-13"}, NumberCase{3.14159, 4, 3.1416, "3.1416"},
                      // Decimal halves round away from zero as the grid shows them, whether the
                      // double lies just below (1.005, 2.675, 0.015) or on the half (0.125).
                      NumberCase{0.125, 2, 0.13, "0.13"}, NumberCase{-0.125, 2, -0.13, "-0.13"},
                      NumberCase{1.005, 2, 1.01, "1.01"}, NumberCase{2.675, 2, 2.68, "2.68"},
                      NumberCase{0.015, 2, 0.02, "0.02"}, NumberCase{1234.565, 2, 1234.57, "1234.57"},
                      NumberCase{1.00499, 2, 1.0, "1.00"}, NumberCase{2.5, 0, qint64(3), "3"},
                      NumberCase{-2.5, 0, qint64(-3), "-3"}, NumberCase{-0.004, 2, 0.0, "0.00"}));

// The bound number is always the nearest double to the rounded text, also for the values that
// already have no more decimals than asked for (bound without going through text).
TEST(NumberBinding, BoundValueIsTheRoundedText)
{
    // A fixed seed repeats the same values on every run, so a failure can be reproduced.
    quint64 seed = 99;
    // The unsigned arithmetic wraps modulo 2^64 by definition. Dropping the 11 low bits, the least
    // random ones of such a generator, leaves 53 bits, which a double holds exactly.
    const auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return seed >> 11;
    };
    std::vector<double> values{0.0, -0.0, 0.1 + 0.2, 1e13 + 0.01, -4e13, 9.995, -0.005, 123456789.12};
    for (int i = 0; i < 20000; ++i) {
        // The remainder runs from 0 to 2000000000, so cents lies between -1000000000 and
        // 1000000000. The cast to qint64 comes before the subtraction, which would otherwise wrap
        // for small remainders.
        const double cents = double(qint64(next() % 2000000001ULL) - 1000000000);
        values.push_back(cents / 100.0);                       // two decimals, as statements give them
        values.push_back(cents / 1000.0);                      // three
        // 53 random bits divided by 2^40 give values from 0 to just under 8192, with far more
        // decimals than are asked for.
        values.push_back(double(next()) / double(1ULL << 40)); // anything
    }
    for (const double value : values) {
        for (const qint64 decimals : {1, 2, 4}) {
            SQLStatement statement(QStringLiteral("update T set Amt = :Amt"));
            ParamByName(statement, QStringLiteral("Amt"), decimals, value);
            // Adding 0.0 turns a negative zero into a positive one. ASSERT_EQ treats the two as
            // equal anyway, so the sign has its own check below.
            const double expected = qxDatabaseExtends::NumberText(value, decimals).toDouble() + 0.0;
            const SQLValue &got = bound(statement, "amt");
            // Must come before std::get, which throws when the variant holds another type.
            ASSERT_TRUE(std::holds_alternative<double>(got)) << value;
            ASSERT_EQ(std::get<double>(got), expected) << value << " with " << decimals;
            ASSERT_FALSE(std::signbit(std::get<double>(got)) && std::get<double>(got) == 0) << value;
        }
    }
}

struct DateCase
{
    DateTime value;
    const char *stored;
};

class DateBinding : public ::testing::TestWithParam<DateCase>
{
};

// The result is bound as text, and a single non-zero second, minute or hour is enough to switch to
// the long form.
TEST_P(DateBinding, MidnightIsTheDateFormElseDateTime)
{
    SQLStatement statement(QStringLiteral("update T set D = :D"));
    ParamByName(statement, QStringLiteral("D"), GetParam().value);
    EXPECT_EQ(bound(statement, "d"), SQLValue(QString::fromLatin1(GetParam().stored)));
}

// The time parts are set one at a time so that a check that overlooks one of them fails. A default
// DateTime is bound as 1904-01-01, a date like any other and not a null.
INSTANTIATE_TEST_SUITE_P(Cases, DateBinding,
                         ::testing::Values(DateCase{DateTime(2019, 10, 11), "2019-10-11"},
                                           DateCase{DateTime(2019, 10, 11, 0, 0, 1), "2019-10-11 00:00:01"},
                                           DateCase{DateTime(2019, 10, 11, 0, 1, 0), "2019-10-11 00:01:00"},
                                           DateCase{DateTime(2019, 10, 11, 1, 0, 0), "2019-10-11 01:00:00"},
                                           DateCase{DateTime(2019, 10, 11, 14, 5, 0), "2019-10-11 14:05:00"},
                                           DateCase{DateTime(), "1904-01-01"}));

TEST(ParamByName, TextIntegerAndFlagKeepTheirKinds)
{
    SQLStatement statement(QStringLiteral("insert into T values (:a, :b, :c, :d, :e, :f)"));
    // The value contains a quote and the name of another parameter; neither may be interpreted,
    // and the later binding of b must leave it alone.
    ParamByName(statement, QStringLiteral("a"), QStringLiteral("it's :b"));
    ParamByName(statement, QStringLiteral("b"), qint64(-42));
    ParamByName(statement, QStringLiteral("c"), true);
    ParamByName(statement, QStringLiteral("d"), false);
    // A string literal converts to bool more readily than to QString in overload resolution, so
    // this guards against it being stored as 1.
    ParamByName(statement, QStringLiteral("e"), "plain");
    ParamByName(statement, QStringLiteral("f"), 7);
    EXPECT_EQ(bound(statement, "a"), SQLValue(QStringLiteral("it's :b")));
    EXPECT_EQ(bound(statement, "b"), SQLValue(qint64(-42)));
    EXPECT_EQ(bound(statement, "c"), SQLValue(qint64(1)));
    EXPECT_EQ(bound(statement, "d"), SQLValue(qint64(0)));
    EXPECT_EQ(bound(statement, "e"), SQLValue(QStringLiteral("plain")));
    EXPECT_EQ(bound(statement, "f"), SQLValue(qint64(7)));
    EXPECT_EQ(statement.Text(), QStringLiteral("insert into T values (:a, :b, :c, :d, :e, :f)"));
}

// The stored forms, read back from a real engine.
TEST(ParamByName, StoredExactlyAsGivenInAnyLetterCase)
{
    // Declared before db so that it is destroyed after it: the database object goes first, then
    // the directory with its file.
    QTemporaryDir dir;
    SQLiteDatabase db;
    db.DatabaseFile = dir.filePath(QStringLiteral("p.db"));
    ASSERT_TRUE(db.CreateDatabaseFile());
    db.SQLExecute(SQLStatement(
        QStringLiteral("CREATE TABLE T (mKey INTEGER PRIMARY KEY, RefNum TEXT, Payee TEXT, Amt REAL, Flag INTEGER)")));

    // An insert has no :mkey; binding it changes nothing there.
    SQLStatement insert(
        QStringLiteral("insert into T(RefNum, Payee, Amt, Flag) values (:RefNum, :PAYEE, :amt, :Flag);"));
    ParamByName(insert, QStringLiteral("mkey"), qint64(5));
    // Quotes, a placeholder name and a comment marker would break or change the statement if the
    // value were pasted into the SQL.
    ParamByName(insert, QStringLiteral("RefNum"), QStringLiteral("':Payee' -- x"));
    ParamByName(insert, QStringLiteral("payee"), QStringLiteral("Smith & O'Neil: 100%"));
    ParamByName(insert, QStringLiteral("AMT"), 2, 1234.567);
    ParamByName(insert, QStringLiteral("Flag"), true);
    db.SQLExecute(insert);
    ASSERT_FALSE(db.Error()) << db.ErrorMessage().toStdString();

    SQLStatement update(QStringLiteral("update T set Payee = :Payee where mKey = :MKEY;"));
    // SQLite gives the first row of an empty table the key 1, which the single affected row
    // confirms. The 5 bound above had no placeholder to go to.
    ParamByName(update, QStringLiteral("mkey"), qint64(1));
    ParamByName(update, QStringLiteral("Payee"), QStringLiteral(":RefNum"));
    db.SQLExecute(update);
    ASSERT_FALSE(db.Error());
    EXPECT_EQ(db.AffectedRows(), 1);

    const RecordSetPtr rs = db.SQLSelect(SQLStatement(QStringLiteral("SELECT * FROM T")));
    ASSERT_TRUE(rs && !rs->AfterLastRow());
    EXPECT_EQ(rs->Field(QStringLiteral("RefNum")).StringValue(), QStringLiteral("':Payee' -- x"));
    EXPECT_EQ(rs->Field(QStringLiteral("Payee")).StringValue(), QStringLiteral(":RefNum"));
    EXPECT_DOUBLE_EQ(rs->Field(QStringLiteral("Amt")).DoubleValue(), 1234.57);
    EXPECT_EQ(rs->Field(QStringLiteral("Flag")).IntegerValue(), 1);
}

} // namespace
