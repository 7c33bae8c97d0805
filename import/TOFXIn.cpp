#include "import/TOFXIn.h"

#include "import/ReaderText.h"

#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/Format.h"

#include <QByteArrayView>
#include <QDate>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>

using namespace OFXModule;

namespace {

constexpr Qt::CaseSensitivity kNoCase = Qt::CaseInsensitive;

const QString kOFX = QStringLiteral("<OFX>");
const QString kBankOpen = QStringLiteral("<BANKMSGSRSV1>");
const QString kBankClose = QStringLiteral("</BANKMSGSRSV1>");
const QString kCardOpen = QStringLiteral("<CREDITCARDMSGSRSV1>");
const QString kCardClose = QStringLiteral("</CREDITCARDMSGSRSV1>");
const QString kStmtOpen = QStringLiteral("<STMTRS>");
const QString kStmtClose = QStringLiteral("</STMTRS>");
const QString kCardStmtOpen = QStringLiteral("<CCSTMTRS>");
const QString kCardStmtClose = QStringLiteral("</CCSTMTRS>");
const QString kTrnOpen = QStringLiteral("<STMTTRN>");
const QString kTrnClose = QStringLiteral("</STMTTRN>");
const QString kListClose = QStringLiteral("</BANKTRANLIST>");

// Header values are cut to their field width by the record itself.
QString headerValue(const QString &header, const QString &key)
{
    const qsizetype at = header.indexOf(key, 0, kNoCase);
    if (at < 0)
        return QString();
    qsizetype end = header.indexOf(QChar(13), at);
    if (end < 0)
        end = header.size();
    const QString line = header.mid(at, end - at);
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    return (colon < 0 ? line : line.mid(colon + 1)).trimmed();
}

// Finds the element of tag and cuts it out of text; the raw value, or nullopt when absent.
std::optional<QString> takeElement(QString &text, const QString &tag)
{
    const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
    const qsizetype at = text.indexOf(open, 0, kNoCase);
    if (at < 0)
        return std::nullopt;
    const qsizetype valueStart = at + open.size();
    qsizetype valueEnd = text.indexOf(QLatin1Char('<'), valueStart);
    if (valueEnd < 0)
        valueEnd = text.size();
    QString value = text.mid(valueStart, valueEnd - valueStart);
    qsizetype restStart = valueEnd;
    // One closing tag right after the value goes with it, whatever its name.
    if (valueEnd + 1 < text.size() && text.at(valueEnd + 1) == QLatin1Char('/')) {
        const qsizetype gt = text.indexOf(QLatin1Char('>'), valueEnd);
        restStart = gt < 0 ? text.size() : gt + 1;
    }
    text.remove(at, restStart - at);
    return value;
}

// The date of the eight digits at the start of an OFX date (year, month, day) at the given time
// of day, as seconds since 1904; 0 when there are not eight digits or they make no calendar date
// from 1904 to 9999.
double dateOfDigits(QByteArrayView text, const DateTime &now)
{
    if (text.size() < 8 || !std::all_of(text.begin(), text.begin() + 8, [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const auto digits = [text](int at, int count) {
        int value = 0;
        for (int k = 0; k < count; ++k)
            value = value * 10 + (text[at + k] - '0');
        return value;
    };
    const int year = digits(0, 4);
    const int month = digits(4, 2);
    const int day = digits(6, 2);
    if (year < 1904 || month < 1 || month > 12 || day < 1 || day > QDate(year, month, 1).daysInMonth())
        return 0;
    return double(DateTime(year, month, day, now.Hour(), now.Minute(), now.Second()).TotalSeconds());
}

// ---- the byte scanner ----
//
// The same reading as the element readers and statement steps above, on the file's UTF-8 bytes
// in one pass, without copying the body as text: the body is normalised in place; statements,
// transactions and elements are found as tag tokens. It holds for a body in which every "<"
// opens a tag closed by ">" before the next "<" (every file a bank writes); then no cut can join
// two pieces into a new tag, so the first element of a name is the first tag of that name, and
// a value runs on over the elements read before it. Any other body goes the text way above.

bool isBlankByte(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}

// The next tag at or after p and before to: p is moved to its "<" and close set to the ">" that
// closes it; false when there is none.
bool nextTag(const char *data, qsizetype &p, qsizetype to, qsizetype &close)
{
    const void *lt = std::memchr(data + p, '<', size_t(to - p));
    if (lt == nullptr)
        return false;
    p = static_cast<const char *>(lt) - data;
    const void *gt = std::memchr(data + p, '>', size_t(to - p));
    if (gt == nullptr)
        return false;
    close = static_cast<const char *>(gt) - data;
    return true;
}

// Case-insensitive (ASCII letters) search for needle (upper case) in [from, to) of text.
qsizetype findNoCase(const QByteArray &text, qsizetype from, qsizetype to, const char *needle, qsizetype length)
{
    const char *data = text.constData();
    for (qsizetype i = from; i + length <= to; ++i) {
        const void *lt = std::memchr(data + i, needle[0], size_t(to - length - i + 1));
        if (lt == nullptr)
            return -1;
        i = static_cast<const char *>(lt) - data;
        qsizetype k = 1;
        while (k < length && upper(data[i + k]) == needle[k])
            ++k;
        if (k == length)
            return i;
    }
    return -1;
}

struct Tag
{
    const char *text; // "<NAME>" in upper case
    qsizetype length;
};

constexpr Tag tag(const char *text)
{
    return {text, qsizetype(std::char_traits<char>::length(text))};
}

qsizetype findTag(const QByteArray &text, qsizetype from, qsizetype to, const Tag &t)
{
    return findNoCase(text, from, to, t.text, t.length);
}

// A transaction's elements as both readers take them: its texts in the order of
// TransactionTexts from kFITID on, then its date and its amount.
constexpr std::array<const char *, 15> kTransactionElements{
    "FITID",      "TRNTYPE",  "REFNUM", "SIC",      "PAYEEID",      "NAME",     "PAYEE", "EXTDNAME",
    "BANKACCTTO", "CCACCTTO", "MEMO",   "CURRENCY", "ORIGCURRENCY", "DTPOSTED", "TRNAMT"};
constexpr size_t kFirstTextElement = TransactionTexts::kFITID;
constexpr size_t kDatePostedElement = TransactionTexts::kFieldCount - kFirstTextElement;
constexpr size_t kAmountElement = kDatePostedElement + 1;
static_assert(kAmountElement + 1 == kTransactionElements.size());

// The same names as texts, for the readers of a decoded text.
const std::array<QString, kTransactionElements.size()> &transactionElementNames()
{
    static const auto names = [] {
        std::array<QString, kTransactionElements.size()> made;
        for (size_t i = 0; i < made.size(); ++i)
            made[i] = QLatin1String(kTransactionElements[i]);
        return made;
    }();
    return names;
}

// A piece of the body that an earlier read removed: its opening tag, value and closing tag.
struct Cut
{
    qsizetype start;
    qsizetype end;
};

// Reads elements one after another from [from, to) of the body as the text readers do with a
// copy of that piece: each read takes the first element of its name and removes it. The names
// are given at once: one pass finds the first tag of each (a read never removes a tag of another
// name, so these stay the first).
class ElementReader
{
public:
    static constexpr size_t kMaxNames = 16;

    ElementReader(const QByteArray &body, qsizetype from, qsizetype to, std::initializer_list<const char *> names)
        : ElementReader(body, from, to, std::span<const char *const>(names.begin(), names.size()))
    {
    }

    ElementReader(const QByteArray &body, qsizetype from, qsizetype to, std::span<const char *const> names)
        : m_body(body), m_from(from), m_to(to)
    {
        for (const char *name : names) {
            if (m_count == kMaxNames)
                break;
            m_names[m_count] = name;
            m_lengths[m_count] = qsizetype(std::strlen(name));
            m_first[m_count] = -1;
            ++m_count;
        }
        const char *data = m_body.constData();
        size_t missing = m_count;
        for (qsizetype p = m_from, close = 0; p < m_to && missing > 0 && nextTag(data, p, m_to, close);) {
            const qsizetype length = close - p - 1;
            const char first = upper(data[p + 1]);
            for (size_t i = 0; i < m_count; ++i) {
                if (m_first[i] >= 0 || m_lengths[i] != length || m_names[i][0] != first)
                    continue;
                qsizetype k = 1;
                while (k < length && upper(data[p + 1 + k]) == m_names[i][k])
                    ++k;
                if (k == length) {
                    m_first[i] = p;
                    --missing;
                    break;
                }
            }
            p = close + 1;
        }
    }

    // The raw value of the first element of the i-th name; nullopt when there is none. A value
    // in one piece refers to the body's bytes (no copy).
    std::optional<QByteArray> Take(size_t i)
    {
        const qsizetype at = m_first[i];
        if (at < 0)
            return std::nullopt;
        const char *data = m_body.constData();
        // The value runs to the next "<" that does not start an element already removed.
        QByteArray value;
        bool pieces = false;
        qsizetype p = at + m_lengths[i] + 2;
        const qsizetype valueStart = p;
        qsizetype next = m_to;
        for (;;) {
            const void *lt = p < m_to ? std::memchr(data + p, '<', size_t(m_to - p)) : nullptr;
            const qsizetype q = lt == nullptr ? m_to : static_cast<const char *>(lt) - data;
            const Cut *cut = q < m_to ? cutAt(q) : nullptr;
            if (cut == nullptr && !pieces) {
                value = QByteArray::fromRawData(data + valueStart, q - valueStart);
                next = q;
                break;
            }
            pieces = true;
            if (q > p)
                value.append(data + p, q - p);
            if (cut == nullptr) {
                next = q;
                break;
            }
            p = cut->end;
        }
        // One closing tag right after the value goes with it.
        qsizetype end = next;
        if (next + 1 < m_to && data[next + 1] == '/') {
            const void *gt = std::memchr(data + next, '>', size_t(m_to - next));
            end = gt == nullptr ? m_to : static_cast<const char *>(gt) - data + 1;
        }
        if (m_cutCount < kMaxNames)
            m_cuts[m_cutCount++] = {at, end};
        return value;
    }

    // The text of the first section "<name>" ... "</name>" as GetSection gives it from the copy
    // the reads have cut (an unclosed one is its opening tag alone); empty when absent.
    QString Section(const char *name) const
    {
        const QByteArray open = '<' + QByteArray(name) + '>';
        const QByteArray close = "</" + QByteArray(name) + '>';
        const qsizetype at = findNoCase(m_body, m_from, m_to, open.constData(), open.size());
        if (at < 0)
            return QString();
        qsizetype from = at;
        for (;;) {
            const qsizetype b = findNoCase(m_body, from, m_to, close.constData(), close.size());
            if (b < 0)
                return QString::fromLatin1(open);
            if (const Cut *cut = cutCovering(b)) {
                from = cut->end;
                continue;
            }
            // The section without the pieces earlier reads removed.
            QByteArray text;
            qsizetype p = at;
            const qsizetype end = b + close.size();
            for (const Cut &cut : sortedCuts()) {
                if (cut.end <= p || cut.start >= end)
                    continue;
                text.append(m_body.constData() + p, cut.start - p);
                p = cut.end;
            }
            text.append(m_body.constData() + p, end - p);
            return ReaderText::Utf8Text(text);
        }
    }

private:
    const Cut *cutAt(qsizetype p) const
    {
        for (size_t k = 0; k < m_cutCount; ++k)
            if (m_cuts[k].start == p)
                return &m_cuts[k];
        return nullptr;
    }
    const Cut *cutCovering(qsizetype p) const
    {
        for (size_t k = 0; k < m_cutCount; ++k)
            if (m_cuts[k].start <= p && p < m_cuts[k].end)
                return &m_cuts[k];
        return nullptr;
    }
    std::vector<Cut> sortedCuts() const
    {
        std::vector<Cut> cuts(m_cuts.begin(), m_cuts.begin() + qsizetype(m_cutCount));
        std::sort(cuts.begin(), cuts.end(), [](const Cut &a, const Cut &b) { return a.start < b.start; });
        return cuts;
    }

    const QByteArray &m_body;
    qsizetype m_from;
    qsizetype m_to;
    size_t m_count = 0;
    std::array<const char *, kMaxNames> m_names{};
    std::array<qsizetype, kMaxNames> m_lengths{};
    std::array<qsizetype, kMaxNames> m_first{};
    size_t m_cutCount = 0;
    std::array<Cut, kMaxNames> m_cuts{};
};

// How many times the tag (upper case) stands in text, letter case ignored.
qsizetype countTag(const QByteArray &text, const char *needle)
{
    const qsizetype length = qsizetype(std::strlen(needle));
    qsizetype count = 0;
    for (qsizetype at = 0; (at = findNoCase(text, at, text.size(), needle, length)) >= 0; at += length)
        ++count;
    return count;
}

QString utf8Value(const std::optional<QByteArray> &raw)
{
    return raw ? ReaderText::Utf8Text(*raw) : QString();
}

} // namespace

OFXReadError::OFXReadError(const QString &file, const QString &reason)
    : std::runtime_error("cannot read " + file.toStdString() + ": " + reason.toStdString()), m_file(file),
      m_reason(reason)
{
}

TOFXIn::TOFXIn()
{
    Reset();
}

void TOFXIn::Filename(const QString &file)
{
    fFName = file;
    Reset();
    QByteArray text;
    if (!file.isEmpty()) {
        QByteArray content;
        QString reason;
        if (!ReaderText::ReadFileBytes(file, content, reason))
            throw OFXReadError(file, reason);
        // A byte-order mark names the encoding (UTF-16 exports); else UTF-8, or Windows-1252 when
        // the bytes are not UTF-8 (older exports in a single-byte character set). Read as UTF-8,
        // without the characters the books could not write out again.
        if (content.startsWith("\xEF\xBB\xBF") && QByteArrayView(content).sliced(3).isValidUtf8()) {
            text = content.mid(3);
            ReaderText::DropUnwritableUtf8(text);
        } else if (!QStringConverter::encodingForData(content) && QByteArrayView(content).isValidUtf8()) {
            text = std::move(content);
            ReaderText::DropUnwritableUtf8(text);
        } else {
            text = ReaderText::Decode(content).toUtf8();
        }
    }
    // Reserved at once: a growing list would hold two copies of itself at its peak.
    Transactions.reserve(size_t(countTag(text, "<STMTTRN>")));
    if (!UseByteScanner || !ParseBytes(text)) {
        // Left untouched for the text steps.
        fText = ReaderText::Utf8Text(text);
        text.clear();
        GetHeader();
        TrimOFX();
        GetBankMessageServer();
        GetCreditCardMessageServer();
        if (!fBankMessageServer.isEmpty())
            ProcessBank();
        if (!fCreditCardMessageServer.isEmpty())
            ProcessCreditCard();
    }
    text = QByteArray();
    ProcessFinancialTrans();
}

qint64 TOFXIn::NumBankTransByStatement(qint64 n) const
{
    if (n <= 0 || n > qint64(BankStatement.size()))
        return 0;
    qint64 count = 0;
    for (const TTransaction &t : Transactions) {
        if (t.Texts.Kind() == 'B' && t.STMTINDEX == n - 1)
            ++count;
    }
    return count;
}

qint64 TOFXIn::NumCCTransByStatement(qint64 n) const
{
    if (n <= 0 || n > qint64(CCStatement.size()))
        return 0;
    qint64 count = 0;
    for (const TTransaction &t : Transactions) {
        if (t.Texts.Kind() == 'C' && t.STMTINDEX == n - 1)
            ++count;
    }
    return count;
}

void TOFXIn::Reset()
{
    fTotTrans = -1;
    Header = OFXHeaderRec();
    Transactions.clear();
    FinancialTransactions.clear();
    fText.clear();
    fBankMessageServer.clear();
    fCreditCardMessageServer.clear();
    // A reader given a second file starts as a new one.
    fBankStatement.clear();
    fCreditStatement.clear();
    BankStatement.clear();
    CCStatement.clear();
}

void TOFXIn::GetHeader()
{
    // Without a root element the whole text is the body and the header is empty.
    const qsizetype p = std::max<qsizetype>(fText.indexOf(kOFX, 0, kNoCase), 0);
    const QString header = fText.left(p).trimmed() + QChar(13);
    fText = fText.mid(p).trimmed();
    readHeader(header);
}

void TOFXIn::readHeader(const QString &header)
{
    Header.OFXHEADER = headerValue(header, QStringLiteral("OFXHEADER"));
    Header.DATA = headerValue(header, QStringLiteral("DATA"));
    Header.VERSION = headerValue(header, QStringLiteral("VERSION"));
    Header.SECURITY = headerValue(header, QStringLiteral("SECURITY"));
    Header.ENCODING = headerValue(header, QStringLiteral("ENCODING"));
    Header.CHARSET = headerValue(header, QStringLiteral("CHARSET"));
    Header.COMPRESSION = headerValue(header, QStringLiteral("COMPRESSION"));
    Header.OLDFILEUID = headerValue(header, QStringLiteral("OLDFILEUID"));
    Header.NEWFILEUID = headerValue(header, QStringLiteral("NEWFILEUID"));
}

void TOFXIn::TrimOFX()
{
    fText = Normalised(fText);
}

QString TOFXIn::Normalised(const QString &body)
{
    // The same result as repeating each replacement until it no longer applies (tab, CR, LF
    // removed; blank + "<" to "<"; ">" + blank to ">"; two blanks to one), in one pass, so
    // that long runs of blanks cost no more than their length.
    QString text;
    text.reserve(body.size());
    for (const QChar c : body) {
        const char16_t u = c.unicode();
        if (u != 9 && u != 13 && u != 10)
            text.append(c);
    }
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (text.at(i) != QLatin1Char(' ')) {
            out.append(text.at(i++));
            continue;
        }
        qsizetype end = i;
        while (end < n && text.at(end) == QLatin1Char(' '))
            ++end;
        const bool afterTag = !out.isEmpty() && out.back() == QLatin1Char('>');
        const bool beforeTag = end < n && text.at(end) == QLatin1Char('<');
        if (!afterTag && !beforeTag)
            out.append(QLatin1Char(' '));
        i = end;
    }
    return out;
}

QString TOFXIn::DoReplace(const QString &text, const QString &find, const QString &replacement)
{
    QString result = text;
    // A replacement that holds what it replaces would never end; it is made once then.
    if (find.isEmpty())
        return result;
    if (replacement.contains(find)) {
        result.replace(find, replacement);
        return result;
    }
    while (result.contains(find))
        result.replace(find, replacement);
    return result;
}

QString TOFXIn::CutMessageServer(const QString &open, const QString &close)
{
    const qsizetype a = fText.indexOf(open, 0, kNoCase);
    if (a < 0)
        return QString();
    // A message set cut short by the end of the file runs to the end of the body.
    const qsizetype b = fText.indexOf(close, a + open.size(), kNoCase);
    const qsizetype end = b < 0 ? fText.size() : b + close.size();
    QString server = fText.mid(a, end - a);
    fText.remove(a, end - a);
    return server;
}

void TOFXIn::GetBankMessageServer()
{
    fBankMessageServer = CutMessageServer(kBankOpen, kBankClose);
}

void TOFXIn::GetCreditCardMessageServer()
{
    fCreditCardMessageServer = CutMessageServer(kCardOpen, kCardClose);
}

QString TOFXIn::GetString(QString &text, const QString &tag)
{
    return takeElement(text, tag).value_or(QString());
}

double TOFXIn::GetNumber(QString &text, const QString &tag)
{
    const auto raw = takeElement(text, tag);
    if (!raw)
        return 0;
    // "-12,50" is read with its decimal comma, "1.234,56" and "1,234.56" with their grouping.
    const double value = Val(ReaderText::DecimalPoint(raw->trimmed()));
    // An amount too large for a double is as unreadable as no amount.
    return std::isfinite(value) ? value : 0;
}

double TOFXIn::GetDate(QString &text, const QString &tag)
{
    const auto raw = takeElement(text, tag);
    return raw ? OFXDateOut(raw->trimmed()) : 0;
}

QString TOFXIn::GetSection(const QString &text, const QString &name)
{
    const QString open = QLatin1Char('<') + name + QLatin1Char('>');
    const QString close = QStringLiteral("</") + name + QLatin1Char('>');
    const qsizetype at = text.indexOf(open, 0, kNoCase);
    if (at < 0)
        return QString();
    const qsizetype b = text.indexOf(close, at, kNoCase);
    if (b < 0)
        return open;
    return text.mid(at, b + close.size() - at);
}

double TOFXIn::OFXDateOut(const QString &text)
{
    return OFXDateAt(text, Clock::Now());
}

double TOFXIn::OFXDateAt(const QString &text, const DateTime &now)
{
    const QString t = text.trimmed();
    if (t.size() < 8)
        return 0;
    return dateOfDigits(t.left(8).toLatin1(), now);
}

void TOFXIn::ProcessBank()
{
    GetBankStatements();
    GetBankHeaderRecs();
    GetBankTransactions();
}

void TOFXIn::ProcessCreditCard()
{
    GetCCStatements();
    GetCCHeaderRecs();
    GetCCTransactions();
}

std::vector<QString> TOFXIn::CutStatements(QString &messageServer, const QString &open, const QString &close)
{
    std::vector<QString> statements;
    QString rest;
    qsizetype pos = 0;
    const qsizetype n = messageServer.size();
    while (pos < n) {
        const qsizetype a = messageServer.indexOf(open, pos, kNoCase);
        if (a < 0)
            break;
        // A statement without its closing tag ends where the next one begins, or (cut short by
        // the end of the file) at the end; its complete transactions are still taken.
        const qsizetype next = messageServer.indexOf(open, a + open.size(), kNoCase);
        const qsizetype b =
            QStringView(messageServer).left(next < 0 ? n : next).indexOf(close, a + open.size(), kNoCase);
        qsizetype end = n;
        if (b >= 0 && (next < 0 || b < next))
            end = b + close.size();
        else if (next >= 0)
            end = next;
        statements.push_back(messageServer.mid(a, end - a).trimmed());
        rest += QStringView(messageServer).mid(pos, a - pos);
        pos = end;
    }
    if (pos < n)
        rest += QStringView(messageServer).mid(pos);
    messageServer = rest.trimmed();
    return statements;
}

void TOFXIn::GetBankStatements()
{
    fBankStatement = CutStatements(fBankMessageServer, kStmtOpen, kStmtClose);
}

void TOFXIn::GetCCStatements()
{
    fCreditStatement = CutStatements(fCreditCardMessageServer, kCardStmtOpen, kCardStmtClose);
}

OFXBankHeaderRec TOFXIn::ReadHeaderRec(const QString &statement, qint64 index, bool creditCard)
{
    OFXBankHeaderRec rec;
    rec.STMTINDEX = index;
    QString copy = statement;
    rec.CURR = GetString(copy, QStringLiteral("CURDEF"));
    rec.BANKID = GetString(copy, QStringLiteral("BANKID"));
    rec.ACCTID = GetString(copy, QStringLiteral("ACCTID"));
    rec.ACCTTYPE = GetString(copy, QStringLiteral("ACCTTYPE"));
    if (creditCard && rec.ACCTTYPE.Text().isEmpty())
        rec.ACCTTYPE = QStringLiteral("CCARD");
    rec.DTSTART = GetDate(copy, QStringLiteral("DTSTART"));
    rec.DTEND = GetDate(copy, QStringLiteral("DTEND"));
    QString ledger = GetSection(copy, QStringLiteral("LEDGERBAL"));
    QString available = GetSection(copy, QStringLiteral("AVAILBAL"));
    rec.LEDGERDTASOF = GetDate(ledger, QStringLiteral("DTASOF"));
    rec.LEDGERBAL = GetNumber(ledger, QStringLiteral("BALAMT"));
    rec.AVAILDTASOF = GetDate(available, QStringLiteral("DTASOF"));
    rec.AVAILBAL = GetNumber(available, QStringLiteral("BALAMT"));
    return rec;
}

void TOFXIn::GetBankHeaderRecs()
{
    BankStatement.clear();
    BankStatement.reserve(fBankStatement.size());
    for (size_t i = 0; i < fBankStatement.size(); ++i)
        BankStatement.push_back(ReadHeaderRec(fBankStatement[i], qint64(i), false));
}

void TOFXIn::GetCCHeaderRecs()
{
    CCStatement.clear();
    CCStatement.reserve(fCreditStatement.size());
    for (size_t i = 0; i < fCreditStatement.size(); ++i)
        CCStatement.push_back(ReadHeaderRec(fCreditStatement[i], qint64(i), true));
}

void TOFXIn::TakeTransactions(std::vector<QString> &statements, const std::vector<OFXBankHeaderRec> &headers,
                              bool creditCard)
{
    for (size_t i = 0; i < statements.size(); ++i) {
        const QString &work = statements[i];
        const OFXBankHeaderRec &header = headers[i];
        QString acctID = header.ACCTID.Text();
        if (!creditCard)
            acctID.prepend(header.BANKID.Text());
        QString rest;
        qsizetype pos = 0;
        const qsizetype n = work.size();
        while (pos < n) {
            const qsizetype a = work.indexOf(kTrnOpen, pos, kNoCase);
            if (a < 0)
                break;
            // A transaction without its closing tag ends where the next transaction, or the end of
            // its list or statement, begins; one that runs into the end of the file (cut short)
            // is incomplete and not taken.
            const qsizetype from = a + kTrnOpen.size();
            qsizetype boundary = -1;
            for (const QString *tag : {&kTrnOpen, &kListClose, &kStmtClose, &kCardStmtClose}) {
                const qsizetype limit = boundary < 0 ? n : boundary;
                const qsizetype at = QStringView(work).left(limit).indexOf(*tag, from, kNoCase);
                if (at >= 0 && (boundary < 0 || at < boundary))
                    boundary = at;
            }
            const qsizetype b = QStringView(work).left(boundary < 0 ? n : boundary).indexOf(kTrnClose, from, kNoCase);
            qsizetype end = 0;
            if (b >= 0 && (boundary < 0 || b < boundary))
                end = b + kTrnClose.size();
            else if (boundary >= 0)
                end = boundary;
            else
                break;
            QString trn = work.mid(a, end - a);
            rest += QStringView(work).mid(pos, a - pos);
            pos = end;

            TTransaction t;
            t.STMTINDEX = qint64(i);
            std::array<QString, TransactionTexts::kFieldCount> texts;
            texts[TransactionTexts::kACCTID] = acctID;
            const auto &names = transactionElementNames();
            for (size_t k = kFirstTextElement; k < texts.size(); ++k)
                texts[k] = GetString(trn, names[k - kFirstTextElement]);
            t.Texts.Store(creditCard ? 'C' : 'B', texts);
            t.DTPOSTED = GetDate(trn, names[kDatePostedElement]);
            t.TRNAMT = GetNumber(trn, names[kAmountElement]);
            Transactions.push_back(std::move(t));
            ++fTotTrans;
        }
        if (pos < n)
            rest += QStringView(work).mid(pos);
        statements[i] = rest;
    }
}

void TOFXIn::GetBankTransactions()
{
    TakeTransactions(fBankStatement, BankStatement, false);
}

void TOFXIn::GetCCTransactions()
{
    TakeTransactions(fCreditStatement, CCStatement, true);
}

void TOFXIn::ProcessFinancialTrans()
{
    FinancialTransactions.clear();
    FinancialTransactions.reserve(Transactions.size());
    // Each shares the texts of its raw record; its payee is composed when read.
    for (const TTransaction &t : Transactions)
        FinancialTransactions.emplace_back(t);
}

bool TOFXIn::ParseBytes(QByteArray &text)
{
    // The header: everything before "<OFX>", read as the text way does.
    const qsizetype root = findTag(text, 0, text.size(), tag("<OFX>"));
    if (root < 0)
        return false;
    {
        QString header = ReaderText::Utf8Text(QByteArrayView(text.constData(), root)).trimmed() + QChar(13);
        readHeader(header);
    }
    // The body, trimmed: a blank beyond ASCII at its end is left to the text way.
    qsizetype n = text.size();
    while (n > root && isBlankByte(text.at(n - 1)))
        --n;
    if (n > root && quint8(text.at(n - 1)) >= 0x80)
        return false;
    // Every "<" opens a tag that ">" closes before the next "<".
    {
        const char *data = text.constData();
        const qsizetype size = n;
        for (qsizetype p = root; p < size;) {
            const void *lt = std::memchr(data + p, '<', size_t(size - p));
            if (lt == nullptr)
                break;
            p = static_cast<const char *>(lt) - data + 1;
            for (; p < size && data[p] != '>'; ++p) {
                if (data[p] == '<')
                    return false;
            }
            if (p >= size)
                return false;
        }
    }

    // Nothing is changed before this point: the text steps may still take the whole file.
    text.truncate(n);
    text.remove(0, root);

    // Normalised in place: no tab or line break, no blank next to a tag, single blanks.
    {
        char *data = text.data();
        const qsizetype size = text.size();
        qsizetype out = 0;
        qsizetype i = 0;
        while (i < size) {
            const char c = data[i];
            if (c == '\t' || c == '\r' || c == '\n') {
                ++i;
                continue;
            }
            if (c != ' ') {
                data[out++] = c;
                ++i;
                continue;
            }
            // A run of blanks, tabs and line breaks between them vanish too.
            qsizetype end = i;
            while (end < size && (data[end] == ' ' || data[end] == '\t' || data[end] == '\r' || data[end] == '\n'))
                ++end;
            const bool afterTag = out > 0 && data[out - 1] == '>';
            const bool beforeTag = end < size && data[end] == '<';
            if (!afterTag && !beforeTag)
                data[out++] = ' ';
            i = end;
        }
        text.truncate(out);
    }
    // The message sets: the first bank one, then the first card one outside it.
    const qsizetype size = text.size();
    qsizetype bankFrom = -1;
    qsizetype bankTo = -1;
    if (const qsizetype a = findTag(text, 0, size, tag("<BANKMSGSRSV1>")); a >= 0) {
        const qsizetype b = findTag(text, a + 14, size, tag("</BANKMSGSRSV1>"));
        bankFrom = a;
        bankTo = b < 0 ? size : b + 15;
    }
    qsizetype cardFrom = -1;
    qsizetype cardTo = -1;
    {
        const Tag open = tag("<CREDITCARDMSGSRSV1>");
        const Tag close = tag("</CREDITCARDMSGSRSV1>");
        qsizetype a = findTag(text, 0, bankFrom < 0 ? size : bankFrom, open);
        if (a >= 0) {
            // Before the bank set: it must close before it too, else the text way decides.
            const qsizetype b = findTag(text, a + open.length, bankFrom < 0 ? size : bankFrom, close);
            if (b < 0 && bankFrom >= 0) {
                // A card set that opens before the bank set and closes after it: the text steps
                // cut it as they do, from the normalised body.
                fText = ReaderText::Utf8Text(text);
                text = QByteArray();
                GetBankMessageServer();
                GetCreditCardMessageServer();
                if (!fBankMessageServer.isEmpty())
                    ProcessBank();
                if (!fCreditCardMessageServer.isEmpty())
                    ProcessCreditCard();
                return true;
            }
            cardFrom = a;
            cardTo = b < 0 ? size : b + close.length;
        } else if (bankFrom >= 0 && (a = findTag(text, bankTo, size, open)) >= 0) {
            const qsizetype b = findTag(text, a + open.length, size, close);
            cardFrom = a;
            cardTo = b < 0 ? size : b + close.length;
        }
    }

    // Statements of a message set, as CutStatements takes them.
    const auto statements = [&](qsizetype from, qsizetype to, const Tag &open, const Tag &close) {
        std::vector<std::pair<qsizetype, qsizetype>> found;
        qsizetype pos = from;
        while (pos < to) {
            const qsizetype a = findTag(text, pos, to, open);
            if (a < 0)
                break;
            const qsizetype next = findTag(text, a + open.length, to, open);
            const qsizetype b = findTag(text, a + open.length, next < 0 ? to : next, close);
            qsizetype end = to;
            if (b >= 0 && (next < 0 || b < next))
                end = b + close.length;
            else if (next >= 0)
                end = next;
            found.emplace_back(a, end);
            pos = end;
        }
        return found;
    };
    const DateTime now = Clock::Now();
    const auto date = [&now](const std::optional<QByteArray> &raw) {
        if (!raw)
            return 0.0;
        // The usual form, eight digits first, read directly; any other the text way.
        const char *d = raw->constData();
        if (raw->size() >= 8 && std::all_of(d, d + 8, [](char c) { return c >= '0' && c <= '9'; }))
            return dateOfDigits(*raw, now);
        return OFXDateAt(ReaderText::Utf8Text(*raw).trimmed(), now);
    };
    const auto number = [](const std::optional<QByteArray> &raw) {
        if (!raw)
            return 0.0;
        // Plain digits with an optional sign and decimal point, read directly; any other the text way.
        const char *d = raw->constData();
        const qsizetype n = raw->size();
        qsizetype i = n > 0 && (d[0] == '-' || d[0] == '+') ? 1 : 0;
        const qsizetype digitsFrom = i;
        while (i < n && d[i] >= '0' && d[i] <= '9')
            ++i;
        const qsizetype whole = i - digitsFrom;
        qsizetype fraction = 0;
        if (i < n && d[i] == '.') {
            ++i;
            const qsizetype from = i;
            while (i < n && d[i] >= '0' && d[i] <= '9')
                ++i;
            fraction = i - from;
        }
        if (i == n && whole > 0 && whole + fraction < 30) {
            double value = 0;
            std::from_chars(d + (d[0] == '+' ? 1 : 0), d + n, value);
            return value;
        }
        const double value = Val(ReaderText::DecimalPoint(ReaderText::Utf8Text(*raw).trimmed()));
        return std::isfinite(value) ? value : 0.0;
    };
    const auto readStatements = [&](qsizetype from, qsizetype to, bool creditCard) {
        if (from < 0)
            return;
        const auto found = creditCard ? statements(from, to, tag("<CCSTMTRS>"), tag("</CCSTMTRS>"))
                                      : statements(from, to, tag("<STMTRS>"), tag("</STMTRS>"));
        std::vector<OFXBankHeaderRec> &headers = creditCard ? CCStatement : BankStatement;
        const qint64 first = qint64(headers.size());
        for (size_t s = 0; s < found.size(); ++s) {
            const auto [sFrom, sTo] = found[s];
            OFXBankHeaderRec rec;
            rec.STMTINDEX = qint64(s);
            ElementReader head(text, sFrom, sTo, {"CURDEF", "BANKID", "ACCTID", "ACCTTYPE", "DTSTART", "DTEND"});
            rec.CURR = utf8Value(head.Take(0));
            rec.BANKID = utf8Value(head.Take(1));
            rec.ACCTID = utf8Value(head.Take(2));
            rec.ACCTTYPE = utf8Value(head.Take(3));
            if (creditCard && rec.ACCTTYPE.Text().isEmpty())
                rec.ACCTTYPE = QStringLiteral("CCARD");
            rec.DTSTART = date(head.Take(4));
            rec.DTEND = date(head.Take(5));
            QString ledger = head.Section("LEDGERBAL");
            QString available = head.Section("AVAILBAL");
            rec.LEDGERDTASOF =
                OFXDateAt(takeElement(ledger, QStringLiteral("DTASOF")).value_or(QString()).trimmed(), now);
            rec.LEDGERBAL = GetNumber(ledger, QStringLiteral("BALAMT"));
            rec.AVAILDTASOF =
                OFXDateAt(takeElement(available, QStringLiteral("DTASOF")).value_or(QString()).trimmed(), now);
            rec.AVAILBAL = GetNumber(available, QStringLiteral("BALAMT"));
            headers.push_back(rec);
        }
        for (size_t s = 0; s < found.size(); ++s) {
            const auto [sFrom, sTo] = found[s];
            const OFXBankHeaderRec &header = headers[size_t(first) + s];
            QString acctID = header.ACCTID.Text();
            if (!creditCard)
                acctID.prepend(header.BANKID.Text());
            const QByteArray acct = LeftBytes(acctID, TransactionTexts::kWidth).toUtf8();
            qsizetype pos = sFrom;
            while (pos < sTo) {
                const qsizetype a = findTag(text, pos, sTo, tag("<STMTTRN>"));
                if (a < 0)
                    break;
                // Walks the tags after it: its own closing tag ends it; the next transaction or
                // the end of its list or statement ends it unclosed.
                const qsizetype from = a + 9;
                qsizetype end = -1;
                const char *data = text.constData();
                for (qsizetype p = from, close = 0; p < sTo && nextTag(data, p, sTo, close);) {
                    const qsizetype length = close + 1 - p;
                    const auto is = [&](const Tag &t) {
                        if (t.length != length)
                            return false;
                        for (qsizetype k = 1; k < length; ++k)
                            if (upper(data[p + k]) != t.text[k])
                                return false;
                        return true;
                    };
                    if (is(tag("</STMTTRN>"))) {
                        end = close + 1;
                        break;
                    }
                    if (is(tag("<STMTTRN>")) || is(tag("</BANKTRANLIST>")) || is(tag("</STMTRS>")) ||
                        is(tag("</CCSTMTRS>"))) {
                        end = p;
                        break;
                    }
                    p = close + 1;
                }
                if (end < 0)
                    break;
                pos = end;

                ElementReader trn(text, a, end, kTransactionElements);
                TTransaction t;
                t.STMTINDEX = qint64(s);
                // The texts go from the body into the record's own buffer, as the bytes they are.
                std::array<std::optional<QByteArray>, TransactionTexts::kFieldCount> raw;
                std::array<QByteArrayView, TransactionTexts::kFieldCount> texts;
                texts[TransactionTexts::kACCTID] = acct;
                for (size_t k = kFirstTextElement; k < texts.size(); ++k) {
                    raw[k] = trn.Take(k - kFirstTextElement);
                    if (raw[k])
                        texts[k] = *raw[k];
                }
                t.Texts.Store(creditCard ? 'C' : 'B', texts);
                t.DTPOSTED = date(trn.Take(kDatePostedElement));
                t.TRNAMT = number(trn.Take(kAmountElement));
                Transactions.push_back(std::move(t));
                ++fTotTrans;
            }
        }
    };
    readStatements(bankFrom, bankTo, false);
    readStatements(cardFrom, cardTo, true);
    return true;
}
