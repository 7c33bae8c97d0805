/*
 * Stores the list's cells row after row in one block store and answers Qt views from it. Two row
 * counts steer the model: m_rowCount is what is stored, m_visibleRows what views have been told,
 * and Flush brings the second up to the first in a single insertion. A cell pairs a text with a
 * CompactValue, whose value may be read through that text or worked out into it, so the order in
 * which the two are changed matters. Row tags and per-cell settings lie beside the cells and must
 * follow when rows or columns go.
 */
#include "platform/widgets/ListBoxModel.h"

#include "platform/Currency.h"
#include "platform/DateTime.h"

#include <QTimer>

#include <algorithm>
#include <cstring>

namespace {

// A date and time packed in 8 bytes; false when a field does not fit its place.
bool packDate(const DateTime &d, qint64 &out)
{
    if (d.Year() < -32768 || d.Year() > 32767)
        return false;
    const int small[] = {d.Month(), d.Day(), d.Hour(), d.Minute(), d.Second()};
    // The year takes 16 bits and the five small fields a byte each, 56 bits in all, seconds
    // lowest. 2024-03-05 14:30:00 becomes 0x07E803050E1E00. The cast through qint16 keeps a
    // negative year's bits from spreading over the rest.
    quint64 bits = quint64(quint16(qint16(d.Year())));
    for (const int field : small) {
        if (field < 0 || field > 255)
            return false;
        bits = (bits << 8) | quint64(field);
    }
    out = qint64(bits);
    return true;
}

DateTime unpackDate(qint64 packed)
{
    quint64 bits = quint64(packed);
    int small[5];
    // Reads in the reverse of packDate's order: seconds come off the low end first, and after five
    // shifts only the year is left. Going back through qint16 restores its sign.
    for (int i = 4; i >= 0; --i) {
        small[i] = int(bits & 0xFF);
        bits >>= 8;
    }
    return DateTime(int(qint16(quint16(bits & 0xFFFF))), small[0], small[1], small[2], small[3], small[4]);
}

bool sameFields(const DateTime &a, const DateTime &b)
{
    return a.Year() == b.Year() && a.Month() == b.Month() && a.Day() == b.Day() && a.Hour() == b.Hour() &&
           a.Minute() == b.Minute() && a.Second() == b.Second();
}

} // namespace

ListBoxModel::CompactValue &ListBoxModel::CompactValue::operator=(const CompactValue &other)
{
    if (this != &other) {
        release();
        copyFrom(other);
    }
    return *this;
}

ListBoxModel::CompactValue &ListBoxModel::CompactValue::operator=(CompactValue &&other) noexcept
{
    if (this != &other) {
        release();
        moveFrom(other);
    }
    return *this;
}

// Frees an owned QVariant and also drops the derived mark, so a setter that starts here leaves a
// cell whose text is no longer worked out. Code that wants the mark must set it after the value.
void ListBoxModel::CompactValue::release()
{
    if (m_kind == Other)
        delete m_value.other;
    m_kind = None;
    m_derived = false;
    m_value.integer = 0;
}

// Overwrites the fields without freeing anything, so the target must be fresh or just released. An
// Other value gets a QVariant of its own; sharing the pointer would delete it twice.
void ListBoxModel::CompactValue::copyFrom(const CompactValue &other)
{
    m_kind = other.m_kind;
    m_derived = other.m_derived;
    if (m_kind == Other)
        m_value.other = new QVariant(*other.m_value.other);
    else
        m_value = other.m_value;
}

void ListBoxModel::CompactValue::moveFrom(CompactValue &other) noexcept
{
    m_kind = other.m_kind;
    m_derived = other.m_derived;
    m_value = other.m_value;
    // The source gives up the pointer it may have owned; left as Other, it would delete the
    // QVariant that now belongs here.
    other.m_kind = None;
    other.m_derived = false;
    other.m_value.integer = 0;
}

QVariant ListBoxModel::CompactValue::Get(const QString &text) const
{
    switch (m_kind) {
    case None:
        return {};
    case SameAsText:
        return text;
    case LongLong:
        return QVariant::fromValue(qlonglong(m_value.integer));
    case Double:
        return m_value.number;
    case Bool:
        return m_value.integer != 0;
    case CurrencyRaw:
        return QVariant::fromValue(Currency::FromRaw(m_value.integer));
    case DatePacked:
        return QVariant::fromValue(unpackDate(m_value.integer));
    case Other:
        return *m_value.other;
    }
    return {};
}

void ListBoxModel::CompactValue::Set(const QVariant &value, const QString &text)
{
    release();
    if (!value.isValid())
        return;
    // The types are matched exactly, without conversion, so that Get can return the type that was
    // given: a qlonglong 5 is kept inline, while an int 5 goes to a QVariant as Other. A string
    // that differs from the cell's text ends there too.
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<QString>()) {
        const QString *s = static_cast<const QString *>(value.constData());
        // The same text (and the same null-ness) as the cell's: kept once.
        if (*s == text && s->isNull() == text.isNull()) {
            m_kind = SameAsText;
            return;
        }
    } else if (type == QMetaType::fromType<qlonglong>()) {
        m_kind = LongLong;
        m_value.integer = *static_cast<const qlonglong *>(value.constData());
        return;
    } else if (type == QMetaType::fromType<double>()) {
        m_kind = Double;
        m_value.number = *static_cast<const double *>(value.constData());
        return;
    } else if (type == QMetaType::fromType<bool>()) {
        m_kind = Bool;
        m_value.integer = *static_cast<const bool *>(value.constData()) ? 1 : 0;
        return;
    } else if (type == QMetaType::fromType<Currency>()) {
        m_kind = CurrencyRaw;
        m_value.integer = static_cast<const Currency *>(value.constData())->Raw();
        return;
    } else if (type == QMetaType::fromType<DateTime>()) {
        SetDate(*static_cast<const DateTime *>(value.constData()));
        return;
    }
    m_kind = Other;
    m_value.other = new QVariant(value);
}

// A date is packed only if unpackDate gives the same fields back. Days up to 28 exist in every
// month, so they skip the rebuild; for 30 February the rebuilt date is compared, and if its fields
// differ the original is kept whole in a QVariant.
void ListBoxModel::CompactValue::SetDate(const DateTime &date)
{
    release();
    qint64 packed = 0;
    // Fields within their ranges come back as they are; a day past the 28th is checked.
    if (packDate(date, packed) && date.Month() >= 1 && date.Month() <= 12 && date.Day() >= 1 && date.Hour() >= 0 &&
        date.Hour() <= 23 && date.Minute() >= 0 && date.Minute() <= 59 && date.Second() >= 0 && date.Second() <= 59 &&
        (date.Day() <= 28 || sameFields(unpackDate(packed), date))) {
        m_kind = DatePacked;
        m_value.integer = packed;
        return;
    }
    m_kind = Other;
    m_value.other = new QVariant(QVariant::fromValue(date));
}

void ListBoxModel::CellData::setText(const QString &text)
{
    // The amount stays as the tag; only the mark goes, so from now on the cell shows this text and
    // not the one worked out.
    if (m_tag.TextDerived()) {
        m_text = text;
        m_tag.SetTextDerived(false);
        return;
    }
    // A tag kept as "the text" keeps the text it had.
    if (m_tag.IsSameAsText() && (text != m_text || text.isNull() != m_text.isNull())) {
        // The old value must be read before m_text changes, since the tag has no copy of it. With
        // text "A" and a tag kept as the text, setText("B") turns the tag into a QVariant holding
        // "A".
        const QVariant old = m_tag.Get(m_text);
        m_text = text;
        m_tag.Set(old, m_text);
        return;
    }
    m_text = text;
}

ListBoxModel::ListBoxModel(QObject *parent) : QAbstractTableModel(parent) {}

ListBoxModel::~ListBoxModel() = default;

int ListBoxModel::rowCount(const QModelIndex &parent) const
{
    // Counts only the rows announced to views; rows appended since the last Flush are left out,
    // though At and Text already reach them.
    return parent.isValid() ? 0 : m_visibleRows;
}

int ListBoxModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant ListBoxModel::data(const QModelIndex &index, int role) const
{
    // checkIndex measures against rowCount(), so a row still waiting for Flush is refused here
    // even though its cell exists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CellData *cell = At(index.row(), index.column());
    if (!cell)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return Text(index.row(), index.column());
    case TagRole:
        return cell->tag();
    default:
        return {};
    }
}

bool ListBoxModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    CellData *cell = At(index.row(), index.column());
    if (!cell)
        return false;
    if (role == Qt::EditRole || role == Qt::DisplayRole)
        cell->setText(value.toString());
    else if (role == TagRole) {
        // Setting the tag discards the amount and the derived mark. Without a text of its own
        // taken first, the cell would turn blank.
        KeepText(index.row(), index.column());
        cell->setTag(value);
    } else
        return false;
    Q_EMIT dataChanged(index, index, {role});
    return true;
}

QVariant ListBoxModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= m_columns)
            return {};
        return section < m_headings.size() ? m_headings.at(section) : QString();
    }
    return section + 1;
}

Qt::ItemFlags ListBoxModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (editable && editable(index.row(), index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

void ListBoxModel::SetColumns(int count)
{
    count = std::max(1, count);
    if (count == m_columns)
        return;
    beginResetModel();
    Blocks<CellData> cells;
    // Cells lie row by row, so another column count moves nearly all of them. Going from 3 columns
    // to 2, the cell at row 1, column 1 moves from place 4 to place 3, and the third column is
    // dropped.
    cells.resize(size_t(m_rowCount) * size_t(count));
    const int keep = std::min(count, m_columns);
    for (int r = 0; r < m_rowCount; ++r)
        for (int c = 0; c < keep; ++c)
            cells[size_t(r) * count + c] = std::move(m_cells[size_t(r) * m_columns + c]);
    m_cells = std::move(cells);
    m_columns = count;
    // The keys hold row and column apart, not a place in the run, so settings of the kept columns
    // remain right and only those of dropped columns are erased.
    for (auto it = m_cellTypes.begin(); it != m_cellTypes.end();) {
        if (int(quint32(it.key())) >= count)
            it = m_cellTypes.erase(it);
        else
            ++it;
    }
    // The reset makes views read the counts again, so waiting rows are announced with it and a
    // Flush already queued finds nothing to do.
    m_visibleRows = m_rowCount;
    endResetModel();
}

void ListBoxModel::SetHeadings(const QStringList &headings)
{
    m_headings = headings;
    if (m_columns > 0)
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, m_columns - 1);
}

void ListBoxModel::AppendRows(int count)
{
    if (count <= 0)
        return;
    // The new cells can be filled at once through At, before views know of them. A thousand calls
    // with count 1 on an empty list queue one timer and end as one insertion of rows 0 to 999.
    m_rowCount += count;
    m_cells.resize(size_t(m_rowCount) * size_t(m_columns));
    m_rowTags.resize(size_t(m_rowCount));
    if (!m_flushQueued) {
        // Views learn of the new rows in one insertion, at the latest once control returns to the loop.
        m_flushQueued = true;
        QTimer::singleShot(0, this, &ListBoxModel::Flush);
    }
}

void ListBoxModel::Flush()
{
    // Cleared even when nothing is waiting, so that the next AppendRows can queue a timer again. A
    // timer that fires after a direct call is harmless: it returns at the next check.
    m_flushQueued = false;
    if (m_visibleRows >= m_rowCount)
        return;
    beginInsertRows(QModelIndex(), m_visibleRows, m_rowCount - 1);
    m_visibleRows = m_rowCount;
    endInsertRows();
}

void ListBoxModel::RemoveRow(int row)
{
    if (row < 0 || row >= m_rowCount)
        return;
    // Views can only be told of the removal of a row they know, so waiting rows are announced
    // first. This also makes both counts equal before they drop by one.
    Flush();
    beginRemoveRows(QModelIndex(), row, row);
    const size_t first = size_t(row) * size_t(m_columns);
    m_cells.erase(first, first + size_t(m_columns));
    m_rowTags.erase(size_t(row), size_t(row) + 1);
    --m_rowCount;
    m_visibleRows = m_rowCount;
    if (!m_cellTypes.isEmpty()) {
        // Settings of later rows move up by one and those of the removed row vanish: after
        // removing row 2, an entry for row 5 is found under row 4. A second hash is filled because
        // shifting keys in place could overwrite entries not yet visited.
        QHash<quint64, int> moved;
        for (auto it = m_cellTypes.cbegin(); it != m_cellTypes.cend(); ++it) {
            const int r = int(it.key() >> 32);
            const int c = int(quint32(it.key()));
            if (r < row)
                moved.insert(it.key(), it.value());
            else if (r > row)
                moved.insert(key(r - 1, c), it.value());
        }
        m_cellTypes = std::move(moved);
    }
    endRemoveRows();
}

// The column count and the headings stay; only rows and what hangs on them go.
void ListBoxModel::Clear()
{
    beginResetModel();
    m_cells.clear();
    m_rowTags.clear();
    m_cellTypes.clear();
    m_rowCount = 0;
    m_visibleRows = 0;
    endResetModel();
}

// Nothing worked out is stored, so derivedText runs again on each read. While that function is
// unset, a derived cell gives its held text, which is empty.
QString ListBoxModel::Text(int row, int column) const
{
    const CellData *cell = At(row, column);
    if (!cell)
        return {};
    if (cell->textDerived() && derivedText)
        return derivedText(column, cell->derivedRaw());
    return cell->text();
}

void ListBoxModel::KeepText(int row, int column)
{
    CellData *cell = At(row, column);
    if (cell && cell->textDerived())
        cell->setText(Text(row, column));
}

void ListBoxModel::CellChanged(int row, int column)
{
    if (row < m_visibleRows) {
        const QModelIndex i = index(row, column);
        Q_EMIT dataChanged(i, i);
    }
}

QVariant ListBoxModel::RowTag(int row) const
{
    if (row < 0 || row >= m_rowCount)
        return {};
    // A row has no text, so a null string stands in for it here and in SetRowTag. Both must pass
    // the same one: a null string tag is kept as "the text" and read back through it.
    return m_rowTags[size_t(row)].Get(QString());
}

void ListBoxModel::SetRowTag(int row, const QVariant &tag)
{
    if (row < 0 || row >= m_rowCount)
        return;
    m_rowTags[size_t(row)].Set(tag, QString());
}

int ListBoxModel::CellType(int row, int column) const
{
    return m_cellTypes.value(key(row, column), 0) & 0xFF;
}

void ListBoxModel::SetCellType(int row, int column, int type)
{
    setCellBits(row, column, 0, type);
}

int ListBoxModel::CellAlignment(int row, int column) const
{
    return (m_cellTypes.value(key(row, column), 0) >> 8) & 0xFF;
}

void ListBoxModel::SetCellAlignment(int row, int column, int alignment)
{
    setCellBits(row, column, 8, alignment);
}

void ListBoxModel::setCellBits(int row, int column, int shift, int value)
{
    if (row < 0 || row >= m_rowCount || column < 0 || column >= m_columns)
        return;
    // Clears one byte and writes the low byte of value there, leaving the other setting alone.
    // Type 3 with alignment 2 is 0x0203; setting the type to 0 leaves 0x0200. An entry that
    // reaches 0 is removed, as a missing one reads as 0 anyway.
    const int bits = (m_cellTypes.value(key(row, column), 0) & ~(0xFF << shift)) | ((value & 0xFF) << shift);
    if (bits == 0)
        m_cellTypes.remove(key(row, column));
    else
        m_cellTypes.insert(key(row, column), bits);
}
