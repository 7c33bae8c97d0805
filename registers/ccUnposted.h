#pragma once

#include "controls/DropChoice.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class ListBoxHeading;
class QLabel;
class SpecialLB;

// "Unposted Transactions" tab: every transaction still without a category; choosing one in
// the row's pop-up writes it at once and the row leaves the list.
class ccUnposted final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ccUnposted)

public:
    explicit ccUnposted(QWidget *parent = nullptr);
    ~ccUnposted() override;

    // Rebuilds the category choices and the list from the database.
    void Update();

    QLabel *Label1() const { return m_label1; }
    SpecialLB *lbTrans() const { return m_lbTrans; }
    ListBoxHeading *ListBoxHeading1() const { return m_heading; }

private:
    void lbTrans_DropDownChanged(qint64 row, qint64 column, const QString &oldValue, const QString &newValue);

    // The category choices of the "Posted To" cells, keyed by PostAcs key.
    DropChoices CatList;
    QList<qint64> mKeyList;
    QLabel *m_label1 = nullptr;
    SpecialLB *m_lbTrans = nullptr;
    ListBoxHeading *m_heading = nullptr;
};
