#pragma once

#include "platform/Currency.h"
#include "platform/DateTime.h"

#include <QWidget>

class ListBoxHeading;
class SpecialLB;
class qxPlusMinus;

// The "Direct Debits" page: every direct debit, edited in place and written at once; the next
// due date follows from the last due date and the frequency.
class ccDDM final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ccDDM)

public:
    explicit ccDDM(QWidget *parent = nullptr);

    // Forgets the direct debit to reselect, then rebuilds the list.
    void Update();

    SpecialLB *lbDDM() const { return m_lbDDM; }
    ListBoxHeading *lbHead() const { return m_lbHead; }
    qxPlusMinus *btnPM() const { return m_btnPM; }

private:
    void lbDDM_CurrencyChanged(qint64 row, qint64 column, Currency oldValue, Currency newValue);
    void lbDDM_TextChanged(qint64 row, qint64 column, const QString &oldValue, const QString &newValue);
    void lbDDM_DropDownChanged(qint64 row, qint64 column, const QString &oldValue, const QString &newValue);
    void lbDDM_DateChanged(qint64 row, qint64 column, const DateTime &oldValue, const DateTime &newValue);
    void btnPM_ClickMinus();
    void btnPM_ClickPlus();
    void UpdateLB();

    SpecialLB *m_lbDDM = nullptr;
    ListBoxHeading *m_lbHead = nullptr;
    qxPlusMinus *m_btnPM = nullptr;
};
