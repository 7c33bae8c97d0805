#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

class DateTime;

// The list box's rows: one flat run of cells (display text and tag), no item objects, held in
// blocks so that a long list grows without copying what it holds.
// Rows appended in bulk become visible to views at the next Flush (the list box flushes
// before it paints or answers about the view), so filling a list costs one insertion.
class ListBoxModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListBoxModel)

public:
    // The cell's typed value.
    static constexpr int TagRole = Qt::UserRole + 1;

    // A typed value kept in 16 bytes: the common tag types inline, any other in a QVariant of
    // its own. Reads back as the QVariant it was given, of the same type.
    class CompactValue
    {
    public:
        CompactValue() = default;
        ~CompactValue() { release(); }
        CompactValue(const CompactValue &other) { copyFrom(other); }
        CompactValue(CompactValue &&other) noexcept { moveFrom(other); }
        CompactValue &operator=(const CompactValue &other);
        CompactValue &operator=(CompactValue &&other) noexcept;

        bool IsValid() const { return m_kind != None; }
        // text: what a tag kept as "the same as the text" reads back as.
        QVariant Get(const QString &text) const;
        // True when value was a text equal to text: it is then kept as "the same as the text".
        void Set(const QVariant &value, const QString &text);
        bool IsSameAsText() const { return m_kind == SameAsText; }
        // Money kept by its units; Raw() is valid when IsCurrency().
        bool IsCurrency() const { return m_kind == CurrencyRaw; }
        qint64 Raw() const { return m_value.integer; }
        // The value is the cell's text (kept once).
        void SetSameAsText()
        {
            release();
            m_kind = SameAsText;
        }
        // A date kept inline where it packs exactly, else as a QVariant.
        void SetDate(const DateTime &date);
        void SetCurrency(qint64 raw)
        {
            release();
            m_kind = CurrencyRaw;
            m_value.integer = raw;
        }
        // Marks a cell whose text is worked out from this value when it is read.
        bool TextDerived() const { return m_derived; }
        void SetTextDerived(bool derived) { m_derived = derived; }

    private:
        enum Kind : quint8
        {
            None,
            SameAsText,
            LongLong,
            Double,
            Bool,
            CurrencyRaw,
            DatePacked,
            Other
        };
        void release();
        void copyFrom(const CompactValue &other);
        void moveFrom(CompactValue &other) noexcept;

        union {
            qint64 integer;
            double number;
            QVariant *other;
        } m_value{};
        Kind m_kind = None;
        bool m_derived = false;
    };

    // One cell: its display text and its typed value. A money cell may leave its text to be
    // worked out from its value when it is read (ListBoxModel::Text), so a long list holds no
    // text per amount.
    class CellData
    {
    public:
        // The text held; empty for a cell whose text is worked out (textDerived()).
        const QString &text() const { return m_text; }
        bool textDerived() const { return m_tag.TextDerived(); }
        qint64 derivedRaw() const { return m_tag.Raw(); }
        // The tag keeps the value it had.
        void setText(const QString &text);
        QVariant tag() const { return m_tag.Get(m_text); }
        bool hasTag() const { return m_tag.IsValid(); }
        // The caller first gives a cell whose text is worked out a text of its own.
        void setTag(const QVariant &tag) { m_tag.Set(tag, m_text); }
        void set(const QString &text, const QVariant &tag)
        {
            m_text = text;
            m_tag.Set(tag, m_text);
        }
        // A text whose value is the text itself.
        void setString(const QString &text)
        {
            m_text = text;
            m_tag.SetSameAsText();
        }
        void setString(QString &&text)
        {
            m_text = std::move(text);
            m_tag.SetSameAsText();
        }
        void setDate(const QString &text, const DateTime &date)
        {
            m_text = text;
            m_tag.SetDate(date);
        }
        // Money with a text of its own.
        void setCurrency(const QString &text, qint64 raw)
        {
            m_text = text;
            m_tag.SetCurrency(raw);
        }
        // Money whose text is worked out from its units when read.
        void setDerivedCurrency(qint64 raw)
        {
            m_text = QString();
            m_tag.SetCurrency(raw);
            m_tag.SetTextDerived(true);
        }

    private:
        QString m_text;
        CompactValue m_tag;
    };

    explicit ListBoxModel(QObject *parent = nullptr);
    ~ListBoxModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Rows held, including those not yet shown to views.
    int StoredRows() const { return m_rowCount; }
    int Columns() const { return m_columns; }
    void SetColumns(int count);
    void SetHeadings(const QStringList &headings);
    void AppendRows(int count);
    void Flush();
    bool HasPending() const { return m_visibleRows != m_rowCount; }
    void RemoveRow(int row);
    void Clear();

    CellData *At(int row, int column)
    {
        if (row < 0 || row >= m_rowCount || column < 0 || column >= m_columns)
            return nullptr;
        return &m_cells[size_t(row) * size_t(m_columns) + size_t(column)];
    }
    const CellData *At(int row, int column) const
    {
        if (row < 0 || row >= m_rowCount || column < 0 || column >= m_columns)
            return nullptr;
        return &m_cells[size_t(row) * size_t(m_columns) + size_t(column)];
    }
    // The text a cell shows: its own, or the one worked out from its money.
    QString Text(int row, int column) const;
    // Gives a cell whose text is worked out the text it shows now, as its own.
    void KeepText(int row, int column);
    // Works out the text of a money cell of a column (set by the list that uses them).
    std::function<QString(int column, qint64 raw)> derivedText;
    // Tells views that a cell changed (only for rows they already know).
    void CellChanged(int row, int column);
    QVariant RowTag(int row) const;
    void SetRowTag(int row, const QVariant &tag);
    int CellType(int row, int column) const;
    void SetCellType(int row, int column, int type);
    // Alignment of one cell; 0 follows the column's.
    int CellAlignment(int row, int column) const;
    void SetCellAlignment(int row, int column, int alignment);

    // Decides whether a cell may carry an editor; set by the list box.
    std::function<bool(int row, int column)> editable;

    // A run of values held in blocks of a few thousand: indexing is a shift and a mask, growing
    // never moves what is held, and a long list costs a few allocations, not one per dozen cells.
    template <typename T> class Blocks
    {
    public:
        static constexpr size_t kShift = 10;
        static constexpr size_t kBlock = size_t(1) << kShift;

        size_t size() const { return m_size; }
        T &operator[](size_t i) { return m_blocks[i >> kShift][i & (kBlock - 1)]; }
        const T &operator[](size_t i) const { return m_blocks[i >> kShift][i & (kBlock - 1)]; }
        // New places hold default values; places given up are reset (their blocks freed).
        void resize(size_t size)
        {
            if (size < m_size) {
                for (size_t i = size; i < m_size && (i & (kBlock - 1)) != 0; ++i)
                    (*this)[i] = T();
                m_blocks.resize((size + kBlock - 1) >> kShift);
            } else {
                const size_t blocks = (size + kBlock - 1) >> kShift;
                if (m_blocks.capacity() < blocks)
                    m_blocks.reserve(std::max(blocks, 2 * m_blocks.capacity()));
                while (m_blocks.size() < blocks)
                    m_blocks.push_back(std::make_unique<T[]>(kBlock));
            }
            m_size = size;
        }
        // Removes the places from first to last (not included); those after move down.
        void erase(size_t first, size_t last)
        {
            if (first >= last)
                return;
            for (size_t from = last, to = first; from < m_size; ++from, ++to)
                (*this)[to] = std::move((*this)[from]);
            resize(m_size - (last - first));
        }
        void clear()
        {
            m_blocks.clear();
            m_blocks.shrink_to_fit();
            m_size = 0;
        }

    private:
        std::vector<std::unique_ptr<T[]>> m_blocks;
        size_t m_size = 0;
    };

private:
    static quint64 key(int row, int column) { return (quint64(quint32(row)) << 32) | quint32(column); }

    int m_columns = 1;
    int m_rowCount = 0;
    int m_visibleRows = 0;
    Blocks<CellData> m_cells;
    Blocks<CompactValue> m_rowTags;
    void setCellBits(int row, int column, int shift, int value);
    // Per-cell settings, rarely used, kept aside: type in the low byte, alignment in the next.
    QHash<quint64, int> m_cellTypes;
    QStringList m_headings;
    bool m_flushQueued = false;
};
