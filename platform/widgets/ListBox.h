#pragma once

#include <QMargins>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QVariant>

#include <functional>
#include <optional>

class ListBoxModel;
class ListBoxDelegate;
class QAction;
class QMenu;
class QFontMetricsF;
class QPainter;

// Our list box: rows of cells, each cell a display text and a typed tag, one tag per row,
// single selection. Built on Qt's model/view with no item object per cell, so lists of
// 100,000 rows stay fast. Subclasses hook the notifications through the Event_ virtuals.
class ListBox : public QTableView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListBox)
    // Read by name by the heading strip, which draws its dividers to match.
    Q_PROPERTY(int GridLinesVertical READ GridLinesVertical WRITE GridLinesVertical)

public:
    // Column alignment codes.
    enum Alignment : int
    {
        AlignDefault = 0,
        AlignLeft = 1,
        AlignCenter = 2,
        AlignRight = 3,
        AlignDecimal = 4
    };
    // Styles of the lines between columns; the default and none draw no line.
    enum GridLineStyle : int
    {
        GridLinesDefault = 0,
        GridLinesNone = 1,
        GridLinesThinDotted = 2,
        GridLinesThinSolid = 3,
        GridLinesThickSolid = 4
    };
    // Cell types: a cell of TypeEditable may carry an in-place editor.
    enum CellTypes : int
    {
        TypeDefault = 0,
        TypeNormal = 1,
        TypeEditable = 3
    };

    explicit ListBox(QWidget *parent = nullptr);
    ~ListBox() override;

    // Runs the opening (Event_Open) once: at the first show or the first row operation,
    // whichever comes first, so a list filled before it is shown is opened before the fill.
    void EnsureOpened();
    bool IsOpened() const { return m_opened; }

    // Columns.
    int ColumnCount() const;
    void ColumnCount(int count);
    // Headings separated by tab characters.
    QString InitialValue() const { return m_initialValue; }
    void InitialValue(const QString &value);
    // The heading of one column; blank when there is none.
    QString Heading(int column) const;
    bool HasHeader() const;
    void HasHeader(bool value);
    // The height of the list's own heading row (0 when hidden).
    int HeaderHeight() const;
    // Widths text: one comma-separated entry per column, pixels ("100"), a percentage of the
    // list's width ("42.5%"), "0" for a hidden column or "*" for a share of what is left.
    QString ColumnWidths() const { return m_columnWidths; }
    void ColumnWidths(const QString &value);
    // The least width in pixels of each shown column, whatever its share; a list whose columns
    // then pass its width scrolls sideways.
    QList<int> ColumnMinimumWidths() const { return m_minimumWidths; }
    void ColumnMinimumWidths(const QList<int> &widths);
    // The least width of each column that its title needs where it is drawn (the heading strip
    // tells it); kept like the minimum widths, and counted by a fitting of the columns.
    QList<int> TitleMinimumWidths() const { return m_titleMinimumWidths; }
    void TitleMinimumWidths(const QList<int> &widths);
    // A column whose texts may be shortened with an ellipsis (whole in a tooltip) where the list is
    // too narrow for every column whole: it gives up width, down to its minimum, before the list
    // scrolls sideways. Other columns keep the width of their widest value.
    bool ColumnElides(int column) const { return m_elides.value(column, false); }
    void ColumnElides(int column, bool value);
    // Pixel width and left edge of a column as laid out now (0 for a hidden one).
    int ColumnPixelWidth(int column) const;
    int ColumnLeft(int column) const;
    int ColumnAlignment(int column) const;
    void ColumnAlignment(int column, int alignment);
    // Decimal alignment: place of the decimal separator from the column's right edge.
    int ColumnAlignmentOffset(int column) const;
    void ColumnAlignmentOffset(int column, int offset);
    // Row height in pixels; 0 gives the list's own height from its font.
    int DefaultRowHeight() const { return m_defaultRowHeight; }
    void DefaultRowHeight(int height);
    int RowHeight() const;
    // Vertical lines between the columns (a GridLineStyle), none after the last shown column.
    int GridLinesVertical() const { return m_gridLinesVertical; }
    void GridLinesVertical(int style);

    // Rows.
    void AddRow();
    void AddRow(const QStringList &texts);
    // Appends count empty rows at once.
    void AddRows(int count);
    void RemoveRow(int row);
    void DeleteAllRows();
    int ListCount() const;
    int LastIndex() const { return m_lastIndex; }
    QVariant RowTag(int row) const;
    void RowTag(int row, const QVariant &tag);
    // The selected row, -1 for none; setting it selects that row (-1 clears).
    int ListIndex() const;
    void ListIndex(int row);
    bool Selected(int row) const;
    void Selected(int row, bool value);
    // Index of the first visible row.
    int ScrollPosition() const;
    void ScrollPosition(int row);

    // Cells. Out-of-range rows or columns read as empty and are not written (the setters give false).
    bool IsCell(int row, int column) const;
    QString Cell(int row, int column) const;
    bool Cell(int row, int column, const QString &text);
    QVariant CellTag(int row, int column) const;
    bool CellTag(int row, int column, const QVariant &tag);
    int CellType(int row, int column) const;
    void CellType(int row, int column, int type);
    // Alignment of one cell; AlignDefault follows the column's alignment.
    int CellAlignment(int row, int column) const;
    void CellAlignment(int row, int column, int alignment);
    // Column-wide cell type (TypeDefault unless set).
    int ColumnType(int column) const;
    void ColumnType(int column, int type);
    // Opens the in-place editor on the cell with its current text.
    void EditCell(int row, int column);
    bool IsEditing() const;
    // Ends the open in-place edit now, as Return does, and runs its notification before
    // returning (Event_CellAction; Event_CellEditCancelled for an edit abandoned by Escape).
    // An edit that has closed but not yet been reported is reported now too. The handler may
    // rebuild the list: a caller that holds a row number finds its row again with RowOf.
    // True when an edit was reported.
    bool CommitEdit();
    // CommitEdit on every list box. Whatever ends an edit without taking the keyboard focus
    // (a click on a drawn control, a page switch, a pop-up menu or picker, the window closing)
    // calls this before it acts, so the typed text is stored and not thrown away.
    static bool CommitAllEdits();
    // Reports the edits that have closed and wait for their report; leaves open editors open.
    static void ReportClosedEdits();
    // Commits the open edits of every list except those that hold target (a wheel turned over
    // another control ends an edit as a click there does).
    static void CommitEditsOutside(const QObject *target);

    // A row named so that it can be found again after the list was rebuilt: by its number while
    // no row was removed, by its row tag after.
    struct RowRef
    {
        int row = -1;
        QVariant tag;
        quint64 generation = 0;
    };
    RowRef RefOfRow(int row) const;
    // The row's number now; -1 when it is gone, or when it has no tag (or shares it) and the
    // list was rebuilt.
    int RowOf(const RowRef &ref) const;
    // The model index and the place in the viewport of a cell (invalid when there is no such cell).
    QModelIndex CellIndex(int row, int column) const;
    QRect CellRect(int row, int column) const;
    // The editor's widget while a cell is edited (for tests and key handling), else nullptr.
    QWidget *ActiveEditor() const;

    // Where the last click on a cell was, on the screen.
    QPoint LastClickGlobalPos() const { return m_lastClickGlobal; }

    // Pop-up menus of lists run through this, so tests can choose an entry headless.
    // The hook gets the menu and the screen point and returns the chosen action or nullptr.
    using PopupMenuHook = std::function<QAction *(QMenu &menu, QPoint globalPos)>;
    static void SetPopupMenuHook(PopupMenuHook hook);
    static QAction *ExecPopupMenu(QMenu &menu, QPoint globalPos);

    // The default drawing of a cell's text (alignment, decimal alignment) in the painter's pen.
    // A text that does not fit its cell ends in an ellipsis; a number that does not fit is shown
    // as "#" marks across the cell, never in part.
    void DrawCellText(QPainter &g, int row, int column, const QString &text, int width, int height) const;
    // Where and what a cell's text is drawn in a cell of that width with these font metrics.
    struct CellTextPlacement
    {
        QString text;
        int x = 0;
        bool elided = false;
    };
    // Widths are measured as the painter draws: the exact advance, rounded up to whole pixels.
    CellTextPlacement PlaceCellText(const QFontMetricsF &fm, int row, int column, const QString &text, int width) const;
    // The width of a text where the cells are drawn, in whole pixels (the exact advance rounded up).
    static int TextWidth(const QFontMetricsF &fm, const QString &text);
    // The metrics the cells are drawn and measured with.
    QFontMetricsF CellMetrics() const;
    // How much further left than its offset a decimal column puts its separators in this font.
    static int DecimalExtraRoom(const QFontMetricsF &fm);
    // The same for a cell of which only the part from visibleLeft to visibleRight is in view.
    CellTextPlacement PlaceCellTextInView(const QFontMetricsF &fm, int row, int column, const QString &text, int width,
                                          int visibleLeft, int visibleRight) const;
    // The text a cell shows now, at its column's width and scroll position (its own text when it
    // fits and is in view).
    QString ShownCellText(int row, int column) const;

    ListBoxModel *Model() const { return m_model; }

Q_SIGNALS:
    // The selected row changed (also when the selection was cleared).
    void Change();
    // A double click on the list (on a row or beside the rows), after its press was handled.
    void DoubleClick();
    // Column pixel widths or alignments were laid out anew.
    void ColumnsLaidOut();

protected:
    // Notifications; the defaults give the plain list box's behaviour.
    virtual void Event_Open() {}
    // Paints one cell's background (0,0 is the cell's top-left). Also called for the empty row
    // places below the last row. True: the list draws no background of its own.
    virtual bool Event_CellBackgroundPaint(QPainter &g, int row, int column, int width, int height);
    // Sets the pen of the cell's text. False: the list then draws the text in that pen.
    virtual bool Event_CellTextPaint(QPainter &g, int row, int column, int x, int y);
    // A press on an existing cell. True: handled (no default selection or editing).
    virtual bool Event_CellClick(int row, int column, int x, int y);
    // An in-place edit was committed; the cell's text already holds the edited text.
    // Runs after the editor has closed.
    virtual void Event_CellAction(int row, int column);
    // An in-place edit was abandoned (Escape); the cell keeps whatever text it had.
    virtual void Event_CellEditCancelled(int row, int column);
    // What is wrong with a text typed into a cell, in words for the user; empty when the cell can
    // take it. Return or Tab on a refused text shows this and keeps the editor open with the text;
    // an edit ended otherwise is reported as usual and its handler says it. The default takes all.
    virtual QString EditedTextProblem(int row, int column, const QString &text) const;
    // A key while the list has the focus. True: consumed.
    virtual bool Event_KeyDown(QKeyEvent *event);
    // Whether a cell holds a number (never shown in part); the default says no.
    virtual bool CellIsNumber(int row, int column) const;
    // Room at the left and right of a column's cells that drawings of the cell take, beside the
    // text's own padding; the default is none.
    virtual QMargins CellTextInsets(int column) const;
    // The in-place editor of a cell; the default is a frameless line edit.
    virtual QWidget *CreateCellEditor(QWidget *parent, int row, int column);

    // Qt overrides.
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void commitData(QWidget *editor) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void reset() override;
    void doItemsLayout() override;

private:
    friend class ListBoxDelegate;
    friend class ListBoxModel;
    void paintCell(QPainter &painter, const QRect &rect, int row, int column, bool selected);
    void layoutColumns();
    void flushRows() const;
    void drawCellTextInView(QPainter &g, int row, int column, const QString &text, int width, int height,
                            int visibleLeft, int visibleRight) const;
    CellTextPlacement PlaceCellTextIn(const QFontMetricsF &fm, int row, int column, const QString &text,
                                      int width) const;
    void checkChange();
    void defaultBackground(QPainter &g, int row, int width, int height, bool selected) const;
    void drawColumnLine(QPainter &g, int column, int width, int height) const;
    void reportEdit();
    // The open edit's text when it was opened: a change lost with its row is told only when the
    // text differs.
    QString m_editStartText;

    ListBoxModel *m_model = nullptr;
    ListBoxDelegate *m_delegate = nullptr;
    bool m_opened = false;
    QString m_initialValue;
    QStringList m_headings;
    QString m_columnWidths;
    QList<int> m_alignments;
    QList<int> m_minimumWidths;
    QList<int> m_titleMinimumWidths;
    QList<bool> m_elides;
    QList<int> m_alignmentOffsets;
    QList<int> m_columnCellTypes;
    int m_defaultRowHeight = 0;
    int m_gridLinesVertical = GridLinesDefault;
    int m_lastIndex = -1;
    int m_reportedIndex = -1;
    QPoint m_lastClickGlobal;
    QPersistentModelIndex m_editIndex;
    bool m_editCommitted = false;
    // An edit that has closed and waits to be reported: where it was and the text it left.
    struct ClosedEdit
    {
        RowRef ref;
        int column = -1;
        bool committed = false;
        QString text;
        QString startText;
    };
    std::optional<ClosedEdit> m_closedEdit;
    // Counts the removals of rows; rows only ever move when some are removed.
    quint64 m_generation = 0;
    int m_forcedEditRow = -1;
    int m_forcedEditColumn = -1;
    // Rows added below the last row in view change nothing on screen but the scroll bar: the
    // layout they ask for leaves the rows in view unpainted, unless a change that does show
    // asked for it too.
    bool m_rowsAddedBelowView = false;
    bool m_shownChangeDue = false;
};
