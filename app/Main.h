#pragma once

#include <QMainWindow>

class InfoBar;
class MainMenuBar;
class QStackedWidget;
class SideBarControl;
class ccFilters;
class ccImportData;
class ccInfo;
class ccMainAccounts;
class ccRegPay;
class ccTransactions;

// The application's only window: the side bar with the six pages beside it and the info bar
// along the bottom. Created once, on first request; closing it saves the window state and
// closes the database.
class Main final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Main)

public:
    // The single main window, created when it does not exist yet: layout, controls and their
    // opening, then Event_Open; then shown.
    static Main &Instance();
    // The window when it exists, otherwise nullptr; creates nothing.
    static Main *Existing();
    ~Main() override;

    static QString VersionText(); // "Version 1.14.0"
    static QString NoticeText();

    InfoBar *iBar() const { return m_iBar; }
    SideBarControl *sBar() const { return m_sBar; }
    QStackedWidget *ppMain() const { return m_ppMain; }
    // The Accounts page is made with the window; each other page when it is first asked for (its
    // side-bar item chosen, or any other use), in its place in the panel. The Transactions page is
    // refreshed as it is made, so it is filled when it is first shown.
    ccTransactions *Transactions() const;
    bool TransactionsMade() const { return m_transactions != nullptr; }
    // Sets a splitter of the Transactions page (as ccTransactions::Splitter); before the page is
    // made, the position is kept and given to it then.
    void TransactionsSplitter(qint64 index, qint64 position);
    ccMainAccounts *Accounts() const { return m_accounts; }
    ccImportData *ImportData() const;
    ccFilters *Filters() const;
    ccRegPay *RegPay() const;
    ccInfo *Info() const;
    MainMenuBar *Menus() const { return m_menus; }

    // The window's bounds as the window state keeps them: left, top, width and the height below
    // the menu bar. Where the menu bar lies inside the window it is not counted, so that the
    // layout's sizes and the stored height mean the area that holds the side bar and info bar.
    QRect Bounds() const;
    void SetBounds(const QRect &bounds);

    // Side-bar events: the six captions; the refresh of the page just chosen.
    void sBar_PopulateItems();
    void sBar_Change();

    void Event_Open();
    // Runs once, at the first close: window state saved, then the database closed.
    void Event_Close();
    bool IsClosed() const { return m_closed; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    Main();
    static void UseFontsThatFit();
    void Layout();
    void CreateControls();
    // The update check at opening; the updater fills it in. It never blocks without end.
    void UpdateCheck();
    // Height of the menu bar inside the window; 0 where the menu bar is the screen's.
    int MenuBarHeight() const;
    // The page at index of the page panel, made in place of its stand-in when it is still missing.
    template <typename Page> Page *page(Page *&member, int index, const char *name) const;

    MainMenuBar *m_menus = nullptr;
    InfoBar *m_iBar = nullptr;
    SideBarControl *m_sBar = nullptr;
    QStackedWidget *m_ppMain = nullptr;
    ccMainAccounts *m_accounts = nullptr;
    // Made on first use (see page()).
    mutable ccTransactions *m_transactions = nullptr;
    qint64 m_pendingSplitter[2] = {0, 0}; // Transactions page, indexes 1 and 2
    mutable ccImportData *m_importData = nullptr;
    mutable ccFilters *m_filters = nullptr;
    mutable ccRegPay *m_regPay = nullptr;
    mutable ccInfo *m_info = nullptr;
    bool m_closed = false;
};
