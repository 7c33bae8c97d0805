#pragma once

#include <QWidget>

class ListBoxHeading;
class SpecialLB;

// The "Profit & Loss" report: per calendar year, all money in, all money out and their sum.
class ccPandL final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ccPandL)

public:
    explicit ccPandL(QWidget *parent = nullptr);

    // Reloads the grid.
    void Update();

    SpecialLB *lbPL() const { return m_lbPL; }
    ListBoxHeading *lbHead() const { return m_lbHead; }

private:
    SpecialLB *m_lbPL = nullptr;
    ListBoxHeading *m_lbHead = nullptr;
};
