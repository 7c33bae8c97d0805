/*
 * Pins the value types between SQL and the program: SQLStatement, which keeps named values beside
 * its text, DatabaseField, which converts one stored value on request, and RecordSet, which walks
 * rows and hands out fields. Names are matched without regard to letter case throughout. A missing
 * column, a position out of range or a row past the end gives a null field instead of an error, so
 * the conversions of null matter to callers that read without checking.
 */
#include "platform/SQLTypes.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(SQLStatement, BindIgnoresLetterCaseAndKeepsTheText)
{
    // Values are stored next to the text and never pasted into it, so a quote or a ":Payee" inside
    // a value changes nothing in the statement.
    const QString text = QStringLiteral("update Trans set Payee = :Payee, RefNum = :RefNum where mKey = :mKey");
    SQLStatement st(text);
    EXPECT_FALSE(st.HasBindings());
    st.Bind(QStringLiteral("mkey"), qint64(12));
    st.Bind(QStringLiteral("RefNum"), QStringLiteral("it's :Payee"));
    st.Bind(QStringLiteral("Payee"), QStringLiteral("O'Brien"));
    EXPECT_EQ(st.Text(), text);
    // Binding returns a null pointer for an unknown name, so it is checked before being
    // dereferenced.
    ASSERT_NE(st.Binding(QStringLiteral("MKEY")), nullptr);
    EXPECT_EQ(std::get<qint64>(*st.Binding(QStringLiteral("mKey"))), 12);
    EXPECT_EQ(std::get<QString>(*st.Binding(QStringLiteral("refnum"))), QStringLiteral("it's :Payee"));
    EXPECT_EQ(st.Binding(QStringLiteral("missing")), nullptr);
    ASSERT_EQ(st.Bindings().size(), 3u);
    // Names are held in lower case, in the order they were first bound and not the order in which
    // the text mentions them.
    EXPECT_EQ(st.Bindings()[0].first, QStringLiteral("mkey"));
    EXPECT_EQ(st.Bindings()[1].first, QStringLiteral("refnum"));
    EXPECT_EQ(st.Bindings()[2].first, QStringLiteral("payee"));

    st.Bind(QStringLiteral("MKEY"), 3.5); // a later bind of the same name replaces
    EXPECT_EQ(st.Bindings().size(), 3u);
    EXPECT_EQ(std::get<double>(*st.Binding(QStringLiteral("mkey"))), 3.5);
    // Names beyond ASCII fold too.
    st.Bind(QStringLiteral("Ærø"), qint64(1));
    ASSERT_NE(st.Binding(QStringLiteral("æRØ")), nullptr);
    EXPECT_EQ(st.Bindings().size(), 4u);
}

// One stored value together with what each getter must make of it.
struct FieldCase
{
    const char *name;
    SQLValue value;
    QString string;
    qint64 integer;
    double dbl;
    qint64 currencyRaw;
    bool boolean;
};

TEST(DatabaseField, Conversions)
{
    // Text is read by its leading number, so "12abc" is 12, and integers are cut toward zero, so
    // -3.99 gives -3. Doubles print with the digits needed to read them back, hence
    // 0.30000000000000004. Any number but zero is true, and so are the words "True" and "t", while
    // "abc" is false. 9007199254740993 is 2^53 + 1, which a double cannot hold, so IntegerValue
    // must not go through one, not even for text.
    const FieldCase cases[] = {
        {"null", SQLValue(), QString(), 0, 0, 0, false},
        {"int", SQLValue(qint64(42)), QStringLiteral("42"), 42, 42, 420000, true},
        {"intZero", SQLValue(qint64(0)), QStringLiteral("0"), 0, 0, 0, false},
        {"bigKey", SQLValue(qint64(9007199254740993)), QStringLiteral("9007199254740993"), 9007199254740993,
         9007199254740992.0, 0, true},
        {"double", SQLValue(12.5), QStringLiteral("12.5"), 12, 12.5, 125000, true},
        {"doubleWhole", SQLValue(3.0), QStringLiteral("3"), 3, 3, 30000, true},
        {"doubleBig", SQLValue(1234567.89), QStringLiteral("1234567.89"), 1234567, 1234567.89, 12345678900, true},
        {"doubleWholeBig", SQLValue(250000.0), QStringLiteral("250000"), 250000, 250000, 2500000000, true},
        {"doubleNeg", SQLValue(-12.75), QStringLiteral("-12.75"), -12, -12.75, -127500, true},
        {"doubleSum", SQLValue(0.1 + 0.2), QStringLiteral("0.30000000000000004"), 0, 0.1 + 0.2, 3000, true},
        {"doubleRound", SQLValue(1234.565), QStringLiteral("1234.565"), 1234, 1234.565, 12345650, true},
        {"text", SQLValue(QStringLiteral("12abc")), QStringLiteral("12abc"), 12, 12, 120000, true},
        {"textDecimal", SQLValue(QStringLiteral("-3.99")), QStringLiteral("-3.99"), -3, -3.99, -39900, true},
        {"textExact", SQLValue(QStringLiteral("0.30005")), QStringLiteral("0.30005"), 0, 0.30005, 3001, true},
        {"textKey", SQLValue(QStringLiteral("9007199254740993")), QStringLiteral("9007199254740993"), 9007199254740993,
         9007199254740992.0, 0, true},
        {"textWord", SQLValue(QStringLiteral("abc")), QStringLiteral("abc"), 0, 0, 0, false},
        {"textTrue", SQLValue(QStringLiteral("True")), QStringLiteral("True"), 0, 0, 0, true},
        {"textT", SQLValue(QStringLiteral("t")), QStringLiteral("t"), 0, 0, 0, true},
        {"textFalse", SQLValue(QStringLiteral("false")), QStringLiteral("false"), 0, 0, 0, false},
        {"textOne", SQLValue(QStringLiteral("1")), QStringLiteral("1"), 1, 1, 10000, true},
        {"textZero", SQLValue(QStringLiteral("0")), QStringLiteral("0"), 0, 0, 0, false},
    };
    for (const FieldCase &c : cases) {
        const DatabaseField f(QStringLiteral("col"), c.value);
        // Adds the row name to any failure below, as the checks themselves do not print it.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.IsNull(), std::holds_alternative<std::monostate>(c.value));
        EXPECT_EQ(f.StringValue(), c.string);
        EXPECT_EQ(f.IntegerValue(), c.integer);
        EXPECT_EQ(f.DoubleValue(), c.dbl);
        // Counted in ten-thousandths these two keys exceed the qint64 range, so the 0 in their
        // rows is a filler that is not compared.
        if (QByteArray(c.name) != "bigKey" && QByteArray(c.name) != "textKey") {
            EXPECT_EQ(f.CurrencyValue().Raw(), c.currencyRaw);
        }
        EXPECT_EQ(f.BooleanValue(), c.boolean);
    }
}

// A plain cast of a double beyond the integer range is undefined in C++, so the result has to be
// clamped. The lower end here is the true minimum, unlike that of Currency.
TEST(DatabaseField, IntegerSaturatesInsteadOfWrapping)
{
    EXPECT_EQ(DatabaseField(QString(), 1e300).IntegerValue(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(DatabaseField(QString(), -1e300).IntegerValue(), std::numeric_limits<qint64>::min());
    EXPECT_EQ(DatabaseField(QString(), QStringLiteral("99999999999999999999")).IntegerValue(),
              std::numeric_limits<qint64>::max());
}

TEST(DatabaseField, Dates)
{
    struct Case
    {
        SQLValue value;
        bool isDate;
        DateTime expected;
    };
    // Only text can be a date: the integer 20191011 is not one. An impossible day such as 30
    // February is refused and not moved into March, and whatever is no date reads as a default
    // DateTime.
    const Case cases[] = {
        {QStringLiteral("2019-10-11"), true, DateTime(2019, 10, 11)},
        {QStringLiteral("2019-10-11 14:05:00"), true, DateTime(2019, 10, 11, 14, 5, 0)},
        {QStringLiteral("2019-02-30"), false, DateTime()},
        {QStringLiteral("yesterday"), false, DateTime()},
        {QString(), false, DateTime()},
        {SQLValue(), false, DateTime()},
        {SQLValue(qint64(20191011)), false, DateTime()},
    };
    for (const Case &c : cases) {
        const DatabaseField f(QStringLiteral("DtPosted"), c.value);
        EXPECT_EQ(f.IsDate(), c.isDate) << f.StringValue().toStdString();
        EXPECT_EQ(f.DateValue(), c.expected) << f.StringValue().toStdString();
    }
}

// Two columns differ only in letter case, to show which one a name finds, and the second row holds
// nulls.
RecordSet sample()
{
    return RecordSet(
        QStringList{QStringLiteral("mKey"), QStringLiteral("AcName"), QStringLiteral("acname"), QStringLiteral("Bal")},
        {SQLColumnType::Integer, SQLColumnType::Text, SQLColumnType::Text, SQLColumnType::Double},
        {{qint64(1), QStringLiteral("Main"), QStringLiteral("second"), 10.5},
         {qint64(2), QStringLiteral("Savings"), SQLValue(), SQLValue()}});
}

TEST(RecordSet, FieldsByNameAndPosition)
{
    RecordSet rs = sample();
    EXPECT_EQ(rs.RecordCount(), 2);
    EXPECT_EQ(rs.FieldCount(), 4);
    ASSERT_FALSE(rs.AfterLastRow());
    EXPECT_EQ(rs.Field(QStringLiteral("MKEY")).IntegerValue(), 1);
    EXPECT_EQ(rs.Field(QStringLiteral("acname")).StringValue(), QStringLiteral("Main")); // first match
    EXPECT_EQ(rs.Field(QStringLiteral("AcName")).Name(), QStringLiteral("AcName"));
    EXPECT_TRUE(rs.Field(QStringLiteral("nothing")).IsNull());
    // Positions here start at 1, so 0 and 5 both lie outside the four columns.
    EXPECT_EQ(rs.IdxField(1).IntegerValue(), 1);
    EXPECT_EQ(rs.IdxField(3).StringValue(), QStringLiteral("second"));
    EXPECT_EQ(rs.IdxField(4).DoubleValue(), 10.5);
    EXPECT_TRUE(rs.IdxField(0).IsNull());
    EXPECT_TRUE(rs.IdxField(5).IsNull());

    // A new record set already stands on its first row, so MoveNext leads straight to the second.
    // Beyond the last row fields read as null until MoveFirst goes back.
    rs.MoveNext();
    EXPECT_EQ(rs.Field(QStringLiteral("AcName")).StringValue(), QStringLiteral("Savings"));
    EXPECT_TRUE(rs.Field(QStringLiteral("Bal")).IsNull());
    rs.MoveNext();
    EXPECT_TRUE(rs.AfterLastRow());
    EXPECT_TRUE(rs.Field(QStringLiteral("mKey")).IsNull());
    rs.MoveNext(); // stays after the last row
    EXPECT_TRUE(rs.AfterLastRow());
    rs.MoveFirst();
    EXPECT_EQ(rs.Field(QStringLiteral("mKey")).IntegerValue(), 1);
}

TEST(RecordSet, ColumnTypesAndEmptyResults)
{
    const RecordSet rs = sample();
    // Columns are counted from 0 here, in contrast to IdxField, so 3 is the last one. Positions
    // outside give Null.
    EXPECT_EQ(rs.ColumnType(0), SQLColumnType::Integer);
    EXPECT_EQ(rs.ColumnType(3), SQLColumnType::Double);
    EXPECT_EQ(rs.ColumnType(4), SQLColumnType::Null);
    EXPECT_EQ(rs.ColumnType(-1), SQLColumnType::Null);

    // A result without rows starts out after the last row, so a loop that tests AfterLastRow first
    // never enters its body.
    const RecordSet empty(QStringList{QStringLiteral("mKey")}, {SQLColumnType::Integer}, {});
    EXPECT_TRUE(empty.AfterLastRow());
    EXPECT_EQ(empty.RecordCount(), 0);
    EXPECT_TRUE(empty.Field(QStringLiteral("mKey")).IsNull());
    EXPECT_TRUE(RecordSet().AfterLastRow());
}

} // namespace
