/*
 * Builds the page as a column of title, tab strip and stacked panel, and routes events between the
 * strip and the two panes. The account list exists from construction, while index 1 of the stack
 * holds an empty widget until PostAcs() swaps the real pane in. Strip items and stack pages share
 * their indexes, so the item string, the page order and the tests in mBar_ItemSelected have to
 * change together.
 */
#include "accounts/ccMainAccounts.h"

#include "accounts/AccountsPalette.h"
#include "accounts/ccAccounts.h"
#include "accounts/ccPostAcs.h"
#include "controls/PageTitle.h"
#include "controls/iTunesMenuBar.h"

#include <QLabel>
#include <QPalette>
#include <QStackedWidget>
#include <QVBoxLayout>

ccMainAccounts::ccMainAccounts(QWidget *parent) : QWidget(parent)
{
    resize(716, 470);

    m_label1 = PageTitle::Create(QStringLiteral("Accounts"), this);

    m_mBar = new iTunesMenuBar(this);
    m_mBar->setObjectName(QStringLiteral("mBar"));
    m_mBar->setFixedHeight(30);
    m_mBar->DisplayItems(QStringLiteral("Accounts,Categories"));
    m_mBar->DefaultItem(0);
    m_mBar->BackgroundColor(QColor(AccountsPalette::StripBackground));
    m_mBar->OutlineView(false);
    m_mBar->BottomBar(false);

    m_ppAccounts = new QStackedWidget(this);
    m_ppAccounts->setObjectName(QStringLiteral("ppAccounts"));
    m_accts = new ccAccounts(m_ppAccounts);
    m_accts->setObjectName(QStringLiteral("Accts"));
    m_ppAccounts->addWidget(m_accts);
    m_ppAccounts->addWidget(new QWidget(m_ppAccounts)); // the categories, made when first used
    m_ppAccounts->setCurrentIndex(0);

    connect(m_mBar, &iTunesMenuBar::Open, this, &ccMainAccounts::mBar_Open);
    connect(m_mBar, &iTunesMenuBar::ItemSelected, this, &ccMainAccounts::mBar_ItemSelected);

    // Title at 10, strip at 42, panel from 73 to 20 above the bottom; 20 on either side.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 10, 20, 20);
    layout->setSpacing(0);
    layout->addWidget(m_label1);
    layout->addSpacing(12);
    layout->addWidget(m_mBar);
    // With the strip fixed at 30 high, this 1 takes the panel from 42 to 73.
    layout->addSpacing(1);
    layout->addWidget(m_ppAccounts, 1);
}

void ccMainAccounts::mBar_Open()
{
    m_mBar->PagePanelLink(m_ppAccounts);
}

void ccMainAccounts::mBar_ItemSelected(qint64 index, const QString &text)
{
    Q_UNUSED(text)
    if (index == 0)
        m_accts->Update();
    else if (index == 1)
        PostAcs()->Update();
}

ccPostAcs *ccMainAccounts::PostAcs() const
{
    if (m_postAcs != nullptr)
        return m_postAcs;
    m_postAcs = new ccPostAcs(m_ppAccounts);
    m_postAcs->setObjectName(QStringLiteral("PostAcs"));
    QWidget *standIn = m_ppAccounts->widget(1);
    // Also noted before the swap, because inserting and removing pages changes the stack's current
    // index.
    const bool shown = m_ppAccounts->currentIndex() == 1;
    m_ppAccounts->insertWidget(1, m_postAcs);
    if (standIn != nullptr) {
        m_ppAccounts->removeWidget(standIn);
        // removeWidget only takes the page out of the stack and does not delete it.
        delete standIn;
    }
    if (shown)
        m_ppAccounts->setCurrentIndex(1);
    return m_postAcs;
}

void ccMainAccounts::Update()
{
    // Counts the requests, whether or not the read that follows succeeds.
    ++m_updates;
    m_accts->Update();
}

qint64 ccMainAccounts::Splitter(qint64 index) const
{
    return index == 1 ? m_accts->Splitter(1) : 0;
}

void ccMainAccounts::Splitter(qint64 index, qint64 position)
{
    if (index == 1)
        m_accts->Splitter(1, position);
}
