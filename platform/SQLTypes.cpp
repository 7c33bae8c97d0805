/*
 * Stores the values bound to a statement, converts result cells to the type a caller asks for, and
 * walks the rows of a result. The conversions test for integer, double and text in turn, and
 * anything else counts as NULL. A RecordSet either holds all its rows or, when streamed, pulls one
 * at a time from its source, so MoveNext() replaces the row the field readers look at. Those
 * readers count columns from 1 and give an empty value, not an error, for a missing column or row.
 */
#include "platform/SQLTypes.h"

#include "platform/Format.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace {

// The name in lower case; a name that is already (the usual case) is not copied.
QString lowerName(const QString &name)
{
    for (const QChar c : name) {
        if (c.unicode() >= 0x80 || (c.unicode() >= 'A' && c.unicode() <= 'Z'))
            return name.toLower();
    }
    return name;
}

} // namespace

// Names are kept in lower case, so Id and ID share one entry, and binding a name again replaces
// its value instead of adding a second.
void SQLStatement::Bind(const QString &name, SQLValue value)
{
    QString lower = lowerName(name);
    for (auto &[bound, old] : m_bindings) {
        if (bound == lower) {
            old = std::move(value);
            return;
        }
    }
    m_bindings.emplace_back(std::move(lower), std::move(value));
}

// nullptr means the name was not bound, which differs from a name bound to NULL. The pointer leads
// to the statement's own entry, so binding that name again changes what it shows.
const SQLValue *SQLStatement::Binding(const QString &name) const
{
    const QString lower = lowerName(name);
    for (const auto &[bound, value] : m_bindings) {
        if (bound == lower)
            return &value;
    }
    return nullptr;
}

namespace {

// Truncation toward zero that saturates instead of overflowing.
qint64 truncateToInteger(double value)
{
    if (std::isnan(value))
        return 0;
    // As a double this literal is 2^63, one above the largest qint64, so equality must saturate
    // too; converting an out-of-range double to an integer is undefined.
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(value));
}

// The leading whole number of text when nothing Val would still read follows it (no decimal
// point, no exponent) and it fits 64 bits.
std::optional<qint64> exactInteger(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    const qsizetype start = i;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    const qsizetype digitsStart = i;
    while (i < n && text.at(i).unicode() >= '0' && text.at(i).unicode() <= '9')
        ++i;
    if (i == digitsStart)
        return std::nullopt;
    // Stopping at the digits would turn "1e3" into 1, so such text is left to Val. Other trailing
    // text is ignored: "42 kg" gives 42.
    if (i < n) {
        const QChar next = text.at(i);
        if (next == QLatin1Char('.') || next == QLatin1Char('e') || next == QLatin1Char('E'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = QStringView(text).mid(start, i - start).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// Exact reading of decimal text into 1/10000 units; nullopt when the text is not a plain
// decimal number (then the lenient reading is used).
std::optional<Currency> exactCurrency(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+'))) {
        negative = t.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 units = 0;
    int digits = 0;
    for (; i < t.size() && t.at(i).isDigit() && t.at(i).unicode() < 0x80; ++i) {
        // Leaves room for one more digit, the scaling and the fraction. With a scale of 10000 the
        // bound is 92233720368546, so units ends at 922337203685469 at most and the raw value
        // still fits 64 bits.
        if (units > (std::numeric_limits<qint64>::max() / Currency::kScale - 9) / 10)
            return std::nullopt;
        units = units * 10 + (t.at(i).unicode() - '0');
        ++digits;
    }
    qint64 fraction = 0;
    int fractionDigits = 0;
    bool roundUp = false;
    if (i < t.size() && t.at(i) == QLatin1Char('.')) {
        ++i;
        for (; i < t.size() && t.at(i).unicode() >= '0' && t.at(i).unicode() <= '9'; ++i) {
            const int d = t.at(i).unicode() - '0';
            // Four decimals are kept and the fifth alone decides the rounding; later digits are
            // only checked for being digits.
            if (fractionDigits < 4)
                fraction = fraction * 10 + d;
            else if (fractionDigits == 4)
                roundUp = d >= 5;
            ++fractionDigits;
            ++digits;
        }
    }
    if (i != t.size() || digits == 0)
        return std::nullopt;
    for (int k = fractionDigits; k < 4; ++k)
        fraction *= 10;
    // The sign comes last, so halves round away from zero: "-12.34565" gives units 12, fraction
    // 3456 and a round-up, hence -123457 raw.
    qint64 raw = units * Currency::kScale + fraction + (roundUp ? 1 : 0);
    return Currency::FromRaw(negative ? -raw : raw);
}

} // namespace

QString DatabaseField::StringValue() const
{
    if (const auto *i = std::get_if<qint64>(&m_value))
        return QString::number(*i);
    if (const auto *d = std::get_if<double>(&m_value))
        return QString::number(*d, 'g', QLocale::FloatingPointShortest);
    if (const auto *s = std::get_if<QString>(&m_value))
        return *s;
    return QString();
}

qint64 DatabaseField::IntegerValue() const
{
    if (const auto *i = std::get_if<qint64>(&m_value))
        return *i;
    if (const auto *d = std::get_if<double>(&m_value))
        return truncateToInteger(*d);
    if (const auto *s = std::get_if<QString>(&m_value)) {
        // A whole number is read exactly: through a double, 64-bit keys above 2^53 would change.
        if (const auto exact = exactInteger(*s))
            return *exact;
        return truncateToInteger(Val(*s));
    }
    return 0;
}

double DatabaseField::DoubleValue() const
{
    if (const auto *i = std::get_if<qint64>(&m_value))
        return double(*i);
    if (const auto *d = std::get_if<double>(&m_value))
        return *d;
    if (const auto *s = std::get_if<QString>(&m_value))
        return Val(*s);
    return 0;
}

Currency DatabaseField::CurrencyValue() const
{
    if (const auto *i = std::get_if<qint64>(&m_value))
        return Currency::FromInt(*i);
    if (const auto *d = std::get_if<double>(&m_value))
        return Currency::FromDouble(*d);
    if (const auto *s = std::get_if<QString>(&m_value)) {
        // The double is only the fallback, since many decimal fractions have no exact binary form.
        if (const auto exact = exactCurrency(*s))
            return *exact;
        return Currency::FromDouble(Val(*s));
    }
    return Currency();
}

bool DatabaseField::BooleanValue() const
{
    if (const auto *i = std::get_if<qint64>(&m_value))
        return *i != 0;
    if (const auto *d = std::get_if<double>(&m_value))
        return *d != 0;
    if (const auto *s = std::get_if<QString>(&m_value)) {
        const QString t = s->trimmed();
        // PostgreSQL writes a true boolean as "t" in text form, so the words are tested before the
        // text is read as a number.
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
            t.compare(QLatin1String("t"), Qt::CaseInsensitive) == 0)
            return true;
        return Val(t) != 0;
    }
    return false;
}

DateTime DatabaseField::DateValue() const
{
    if (const auto *s = std::get_if<QString>(&m_value)) {
        // Text that does not parse gives the same default DateTime as NULL; IsDate() tells whether
        // a date was there.
        if (const auto d = DateTime::FromSQLDateTime(*s))
            return *d;
    }
    return DateTime();
}

bool DatabaseField::IsDate() const
{
    if (const auto *s = std::get_if<QString>(&m_value))
        return DateTime::FromSQLDateTime(*s).has_value();
    return false;
}

RecordSet::RecordSet(QStringList columns, std::vector<int> columnTypes, std::vector<std::vector<SQLValue>> rows)
    : m_columns(std::move(columns)), m_columnTypes(std::move(columnTypes)), m_rows(std::move(rows))
{
}

// Reads the first row at once, so a new set already stands on a row, or at its end with any
// failure recorded.
RecordSet::RecordSet(Streamed, QStringList columns, std::vector<int> columnTypes, RowSource source)
    : m_columns(std::move(columns)), m_columnTypes(std::move(columnTypes)), m_source(std::move(source)),
      m_streaming(true)
{
    MoveNext();
}

void RecordSet::MoveNext()
{
    if (!m_streaming) {
        if (m_current < m_rows.size())
            ++m_current;
        return;
    }
    if (!m_source)
        return; // read to the end already
    // The one row is reused, so a reference from IdxValue() must not be kept across this call.
    m_rows.resize(1);
    m_current = 0;
    QString error;
    const int read = m_source(m_rows.front(), error);
    if (read == 1) {
        ++m_streamed;
        return;
    }
    // A failure without a message is stored as an empty but non-null string, which keeps it
    // distinct from a normal end.
    if (read < 0)
        m_failure = error.isNull() ? QStringLiteral("") : error;
    m_rows.clear();
    m_source = nullptr; // lets the engine's statement go
}

// Gives the 1-based position of the first column with that name, ignoring case. The 0 for an
// unknown name is outside the range IdxField() accepts, so passing it on yields an empty field.
int RecordSet::FieldIndex(const QString &name) const
{
    for (qsizetype c = 0; c < m_columns.size(); ++c) {
        if (m_columns.at(c).compare(name, Qt::CaseInsensitive) == 0)
            return int(c) + 1;
    }
    return 0;
}

DatabaseField RecordSet::Field(const QString &name) const
{
    for (qsizetype c = 0; c < m_columns.size(); ++c) {
        if (m_columns.at(c).compare(name, Qt::CaseInsensitive) == 0)
            return IdxField(int(c) + 1);
    }
    return DatabaseField(name, SQLValue());
}

DatabaseField RecordSet::IdxField(int index) const
{
    if (AfterLastRow() || index < 1 || index > int(m_columns.size()))
        return DatabaseField();
    const auto &row = m_rows[m_current];
    const size_t c = size_t(index - 1);
    return DatabaseField(m_columns.at(index - 1), c < row.size() ? row[c] : SQLValue());
}

const SQLValue &RecordSet::IdxValue(int index) const
{
    // Gives the returned reference something to point to when there is no cell.
    static const SQLValue null;
    if (AfterLastRow() || index < 1 || index > int(m_columns.size()))
        return null;
    const auto &row = m_rows[m_current];
    const size_t c = size_t(index - 1);
    return c < row.size() ? row[c] : null;
}

QString RecordSet::TakeText(int index)
{
    if (AfterLastRow() || index < 1 || index > int(m_columns.size()))
        return DatabaseField().StringValue();
    auto &row = m_rows[m_current];
    const size_t c = size_t(index - 1);
    if (c >= row.size())
        return DatabaseField().StringValue();
    auto *text = std::get_if<QString>(&row[c]);
    if (text == nullptr)
        return DatabaseField(QString(), row[c]).StringValue();
    if (!m_streaming)
        return *text;
    // A streamed row is gone after the next MoveNext(), so its text is moved out instead of
    // copied. The cell becomes NULL, and reading it a second time gives an empty string.
    QString taken = std::move(*text);
    row[c] = std::monostate{};
    return taken;
}

// Counts from 0, unlike IdxField() and the other readers, and answers Null outside the range.
int RecordSet::ColumnType(int index) const
{
    if (index < 0 || size_t(index) >= m_columnTypes.size())
        return SQLColumnType::Null;
    return m_columnTypes[size_t(index)];
}
