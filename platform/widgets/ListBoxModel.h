#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

// The list box's rows: one flat vector of cells (display text and tag), no item objects.
// Rows appended in bulk become visible to views at the next Flush (the list box flushes
// before it paints or answers about the view), so filling a list costs one insertion.
class ListBoxModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListBoxModel)

public:
    // The cell's typed value.
    static constexpr int TagRole = Qt::UserRole + 1;

    struct CellData
    {
        QString text;
        QVariant tag;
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

    CellData *At(int row, int column);
    const CellData *At(int row, int column) const;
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

private:
    static quint64 key(int row, int column) { return (quint64(quint32(row)) << 32) | quint32(column); }

    int m_columns = 1;
    int m_rowCount = 0;
    int m_visibleRows = 0;
    std::vector<CellData> m_cells;
    std::vector<QVariant> m_rowTags;
    void setCellBits(int row, int column, int shift, int value);
    // Per-cell settings, rarely used, kept aside: type in the low byte, alignment in the next.
    QHash<quint64, int> m_cellTypes;
    QStringList m_headings;
    bool m_flushQueued = false;
};
