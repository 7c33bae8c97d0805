#include "import/ccImportData.h"

ccImportData::ccImportData(QWidget *parent) : QWidget(parent) {}

void ccImportData::Update()
{
    ++m_updates;
}
