#include "import/TOFXIn.h"

#include "import/ReaderText.h"

#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/Format.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <optional>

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

// The whole part of the leading number of a date group; 0 when there is none.
int dateGroup(const QString &group, bool &hasDigits)
{
    hasDigits = false;
    for (const QChar c : group) {
        if (c.isDigit()) {
            hasDigits = true;
            break;
        }
    }
    const double value = Val(group);
    if (!std::isfinite(value) || std::fabs(value) > 100000)
        return 0;
    return int(std::trunc(value));
}

} // namespace

OFXReadError::OFXReadError(const QString &file) : std::runtime_error("cannot read " + file.toStdString()), m_file(file)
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
    if (!file.isEmpty()) {
        QFile stream(file);
        if (!stream.open(QIODevice::ReadOnly))
            throw OFXReadError(file);
        QByteArray content;
        const bool failed = !ReaderText::ReadBounded(stream, kMaxFileBytes, content) || content.size() > kMaxFileBytes;
        stream.close();
        if (failed)
            throw OFXReadError(file);
        // A byte-order mark names the encoding (UTF-16 exports); else UTF-8, or Latin-1
        // when the bytes are not UTF-8 (older exports in a single-byte character set).
        fText = ReaderText::Decode(content);
    }
    GetHeader();
    TrimOFX();
    GetBankMessageServer();
    GetCreditCardMessageServer();
    if (!fBankMessageServer.isEmpty())
        ProcessBank();
    if (!fCreditCardMessageServer.isEmpty())
        ProcessCreditCard();
    ProcessFinancialTrans();
}

qint64 TOFXIn::NumBankTransByStatement(qint64 n) const
{
    if (n <= 0 || n > qint64(fBankStatement.size()))
        return 0;
    qint64 count = 0;
    for (const TTransaction &t : Transactions) {
        if (t.BankOrCredit.Text() == QLatin1String("B") && t.STMTINDEX == n - 1)
            ++count;
    }
    return count;
}

qint64 TOFXIn::NumCCTransByStatement(qint64 n) const
{
    if (n <= 0 || n > qint64(fCreditStatement.size()))
        return 0;
    qint64 count = 0;
    for (const TTransaction &t : Transactions) {
        if (t.BankOrCredit.Text() == QLatin1String("C") && t.STMTINDEX == n - 1)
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
    const QString t = text.trimmed();
    bool yearDigits = false;
    bool monthDigits = false;
    bool dayDigits = false;
    const int year = dateGroup(t.mid(0, 4), yearDigits);
    const int month = dateGroup(t.mid(4, 2), monthDigits);
    const int day = dateGroup(t.mid(6, 2), dayDigits);
    // No usable year: the date is missing. Month and day out of range carry as the calendar does.
    if (!yearDigits || year < 1)
        return 0;
    const DateTime now = Clock::Now();
    const DateTime date(year, month, day, now.Hour(), now.Minute(), now.Second());
    if (date.Year() < 1904 || date.Year() > 9999)
        return 0;
    return double(date.TotalSeconds());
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
        const qsizetype b = messageServer.indexOf(close, a + open.size(), kNoCase);
        const qsizetype next = messageServer.indexOf(open, a + open.size(), kNoCase);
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
            const qsizetype b = work.indexOf(kTrnClose, from, kNoCase);
            qsizetype boundary = -1;
            for (const QString *tag : {&kTrnOpen, &kListClose, &kStmtClose, &kCardStmtClose}) {
                const qsizetype at = work.indexOf(*tag, from, kNoCase);
                if (at >= 0 && (boundary < 0 || at < boundary))
                    boundary = at;
            }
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
            t.BankOrCredit = creditCard ? QStringLiteral("C") : QStringLiteral("B");
            t.ACCTID = acctID;
            t.FITID = GetString(trn, QStringLiteral("FITID"));
            t.TRNTYPE = GetString(trn, QStringLiteral("TRNTYPE"));
            t.REFNUM = GetString(trn, QStringLiteral("REFNUM"));
            t.SIC = GetString(trn, QStringLiteral("SIC"));
            t.PAYEEID = GetString(trn, QStringLiteral("PAYEEID"));
            t.NAME = GetString(trn, QStringLiteral("NAME"));
            t.PAYEE = GetString(trn, QStringLiteral("PAYEE"));
            t.EXTDNAME = GetString(trn, QStringLiteral("EXTDNAME"));
            t.BANKACCTTO = GetString(trn, QStringLiteral("BANKACCTTO"));
            t.CCACCTTO = GetString(trn, QStringLiteral("CCACCTTO"));
            t.MEMO = GetString(trn, QStringLiteral("MEMO"));
            t.CURR = GetString(trn, QStringLiteral("CURRENCY"));
            t.ORIGCURR = GetString(trn, QStringLiteral("ORIGCURRENCY"));
            t.DTPOSTED = GetDate(trn, QStringLiteral("DTPOSTED"));
            t.TRNAMT = GetNumber(trn, QStringLiteral("TRNAMT"));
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
    for (const TTransaction &t : Transactions) {
        TFinTran f;
        f.BankOrCredit = t.BankOrCredit;
        f.ACCTID = t.ACCTID;
        f.FITID = t.FITID;
        f.DTPOSTED = t.DTPOSTED;
        f.REFNUM = t.REFNUM;
        f.TRNTYPE = t.TRNTYPE;
        f.TRNAMT = t.TRNAMT;
        QString payee = t.NAME.Text().trimmed();
        if (const QString p = t.PAYEE.Text().trimmed(); !p.isEmpty())
            payee += QLatin1Char(' ') + p;
        if (const QString m = t.MEMO.Text().trimmed(); !m.isEmpty())
            payee += QLatin1Char(' ') + m;
        f.PAYEE = payee.trimmed();
        FinancialTransactions.push_back(std::move(f));
    }
}
