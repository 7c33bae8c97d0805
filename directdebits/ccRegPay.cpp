/*
 * Joins the direct-debit list and the forecast into one page with a tab strip above a widget
 * stack. Choosing a tab refreshes only the pane behind it, while Update refreshes both. The
 * strip's item order, the order in the stack and the index tests in mBar_ItemSelected have to
 * agree.
 */
#include "directdebits/ccRegPay.h"

#include "controls/PageTitle.h"
#include "controls/iTunesMenuBar.h"
#include "directdebits/RegPayPalette.h"
#include "directdebits/ccDDM.h"
#include "directdebits/ccForecast.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

ccRegPay::ccRegPay(QWidget *parent) : QWidget(parent)
{
    m_label1 = PageTitle::Create(QStringLiteral("Regular Payments"), this);

    m_mBar = new iTunesMenuBar(this);
    m_mBar->setObjectName(QStringLiteral("mBar"));
    m_mBar->DisplayItems(QStringLiteral("Direct Debits,Forecasting"));
    m_mBar->DefaultItem(0);
    m_mBar->BackgroundColor(QColor(RegPayPalette::TabBackground));
    m_mBar->OutlineView(false);
    m_mBar->BottomBar(false);
    m_mBar->setFixedHeight(30);

    m_ppRegPay = new QStackedWidget(this);
    m_ppRegPay->setObjectName(QStringLiteral("ppRegPay"));
    m_ddm = new ccDDM(m_ppRegPay);
    m_ddm->setObjectName(QStringLiteral("DDM"));
    m_forecast = new ccForecast(m_ppRegPay);
    m_forecast->setObjectName(QStringLiteral("Forecast"));
    m_ppRegPay->addWidget(m_ddm);
    m_ppRegPay->addWidget(m_forecast);
    m_ppRegPay->setCurrentIndex(0);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(0);
    auto *title = new QVBoxLayout;
    title->setContentsMargins(20, 0, 20, 0);
    title->addWidget(m_label1);
    column->addLayout(title);
    column->addSpacing(12);
    column->addWidget(m_mBar);
    column->addWidget(m_ppRegPay, 1);

    connect(m_mBar, &iTunesMenuBar::Open, this, &ccRegPay::mBar_Open);
    connect(m_mBar, &iTunesMenuBar::ItemSelected, this, &ccRegPay::mBar_ItemSelected);
    // Called after the connections, so that an Open signal it raises reaches mBar_Open, which
    // links the strip to the stack.
    m_mBar->OpenControl();
}

void ccRegPay::Update()
{
    // Counts full refreshes only; a change of tab does not add to it.
    ++m_updates;
    m_ddm->Update();
    m_forecast->Update();
}

void ccRegPay::mBar_Open()
{
    m_mBar->PagePanelLink(m_ppRegPay);
}

void ccRegPay::mBar_ItemSelected(qint64 index, const QString &)
{
    // Reading again on each change of tab lets the forecast pick up edits just made in the list.
    // An index other than 0 or 1 refreshes nothing.
    if (index == 0)
        m_ddm->Update();
    else if (index == 1)
        m_forecast->Update();
}
