#include "import/ccFilters.h"

ccFilters::ccFilters(QWidget *parent) : QWidget(parent) {}

void ccFilters::Update()
{
    ++m_updates;
}
