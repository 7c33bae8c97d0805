#pragma once

#include <QDialog>
#include <QString>

#include <vector>

class ListBox;
class QLabel;
class QPushButton;

// The account picker of the QIF import: lists every account by name and gives the account id of
// the one chosen. Make one per request (a closed picker is not reused):
//     AcSelect picker(parent);
//     const QString acctID = picker.GetAccountID(); // "" when none was chosen
class AcSelect final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AcSelect)

public:
    // Without a parent the main window, when it exists, is the picker's parent.
    explicit AcSelect(QWidget *parent = nullptr);
    ~AcSelect() override;

    // Fills the list, shows the picker modally (Modal::Get().RunPicker) and returns the chosen
    // account's id, or "".
    QString GetAccountID();

    QString retID;

    QLabel *Label1() const { return m_label1; }
    ListBox *lbAc() const { return m_lbAc; }
    QPushButton *btnOK() const { return m_btnOK; }
    QPushButton *btnCancel() const { return m_btnCancel; }

    void btnOK_Action();
    void btnCancel_Action();
    void lbAc_DoubleClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Reads the accounts into the list; false (message shown, list kept) when they cannot be read.
    bool fillList();

    std::vector<qint64> m_keys; // each row's account key
    QLabel *m_label1 = nullptr;
    ListBox *m_lbAc = nullptr;
    QPushButton *m_btnOK = nullptr;
    QPushButton *m_btnCancel = nullptr;
};
