#pragma once

#include "platform/TextUtil.h"

#include <QString>
#include <QtGlobal>

// The records the OFX reader fills. Dates are counts of seconds since 1904-01-01 00:00 (0: no
// date); amounts are plain doubles.
namespace OFXModule {

// A text field N bytes wide: storing a longer text keeps its first N bytes (whole characters).
template <int N> class FixedText final
{
public:
    FixedText() = default;
    FixedText &operator=(const QString &text)
    {
        m_text = LeftBytes(text, N);
        return *this;
    }
    const QString &Text() const { return m_text; }
    operator const QString &() const { return m_text; } // reads as the text it holds

private:
    QString m_text;
};

using Text1 = FixedText<1>;
using Text30 = FixedText<30>;
using Text120 = FixedText<120>;

// The header lines of a file.
struct OFXHeaderRec
{
    Text30 OFXHEADER;
    Text30 DATA;
    Text30 VERSION;
    Text30 SECURITY;
    Text30 ENCODING;
    Text30 CHARSET;
    Text30 COMPRESSION;
    Text30 OLDFILEUID;
    Text30 NEWFILEUID;
};

// The header of one statement, bank or credit card.
struct OFXBankHeaderRec
{
    qint64 STMTINDEX = 0;
    Text30 CURR;
    Text30 BANKID;
    Text30 ACCTID;
    Text30 ACCTTYPE;
    double DTSTART = 0;
    double DTEND = 0;
    double LEDGERBAL = 0;
    double LEDGERDTASOF = 0;
    double AVAILBAL = 0;
    double AVAILDTASOF = 0;
};

// One transaction element as read.
struct TTransaction
{
    qint64 STMTINDEX = 0;
    Text1 BankOrCredit;
    Text30 ACCTID;
    Text30 FITID;
    Text30 TRNTYPE;
    double DTPOSTED = 0;
    double TRNAMT = 0;
    Text30 REFNUM;
    Text30 SIC;
    Text30 PAYEEID;
    Text30 NAME;
    Text30 PAYEE;
    Text30 EXTDNAME;
    Text30 BANKACCTTO;
    Text30 CCACCTTO;
    Text30 MEMO;
    Text30 CURR;
    Text30 ORIGCURR;
};

// One transaction of the reader's result.
struct TFinTran
{
    Text1 BankOrCredit;
    Text30 ACCTID;
    Text30 FITID;
    Text30 TRNTYPE;
    double DTPOSTED = 0;
    Text30 REFNUM;
    Text120 PAYEE;
    double TRNAMT = 0;
};

} // namespace OFXModule
