#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

// The divider between the account list and the note: a vertical bar that the user drags
// sideways. Controls added before it keep their left edge and end just left of the bar;
// controls added after it keep their right edge and start just right of it. Position is the
// bar's left edge in its parent. Dragging keeps MinBeforeArea pixels left of the bar and
// MinAfterArea right of it; a position set from code is taken as it is.
class AccountsSplitter final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountsSplitter)

public:
    explicit AccountsSplitter(QWidget *parent = nullptr);

    // The opening: raises Open, where the owner adds its controls. Runs once; the first show
    // runs it when the owner has not called it.
    void OpenControl();
    bool IsOpen() const { return m_opened; }
    // The user holds the bar.
    bool IsDragging() const { return m_dragging; }

    void AddControl(QWidget *control, bool before);

    qint64 Position() const { return m_position; }
    void Position(qint64 value);
    qint64 MinBeforeArea() const { return m_minBefore; }
    void MinBeforeArea(qint64 value) { m_minBefore = value; }
    qint64 MinAfterArea() const { return m_minAfter; }
    void MinAfterArea(qint64 value) { m_minAfter = value; }

    // Places the bar and the controls for the current position (the owner calls it after
    // laying out its children).
    void PlaceControls();

Q_SIGNALS:
    void Open();
    // The user moved the bar.
    void Moved(qint64 position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    qint64 clampedForDrag(qint64 position) const;

    QList<QPointer<QWidget>> m_before;
    QList<QPointer<QWidget>> m_after;
    qint64 m_position = 0;
    qint64 m_minBefore = 0;
    qint64 m_minAfter = 0;
    bool m_opened = false;
    bool m_dragging = false;
    int m_grabOffset = 0;
};
