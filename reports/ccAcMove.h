#pragma once

#include "platform/Currency.h"
#include "reports/ReportQueries.h"

#include <QWidget>

#include <vector>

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
    // One account's movements, read before any of it is shown.
    struct Movements
    {
        bool found = false; // the name names an account
        Currency opening;
        std::vector<ReportQueries::YearMovement> years;
    };
    static Movements readMovements(const QString &accountName);
    void UpdateLB(const QString &accountName);
    void showMovements(const QString &accountName, const Movements &movements);

    QString m_shownAccount; // the account whose movements the list shows
    QLabel *m_label1 = nullptr;
    dropButton *m_btnSelect = nullptr;
    SpecialLB *m_lbMove = nullptr;
    ListBoxHeading *m_lbHead = nullptr;
};
