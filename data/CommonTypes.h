#pragma once

#include "platform/TextUtil.h"

#include <QString>
#include <QtGlobal>

namespace Common {

// One entry of a pick list: the row's key and its name, the name kept to 255 bytes of UTF-8.
struct struct_KeyList
{
    static constexpr int kTextBytes = 255;

    qint64 Key = 0;

    const QString &Text() const { return m_text; }
    void Text(const QString &value) { m_text = LeftBytes(value, kTextBytes); }

private:
    QString m_text;
};

} // namespace Common
