#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// The transfer panel beside the two account lists: the amount and the "Transfer" button.
// Orig and Dest are the account ids that the transfers pane chose.
class ccTransVals final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ccTransVals)

public:
    explicit ccTransVals(QWidget *parent = nullptr);
    ~ccTransVals() override;

    // Empties the amount field; the ids and the enabled state stay.
    void Update();

    QString Orig;
    QString Dest;

    QLineEdit *txtAmt() const { return m_txtAmt; }
    QPushButton *btnTransfer() const { return m_btnTransfer; }

    // The least width that shows both labels, the field and the button whole.
    int MinimumWidth() const;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // Both rows of a transfer were written: the balances shown have changed.
    void TransferMade();
    // An account chosen was removed since the lists were read: nothing was written.
    void AccountGone();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void PlaceControls();
    void btnTransfer_Action();

    QLabel *m_label1 = nullptr;
    QLabel *m_label2 = nullptr;
    QLineEdit *m_txtAmt = nullptr;
    QPushButton *m_btnTransfer = nullptr;
};
