#pragma once

#include <QWidget>

class QLabel;
class QStackedWidget;
class ccAccounts;
class ccPostAcs;
class iTunesMenuBar;

// The "Accounts" page: a title, a tab strip and a page panel with the account list and the
// categories. The strip switches the panel itself; the page refreshes the pane whose tab was
// pressed and passes the host's refresh and splitter calls on to the account list.
class ccMainAccounts final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ccMainAccounts)

public:
    explicit ccMainAccounts(QWidget *parent = nullptr);

    // Refreshes the account list only.
    void Update();
    // Index 1: the account list's splitter; any other index answers 0 and sets nothing.
    qint64 Splitter(qint64 index) const;
    void Splitter(qint64 index, qint64 position);

    int UpdateCount() const { return m_updates; }

    QLabel *Label1() const { return m_label1; }
    iTunesMenuBar *mBar() const { return m_mBar; }
    QStackedWidget *ppAccounts() const { return m_ppAccounts; }
    ccAccounts *Accts() const { return m_accts; }
    // The categories pane is made when first asked for (its tab pressed, or any other use), in the
    // place of a stand-in: nobody sees it before its tab is pressed.
    ccPostAcs *PostAcs() const;
    bool PostAcsMade() const { return m_postAcs != nullptr; }

private:
    void mBar_Open();
    void mBar_ItemSelected(qint64 index, const QString &text);

    int m_updates = 0;
    QLabel *m_label1 = nullptr;
    iTunesMenuBar *m_mBar = nullptr;
    QStackedWidget *m_ppAccounts = nullptr;
    ccAccounts *m_accts = nullptr;
    mutable ccPostAcs *m_postAcs = nullptr;
};
