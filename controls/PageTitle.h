#pragma once

#include <QRgb>
#include <QString>

class QLabel;
class QWidget;

// The title over every page: centred, blue, the system font at 16 pixels, one line 20 high.
namespace PageTitle {

inline constexpr QRgb kColour = 0x0000FF;

QLabel *Create(const QString &text, QWidget *parent);

} // namespace PageTitle
