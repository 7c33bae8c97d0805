#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

class QPainter;

// The status bar along the bottom of a window: equal panels, framed and divided by vertical
// lines, each with one line of text aligned left, centred or right. Panel texts and alignments
// start from comma-separated lists (Text, Orientation); SetPanelText replaces single panels.
class InfoBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InfoBar)

public:
    explicit InfoBar(QWidget *parent = nullptr);
    ~InfoBar() override;

    // The opening: places the bar along the bottom of its parent (18 high, 14 short of the right
    // edge) and keeps it there, or only fixes its height when a layout manages it; then raises
    // Open. Runs once; the first show runs it when the owner has not called it.
    void OpenControl();
    bool IsOpen() const { return m_opened; }

    // panel counts from 1; alignment 0 left, 1 right, 2 centred, any other keeps the panel's.
    void SetPanelText(qint64 panel, const QString &text, qint64 alignment);
    QString GetPanelText(qint64 panel) const;
    const QStringList &PanelText() const { return m_panelText; }

    qint64 NumberPanels() const { return mNumberPanels; }
    void NumberPanels(qint64 value);
    QString Text() const { return mText; }
    void Text(const QString &value);
    QString Orientation() const { return mOrientation; }
    void Orientation(const QString &value);

    QColor TextColor() const { return m_textColor; }
    void TextColor(const QColor &value);
    QColor BackgroundColor() const { return m_backgroundColor; }
    void BackgroundColor(const QColor &value);
    QColor OutlineColor() const { return m_outlineColor; }
    void OutlineColor(const QColor &value);

    QSize sizeHint() const override;

Q_SIGNALS:
    // At every paint, after the background and frame, before the dividers and texts.
    void Paint(QPainter &g);
    void Open();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void DrawPanels(QPainter &g);
    void DrawStrings(QPainter &g);
    void SetupPanelText();
    void SetupPanelOrientation();

    QString PrintFont;
    qint64 yPos = 0;
    QColor m_textColor;
    qint64 mNumberPanels = 1;
    qint64 MaxTextWidth = 0;
    QString mText;
    QStringList m_panelText;
    qint64 PanelStep = 0;
    QString mOrientation = QStringLiteral("L");
    QStringList POrient;
    qint64 TextSize = 0;
    QColor m_backgroundColor;
    QColor m_outlineColor;
    bool m_opened = false;
    bool m_anchored = false; // placed by the bar itself, following its parent's size
};
