#pragma once

#include <QWidget>

class QLabel;
class QStackedWidget;
class ccAcTrans;
class ccCatTrans;
class ccSearch;
class ccTransfers;
class ccUnposted;
class iTunesMenuBar;

// The "Transactions" page: a title, a tab strip and a page panel with the five register panes.
// The strip switches the panel itself; the page refreshes the chosen tab's pane and passes the
// transfers pane's splitter positions to and from the window state.
class ccTransactions final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ccTransactions)

public:
    explicit ccTransactions(QWidget *parent = nullptr);

    // Refreshes the account register, the category register and the transfers pane; while the
    // page's container keeps it hidden, when it is next shown.
    void Update();
    // Index 1: the transfers pane's border between the destination list and the transfer
    // panel; index 2: its border between the two account lists; others answer 0.
    qint64 Splitter(qint64 index) const;
    void Splitter(qint64 index, qint64 position);

    int UpdateCount() const { return m_updates; }

    QLabel *Label1() const { return m_label1; }
    QStackedWidget *ppTrans() const { return m_ppTrans; }
    iTunesMenuBar *mBar() const { return m_mBar; }
    ccAcTrans *AcTrans() const { return m_acTrans; }
    ccCatTrans *CatTrans() const { return m_catTrans; }
    ccTransfers *Transfers() const { return m_transfers; }
    ccSearch *SearchPayee() const { return m_searchPayee; }
    ccUnposted *Unposted() const { return m_unposted; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void mBar_Open();
    void mBar_ItemSelected(qint64 index, const QString &caption);

    int m_updates = 0;
    bool m_refreshWhenShown = false;
    QLabel *m_label1 = nullptr;
    QStackedWidget *m_ppTrans = nullptr;
    iTunesMenuBar *m_mBar = nullptr;
    ccAcTrans *m_acTrans = nullptr;
    ccCatTrans *m_catTrans = nullptr;
    ccTransfers *m_transfers = nullptr;
    ccSearch *m_searchPayee = nullptr;
    ccUnposted *m_unposted = nullptr;
};
