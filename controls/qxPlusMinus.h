#pragma once

#include <QImage>
#include <QWidget>

// The add and remove pair under a list: a plus and a minus picture side by side (or one alone).
// The picture under a press is drawn pressed in while the button is held; the release reports
// the half where the press began, wherever the release happens.
class qxPlusMinus final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(qxPlusMinus)

public:
    enum class Picture
    {
        Plus,
        Minus
    };

    explicit qxPlusMinus(QWidget *parent = nullptr);
    ~qxPlusMinus() override;

    // The opening: a single button (ButtonType 1 or 2) becomes 22 wide. Runs once; the first
    // show runs it when the owner has not called it.
    void OpenControl();
    bool IsOpen() const { return m_opened; }

    // 0 plus and minus, 1 plus alone, 2 minus alone; any other draws and reports nothing.
    qint64 ButtonType() const { return m_buttonType; }
    void ButtonType(qint64 value);

    // The 20 x 20 pictures, enabled or disabled look.
    static QImage MakePicture(Picture picture, bool enabled);

    QSize sizeHint() const override;

Q_SIGNALS:
    void ClickPlus();
    void ClickMinus();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    qint64 m_buttonType = 0;
    bool mDown = false;
    bool mLeft = false;
    bool m_opened = false;
};
