/*
 * Packs the text fields of a transaction into one UTF-8 buffer and reads them back. Store cuts the
 * fields to their width and writes them one after another in the order of the Field enum, with a
 * length for each; Utf8 finds a field by adding up the lengths before it. The payee of a result
 * record is put together from three of these fields on each call.
 */
#include "import/OFXModule.h"

#include "import/ReaderText.h"

#include <algorithm>
#include <cstring>

namespace OFXModule {

namespace {

// The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass as
// less than 0x80.
bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return quint8(c) < 0x80; });
}

} // namespace

// With lengths 4, 0 and 6 the third field starts at byte 4. The view points into m_bytes, so it
// must not be used after the next Store or after this object is gone.
QByteArrayView TransactionTexts::Utf8(Field field) const
{
    qsizetype from = 0;
    for (int i = 0; i < field; ++i)
        from += m_lengths[size_t(i)];
    return QByteArrayView(m_bytes).sliced(from, m_lengths[size_t(field)]);
}

QString TransactionTexts::Text(Field field) const
{
    const QByteArrayView bytes = Utf8(field);
    return bytes.isEmpty() ? QString() : ReaderText::Utf8Text(bytes);
}

QString TransactionTexts::BankOrCredit() const
{
    return m_bankOrCredit == 0 ? QString() : QString(QLatin1Char(m_bankOrCredit));
}

// The views point into utf8, which therefore has to live until the other Store has copied them.
void TransactionTexts::Store(char bankOrCredit, const std::array<QString, kFieldCount> &texts)
{
    std::array<QByteArray, kFieldCount> utf8;
    std::array<QByteArrayView, kFieldCount> views;
    for (size_t i = 0; i < utf8.size(); ++i) {
        utf8[i] = LeftBytes(texts[i], kWidth).toUtf8();
        views[i] = utf8[i];
    }
    Store(bankOrCredit, views);
}

void TransactionTexts::Store(char bankOrCredit, const std::array<QByteArrayView, kFieldCount> &utf8)
{
    // ASCII is cut by bytes; anything else as the text it reads as, so that a value is always
    // what a field of its width holds of that text.
    std::array<QByteArray, kFieldCount> converted;
    // Points either into the caller's bytes or into converted, so both must last until the copy at
    // the end.
    std::array<QByteArrayView, kFieldCount> cut;
    qsizetype total = 0;
    for (size_t i = 0; i < cut.size(); ++i) {
        const QByteArrayView bytes = utf8[i];
        if (isAscii(bytes)) {
            cut[i] = bytes.first(std::min<qsizetype>(bytes.size(), kWidth));
        } else {
            converted[i] = LeftBytes(ReaderText::Utf8Text(bytes), kWidth).toUtf8();
            cut[i] = converted[i];
        }
        total += cut[i].size();
    }
    m_bankOrCredit = bankOrCredit;
    if (total == 0) {
        m_bytes = QByteArray();
        m_lengths.fill(0);
        return;
    }
    m_bytes = QByteArray(total, Qt::Uninitialized);
    char *out = m_bytes.data();
    for (size_t i = 0; i < cut.size(); ++i) {
        // A length is at most kWidth, so one byte holds it.
        m_lengths[i] = quint8(cut[i].size());
        // An empty view may have a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!cut[i].isEmpty())
            std::memcpy(out, cut[i].data(), size_t(cut[i].size()));
        out += cut[i].size();
    }
}

// NAME "Shop", an empty PAYEE and MEMO "Inv 7" give "Shop Inv 7". With an empty NAME the text
// starts with a blank, which the last trimmed() removes.
QString TFinTran::PAYEE() const
{
    QString payee = Texts.Text(TransactionTexts::kNAME).trimmed();
    if (const QString p = Texts.Text(TransactionTexts::kPAYEE).trimmed(); !p.isEmpty())
        payee += QLatin1Char(' ') + p;
    if (const QString m = Texts.Text(TransactionTexts::kMEMO).trimmed(); !m.isEmpty())
        payee += QLatin1Char(' ') + m;
    return LeftBytes(payee.trimmed(), kPayeeWidth);
}

} // namespace OFXModule
