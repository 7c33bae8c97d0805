#pragma once

#include "platform/SQLTypes.h"

#include <QWidget>

#include <optional>

class ListBoxHeading;
class QLabel;
class QSplitter;
class SpecialLB;
class ccTransVals;

// "Transfers" tab: the accounts twice (origin, destination) with their balances, and the
// transfer panel. Two dividers separate the three columns; their positions are kept in the
// preferences through the Transactions page.
class ccTransfers final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ccTransfers)

public:
    explicit ccTransfers(QWidget *parent = nullptr);
    ~ccTransfers() override;

    // Refills both lists and empties the amount field.
    void Update();
    // Index 1: border between the destination list and the transfer panel (Splitter2);
    // index 2: border between the two account lists (Splitter1); others answer 0.
    qint64 Splitter(qint64 index) const;
    void Splitter(qint64 index, qint64 position);
    // Whether a divider was dragged or given a position; until then both follow the lists' rows.
    bool DividersPlaced() const { return m_placed; }

    QLabel *Label1() const { return m_label1; }
    SpecialLB *lbOrig() const { return m_lbOrig; }
    SpecialLB *lbDest() const { return m_lbDest; }
    ListBoxHeading *lbHead() const { return m_lbHead; }
    ListBoxHeading *lbHead1() const { return m_lbHead1; }
    ccTransVals *TranVal() const { return m_tranVal; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void lbOrig_Change();
    void lbDest_Change();
    // After a transfer: the balance of every listed account read again, rows and choices kept.
    void RefreshBalances();
    // The account rows, except those whose id equals skipID (letter case ignored) when given.
    void FillList(SpecialLB &list, const RecordSetPtr &rs, const QString &skipID) const;
    // Fills both lists from the accounts query's rows (nullptr: it was refused, which is told).
    void FillBoth(const RecordSetPtr &rs);
    // Divider positions: the left edge of divider 0 (Splitter1) or 1 (Splitter2) in the splitter.
    qint64 DividerPosition(int divider) const;
    void MoveDivider(int divider, qint64 position);
    void ApplyPending();
    // While the dividers are in their default places, each list gets the width its widest row
    // and title need (as far as the transfer panel's minimum leaves room); the panel the rest.
    void FitLists();

    QLabel *m_label1 = nullptr;
    QSplitter *m_splitter = nullptr;
    SpecialLB *m_lbOrig = nullptr;
    SpecialLB *m_lbDest = nullptr;
    ListBoxHeading *m_lbHead = nullptr;
    ListBoxHeading *m_lbHead1 = nullptr;
    ccTransVals *m_tranVal = nullptr;
    // Positions set before the dividers could be laid out, applied at the first layout.
    std::optional<qint64> m_pending[2];
    bool m_laidOut = false;
    // The dividers were set (stored positions) or dragged: they are no longer fitted.
    bool m_placed = false;
};
