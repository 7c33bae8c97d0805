/*
 * Text helpers that work on QString's UTF-16 units. LeftBytes adds up UTF-8 widths until the
 * limit, and DropUnwritable filters in place with IsUnwritable as its test. Both take a surrogate
 * pair as one character, so neither parts its halves.
 */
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
        // With maxBytes 2, "aé" gives "a": 1 byte is used and é would bring it to 3.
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

bool IsUnwritable(char32_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF ||
           (c >= 0xD800 && c <= 0xDFFF);
}

void DropUnwritable(QString &text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Most texts hold none: nothing is copied then.
    for (; i < n; ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < 0x20 || u >= 0xD800) {
            // A whole pair is stepped over here, because IsUnwritable would reject either half
            // alone.
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
                ++i;
                continue;
            }
            if (IsUnwritable(u))
                break;
        }
    }
    if (i == n)
        return;
    // data() detaches a shared string, so a copy is made only once something must go.
    QChar *data = text.data();
    qsizetype out = i;
    for (; i < n; ++i) {
        const char16_t u = data[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < n && data[i + 1].isLowSurrogate()) {
            // out never passes i, so this overwrites only units that have already been read.
            data[out++] = data[i++];
            data[out++] = data[i];
            continue;
        }
        if (!IsUnwritable(u))
            data[out++] = data[i];
    }
    text.truncate(out);
}
