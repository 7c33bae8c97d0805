#include "reports/ccInfo.h"

ccInfo::ccInfo(QWidget *parent) : QWidget(parent) {}

void ccInfo::Update()
{
    ++m_updates;
}
