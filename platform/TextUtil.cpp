#include "platform/TextUtil.h"

QString LeftBytes(const QString &text, int maxBytes)
{
    if (maxBytes <= 0)
        return QString();
    int bytes = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const char16_t c = text.at(i).unicode();
        int width = 0;
        qsizetype units = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            width = 4;
            units = 2;
        } else if (c < 0x80) {
            width = 1;
        } else if (c < 0x800) {
            width = 2;
        } else {
            width = 3; // includes a lone surrogate, which UTF-8 writes as a 3-byte replacement
        }
        if (bytes + width > maxBytes)
            break;
        bytes += width;
        i += units;
    }
    return text.left(i);
}

bool TextEquals(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

QString RemoveAllNoCase(const QString &text, const QString &what)
{
    if (what.isEmpty())
        return text;
    QString result = text;
    result.remove(what, Qt::CaseInsensitive);
    return result;
}
