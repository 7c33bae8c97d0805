#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QPainter;
#include <QStackedWidget>

// A tab strip: a centred row of captions, the pressed one drawn as a dark rounded box with white
// text. Pressing caption n shows page n of the linked page panel (when it has one), then raises
// ItemSelected, also for the caption already pressed.
class iTunesMenuBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(iTunesMenuBar)

public:
    struct structItems
    {
        QString Desc; // at most 30 bytes of the caption
        qint64 DescWidth = 0;
        qint64 ItemWidth = 0;
        qint64 DescInset = 0;
        qint64 DescBaseline = 0;
        qint64 ItemLeft = 0;
    };

    explicit iTunesMenuBar(QWidget *parent = nullptr);
    ~iTunesMenuBar() override;

    // The opening: raises Open (the owner links its page panel there), presses DefaultItem and
    // shows that page, without ItemSelected. Runs once; the first show runs it when the owner
    // has not called it.
    void OpenControl();
    bool IsOpen() const { return m_opened; }

    // The captions joined with ","; setting splits at every "," and repaints.
    QString DisplayItems() const { return Items.join(QLatin1Char(',')); }
    void DisplayItems(const QString &value);

    qint64 ItemPressed() const { return m_itemPressed; }
    void ItemPressed(qint64 value);
    QStackedWidget *PagePanelLink() const { return m_pagePanelLink; }
    void PagePanelLink(QStackedWidget *panel) { m_pagePanelLink = panel; }
    qint64 DefaultItem() const { return m_defaultItem; }
    void DefaultItem(qint64 value) { m_defaultItem = value; }
    bool OutlineView() const { return m_outlineView; }
    void OutlineView(bool value);
    bool BottomBar() const { return m_bottomBar; }
    void BottomBar(bool value);
    QColor BackgroundColor() const { return m_backgroundColor; }
    void BackgroundColor(const QColor &value);

    // Presses an item from code; raises ItemSelected only when asked and the item exists.
    void SelectItem(qint64 index, bool raiseEvent);

    // The layout of the items for the strip's current size (rebuilt at every paint too).
    QList<structItems> ItemLayout() const;

Q_SIGNALS:
    void ItemSelected(qint64 index, const QString &text);
    void Open();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QList<structItems> CalculateItemPositions(qint64 W, qint64 H) const;
    void PaintTheItems(QPainter &g, qint64 H);
    void ShowPage(qint64 index);

    QStringList Items;
    QList<structItems> ItemsArray;
    qint64 m_itemPressed = -1;
    QPointer<QStackedWidget> m_pagePanelLink;
    qint64 m_defaultItem = 0;
    bool m_outlineView = true;
    bool m_bottomBar = true;
    QColor m_backgroundColor;
    bool m_opened = false;
};
