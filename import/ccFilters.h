#pragma once

#include <QString>
#include <QWidget>

class ListBoxHeading;
class QLabel;
class SpecialLB;
class qxPlusMinus;

// The "Filters" page: payee filters that give a category to every payee containing their text.
// Every edit is written at once and applied to the transactions already in the register.
class ccFilters final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ccFilters)

public:
    explicit ccFilters(QWidget *parent = nullptr);
    ~ccFilters() override;

    // Rebuilds the list with no row selected.
    void Update();
    // How often Update ran (the shell's tests read it).
    int UpdateCount() const { return m_updates; }

    QLabel *Label1() const { return m_label1; }
    SpecialLB *lbFil() const { return m_lbFil; }
    ListBoxHeading *lbHead() const { return m_lbHead; }
    qxPlusMinus *btnPM() const { return m_btnPM; }

    void lbFil_DropDownChanged(qint64 row, qint64 column, const QString &oldValue, const QString &newValue);
    void lbFil_TextChanged(qint64 row, qint64 column, const QString &oldValue, const QString &newValue);
    void btnPM_ClickMinus();
    void btnPM_ClickPlus();

private:
    void Layout();
    void CreateControls();
    void UpdateLB(qint64 keyToSelect);
    void doDBUpdate(const QString &text, qint64 categoryKey);
    qint64 rowKey(qint64 row) const;

    int m_updates = 0;
    QLabel *m_label1 = nullptr;
    SpecialLB *m_lbFil = nullptr;
    ListBoxHeading *m_lbHead = nullptr;
    qxPlusMinus *m_btnPM = nullptr;
};
