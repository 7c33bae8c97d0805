#include "import/TQIFIn.h"

namespace {

constexpr int kPayeeChars = 119;
constexpr int kMemoChars = 59;

// The rest of a line after its one-character code, trimmed.
QString rest(const QString &line)
{
    return line.mid(1).trimmed();
}

// The first n characters of text; a character outside the basic plane counts as one and is never split.
QString leftChars(const QString &text, qsizetype n)
{
    qsizetype units = 0;
    for (qsizetype chars = 0; chars < n && units < text.size(); ++chars)
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    return text.left(units);
}

} // namespace

void TQIFIn::FileName(const QString &path)
{
    mFileName = path;
    Reset();
    if (path.isEmpty())
        return;
    QString text;
    if (!ReaderText::ReadWholeFile(path, text, m_readError))
        return;
    if (!ReaderText::SplitLines(text, m_inFile)) {
        m_readError = QStringLiteral("The file holds too many lines.");
        return;
    }
    if (!m_inFile.isEmpty())
        DoIt();
}

void TQIFIn::AcctID(const QString &acctID)
{
    mAcctID = acctID;
    for (TFinTran &tran : FinancialTrans)
        tran.ACCTID = acctID;
}

void TQIFIn::Reset()
{
    FinancialTrans.clear();
    m_inFile.clear();
    FileType.clear();
    m_readError.clear();
}

TQIFIn::TFinTran TQIFIn::openRecord() const
{
    TFinTran tran;
    tran.ACCTID = mAcctID;
    return tran;
}

void TQIFIn::DoIt()
{
    FinancialTrans.clear();
    if (m_inFile.isEmpty())
        return;
    FileType = m_inFile.first().mid(6);

    TFinTran current = openRecord();
    for (qsizetype i = 1; i < m_inFile.size(); ++i) {
        const QString line = m_inFile.at(i).trimmed().remove(QChar(0x00A3));
        if (line.isEmpty())
            continue;
        switch (line.at(0).toUpper().unicode()) {
        case '^':
            FinancialTrans.push_back(current);
            current = openRecord();
            break;
        case 'D': {
            // Fixed places: day in characters 2-3, month 5-6, year 8-11 (counted from 1).
            const int day = ReaderText::LeadingWhole(line.mid(1, 2));
            const int month = ReaderText::LeadingWhole(line.mid(4, 2));
            const int year = ReaderText::LeadingWhole(line.mid(7, 4));
            current.DTPOSTED = double(DateTime(year, month, day).TotalSeconds());
            break;
        }
        case 'P':
            current.PAYEE = leftChars(rest(line), kPayeeChars);
            break;
        case 'T': {
            const auto amount = ReaderText::ParseDecimal(rest(QString(line).remove(QLatin1Char(','))), false);
            current.TRNAMT = amount.value_or(Currency());
            break;
        }
        case 'M':
            current.MEMO = leftChars(rest(line), kMemoChars);
            break;
        default:
            break;
        }
    }
    // The record after the last "^" was never closed: it is dropped.

    double previous = 0;
    qint64 counter = 1;
    for (TFinTran &tran : FinancialTrans) {
        if (tran.DTPOSTED != previous) {
            counter = 1;
            previous = tran.DTPOSTED;
        }
        tran.FITID = MakeFITID(DateTime::FromTotalSeconds(qint64(tran.DTPOSTED)), counter);
        ++counter;
    }
}

QString TQIFIn::MakeFITID(const DateTime &date, qint64 count)
{
    return QString::number(date.Year()) + QStringLiteral("%1%2%3")
                                              .arg(date.Month(), 2, 10, QLatin1Char('0'))
                                              .arg(date.Day(), 2, 10, QLatin1Char('0'))
                                              .arg(count, 5, 10, QLatin1Char('0'));
}
