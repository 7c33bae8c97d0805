#include "registers/ccTransactions.h"

#include "controls/PageTitle.h"
#include "controls/iTunesMenuBar.h"
#include "data/imDB.h"
#include "registers/RegistersPalette.h"
#include "registers/ccAcTrans.h"
#include "registers/ccCatTrans.h"
#include "registers/ccSearch.h"
#include "registers/ccTransfers.h"
#include "registers/ccUnposted.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

template <typename Pane> Pane *NewPane(const char *name)
{
    auto *pane = new Pane;
    pane->setObjectName(QLatin1String(name));
    return pane;
}

} // namespace

ccTransactions::ccTransactions(QWidget *parent) : QWidget(parent)
{
    resize(632, 380);

    m_label1 = PageTitle::Create(QStringLiteral("Transactions"), this);

    m_ppTrans = new QStackedWidget(this);
    m_ppTrans->setObjectName(QStringLiteral("ppTrans"));

    // Page order follows the tab order: Accounts, Categories, Transfers, Search Payee, Unposted.
    m_acTrans = NewPane<ccAcTrans>("AcTrans");
    m_catTrans = NewPane<ccCatTrans>("CatTrans");
    m_transfers = NewPane<ccTransfers>("Transfers");
    m_searchPayee = NewPane<ccSearch>("SearchPayee");
    m_unposted = NewPane<ccUnposted>("Unposted");
    m_ppTrans->addWidget(m_acTrans);
    m_ppTrans->addWidget(m_catTrans);
    m_ppTrans->addWidget(m_transfers);
    m_ppTrans->addWidget(m_searchPayee);
    m_ppTrans->addWidget(m_unposted);
    m_ppTrans->setCurrentIndex(0);

    m_mBar = new iTunesMenuBar(this);
    m_mBar->setObjectName(QStringLiteral("mBar"));
    m_mBar->setFixedHeight(30);
    m_mBar->DisplayItems(QStringLiteral("Accounts,Categories,Transfers,Search Payee,Unposted Transactions"));
    m_mBar->DefaultItem(0);
    m_mBar->BottomBar(false);
    m_mBar->OutlineView(false);
    m_mBar->BackgroundColor(QColor(RegistersPalette::StripBackground));
    connect(m_mBar, &iTunesMenuBar::Open, this, &ccTransactions::mBar_Open);
    connect(m_mBar, &iTunesMenuBar::ItemSelected, this, &ccTransactions::mBar_ItemSelected);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 10, 20, 20);
    layout->setSpacing(0);
    layout->addWidget(m_label1);
    layout->addSpacing(12);
    layout->addWidget(m_mBar);
    layout->addSpacing(1);
    layout->addWidget(m_ppTrans, 1);
}

void ccTransactions::mBar_Open()
{
    m_mBar->PagePanelLink(m_ppTrans);
}

void ccTransactions::mBar_ItemSelected(qint64 index, const QString &caption)
{
    Q_UNUSED(caption)
    switch (index) {
    case 0:
        m_acTrans->Update();
        break;
    case 1:
        m_catTrans->Update();
        break;
    case 2:
        m_transfers->Update();
        break;
    case 3:
        m_searchPayee->Update();
        break;
    case 4:
        m_unposted->Update();
        break;
    default:
        break;
    }
}

void ccTransactions::Update()
{
    ++m_updates;
    // A page its container keeps hidden is refreshed when it is next shown: nobody sees it before.
    if (parentWidget() != nullptr && isHidden()) {
        m_refreshWhenShown = true;
        return;
    }
    refresh();
}

void ccTransactions::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_refreshWhenShown)
        refresh();
}

void ccTransactions::refresh()
{
    m_refreshWhenShown = false;
    // A pane that could not read says so and keeps what it shows; while the book refuses reads
    // (a file locked by another program) the panes after it keep theirs too, unasked, so the
    // user is told once and does not wait for each of them.
    const auto refused = [] { return imDB::db && imDB::db->Error(); };
    m_acTrans->Update();
    if (refused())
        return;
    m_catTrans->Update();
    if (refused())
        return;
    m_transfers->Update();
    if (refused())
        return;
    // The unposted list offers categories: shown, it must not offer one removed meanwhile.
    if (m_ppTrans->currentWidget() == m_unposted)
        m_unposted->Update();
}

qint64 ccTransactions::Splitter(qint64 index) const
{
    if (index == 1 || index == 2)
        return m_transfers->Splitter(index);
    return 0;
}

void ccTransactions::Splitter(qint64 index, qint64 position)
{
    if (index == 1 || index == 2)
        m_transfers->Splitter(index, position);
}
