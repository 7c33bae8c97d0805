#include "registers/ccTransactions.h"

ccTransactions::ccTransactions(QWidget *parent) : QWidget(parent) {}

void ccTransactions::Update()
{
    ++m_updates;
}

qint64 ccTransactions::Splitter(qint64 index) const
{
    if (index == 1)
        return m_splitter1;
    if (index == 2)
        return m_splitter2;
    return 0;
}

void ccTransactions::Splitter(qint64 index, qint64 position)
{
    if (index == 1)
        m_splitter1 = position;
    else if (index == 2)
        m_splitter2 = position;
}
