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

protected:
    // A report that could not be read while the server was down is read again when next shown.
    void showEvent(QShowEvent *event) override;

private:
    SpecialLB *m_lbPL = nullptr;
    ListBoxHeading *m_lbHead = nullptr;
    bool m_readLost = false; // the last Update kept what was shown because the connection was lost
};
