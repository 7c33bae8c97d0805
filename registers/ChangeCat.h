#pragma once

#include <QDialog>

class ListBox;
class QLabel;
class QPushButton;

// The category picker: lists every category and returns the key of the one chosen.
// Make one per request (a closed picker is not reused):
//     ChangeCat picker(parent);
//     const qint64 key = picker.DoChangeCategory(); // -1 when none was chosen
class ChangeCat final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChangeCat)

public:
    // Without a parent the main window, when it exists, is the picker's parent.
    explicit ChangeCat(QWidget *parent = nullptr);
    ~ChangeCat() override;

    // Fills the list, shows the picker modally (Modal::Get().RunPicker) and returns the chosen
    // category's key, or -1.
    qint64 DoChangeCategory();

    qint64 ReturnedCategory() const { return m_returnedCategory; }

    QLabel *Label1() const { return m_label1; }
    ListBox *lbCats() const { return m_lbCats; }
    QPushButton *btnOK() const { return m_btnOK; }
    QPushButton *btnCancel() const { return m_btnCancel; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Lists every category; false (the failure told) when they could not be read.
    bool fillList();
    void btnOK_Pressed();
    void btnCancel_Pressed();
    void lbCats_DoubleClicked();

    qint64 m_returnedCategory = -1;
    QLabel *m_label1 = nullptr;
    ListBox *m_lbCats = nullptr;
    QPushButton *m_btnOK = nullptr;
    QPushButton *m_btnCancel = nullptr;
};
