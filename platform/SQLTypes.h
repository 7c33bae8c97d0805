#pragma once

#include "platform/Currency.h"
#include "platform/DateTime.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

// A value as it travels to and from a database engine.
using SQLValue = std::variant<std::monostate, qint64, double, QString>;

// A statement: its SQL text (with ":name" placeholders) and the typed values bound to them.
// The text never changes when values are bound; every value reaches the engine as a parameter.
class SQLStatement final
{
public:
    SQLStatement() = default;
    explicit SQLStatement(QString text) : m_text(std::move(text)) {}

    const QString &Text() const { return m_text; }
    // Binds a value to every occurrence of ":name" (name without the colon, letter case ignored).
    void Bind(const QString &name, SQLValue value);
    // The value bound to name, or nullptr.
    const SQLValue *Binding(const QString &name) const;
    // Each name once, lower-case, in the order first bound.
    using BindingList = std::vector<std::pair<QString, SQLValue>>;
    const BindingList &Bindings() const { return m_bindings; }
    bool HasBindings() const { return !m_bindings.empty(); }

private:
    // A statement has a handful of names, bound anew for every row of a long run: a short list
    // searched by equal text costs less than a tree ordered by text.
    QString m_text;
    BindingList m_bindings;
};

// Column type codes of a record set, as the framework numbers them.
namespace SQLColumnType {
constexpr int Null = 0;
constexpr int SmallInt = 2;
constexpr int Integer = 3;
constexpr int Char = 4;
constexpr int Text = 5;
constexpr int Float = 6;
constexpr int Double = 7;
constexpr int Date = 8;
constexpr int Time = 9;
constexpr int TimeStamp = 10;
constexpr int Currency = 11;
constexpr int Boolean = 12;
constexpr int Decimal = 13;
constexpr int Binary = 14;
constexpr int Blob = 15;
constexpr int String = 18;
constexpr int Int64 = 19;
constexpr int Unknown = 255;
} // namespace SQLColumnType

// One field of the current record.
class DatabaseField final
{
public:
    DatabaseField() = default;
    DatabaseField(QString name, SQLValue value) : m_name(std::move(name)), m_value(std::move(value)) {}

    const QString &Name() const { return m_name; }
    const SQLValue &Value() const { return m_value; }
    bool IsNull() const { return std::holds_alternative<std::monostate>(m_value); }
    QString StringValue() const;    // NULL: empty text
    qint64 IntegerValue() const;    // NULL: 0; text read leniently
    double DoubleValue() const;     // NULL: 0
    Currency CurrencyValue() const; // NULL: 0; rounded to 1/10000
    bool BooleanValue() const;      // NULL: false; non-zero numbers, "true"/"t"/"1" text
    // NULL or text that is no SQL date: the zero date. IsDate tells which.
    DateTime DateValue() const;
    bool IsDate() const;

private:
    QString m_name;
    SQLValue m_value;
};

// The rows a query gave, read from first to last.
class RecordSet final
{
public:
    // Reads the next row into row: 1 when it did, 0 after the last row, -1 when the engine
    // failed (error then says why).
    using RowSource = std::function<int(std::vector<SQLValue> &row, QString &error)>;

    RecordSet() = default;
    RecordSet(QStringList columns, std::vector<int> columnTypes, std::vector<std::vector<SQLValue>> rows);
    // A streamed set: only the current row is held, each read from source as MoveNext asks
    // for it. It is read once, first to last (MoveFirst does nothing), and RecordCount counts
    // the rows read so far.
    struct Streamed
    {
    };
    RecordSet(Streamed, QStringList columns, std::vector<int> columnTypes, RowSource source);

    bool AfterLastRow() const { return m_current >= m_rows.size(); }
    void MoveNext();
    void MoveFirst()
    {
        if (!m_streaming)
            m_current = 0;
    }
    int RecordCount() const { return m_streaming ? m_streamed : int(m_rows.size()); }
    // A streamed set whose engine failed before its last row; the rows read stay read.
    bool Failed() const { return !m_failure.isNull(); }
    QString FailureMessage() const { return m_failure; }
    // Position counted from 1 of the result column of that name (letter case ignored) for
    // IdxField; 0 when there is none.
    int FieldIndex(const QString &name) const;
    int FieldCount() const { return int(m_columns.size()); }
    const QStringList &Columns() const { return m_columns; }

    // The current record's field by result-column name (letter case ignored); an unknown
    // name or no current record gives a NULL field.
    DatabaseField Field(const QString &name) const;
    // The current record's field by position counted from 1.
    DatabaseField IdxField(int index) const;
    // Its value alone, without a copy (NULL for a position or record that does not exist).
    const SQLValue &IdxValue(int index) const;
    // IdxField(index).StringValue(), taking a text out of a streamed record rather than copying
    // it: that field reads NULL afterwards. A set held whole keeps its values.
    QString TakeText(int index);
    // The column's type code (SQLColumnType), by position counted from 0.
    int ColumnType(int index) const;

private:
    QStringList m_columns;
    std::vector<int> m_columnTypes;
    std::vector<std::vector<SQLValue>> m_rows;
    size_t m_current = 0;
    RowSource m_source;
    bool m_streaming = false;
    int m_streamed = 0;
    QString m_failure;
};

using RecordSetPtr = std::shared_ptr<RecordSet>;
