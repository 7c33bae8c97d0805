/*
 * Implements the six pages' constructors and refreshes, where each Update adds one to that page's
 * m_updates. The Accounts and Transactions pages also hold splitter positions, which Common reads
 * and restores.
 */
#include "app/Pages.h"

ccMainAccounts::ccMainAccounts(QWidget *parent) : QWidget(parent) {}

void ccMainAccounts::Update()
{
    ++m_updates;
}

qint64 ccMainAccounts::Splitter(qint64 index) const
{
    return index == 1 ? m_splitter1 : 0;
}

void ccMainAccounts::Splitter(qint64 index, qint64 position)
{
    if (index == 1)
        m_splitter1 = position;
}

ccTransactions::ccTransactions(QWidget *parent) : QWidget(parent) {}

void ccTransactions::Update()
{
    ++m_updates;
}

// Indexes count from 1; one that names no splitter reads as 0, which Common::GetPrefs treats as
// nothing to restore.
qint64 ccTransactions::Splitter(qint64 index) const
{
    if (index == 1)
        return m_splitter1;
    if (index == 2)
        return m_splitter2;
    return 0;
}

// Other indexes are ignored, and the position is kept without a range check.
void ccTransactions::Splitter(qint64 index, qint64 position)
{
    if (index == 1)
        m_splitter1 = position;
    else if (index == 2)
        m_splitter2 = position;
}

ccImportData::ccImportData(QWidget *parent) : QWidget(parent) {}

void ccImportData::Update()
{
    ++m_updates;
}

ccFilters::ccFilters(QWidget *parent) : QWidget(parent) {}

void ccFilters::Update()
{
    ++m_updates;
}

ccRegPay::ccRegPay(QWidget *parent) : QWidget(parent) {}

void ccRegPay::Update()
{
    ++m_updates;
}

ccInfo::ccInfo(QWidget *parent) : QWidget(parent) {}

void ccInfo::Update()
{
    ++m_updates;
}
