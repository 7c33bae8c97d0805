/*
 * Puts three report widgets in a stack under a tab strip and refreshes a report when its tab is
 * chosen. The strip is linked to the stack in the Open handler, while the ItemSelected handler
 * does the refreshing, so changing pages and reading data stay separate. Update on the page
 * reaches just the account-movements report; the other two wait until their tabs are chosen.
 */
#include "reports/ccInfo.h"

#include "controls/PageTitle.h"
#include "controls/iTunesMenuBar.h"
#include "reports/ReportPalette.h"
#include "reports/ccAcMove.h"
#include "reports/ccBalSht.h"
#include "reports/ccPandL.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

ccInfo::ccInfo(QWidget *parent) : QWidget(parent)
{
    m_label1 = PageTitle::Create(QStringLiteral("Ostrel Information"), this);

    m_mBar = new iTunesMenuBar(this);
    m_mBar->setObjectName(QStringLiteral("mBar"));
    m_mBar->DisplayItems(QStringLiteral("Account Movements,Profit & Loss,Balance Sheet"));
    m_mBar->DefaultItem(0);
    m_mBar->BackgroundColor(QColor(ReportPalette::TabBackground));
    m_mBar->BottomBar(false);
    m_mBar->OutlineView(false);
    m_mBar->setFixedHeight(30);

    m_ppInfo = new QStackedWidget(this);
    m_ppInfo->setObjectName(QStringLiteral("ppInfo"));
    m_acMove = new ccAcMove(m_ppInfo);
    m_acMove->setObjectName(QStringLiteral("AcMove"));
    m_pandL = new ccPandL(m_ppInfo);
    m_pandL->setObjectName(QStringLiteral("PandL"));
    m_balSht = new ccBalSht(m_ppInfo);
    m_balSht->setObjectName(QStringLiteral("BalSht"));
    // Same order as the captions given to DisplayItems; a new report has to go in at the same
    // place in both.
    m_ppInfo->addWidget(m_acMove);
    m_ppInfo->addWidget(m_pandL);
    m_ppInfo->addWidget(m_balSht);
    m_ppInfo->setCurrentIndex(0);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 10, 20, 20);
    column->setSpacing(0);
    column->addWidget(m_label1);
    column->addSpacing(10);
    column->addWidget(m_mBar);
    column->addSpacing(1);
    column->addWidget(m_ppInfo, 1);

    connect(m_mBar, &iTunesMenuBar::Open, this, &ccInfo::mBar_Open);
    connect(m_mBar, &iTunesMenuBar::ItemSelected, this, &ccInfo::mBar_ItemSelected);
    m_mBar->OpenControl();
}

void ccInfo::Update()
{
    // Counts calls, including those in which the report keeps its old figures because the
    // connection was lost.
    ++m_updates;
    m_acMove->Update();
}

void ccInfo::mBar_Open()
{
    m_mBar->PagePanelLink(m_ppInfo);
}

// The captions must match those in DisplayItems letter for letter; a text that matches none
// refreshes nothing.
void ccInfo::mBar_ItemSelected(qint64, const QString &text)
{
    // Chosen by caption, not by position.
    if (text == QLatin1String("Account Movements"))
        m_acMove->Update();
    else if (text == QLatin1String("Profit & Loss"))
        m_pandL->Update();
    else if (text == QLatin1String("Balance Sheet"))
        m_balSht->Update();
}
