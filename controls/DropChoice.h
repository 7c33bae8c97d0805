#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// One entry of a grid cell's pop-up list: the text shown and the key the page knows it by. An
// entry whose text is exactly "-" is a separator line.
struct DropChoice
{
    QString text;
    QVariant key;
};
using DropChoices = QList<DropChoice>;
