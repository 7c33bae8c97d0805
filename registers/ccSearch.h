#pragma once

#include <QWidget>

class ListBoxHeading;
class QLabel;
class QLineEdit;
class QPushButton;
class SpecialLB;

// "Search Payee" tab: lists the transactions whose payee contains the submitted text; every
// listed transaction can be given one category at once, and the list exported.
class ccSearch final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ccSearch)

public:
    explicit ccSearch(QWidget *parent = nullptr);
    ~ccSearch() override;

    // Empties the list and the search field and disables "Change Category".
    void Update();

    QLineEdit *txtSearch() const { return m_txtSearch; }
    QLabel *Label1() const { return m_label1; }
    SpecialLB *lbTrans() const { return m_lbTrans; }
    ListBoxHeading *ListBoxHeading1() const { return m_heading; }
    QPushButton *btnExcel() const { return m_btnExcel; }
    QPushButton *btnChangeCat() const { return m_btnChangeCat; }

private:
    void txtSearch_Search();
    void btnExcel_Action();
    void btnChangeCat_Action();
    void DoListbox(const QString &text);
    // Gives every listed transaction the category; all rows or none. False after a failure.
    bool ChangeListedCategories(qint64 category);

    QLineEdit *m_txtSearch = nullptr;
    QLabel *m_label1 = nullptr;
    SpecialLB *m_lbTrans = nullptr;
    ListBoxHeading *m_heading = nullptr;
    QPushButton *m_btnExcel = nullptr;
    QPushButton *m_btnChangeCat = nullptr;
};
