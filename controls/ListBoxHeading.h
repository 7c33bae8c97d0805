#pragma once

#include <QColor>
#include <QPointer>
#include <QRgb>
#include <QStringList>
#include <QWidget>

class ListBox;

// Colours of the heading strip's own defaults, as 24-bit RGB.
namespace HeadingPalette {
inline constexpr QRgb kBackTop = 0xCCCCCC;
inline constexpr QRgb kBackBottom = 0xCCCCCC;
inline constexpr QRgb kOutline = 0x999999;
inline constexpr QRgb kText = 0x000000;
} // namespace HeadingPalette

// A drawn heading that takes the place of a grid's own heading row: a gradient band with an
// outline, the grid's titles (InitialValue split at tabs) placed by each column's alignment
// at the grid's actual column widths. Created with the grid as its parent; when it opens it
// moves onto the grid's parent, directly above the grid, and shortens the grid by its height
// (for a grid in a box layout: it takes the layout place just above the grid; for a grid in
// any other layout or in a splitter: the grid's place becomes a column of strip and grid).
class ListBoxHeading final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListBoxHeading)

public:
    explicit ListBoxHeading(QWidget *parent = nullptr);
    ~ListBoxHeading() override;

    ListBox *AssociatedListbox() const { return m_list; }

    QColor BackColorTop() const { return m_backColorTop; }
    void BackColorTop(const QColor &value);
    QColor OutlineColor() const { return m_outlineColor; }
    void OutlineColor(const QColor &value);
    QString TextFont() const { return m_textFont; }
    void TextFont(const QString &value);
    int TextSize() const { return m_textSize; }
    void TextSize(int value);
    QColor TextColor() const { return m_textColor; }
    void TextColor(const QColor &value);
    QColor BackColorBottom() const { return m_backColorBottom; }
    void BackColorBottom(const QColor &value);
    // 0 top to bottom, 1 left to right, anything else no gradient.
    int GradientFillOrientation() const { return m_gradientFillOrientation; }
    void GradientFillOrientation(int value);

    // Runs the opening once; it also runs by itself shortly after the strip is first shown,
    // and before the first ResizeColumns, Update or Refresh.
    void EnsureOpened();
    bool IsOpened() const { return m_opened; }

    // Re-reads the titles, fits the grid's column widths to titles and cells, repaints.
    void ResizeColumns();
    // Places the strip again above its grid.
    void Update();
    // Repaints the strip (pages call it after refilling the grid).
    void Refresh();

    // The font the titles are drawn in.
    QFont TitleFont() const;
    // The titles as read last.
    QStringList HeadingTitles() const { return Heading; }
    // The name of the list box's property that holds its vertical grid-line style code
    // (0 default, 1 none, greater: dividers drawn).
    static constexpr const char *kGridLinesVerticalProperty = "GridLinesVertical";

Q_SIGNALS:
    void Open();

protected:
    void Event_Open();
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CalcBits();
    void SetMeUp();
    void ResizeCols(ListBox &list);
    void WriteString(QPainter &g, const QRect &area, const QString &text, int placement, int margin) const;
    void GradientFill(QPainter &g, const QRect &area, int orientation, const QColor &start, const QColor &end) const;

    QPointer<ListBox> m_list;
    QStringList Heading;
    QColor m_backColorTop{HeadingPalette::kBackTop};
    QColor m_outlineColor{HeadingPalette::kOutline};
    QString m_textFont{QStringLiteral("Gill Sans")};
    int m_textSize = 12;
    QColor m_textColor{HeadingPalette::kText};
    QColor m_backColorBottom{HeadingPalette::kBackBottom};
    int m_gradientFillOrientation = 0;
    bool m_opened = false;
    bool m_openQueued = false;
    bool m_inLayout = false;
};
