#include "app/Main.h"

#include "accounts/ccAccounts.h"
#include "app/App.h"
#include "app/Common.h"
#include "app/GuardedStep.h"
#include "app/MainMenuBar.h"
#include "app/Pages.h"
#include "app/StartUpWarming.h"
#include "controls/DrawnPalette.h"
#include "controls/FittedFont.h"
#include "controls/InfoBar.h"
#include "controls/SideBarControl.h"
#include "data/DBModule.h"
#include "platform/widgets/ListBox.h"
#include "updater/LiftUpdateChecker.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QStackedWidget>

namespace {

Main *s_main = nullptr;

// The layout's sizes: the window, and the side bar's margins inside it.
constexpr int kWindowWidth = 1034;
constexpr int kWindowHeight = 744;
constexpr int kSideBarLeft = 20;
constexpr int kSideBarTop = 20;
constexpr int kSideBarRight = 20;    // 1034 - 20 - 994
constexpr int kSideBarToInfoBar = 9; // 744 - 18 - (20 + 697)
constexpr int kInfoBarRightMargin = 14;
// The least client area: every page keeps its controls within it.
constexpr int kMinimumWidth = 880;
constexpr int kMinimumHeight = 600;
// Text of lists, fields and buttons, in pixels.
constexpr int kTextPixels = 12;

} // namespace

Main &Main::Instance()
{
    if (s_main == nullptr) {
        // The Accounts list's balances read the whole history: read while the window is being made.
        DBModule::PrefetchAccountBalances(ccAccounts::BalanceDate());
        // Before the window exists: a widget made earlier keeps the font it was made with until it
        // is shown, so its children would be measured (and their fonts loaded) twice.
        UseFontsThatFit();
        s_main = new Main();
        GuardedStep(QStringLiteral("Main.Event_Open"), [] { s_main->Event_Open(); });
        s_main->show();
    }
    return *s_main;
}

Main *Main::Existing()
{
    return s_main;
}

Main::Main()
{
    Layout();
    CreateControls();
}

Main::~Main()
{
    if (s_main == this)
        s_main = nullptr;
}

QString Main::VersionText()
{
    return QStringLiteral("Version ") + QString::number(App::MajorVersion) + QLatin1Char('.') +
           QString::number(App::MinorVersion) + QLatin1Char('.') + QString::number(App::BugVersion);
}

QString Main::NoticeText()
{
    return QStringLiteral("Household accounts kept on this computer");
}

void Main::UseFontsThatFit()
{
    StartUpWarming::WaitForFonts(); // the font list, read while the database opened
    // The layouts' pixel sizes were drawn for a narrow humanist face; where it is not installed,
    // the condensed face of the fonts that the set-up installs takes its place.
    FittedFont::InstallStandIns();
    // The lists and fields use the same condensed face, at the size the layouts were drawn for.
    if (FittedFont::Installed(QLatin1String(FittedFont::kStandIn))) {
        QFont font{QLatin1String(FittedFont::kStandIn)};
        font.setPixelSize(kTextPixels);
        QApplication::setFont(font);
    }
}

void Main::Layout()
{
    m_menus = new MainMenuBar(this);
    setMenuBar(m_menus);
    setWindowTitle(QStringLiteral("Ostrel"));
    // Smaller than this, the pages' lists and panels would lose their controls off the window.
    setMinimumSize(kMinimumWidth, kMinimumHeight + MenuBarHeight());
    setMaximumSize(32000, 32000);
    resize(kWindowWidth, kWindowHeight + MenuBarHeight());
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect bounds(QPoint(0, 0), size());
        bounds.moveCenter(screen->availableGeometry().center());
        move(bounds.topLeft());
    }
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(DrawnPalette::White));
    setPalette(pal);
    setAutoFillBackground(true);
}

int Main::MenuBarHeight() const
{
    if (m_menus == nullptr || m_menus->isNativeMenuBar())
        return 0;
    return m_menus->sizeHint().height();
}

QRect Main::Bounds() const
{
    QRect bounds = geometry();
    bounds.setHeight(bounds.height() - MenuBarHeight());
    return bounds;
}

void Main::SetBounds(const QRect &bounds)
{
    setGeometry(bounds.adjusted(0, 0, 0, MenuBarHeight()));
}

void Main::CreateControls()
{
    auto *central = new QWidget(this);
    central->setAutoFillBackground(false);
    setCentralWidget(central);

    m_iBar = new InfoBar(central);
    m_iBar->setObjectName(QStringLiteral("iBar"));
    m_iBar->NumberPanels(3);
    m_iBar->Orientation(QStringLiteral("l,c,r"));
    m_iBar->Text(QStringLiteral("Ostrel,") + NoticeText() + QStringLiteral(",Version 0.0.0"));
    m_iBar->OutlineColor(QColor(DrawnPalette::InfoBarOutline));
    m_iBar->BackgroundColor(QColor(DrawnPalette::White));
    m_iBar->TextColor(QColor(DrawnPalette::InfoBarText));
    m_iBar->setFocusPolicy(Qt::NoFocus);

    m_sBar = new SideBarControl(central);
    m_sBar->setObjectName(QStringLiteral("sBar"));
    m_sBar->BackgroundColor(QColor(DrawnPalette::PaneBackground));
    m_sBar->OutlineColor(QColor(DrawnPalette::SideBarMainOutline));
    m_sBar->TextColor(QColor(DrawnPalette::SideBarMainText));
    m_sBar->TextHighlightColor(QColor(DrawnPalette::SideBarMainHighlight));
    m_sBar->TextFont(QStringLiteral("Gill Sans"));
    m_sBar->TextSize(14);
    connect(m_sBar, &SideBarControl::PopulateItems, this, &Main::sBar_PopulateItems);
    connect(m_sBar, &SideBarControl::Change, this, &Main::sBar_Change);

    // The page panel is the side bar's own child: the bar places it and switches its page.
    m_ppMain = new QStackedWidget(m_sBar);
    m_ppMain->setObjectName(QStringLiteral("ppMain"));
    m_accounts = new ccMainAccounts(m_ppMain);
    m_accounts->setObjectName(QStringLiteral("Accounts"));
    m_ppMain->addWidget(m_accounts);
    // The other pages cost time to make and nobody sees them before their item is chosen.
    for (int index = 1; index < 6; ++index)
        m_ppMain->addWidget(new QWidget(m_ppMain));
    m_ppMain->setCurrentIndex(0);

    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, kSideBarTop, 0, 0);
    column->setSpacing(0);
    auto *barRow = new QHBoxLayout;
    barRow->setContentsMargins(kSideBarLeft, 0, kSideBarRight, 0);
    barRow->addWidget(m_sBar);
    column->addLayout(barRow, 1);
    column->addSpacing(kSideBarToInfoBar);
    auto *infoRow = new QHBoxLayout;
    infoRow->setContentsMargins(0, 0, kInfoBarRightMargin, 0);
    infoRow->addWidget(m_iBar);
    column->addLayout(infoRow);

    // Each control's own opening runs before the window's.
    m_iBar->OpenControl();
    m_sBar->OpenControl();
}

template <typename Page> Page *Main::page(Page *&member, int index, const char *name) const
{
    if (member != nullptr)
        return member;
    member = new Page(m_ppMain);
    member->setObjectName(QLatin1String(name));
    QWidget *standIn = m_ppMain->widget(index);
    const bool shown = m_ppMain->currentIndex() == index;
    m_ppMain->insertWidget(index, member);
    if (standIn != nullptr) {
        m_ppMain->removeWidget(standIn);
        delete standIn;
    }
    if (shown)
        m_ppMain->setCurrentIndex(index);
    return member;
}

ccTransactions *Main::Transactions() const
{
    if (m_transactions == nullptr) {
        ccTransactions *made = page(m_transactions, 1, "Transactions");
        for (int i = 0; i < 2; ++i) {
            if (m_pendingSplitter[i] > 0)
                made->Splitter(i + 1, m_pendingSplitter[i]);
        }
        made->Update(); // a hidden page: filled when shown
    }
    return m_transactions;
}

void Main::TransactionsSplitter(qint64 index, qint64 position)
{
    if (m_transactions != nullptr)
        m_transactions->Splitter(index, position);
    else if (index == 1 || index == 2)
        m_pendingSplitter[index - 1] = position;
}

ccImportData *Main::ImportData() const
{
    return page(m_importData, 2, "ImportData");
}

ccFilters *Main::Filters() const
{
    return page(m_filters, 3, "Filters");
}

ccRegPay *Main::RegPay() const
{
    return page(m_regPay, 4, "RegPay");
}

ccInfo *Main::Info() const
{
    return page(m_info, 5, "Info");
}

void Main::sBar_PopulateItems()
{
    for (const char *caption :
         {"Accounts", "Transactions", "Import Data", "Filters", "Regular Payments", "Information"})
        m_sBar->AddItem(QLatin1String(caption));
}

void Main::sBar_Change()
{
    // An error must not escape into the event loop: it is logged and the page stays as it was.
    GuardedStep(QStringLiteral("Main.sBar_Change"), [this] {
        // An edit still open on the page left behind is stored before any page refreshes.
        ListBox::CommitAllEdits();
        switch (m_sBar->ItemIndex()) {
        case 0:
            m_accounts->Update();
            break;
        case 1:
            Transactions()->Update();
            break;
        case 2:
            ImportData()->Update();
            break;
        case 3:
            Filters()->Update();
            break;
        case 4:
            RegPay()->Update();
            break;
        case 5:
            Info()->Update();
            break;
        default:
            break;
        }
    });
}

void Main::Event_Open()
{
    // Each step is guarded so that one failure still leaves a usable window.
    GuardedStep(QStringLiteral("Main.Event_Open InfoBar"), [this] {
        m_iBar->SetPanelText(3, VersionText(), 0);
        m_iBar->SetPanelText(2, NoticeText(), 0);
    });
    GuardedStep(QStringLiteral("Common.GetPrefs"), [] { Common::GetPrefs(); });
    GuardedStep(QStringLiteral("Main.UpdateCheck"), [this] { UpdateCheck(); });
    GuardedStep(QStringLiteral("Common.UpdateAllTabs"), [] { Common::UpdateAllTabs(); });
}

void Main::UpdateCheck()
{
    // Returns at once: the request runs in the background and its answer (the update window or a
    // retry dialog) comes through the event loop. A blank update address ends the check with an error.
    Lift::LiftCheck(QStringLiteral("Ostrel"));
}

void Main::Event_Close()
{
    if (m_closed)
        return;
    m_closed = true;
    // An edit still open in a list is stored while the database is open.
    GuardedStep(QStringLiteral("Main.CommitEdits"), [] { ListBox::CommitAllEdits(); });
    GuardedStep(QStringLiteral("Common.SetPrefs"), [] { Common::SetPrefs(); });
    GuardedStep(QStringLiteral("DBModule.CloseDatabase"), [] { DBModule::CloseDatabase(); });
}

void Main::closeEvent(QCloseEvent *event)
{
    Event_Close();
    event->accept();
}
