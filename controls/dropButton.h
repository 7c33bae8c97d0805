#pragma once

#include <QColor>
#include <QImage>
#include <QStringList>
#include <QWidget>

class QAction;
class QMenu;
class QPainter;

// A flat button with a caption and a small down arrow; a click pops up a menu of items at the
// pointer. The chosen item is reported with ItemSelected (and becomes the caption when
// ChangeCaptionToSelected is on). An item "-" is a separator line.
class dropButton : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(dropButton)

public:
    explicit dropButton(QWidget *parent = nullptr);
    ~dropButton() override;

    QString Caption() const { return mCaption; }
    void Caption(const QString &value); // repaints
    // The items separated by tab characters; setting does not repaint.
    QString DropList() const { return mDropList; }
    void DropList(const QString &value);
    void AddItem(const QString &text);

    QColor FillColor() const { return m_fillColor; }
    void FillColor(const QColor &value);
    QColor OutlineColor() const { return m_outlineColor; }
    void OutlineColor(const QColor &value);
    QColor TextColor() const { return m_textColor; }
    void TextColor(const QColor &value);
    QString TextFont() const { return m_textFont; }
    void TextFont(const QString &value);
    qint64 TextSize() const { return m_textSize; }
    void TextSize(qint64 value);
    // 0 left, 1 centre, 2 right; any other value: at the area's left edge without inset.
    qint64 CaptionPosition() const { return m_captionPosition; }
    void CaptionPosition(qint64 value);
    bool Bold() const { return m_bold; }
    void Bold(bool value);
    bool Italic() const { return m_italic; }
    void Italic(bool value);
    bool Underline() const { return m_underline; }
    void Underline(bool value);
    bool ChangeCaptionToSelected() const { return m_changeCaptionToSelected; }
    void ChangeCaptionToSelected(bool value) { m_changeCaptionToSelected = value; }
    bool RoundedCorners() const { return m_roundedCorners; }
    void RoundedCorners(bool value);

    // The 9 x 9 down arrow.
    static QImage DownPicture();
    // The caption's font as the button draws it.
    QFont CaptionFont() const;

Q_SIGNALS:
    void ItemSelected(const QString &text);

protected:
    // Shows the menu at the pointer, waits for it to close and gives the chosen entry, nullptr
    // when it was dismissed. Each entry's data is its index among the items.
    virtual QAction *PopUpMenu(QMenu &menu);

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void WriteString(QPainter &g, qint64 w, qint64 h, const QString &text, qint64 position, qint64 inset) const;

    QString mCaption;
    QImage downPic;
    QColor m_fillColor;
    QColor m_outlineColor;
    QColor m_textColor;
    QString m_textFont = QStringLiteral("System");
    qint64 m_textSize = 0;
    qint64 m_captionPosition = 0;
    bool m_bold = false;
    bool m_italic = false;
    bool m_underline = false;
    QString mDropList;
    QStringList list;
    bool m_changeCaptionToSelected = false;
    bool m_roundedCorners = false;
};
