#include "accounts/ccMainAccounts.h"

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
