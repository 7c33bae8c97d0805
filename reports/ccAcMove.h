#pragma once

#include <QWidget>

class ListBoxHeading;
class QLabel;
class SpecialLB;
class dropButton;

// The "Account Movements" report: one account's net movement and closing balance per year.
class ccAcMove final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ccAcMove)

public:
    explicit ccAcMove(QWidget *parent = nullptr);

    // Refills the account chooser with every account and shows the first.
    void Update();

    QLabel *Label1() const { return m_label1; }
    dropButton *btnSelect() const { return m_btnSelect; }
    SpecialLB *lbMove() const { return m_lbMove; }
    ListBoxHeading *lbHead() const { return m_lbHead; }

private:
    void btnSelect_ItemSelected(const QString &text);
    void UpdateLB(const QString &accountName);

    QLabel *m_label1 = nullptr;
    dropButton *m_btnSelect = nullptr;
    SpecialLB *m_lbMove = nullptr;
    ListBoxHeading *m_lbHead = nullptr;
};
