#include "import/TQIFIn.h"

#include <QDate>
#include <QHash>

#include <array>
#include <utility>

namespace {

constexpr int kPayeeChars = 119;
constexpr int kMemoChars = 59;

// The rest of a line after its one-character code, trimmed.
QStringView rest(QStringView line)
{
    return line.mid(1).trimmed();
}

// The first n characters of text; a character outside the basic plane counts as one and is never split.
QString leftChars(QStringView text, qsizetype n)
{
    qsizetype units = 0;
    for (qsizetype chars = 0; chars < n && units < text.size(); ++chars)
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    return text.left(units).toString();
}

// The lines of text as ReaderText::SplitLines cuts them ("\r\n", "\r" or "\n" ends one), each
// a view of text. False (lines empty) when there are more than ReaderText::kMaxLines.
bool lineViews(const QString &text, std::vector<QStringView> &lines)
{
    lines.clear();
    const QChar *data = text.constData();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = data[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        if (qsizetype(lines.size()) >= ReaderText::kMaxLines) {
            lines.clear();
            return false;
        }
        lines.emplace_back(data + start, i - start);
        if (c == u'\r' && i + 1 < n && data[i + 1].unicode() == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n) {
        if (qsizetype(lines.size()) >= ReaderText::kMaxLines) {
            lines.clear();
            return false;
        }
        lines.emplace_back(data + start, n - start);
    }
    return true;
}

// A line as the parse reads it: trimmed, with every pound sign dropped (rare: only then is the
// line copied into buffer).
QStringView cleanLine(QStringView line, QString &buffer)
{
    line = line.trimmed();
    if (line.contains(QChar(0x00A3))) {
        buffer = line.toString().remove(QChar(0x00A3));
        line = buffer;
    }
    return line;
}

// The numbers of a date line; any other characters ("/", "-", ".", "'", blanks) separate them.
struct DateNumbers
{
    std::array<int, 3> parts{};
    std::array<int, 3> digits{};
    bool apostropheYear = false; // "'" stands between the second number and the year
};

std::optional<DateNumbers> dateNumbers(QStringView text)
{
    DateNumbers n;
    int count = 0;
    bool inNumber = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') {
            if (!inNumber) {
                if (count == 3)
                    return std::nullopt;
                inNumber = true;
                ++count;
            }
            const auto k = size_t(count - 1);
            if (++n.digits[k] > 4)
                return std::nullopt;
            n.parts[k] = n.parts[k] * 10 + (u - u'0');
        } else {
            inNumber = false;
            if (u == u'\'' && count == 2)
                n.apostropheYear = true;
        }
    }
    if (count != 3)
        return std::nullopt;
    return n;
}

std::optional<DateTime> calendarDate(int year, int month, int day)
{
    if (year < 1904 || year > 9999 || month < 1 || month > 12 || day < 1 || day > QDate(year, month, 1).daysInMonth())
        return std::nullopt;
    return DateTime(year, month, day);
}

// Appends value (not negative) in decimal with at least width digits, zeros in front.
void appendPadded(QString &out, qint64 value, int width)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = count; i < width; ++i)
        out += QLatin1Char('0');
    while (count > 0)
        out += QLatin1Char(digits[--count]);
}

} // namespace

void TQIFIn::FileName(const QString &path)
{
    mFileName = path;
    Reset();
    if (path.isEmpty())
        return;
    if (!ReaderText::ReadWholeFile(path, m_text, m_readError)) {
        m_text.clear();
        return;
    }
    std::vector<QStringView> lines;
    if (!lineViews(m_text, lines)) {
        m_text.clear();
        m_readError = ReaderText::TooManyLinesText();
        return;
    }
    parse(lines);
}

const QStringList &TQIFIn::InFile() const
{
    // Cut from the text the first time they are asked for (reading a file does not need them).
    if (!m_linesMade) {
        ReaderText::SplitLines(m_text, m_inFile);
        m_linesMade = true;
    }
    return m_inFile;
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
    m_text.clear();
    m_inFile.clear();
    m_linesMade = false;
    FileType.clear();
    m_readError.clear();
    m_undated = 0;
    m_mixed = false;
}

TQIFIn::TFinTran TQIFIn::openRecord() const
{
    TFinTran tran;
    tran.ACCTID = mAcctID;
    return tran;
}

void TQIFIn::DoIt()
{
    std::vector<QStringView> lines;
    lineViews(m_text, lines);
    parse(lines);
}

void TQIFIn::parse(const std::vector<QStringView> &lines)
{
    FinancialTrans.clear();
    if (lines.empty())
        return;
    FileType = lines.front().toString().mid(6);

    // The order of day and month, from every date of the file: a first number above 12 can only
    // be a day, a second one only a day too. Neither: day first.
    QString buffer;
    qsizetype dayFirstLine = -1;
    qsizetype monthFirstLine = -1;
    for (size_t i = 1; i < lines.size() && (dayFirstLine < 0 || monthFirstLine < 0); ++i) {
        const QStringView line = cleanLine(lines[i], buffer);
        if (line.isEmpty() || line.at(0).toUpper() != QLatin1Char('D'))
            continue;
        const auto n = dateNumbers(line.mid(1));
        if (!n || n->digits[0] == 4)
            continue;
        if (dayFirstLine < 0 && n->parts[0] > 12 && ParseDate(line.mid(1), DateOrder::DayFirst))
            dayFirstLine = qsizetype(i);
        if (monthFirstLine < 0 && n->parts[1] > 12 && ParseDate(line.mid(1), DateOrder::MonthFirst))
            monthFirstLine = qsizetype(i);
    }
    if (dayFirstLine >= 0 && monthFirstLine >= 0) {
        m_mixed = true;
        // Each line as the file has it, as far as a message can show it.
        const auto shown = [&lines](qsizetype i) { return leftChars(lines[size_t(i)].trimmed(), 40); };
        m_readError = QStringLiteral("The file mixes date forms: line ") + QString::number(dayFirstLine + 1) +
                      QStringLiteral(" (") + shown(dayFirstLine) + QStringLiteral(") writes the day first, line ") +
                      QString::number(monthFirstLine + 1) + QStringLiteral(" (") + shown(monthFirstLine) +
                      QStringLiteral(") the month first.");
        return;
    }
    const DateOrder order = monthFirstLine >= 0 ? DateOrder::MonthFirst : DateOrder::DayFirst;

    TFinTran current = openRecord();
    for (size_t i = 1; i < lines.size(); ++i) {
        const QStringView line = cleanLine(lines[i], buffer);
        if (line.isEmpty())
            continue;
        switch (line.at(0).toUpper().unicode()) {
        case '^':
            FinancialTrans.push_back(current);
            current = openRecord();
            break;
        case 'D': {
            const auto date = ParseDate(line.mid(1), order);
            current.DTPOSTED = date ? double(date->TotalSeconds()) : 0;
            break;
        }
        case 'P':
            current.PAYEE = leftChars(rest(line), kPayeeChars);
            break;
        case 'T': {
            // A decimal comma or grouping is read as such; other commas are dropped.
            const QString text = ReaderText::DecimalPoint(rest(line).toString()).remove(QLatin1Char(','));
            const auto amount = ReaderText::ParseDecimal(text, false);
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

    // Each record is counted among the records of its date in the whole file, so a date that
    // comes back after another continues its count instead of repeating an id. In a file whose
    // records of one date stand together (every bank's) the ids are those of the run count.
    QHash<qint64, qint64> counts;
    for (TFinTran &tran : FinancialTrans) {
        const qint64 seconds = qint64(tran.DTPOSTED);
        const qint64 counter = ++counts[seconds];
        tran.FITID = MakeFITID(DateTime::FromTotalSeconds(seconds), counter);
        if (tran.DTPOSTED == 0)
            ++m_undated;
    }
}

std::optional<DateTime> TQIFIn::ParseDate(QStringView text, DateOrder order)
{
    const auto n = dateNumbers(text);
    if (!n)
        return std::nullopt;
    if (n->digits[0] == 4) // 2024-03-05
        return calendarDate(n->parts[0], n->parts[1], n->parts[2]);
    const bool dayFirst = order == DateOrder::DayFirst;
    const int day = dayFirst ? n->parts[0] : n->parts[1];
    const int month = dayFirst ? n->parts[1] : n->parts[0];
    int year = n->parts[2];
    if (n->digits[2] <= 2)
        year += n->apostropheYear || year <= 69 ? 2000 : 1900;
    return calendarDate(year, month, day);
}

QString TQIFIn::MakeFITID(const DateTime &date, qint64 count)
{
    const int month = date.Month();
    const int day = date.Day();
    if (month < 0 || day < 0 || count < 0) {
        return QString::number(date.Year()) + QStringLiteral("%1%2%3")
                                                  .arg(month, 2, 10, QLatin1Char('0'))
                                                  .arg(day, 2, 10, QLatin1Char('0'))
                                                  .arg(count, 5, 10, QLatin1Char('0'));
    }
    // The same text made without the formatting machinery (a file has one id per record).
    QString id = QString::number(date.Year());
    id.reserve(id.size() + 9);
    appendPadded(id, month, 2);
    appendPadded(id, day, 2);
    appendPadded(id, count, 5);
    return id;
}
