#pragma once

#include "platform/TextUtil.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <array>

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

// The text fields of one transaction (each 30 bytes wide) in one UTF-8 buffer, with the byte
// length of each: a statement of 50,000 transactions is held in a few times its file size. An
// empty field costs nothing in the buffer, and the result record shares the buffer of its raw one.
class TransactionTexts final
{
public:
    enum Field : int
    {
        kACCTID,
        kFITID,
        kTRNTYPE,
        kREFNUM,
        kSIC,
        kPAYEEID,
        kNAME,
        kPAYEE,
        kEXTDNAME,
        kBANKACCTTO,
        kCCACCTTO,
        kMEMO,
        kCURR,
        kORIGCURR,
        kFieldCount
    };
    static constexpr int kWidth = 30;

    // The field as it was stored.
    QString Text(Field field) const;
    QByteArrayView Utf8(Field field) const;
    // Stores every field at once; each is cut to its width first ("B" or "C" for the kind).
    void Store(char bankOrCredit, const std::array<QString, kFieldCount> &texts);
    // The same from UTF-8 bytes (invalid sequences read as the replacement character).
    void Store(char bankOrCredit, const std::array<QByteArrayView, kFieldCount> &utf8);
    QString BankOrCredit() const;
    char Kind() const { return m_bankOrCredit; }

private:
    QByteArray m_bytes;
    std::array<quint8, kFieldCount> m_lengths{};
    char m_bankOrCredit = 0;
};

// One transaction element as read. Its text fields are read through the functions of their names.
struct TTransaction
{
    qint64 STMTINDEX = 0;
    double DTPOSTED = 0;
    double TRNAMT = 0;
    TransactionTexts Texts;

    QString BankOrCredit() const { return Texts.BankOrCredit(); }
    QString ACCTID() const { return Texts.Text(TransactionTexts::kACCTID); }
    QString FITID() const { return Texts.Text(TransactionTexts::kFITID); }
    QString TRNTYPE() const { return Texts.Text(TransactionTexts::kTRNTYPE); }
    QString REFNUM() const { return Texts.Text(TransactionTexts::kREFNUM); }
    QString SIC() const { return Texts.Text(TransactionTexts::kSIC); }
    QString PAYEEID() const { return Texts.Text(TransactionTexts::kPAYEEID); }
    QString NAME() const { return Texts.Text(TransactionTexts::kNAME); }
    QString PAYEE() const { return Texts.Text(TransactionTexts::kPAYEE); }
    QString EXTDNAME() const { return Texts.Text(TransactionTexts::kEXTDNAME); }
    QString BANKACCTTO() const { return Texts.Text(TransactionTexts::kBANKACCTTO); }
    QString CCACCTTO() const { return Texts.Text(TransactionTexts::kCCACCTTO); }
    QString MEMO() const { return Texts.Text(TransactionTexts::kMEMO); }
    QString CURR() const { return Texts.Text(TransactionTexts::kCURR); }
    QString ORIGCURR() const { return Texts.Text(TransactionTexts::kORIGCURR); }
};

// One transaction of the reader's result, made from a raw one whose texts it shares; PAYEE is
// composed from the raw NAME, PAYEE and MEMO when it is read.
struct TFinTran
{
    double DTPOSTED = 0;
    double TRNAMT = 0;
    TransactionTexts Texts;

    static constexpr int kPayeeWidth = 120;

    TFinTran() = default;
    explicit TFinTran(const TTransaction &raw) : DTPOSTED(raw.DTPOSTED), TRNAMT(raw.TRNAMT), Texts(raw.Texts) {}

    QString BankOrCredit() const { return Texts.BankOrCredit(); }
    QString ACCTID() const { return Texts.Text(TransactionTexts::kACCTID); }
    QString FITID() const { return Texts.Text(TransactionTexts::kFITID); }
    QString TRNTYPE() const { return Texts.Text(TransactionTexts::kTRNTYPE); }
    QString REFNUM() const { return Texts.Text(TransactionTexts::kREFNUM); }
    // NAME, PAYEE and MEMO trimmed, joined by a blank where not empty, cut to 120 bytes.
    QString PAYEE() const;
};

} // namespace OFXModule
