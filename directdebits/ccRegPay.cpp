#include "directdebits/ccRegPay.h"

ccRegPay::ccRegPay(QWidget *parent) : QWidget(parent) {}

void ccRegPay::Update()
{
    ++m_updates;
}
