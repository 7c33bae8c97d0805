#pragma once

#include <QWidget>

class QStackedWidget;
class SpecialLB;
class iTunesMenuBar;

// The "Balance Sheet" report: every account's balance at the end of each year and its movement
// during the year, each grid ending with a totals row.
class ccBalSht final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ccBalSht)

public:
    explicit ccBalSht(QWidget *parent = nullptr);

    // Rebuilds both grids from a fresh calculation.
    void Update();

    iTunesMenuBar *mBar() const { return m_mBar; }
    QStackedWidget *ppBS() const { return m_ppBS; }
    SpecialLB *lbB() const { return m_lbB; }
    SpecialLB *lbBM() const { return m_lbBM; }

protected:
    // A report that could not be read while the server was down is read again when next shown.
    void showEvent(QShowEvent *event) override;

private:
    void mBar_Open();

    iTunesMenuBar *m_mBar = nullptr;
    QStackedWidget *m_ppBS = nullptr;
    SpecialLB *m_lbB = nullptr;
    SpecialLB *m_lbBM = nullptr;
    bool m_readLost = false; // the last Update kept what was shown because the connection was lost
};
