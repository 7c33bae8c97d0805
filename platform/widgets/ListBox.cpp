#include "platform/widgets/ListBox.h"

#include "platform/Modal.h"
#include "platform/SystemLog.h"
#include "platform/widgets/ListBoxModel.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int kCellPadding = 4;
// A text drawn closer than this to a cell's edge reads as touching the next cell or the border.
constexpr int kCellEdge = 2;
// The least room a whole text keeps from the cell's edges before it is shortened.
constexpr int kTightEdge = 1;

ListBox::PopupMenuHook &popupHook()
{
    static ListBox::PopupMenuHook hook;
    return hook;
}

// Every list box alive, so that an edit can be ended from anywhere.
QList<ListBox *> &allLists()
{
    static QList<ListBox *> lists;
    return lists;
}

// Edits that have closed and wait for their report.
int s_closedEdits = 0;

// A press on a button takes the focus, which closes the edit, and the button acts at the
// release, which may come before the report is due. While an edit waits, this filter reports it
// before a mouse button's release, a key or a shortcut reaches anything. A wheel turned over
// another control (a date field, whose step refills a list) ends an open edit and reports it
// before the control moves, as a click there would.
class ClosedEditGate final : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Wheel)
            ListBox::CommitEditsOutside(watched);
        if (s_closedEdits > 0) {
            switch (event->type()) {
            case QEvent::MouseButtonRelease:
            case QEvent::KeyPress:
            case QEvent::Shortcut:
            case QEvent::Wheel:
                ListBox::ReportClosedEdits();
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

void installClosedEditGate()
{
    static ClosedEditGate *gate = nullptr;
    if (gate == nullptr && QCoreApplication::instance() != nullptr) {
        gate = new ClosedEditGate;
        gate->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(gate);
    }
}

} // namespace

// Hands painting and editors back to the list box, which owns the notifications.
class ListBoxDelegate final : public QStyledItemDelegate
{
public:
    explicit ListBoxDelegate(ListBox *list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        m_list->paintCell(*painter, option.rect, index.row(), index.column(),
                          option.state.testFlag(QStyle::State_Selected));
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return {m_list->columnWidth(index.column()), m_list->RowHeight()};
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return m_list->CreateCellEditor(parent, index.row(), index.column());
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            // The whole text is selected, so typing replaces it.
            line->setText(index.data(Qt::EditRole).toString());
            line->selectAll();
        } else
            QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            model->setData(index, line->text(), Qt::EditRole);
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        editor->setGeometry(option.rect);
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *line = qobject_cast<QLineEdit *>(object);
        // While the editor's refusal is shown the message box has the focus: the editor stays.
        if (m_holding && line && (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide))
            return false;
        if (line && event->type() == QEvent::KeyPress && !m_holding) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            const bool ends =
                key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab;
            const QModelIndex index = m_list->m_editIndex;
            if (ends && index.isValid() && m_list->indexWidget(index) == line) {
                const QString problem = m_list->EditedTextProblem(index.row(), index.column(), line->text());
                if (!problem.isEmpty()) {
                    const QPointer<QLineEdit> editor(line);
                    m_holding = true;
                    Modal::Get().MsgBox(problem);
                    m_holding = false;
                    if (editor) {
                        // Back to the editor, the refused text selected for correcting.
                        editor->activateWindow();
                        editor->setFocus(Qt::OtherFocusReason);
                        editor->selectAll();
                    }
                    return true;
                }
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    ListBox *m_list;
    bool m_holding = false;
};

ListBox::ListBox(QWidget *parent) : QTableView(parent)
{
    m_model = new ListBoxModel(this);
    m_model->editable = [this](int row, int column) {
        if (row == m_forcedEditRow && column == m_forcedEditColumn)
            return true;
        const int type = CellType(row, column);
        return type == TypeEditable || (type == TypeDefault && ColumnType(column) == TypeEditable);
    };
    setModel(m_model);
    m_delegate = new ListBoxDelegate(this);
    setItemDelegate(m_delegate);

    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);

    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(RowHeight());
    horizontalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);

    connect(m_model, &QAbstractItemModel::modelReset, this, &ListBox::checkChange);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &ListBox::checkChange);
    m_alignments.fill(AlignDefault, 1);
    m_alignmentOffsets.fill(0, 1);
    m_columnCellTypes.fill(TypeDefault, 1);
    allLists().append(this);
    installClosedEditGate();
}

ListBox::~ListBox()
{
    allLists().removeOne(this);
    if (m_closedEdit)
        --s_closedEdits;
}

void ListBox::EnsureOpened()
{
    if (m_opened)
        return;
    m_opened = true;
    Event_Open();
}

int ListBox::ColumnCount() const
{
    return m_model->Columns();
}

void ListBox::ColumnCount(int count)
{
    count = std::max(1, count);
    m_model->SetColumns(count);
    m_alignments.resize(count, AlignDefault);
    m_alignmentOffsets.resize(count, 0);
    m_columnCellTypes.resize(count, TypeDefault);
    layoutColumns();
}

void ListBox::InitialValue(const QString &value)
{
    m_initialValue = value;
    m_headings = value.split(QLatin1Char('\t'));
    m_model->SetHeadings(m_headings);
}

QString ListBox::Heading(int column) const
{
    if (column < 0 || column >= m_headings.size())
        return {};
    return m_headings.at(column);
}

bool ListBox::HasHeader() const
{
    return !horizontalHeader()->isHidden();
}

void ListBox::HasHeader(bool value)
{
    horizontalHeader()->setHidden(!value);
}

int ListBox::HeaderHeight() const
{
    if (horizontalHeader()->isHidden())
        return 0;
    return horizontalHeader()->height() > 0 ? horizontalHeader()->height() : horizontalHeader()->sizeHint().height();
}

void ListBox::ColumnWidths(const QString &value)
{
    m_columnWidths = value;
    layoutColumns();
}

int ListBox::ColumnPixelWidth(int column) const
{
    if (column < 0 || column >= ColumnCount() || isColumnHidden(column))
        return 0;
    return columnWidth(column);
}

int ListBox::ColumnLeft(int column) const
{
    if (column < 0 || column >= ColumnCount())
        return 0;
    int left = 0;
    for (int c = 0; c < column; ++c)
        left += ColumnPixelWidth(c);
    return left;
}

int ListBox::ColumnAlignment(int column) const
{
    return column >= 0 && column < m_alignments.size() ? m_alignments.at(column) : AlignDefault;
}

void ListBox::ColumnAlignment(int column, int alignment)
{
    if (column < 0 || column >= m_alignments.size())
        return;
    m_alignments[column] = alignment;
    viewport()->update();
    Q_EMIT ColumnsLaidOut();
}

int ListBox::ColumnAlignmentOffset(int column) const
{
    return column >= 0 && column < m_alignmentOffsets.size() ? m_alignmentOffsets.at(column) : 0;
}

void ListBox::ColumnAlignmentOffset(int column, int offset)
{
    if (column < 0 || column >= m_alignmentOffsets.size())
        return;
    m_alignmentOffsets[column] = offset;
    viewport()->update();
}

void ListBox::DefaultRowHeight(int height)
{
    m_defaultRowHeight = std::max(0, height);
    verticalHeader()->setDefaultSectionSize(RowHeight());
    viewport()->update();
}

int ListBox::RowHeight() const
{
    if (m_defaultRowHeight > 0)
        return m_defaultRowHeight;
    return fontMetrics().height() + 4;
}

void ListBox::GridLinesVertical(int style)
{
    m_gridLinesVertical = style;
    viewport()->update();
}

void ListBox::AddRow()
{
    AddRows(1);
}

void ListBox::AddRow(const QStringList &texts)
{
    AddRows(1);
    const int row = m_lastIndex;
    const int n = std::min<int>(int(texts.size()), ColumnCount());
    for (int c = 0; c < n; ++c)
        m_model->At(row, c)->setText(texts.at(c));
}

void ListBox::AddRows(int count)
{
    if (count <= 0)
        return;
    EnsureOpened();
    m_model->AppendRows(count);
    m_lastIndex = m_model->StoredRows() - 1;
}

void ListBox::RemoveRow(int row)
{
    if (row < 0 || row >= ListCount())
        return;
    // The open edit is stored first; its handler may rebuild the list, so the row is found again.
    const RowRef ref = RefOfRow(row);
    if (CommitEdit()) {
        row = RowOf(ref);
        if (row < 0)
            return;
    }
    // Removing the selected row leaves no row selected (the view would select a neighbour).
    if (Selected(row) || (selectionModel()->currentIndex().isValid() && selectionModel()->currentIndex().row() == row))
        selectionModel()->clear();
    m_model->RemoveRow(row);
    ++m_generation;
    if (m_lastIndex >= ListCount())
        m_lastIndex = ListCount() - 1;
    checkChange();
}

void ListBox::DeleteAllRows()
{
    EnsureOpened();
    // Whatever refills or clears the list stores its open edit first: the handler of that edit
    // may itself rebuild the list, which is then cleared again here for the caller's rows.
    CommitEdit();
    m_model->Clear();
    ++m_generation;
    m_lastIndex = -1;
    checkChange();
}

int ListBox::ListCount() const
{
    return m_model->StoredRows();
}

QVariant ListBox::RowTag(int row) const
{
    return m_model->RowTag(row);
}

void ListBox::RowTag(int row, const QVariant &tag)
{
    m_model->SetRowTag(row, tag);
}

int ListBox::ListIndex() const
{
    if (!selectionModel())
        return -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ListBox::ListIndex(int row)
{
    flushRows();
    if (row < 0 || row >= ListCount()) {
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    } else {
        const QModelIndex index = m_model->index(row, 0);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    checkChange();
}

bool ListBox::Selected(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return false;
    return selectionModel()->isRowSelected(row, QModelIndex());
}

void ListBox::Selected(int row, bool value)
{
    if (value)
        ListIndex(row);
    else if (Selected(row))
        ListIndex(-1);
}

int ListBox::ScrollPosition() const
{
    return verticalScrollBar()->value();
}

void ListBox::ScrollPosition(int row)
{
    flushRows();
    executeDelayedItemsLayout();
    verticalScrollBar()->setValue(std::max(0, row));
}

bool ListBox::IsCell(int row, int column) const
{
    return m_model->At(row, column) != nullptr;
}

QString ListBox::Cell(int row, int column) const
{
    return m_model->Text(row, column);
}

bool ListBox::Cell(int row, int column, const QString &text)
{
    ListBoxModel::CellData *cell = m_model->At(row, column);
    if (!cell)
        return false;
    cell->setText(text);
    m_model->CellChanged(row, column);
    return true;
}

QVariant ListBox::CellTag(int row, int column) const
{
    const ListBoxModel::CellData *cell = m_model->At(row, column);
    return cell ? cell->tag() : QVariant();
}

bool ListBox::CellTag(int row, int column, const QVariant &tag)
{
    ListBoxModel::CellData *cell = m_model->At(row, column);
    if (!cell)
        return false;
    m_model->KeepText(row, column);
    cell->setTag(tag);
    m_model->CellChanged(row, column);
    return true;
}

int ListBox::CellType(int row, int column) const
{
    return m_model->CellType(row, column);
}

void ListBox::CellType(int row, int column, int type)
{
    m_model->SetCellType(row, column, type);
}

int ListBox::CellAlignment(int row, int column) const
{
    return m_model->CellAlignment(row, column);
}

void ListBox::CellAlignment(int row, int column, int alignment)
{
    m_model->SetCellAlignment(row, column, alignment);
    m_model->CellChanged(row, column);
}

int ListBox::ColumnType(int column) const
{
    return column >= 0 && column < m_columnCellTypes.size() ? m_columnCellTypes.at(column) : TypeDefault;
}

void ListBox::ColumnType(int column, int type)
{
    if (column >= 0 && column < m_columnCellTypes.size())
        m_columnCellTypes[column] = type;
}

void ListBox::EditCell(int row, int column)
{
    if (!IsCell(row, column))
        return;
    flushRows();
    // One editor at a time: the open one is committed and reported first; its handler may
    // rebuild the list, so the cell is found again by its row.
    const RowRef target = RefOfRow(row);
    if (CommitEdit()) {
        row = RowOf(target);
        if (row < 0 || !IsCell(row, column))
            return;
        flushRows();
    }
    const QModelIndex index = m_model->index(row, column);
    m_forcedEditRow = row;
    m_forcedEditColumn = column;
    m_editIndex = index;
    m_editCommitted = false;
    m_editStartText = Cell(row, column);
    scrollTo(index);
    const bool opened = edit(index, QAbstractItemView::AllEditTriggers, nullptr);
    m_forcedEditRow = -1;
    m_forcedEditColumn = -1;
    if (!opened)
        m_editIndex = QPersistentModelIndex();
}

QModelIndex ListBox::CellIndex(int row, int column) const
{
    flushRows();
    return IsCell(row, column) ? m_model->index(row, column) : QModelIndex();
}

QRect ListBox::CellRect(int row, int column) const
{
    const QModelIndex index = CellIndex(row, column);
    return index.isValid() ? visualRect(index) : QRect();
}

bool ListBox::IsEditing() const
{
    return ActiveEditor() != nullptr;
}

QWidget *ListBox::ActiveEditor() const
{
    if (!m_editIndex.isValid())
        return nullptr;
    return indexWidget(m_editIndex);
}

bool ListBox::CommitEdit()
{
    if (QWidget *editor = ActiveEditor()) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    if (!m_closedEdit)
        return false;
    reportEdit();
    return true;
}

void ListBox::ReportClosedEdits()
{
    const QList<QPointer<ListBox>> lists(allLists().cbegin(), allLists().cend());
    for (const QPointer<ListBox> &list : lists) {
        if (list && allLists().contains(list.data()) && list->m_closedEdit)
            list->reportEdit();
    }
}

void ListBox::CommitEditsOutside(const QObject *target)
{
    const QList<QPointer<ListBox>> lists(allLists().cbegin(), allLists().cend());
    for (const QPointer<ListBox> &list : lists) {
        if (!list || !allLists().contains(list.data()) || !list->IsEditing())
            continue;
        // The wheel over the list itself scrolls it, the edit staying open.
        bool inside = false;
        for (const QObject *o = target; o != nullptr && !inside; o = o->parent())
            inside = o == list.data();
        if (!inside)
            list->CommitEdit();
    }
}

bool ListBox::CommitAllEdits()
{
    bool any = false;
    // A handler may make or destroy lists: each one is looked up again before it is asked.
    const QList<QPointer<ListBox>> lists(allLists().cbegin(), allLists().cend());
    for (const QPointer<ListBox> &list : lists) {
        if (list && allLists().contains(list.data()))
            any = list->CommitEdit() || any;
    }
    return any;
}

ListBox::RowRef ListBox::RefOfRow(int row) const
{
    RowRef ref;
    ref.row = row;
    ref.tag = RowTag(row);
    ref.generation = m_generation;
    return ref;
}

int ListBox::RowOf(const RowRef &ref) const
{
    if (ref.row < 0)
        return -1;
    if (ref.generation == m_generation)
        return ref.row < ListCount() ? ref.row : -1;
    if (!ref.tag.isValid())
        return -1;
    int found = -1;
    for (int row = 0; row < ListCount(); ++row) {
        if (m_model->RowTag(row) != ref.tag)
            continue;
        if (found >= 0)
            return -1; // two rows share the tag: neither is surely the one meant
        found = row;
    }
    return found;
}

void ListBox::SetPopupMenuHook(PopupMenuHook hook)
{
    popupHook() = std::move(hook);
}

QAction *ListBox::ExecPopupMenu(QMenu &menu, QPoint globalPos)
{
    if (popupHook())
        return popupHook()(menu, globalPos);
    return menu.exec(globalPos);
}

int ListBox::TextWidth(const QFontMetricsF &fm, const QString &text)
{
    return int(std::ceil(fm.horizontalAdvance(text) - 1e-6));
}

QFontMetricsF ListBox::CellMetrics() const
{
    return QFontMetricsF(viewport()->font(), viewport());
}

ListBox::CellTextPlacement ListBox::PlaceCellText(const QFontMetricsF &fm, int row, int column, const QString &text,
                                                  int width) const
{
    CellTextPlacement place{text, kCellPadding, false};
    if (text.isEmpty())
        return place;
    // The text is placed in the part of the cell that the cell's drawings leave.
    const QMargins insets = CellTextInsets(column);
    if (insets.left() > 0 || insets.right() > 0) {
        const int inner = std::max(0, width - insets.left() - insets.right());
        CellTextPlacement innerPlace = PlaceCellTextIn(fm, row, column, text, inner);
        innerPlace.x += insets.left();
        return innerPlace;
    }
    return PlaceCellTextIn(fm, row, column, text, width);
}

namespace {

// Where a text ends in an amount ("…, Balance: -281746.81"), the index at which the amount starts;
// -1 when it does not. Shortening keeps such an amount whole.
qsizetype trailingAmountStart(const QString &text)
{
    qsizetype i = text.size();
    bool digits = false;
    bool point = false;
    while (i > 0) {
        const QChar ch = text.at(i - 1);
        if (ch.isDigit())
            digits = true;
        else if (ch == QLatin1Char('.'))
            point = true;
        else if (ch != QLatin1Char('.') && ch != QLatin1Char(',') && ch != QLatin1Char(')') && ch != QLatin1Char('(') &&
                 ch != QLatin1Char('-') && ch != QLatin1Char('+'))
            break;
        --i;
    }
    // An amount has its decimals ("1234" in a name is no amount).
    if (!digits || !point || i == 0 || !text.at(i - 1).isSpace())
        return -1;
    return i;
}

// The text shortened with an ellipsis to room pixels, an amount at its end kept whole.
QString shortened(const QFontMetricsF &fm, const QString &text, int room)
{
    const qsizetype amount = trailingAmountStart(text);
    if (amount > 0) {
        const QString tail = text.mid(amount);
        const int tailWidth = ListBox::TextWidth(fm, tail);
        if (tailWidth < room) {
            const QString head = fm.elidedText(text.left(amount).trimmed(), Qt::ElideRight,
                                               room - tailWidth - ListBox::TextWidth(fm, QStringLiteral(" ")));
            if (!head.isEmpty())
                return head + QLatin1Char(' ') + tail;
        }
    }
    return fm.elidedText(text, Qt::ElideRight, std::max(room, 0));
}

} // namespace

ListBox::CellTextPlacement ListBox::PlaceCellTextIn(const QFontMetricsF &fm, int row, int column, const QString &text,
                                                    int width) const
{
    CellTextPlacement place{text, kCellPadding, false};
    const int textWidth = TextWidth(fm, text);
    const int cellAlignment = CellAlignment(row, column);
    const int alignment = cellAlignment != AlignDefault ? cellAlignment : ColumnAlignment(column);
    switch (alignment) {
    case AlignCenter:
        place.x = (width - textWidth) / 2;
        break;
    case AlignRight:
        place.x = width - kCellPadding - textWidth;
        break;
    case AlignDecimal: {
        // The decimal separator ends at the offset from the right edge, so the digits after it
        // and a closing parenthesis or blank fit in the room the offset leaves; text without a
        // separator ends there.
        const qsizetype point = text.indexOf(QLatin1Char('.'));
        const int before = point >= 0 ? TextWidth(fm, text.left(point + 1)) : textWidth;
        place.x = width + ColumnAlignmentOffset(column) - DecimalExtraRoom(fm) - before;
        break;
    }
    default:
        break;
    }
    if (place.x >= kCellEdge && place.x + textWidth <= width - kCellEdge)
        return place;
    // Whole, but not where the alignment wants it: kept whole and moved inside the cell, down to
    // one pixel from either edge, before it is ever shortened.
    const int room = width - 2 * kCellPadding;
    if (textWidth <= width - 2 * kTightEdge) {
        const int edge = textWidth <= width - 2 * kCellEdge ? kCellEdge : kTightEdge;
        place.x = std::clamp(place.x, edge, width - edge - textWidth);
        return place;
    }
    // Too wide for the cell: a number is never shown in part, a text ends in an ellipsis.
    place.elided = true;
    if (CellIsNumber(row, column)) {
        const int hash = std::max(1, TextWidth(fm, QStringLiteral("#")));
        place.text = QString(std::max(1, room / hash), QLatin1Char('#'));
    } else {
        place.text = shortened(fm, text, room);
        if (place.text.isEmpty())
            place.text = QString(QChar(0x2026));
    }
    const int shownWidth = TextWidth(fm, place.text);
    if (alignment == AlignRight || alignment == AlignDecimal)
        place.x = width - kCellPadding - shownWidth;
    else if (alignment == AlignCenter)
        place.x = (width - shownWidth) / 2;
    else
        place.x = kCellPadding;
    return place;
}

int ListBox::DecimalExtraRoom(const QFontMetricsF &fm)
{
    // The offset leaves 7 pixels right of the digits for a closing parenthesis and the edge;
    // a font whose parenthesis is wider moves the column's separators left by the difference,
    // all alike, so that "(1,037.70)" never touches the border.
    return std::max(0, TextWidth(fm, QStringLiteral(")")) + kCellEdge - 7);
}

ListBox::CellTextPlacement ListBox::PlaceCellTextInView(const QFontMetricsF &fm, int row, int column,
                                                        const QString &text, int width, int visibleLeft,
                                                        int visibleRight) const
{
    CellTextPlacement place = PlaceCellText(fm, row, column, text, width);
    if (visibleLeft <= 0 && visibleRight >= width)
        return place;
    // A cell partly scrolled out of view: a text that would be cut by the edge of the view is
    // placed in the part that is in view. A number is shown whole there or not at all (its
    // column scrolls on); a text is shortened with an ellipsis, an amount at its end kept whole.
    const int textWidth = TextWidth(fm, place.text);
    if (place.x >= visibleLeft + kCellEdge && place.x + textWidth <= visibleRight - kCellEdge)
        return place;
    const int shown = std::max(0, visibleRight - visibleLeft);
    if (CellIsNumber(row, column) && TextWidth(fm, text) > shown - 2 * kTightEdge) {
        place.text.clear();
        place.elided = true;
        place.x = visibleLeft;
        return place;
    }
    place = PlaceCellText(fm, row, column, text, shown);
    place.x += visibleLeft;
    return place;
}

QString ListBox::ShownCellText(int row, int column) const
{
    if (row < 0 || row >= ListCount() || column < 0 || column >= ColumnCount())
        return {};
    const int width = ColumnPixelWidth(column);
    const int left = columnViewportPosition(column);
    const int right = left + width;
    const int shownLeft = std::max(left, 0) - left;
    const int shownRight = std::min(right, viewport()->width()) - left;
    return PlaceCellTextInView(CellMetrics(), row, column, Cell(row, column), width, shownLeft, shownRight).text;
}

bool ListBox::CellIsNumber(int, int) const
{
    return false;
}

void ListBox::DrawCellText(QPainter &g, int row, int column, const QString &text, int width, int height) const
{
    drawCellTextInView(g, row, column, text, width, height, 0, width);
}

void ListBox::drawCellTextInView(QPainter &g, int row, int column, const QString &text, int width, int height,
                                 int visibleLeft, int visibleRight) const
{
    if (text.isEmpty())
        return;
    const QFontMetricsF fm(g.font(), g.device());
    const CellTextPlacement place = PlaceCellTextInView(fm, row, column, text, width, visibleLeft, visibleRight);
    if (place.text.isEmpty())
        return;
    const QFontMetrics whole(g.font(), g.device());
    const int baseline = (height - whole.height()) / 2 + whole.ascent();
    g.drawText(place.x, baseline, place.text);
}

bool ListBox::Event_CellBackgroundPaint(QPainter &, int, int, int, int)
{
    return false;
}

bool ListBox::Event_CellTextPaint(QPainter &, int, int, int, int)
{
    return false;
}

bool ListBox::Event_CellClick(int, int, int, int)
{
    return false;
}

void ListBox::Event_CellAction(int, int) {}

void ListBox::Event_CellEditCancelled(int, int) {}

QString ListBox::EditedTextProblem(int, int, const QString &) const
{
    return {};
}

bool ListBox::Event_KeyDown(QKeyEvent *)
{
    return false;
}

QWidget *ListBox::CreateCellEditor(QWidget *parent, int, int column)
{
    auto *editor = new QLineEdit(parent);
    editor->setFrame(false);
    const int align = ColumnAlignment(column);
    if (align == AlignRight || align == AlignDecimal)
        editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    else if (align == AlignCenter)
        editor->setAlignment(Qt::AlignCenter);
    return editor;
}

void ListBox::showEvent(QShowEvent *event)
{
    EnsureOpened();
    QTableView::showEvent(event);
    layoutColumns();
}

void ListBox::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QTableView::rowsInserted(parent, start, end);
    // A long list filled a part at a time would otherwise repaint the same screen after each part.
    const int lastInView = rowAt(viewport()->height() - 1);
    if (lastInView >= 0 && start > lastInView)
        m_rowsAddedBelowView = true;
    else
        m_shownChangeDue = true;
}

void ListBox::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    m_shownChangeDue = true;
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

void ListBox::reset()
{
    m_shownChangeDue = true;
    QTableView::reset();
}

void ListBox::doItemsLayout()
{
    const bool onlyRowsBelow = m_rowsAddedBelowView && !m_shownChangeDue;
    m_rowsAddedBelowView = false;
    m_shownChangeDue = false;
    if (onlyRowsBelow) {
        // The scroll bar follows the new rows; the screen stays as it was.
        updateGeometries();
        return;
    }
    QTableView::doItemsLayout();
}

void ListBox::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    {
        // A resized view is painted whole: columns fitted to its new width need no paint of their own.
        const QSignalBlocker quiet(horizontalHeader());
        layoutColumns();
    }
    updateGeometries();
}

void ListBox::paintEvent(QPaintEvent *event)
{
    flushRows();
    QTableView::paintEvent(event);

    // The empty row places below the last row are painted as rows too, so stripes run to the bottom.
    const int count = m_model->rowCount();
    const int rowH = RowHeight();
    if (rowH <= 0)
        return;
    int y = 0;
    if (count > 0) {
        const int lastTop = rowViewportPosition(count - 1);
        if (lastTop < 0 && verticalScrollBar()->value() < count - 1)
            return; // last row lies below the viewport
        y = lastTop + rowHeight(count - 1);
    }
    const int height = viewport()->height();
    if (y >= height)
        return;
    QPainter painter(viewport());
    for (int row = count; y < height; ++row, y += rowH) {
        for (int c = 0; c < ColumnCount(); ++c) {
            if (isColumnHidden(c) || columnWidth(c) <= 0)
                continue;
            paintCell(painter, QRect(columnViewportPosition(c), y, columnWidth(c), rowH), row, c, false);
        }
    }
}

bool ListBox::viewportEvent(QEvent *event)
{
    // A shortened text is shown whole in a tooltip.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid() && index.row() < ListCount()) {
            const QString text = Cell(index.row(), index.column());
            const QString shown = ShownCellText(index.row(), index.column());
            if (!text.isEmpty() && shown != text) {
                QToolTip::showText(help->globalPos(), text, viewport(), visualRect(index));
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QTableView::viewportEvent(event);
}

void ListBox::mousePressEvent(QMouseEvent *event)
{
    flushRows();
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid()) {
        m_lastClickGlobal = event->globalPosition().toPoint();
        const QRect rect = visualRect(index);
        const QPoint pos = event->position().toPoint();
        // A click elsewhere ends an open edit, and its handler runs before the click acts. The
        // handler may rebuild the list: the click stays with the row the user clicked, wherever
        // it went, and does nothing when that row is gone.
        const RowRef clicked = RefOfRow(index.row());
        const bool moved = CommitAllEdits() && RowOf(clicked) != index.row();
        const int row = moved ? RowOf(clicked) : index.row();
        bool handled = false;
        if (row >= 0) {
            try {
                handled = Event_CellClick(row, index.column(), pos.x() - rect.x(), pos.y() - rect.y());
            } catch (...) {
                // An error that a handler let through must not unwind into the event loop.
                SystemLog::Write(QStringLiteral("ListBox CellClick: unhandled error"));
                handled = true;
            }
        }
        // The list's own handling would select the row now under the pointer: the clicked one is
        // selected instead.
        if (moved && !handled && row >= 0)
            ListIndex(row);
        if (handled || moved) {
            event->accept();
            return;
        }
    }
    QTableView::mousePressEvent(event);
}

void ListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A second quick click counts as a click of its own (a yes/no cell flips twice).
    mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        Q_EMIT DoubleClick();
}

void ListBox::keyPressEvent(QKeyEvent *event)
{
    if (Event_KeyDown(event)) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ListBox::commitData(QWidget *editor)
{
    QTableView::commitData(editor);
    if (m_editIndex.isValid() && indexWidget(m_editIndex) == editor)
        m_editCommitted = true;
}

void ListBox::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    const bool ours = m_editIndex.isValid() && indexWidget(m_editIndex) == editor;
    const int row = m_editIndex.row();
    const int column = m_editIndex.column();
    const bool committed = m_editCommitted;
    if (ours) {
        m_editIndex = QPersistentModelIndex();
        m_editCommitted = false;
    }
    // Tab ends the edit here; it never walks on to open the next cell.
    if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem)
        hint = QAbstractItemDelegate::NoHint;
    QTableView::closeEditor(editor, hint);
    if (!ours)
        return;
    // An edit closed before and not yet reported goes first.
    if (m_closedEdit)
        reportEdit();
    ClosedEdit closed;
    closed.ref = RefOfRow(row);
    closed.column = column;
    closed.committed = committed;
    closed.text = Cell(row, column);
    closed.startText = m_editStartText;
    m_closedEdit = closed;
    ++s_closedEdits;
    // The notification comes once the editor is gone, so its handler may rebuild the list; an
    // action that must see the edit stored first reports it sooner (CommitEdit).
    QTimer::singleShot(0, this, [this] {
        if (m_closedEdit)
            reportEdit();
    });
}

void ListBox::reportEdit()
{
    const ClosedEdit closed = *std::exchange(m_closedEdit, std::nullopt);
    --s_closedEdits;
    const int row = RowOf(closed.ref);
    if (row < 0) {
        SystemLog::Write(QStringLiteral("ListBox CellAction: the edited row is gone"));
        // A change typed by the user that can no longer be stored is told, never only logged.
        if (closed.committed && closed.text != closed.startText)
            Modal::Get().MsgBox(QStringLiteral("\u201C%1\u201D was not stored: the row it was typed into is no "
                                               "longer in the list. Please type it again.")
                                    .arg(closed.text));
        return;
    }
    try {
        if (closed.committed) {
            // A rebuild in between wrote the stored value back into the cell.
            if (Cell(row, closed.column) != closed.text)
                Cell(row, closed.column, closed.text);
            Event_CellAction(row, closed.column);
        } else {
            Event_CellEditCancelled(row, closed.column);
        }
    } catch (...) {
        SystemLog::Write(QStringLiteral("ListBox CellAction: unhandled error"));
    }
}

void ListBox::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QTableView::selectionChanged(selected, deselected);
    checkChange();
}

void ListBox::paintCell(QPainter &painter, const QRect &rect, int row, int column, bool selected)
{
    const int width = rect.width();
    const int height = rect.height();
    painter.save();
    painter.translate(rect.topLeft());
    painter.setClipRect(0, 0, width, height, Qt::IntersectClip);
    if (!Event_CellBackgroundPaint(painter, row, column, width, height))
        defaultBackground(painter, row, width, height, selected);
    if (row < m_model->StoredRows()) {
        const ListBoxModel::CellData *cell = m_model->At(row, column);
        painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
        if (!Event_CellTextPaint(painter, row, column, kCellPadding, 0) && cell) {
            // The part of the cell in view, in the cell's own coordinates.
            const int shownLeft = std::max(rect.left(), 0) - rect.left();
            const int shownRight = std::min(rect.right() + 1, viewport()->width()) - rect.left();
            drawCellTextInView(painter, row, column, m_model->Text(row, column), width, height, shownLeft, shownRight);
        }
    }
    drawColumnLine(painter, column, width, height);
    painter.restore();
}

void ListBox::drawColumnLine(QPainter &g, int column, int width, int height) const
{
    if (m_gridLinesVertical <= GridLinesNone)
        return;
    int last = ColumnCount() - 1;
    while (last > 0 && ColumnPixelWidth(last) == 0)
        --last;
    if (column >= last)
        return;
    const int thickness = m_gridLinesVertical == GridLinesThickSolid ? 2 : 1;
    QPen pen(palette().color(QPalette::Mid), 1);
    pen.setCapStyle(Qt::FlatCap);
    if (m_gridLinesVertical == GridLinesThinDotted)
        pen.setStyle(Qt::DotLine);
    g.save();
    g.setRenderHint(QPainter::Antialiasing, false);
    g.setPen(pen);
    const int x = width - thickness;
    for (int i = 0; i < thickness; ++i)
        g.drawLine(x + i, 0, x + i, height);
    g.restore();
}

void ListBox::defaultBackground(QPainter &g, int row, int width, int height, bool selected) const
{
    QColor fill = palette().color(QPalette::Base);
    if (selected)
        fill = palette().color(QPalette::Highlight);
    else if (alternatingRowColors() && row % 2 == 1)
        fill = palette().color(QPalette::AlternateBase);
    g.fillRect(0, 0, width, height, fill);
}

void ListBox::ColumnMinimumWidths(const QList<int> &widths)
{
    m_minimumWidths = widths;
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    layoutColumns();
}

void ListBox::ColumnElides(int column, bool value)
{
    if (column < 0)
        return;
    if (m_elides.size() <= column)
        m_elides.resize(column + 1, false);
    m_elides[column] = value;
}

void ListBox::TitleMinimumWidths(const QList<int> &widths)
{
    if (widths == m_titleMinimumWidths)
        return;
    m_titleMinimumWidths = widths;
    layoutColumns();
}

QMargins ListBox::CellTextInsets(int) const
{
    return {};
}

void ListBox::layoutColumns()
{
    const int columns = ColumnCount();
    const int available = std::max(0, viewport()->width());
    const QStringList entries = m_columnWidths.split(QLatin1Char(','));
    QList<int> widths(columns, -1); // -1: a share of the rest
    int fixed = 0;
    int stars = 0;
    for (int c = 0; c < columns; ++c) {
        const QString entry = (m_columnWidths.isEmpty() || c >= entries.size()) ? QString() : entries.at(c).trimmed();
        bool ok = false;
        if (entry.endsWith(QLatin1Char('%'))) {
            const double pct = entry.chopped(1).trimmed().toDouble(&ok);
            if (ok)
                widths[c] = std::max(0, int(pct * available / 100.0));
        } else if (!entry.isEmpty() && entry != QLatin1String("*")) {
            const double px = entry.toDouble(&ok);
            if (ok)
                widths[c] = std::max(0, int(px));
        }
        if (widths[c] < 0)
            ++stars;
        else
            fixed += widths[c];
    }
    int rest = std::max(0, available - fixed);
    for (int c = 0; c < columns; ++c) {
        if (widths[c] >= 0)
            continue;
        const int share = stars > 1 ? rest / stars : rest;
        widths[c] = share;
        rest -= share;
        --stars;
    }
    // A shown column never gets less than its minimum: when the shares leave a column too
    // narrow for what it holds, the list scrolls sideways instead.
    int total = 0;
    for (int c = 0; c < columns; ++c) {
        if (widths[c] > 0 && c < m_minimumWidths.size())
            widths[c] = std::max(widths[c], m_minimumWidths.at(c));
        if (widths[c] > 0 && c < m_titleMinimumWidths.size())
            widths[c] = std::max(widths[c], m_titleMinimumWidths.at(c));
        total += std::max(widths[c], 0);
    }
    // Raising columns to their minimums passes the width by what the others then give back: the
    // columns wider than their minimums give it, each in proportion to what it has beyond its
    // minimum (rounding is settled from the last). Only then does the list scroll sideways.
    const auto least = [this](int c) { return std::max(m_minimumWidths.value(c), m_titleMinimumWidths.value(c)); };
    if (total > available) {
        int spare = 0;
        for (int c = 0; c < columns; ++c)
            if (widths[c] > 0)
                spare += std::max(0, widths[c] - least(c));
        const int excess = std::min(total - available, spare);
        if (excess > 0 && spare > 0) {
            for (int c = 0; c < columns; ++c) {
                if (widths[c] <= 0)
                    continue;
                const int give = int(qint64(std::max(0, widths[c] - least(c))) * excess / spare);
                widths[c] -= give;
                total -= give;
            }
        }
        for (int c = columns - 1; c >= 0 && total > available; --c) {
            if (widths[c] <= 0)
                continue;
            const int give = std::min(total - available, widths[c] - least(c));
            if (give > 0) {
                widths[c] -= give;
                total -= give;
            }
        }
    }
    if (total > available && horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    for (int c = 0; c < columns; ++c) {
        if (widths[c] <= 0) {
            setColumnHidden(c, true);
        } else {
            setColumnHidden(c, false);
            setColumnWidth(c, widths[c]);
        }
    }
    Q_EMIT ColumnsLaidOut();
}

void ListBox::flushRows() const
{
    m_model->Flush();
}

void ListBox::checkChange()
{
    const int index = ListIndex();
    if (index == m_reportedIndex)
        return;
    m_reportedIndex = index;
    Q_EMIT Change();
}
