#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QPainter;
#include <QStackedWidget>

// The main window's navigation bar: a column of captions on the left, a framed content area on
// the right holding the page panel (a QStackedWidget made a direct child of the bar). The
// selected caption is drawn as a tab opening into the content area; the bar shows the panel's
// page of the selected index itself, then raises Change.
class SideBarControl final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SideBarControl)

public:
    struct struct_boxes
    {
        qint64 left = 0;
        qint64 top = 0;
        qint64 width = 0;
        qint64 height = 0;
    };

    explicit SideBarControl(QWidget *parent = nullptr);
    ~SideBarControl() override;

    // The opening: finds the page panel, raises PopulateItems and Open, selects item 0. Runs
    // once; the first show runs it when the owner has not called it.
    void OpenControl();
    bool IsOpen() const { return m_opened; }

    void AddItem(const QString &caption);
    // The captions in the order added; index = item index.
    const QStringList &ItemCaptions() const { return Items; }
    qint64 ItemIndex() const { return mItemIndex; }
    // Stores the index, shows its page, repaints, then raises Change (also when unchanged).
    void ItemIndex(qint64 value);
    void SetItem(qint64 index);
    // Where an item's caption box lies in the bar now (empty for an index without an item).
    QRect ItemRect(qint64 index) const;

    QStackedWidget *AssociatedPagePanel() const { return m_associatedPagePanel; }

    QString TextFont() const { return m_textFont; }
    void TextFont(const QString &value);
    qint64 TextSize() const { return m_textSize; }
    void TextSize(qint64 value);
    QColor OutlineColor() const { return m_outlineColor; }
    void OutlineColor(const QColor &value);
    QColor TextColor() const { return m_textColor; }
    void TextColor(const QColor &value);
    QColor TextHighlightColor() const { return m_textHighlightColor; }
    void TextHighlightColor(const QColor &value);
    QColor BackgroundColor() const { return m_backgroundColor; }
    void BackgroundColor(const QColor &value);

Q_SIGNALS:
    void Open();
    void PopulateItems();
    void Change();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The item rectangles and the column width for the current captions, font and size.
    QList<struct_boxes> LayoutBoxes(qint64 *columnWidth) const;
    bool SelectionValid() const { return mItemIndex >= 0 && mItemIndex < Items.size(); }
    // Places the page panel inside the content frame and shows the selected page.
    void PlacePagePanel();
    void WString(QPainter &g, qint64 w, qint64 h, const QString &text) const;

    QPointer<QStackedWidget> m_associatedPagePanel;
    QStringList Items;
    qint64 mItemIndex = 0;
    QList<struct_boxes> boxes;
    QString m_textFont = QStringLiteral("System");
    qint64 m_textSize = 0;
    QColor m_outlineColor;
    QColor m_textColor;
    QColor m_textHighlightColor;
    QColor m_backgroundColor;
    bool m_opened = false;
};
