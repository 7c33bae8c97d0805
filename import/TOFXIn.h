#pragma once

#include "import/OFXModule.h"
#include "import/ReaderText.h"
#include "platform/DateTime.h"

#include <QString>
#include <QtGlobal>

#include <stdexcept>
#include <vector>

// The file given to the reader could not be opened or read (or is too large to be a statement).
class OFXReadError final : public std::runtime_error
{
public:
    OFXReadError(const QString &file, const QString &reason);
    const QString &File() const { return m_file; }
    // Why, in words for the user ("The file is too large ...").
    const QString &Reason() const { return m_reason; }

private:
    QString m_file;
    QString m_reason;
};

// Reads one OFX statement file (the line-per-tag form or the XML form) into transactions.
// A text scanner, not a markup parser: elements are found by their tag texts, ignoring case.
// Setting Filename runs the whole parse; the results stay until Filename is set again.
// Bad input never stops it: what is missing reads as empty text, 0 or the zero date.
class TOFXIn final
{
public:
    // Larger files are refused, as by every reader: it bounds the memory used.
    static constexpr qint64 kMaxFileBytes = ReaderText::kMaxFileBytes;

    TOFXIn();

    // Whether files are read by the byte scanner where it applies (the default) or every file by
    // the text steps; the tests and the fuzz target read files both ways and compare.
    static inline bool UseByteScanner = true;

    QString Filename() const { return fFName; }
    // Reads and parses the file; an empty name parses nothing. Throws OFXReadError when the
    // file cannot be read, leaving the results empty.
    void Filename(const QString &file);

    // Index of the last statement / raw transaction: one less than the count, -1 for none.
    qint64 NumBankStatements() const { return qint64(BankStatement.size()) - 1; }
    qint64 NumCreditCardStatements() const { return qint64(CCStatement.size()) - 1; }
    qint64 NumTransactions() const { return qint64(Transactions.size()) - 1; }

    // Transactions of statement n, counted from 1; 0 for a statement that does not exist.
    qint64 NumBankTransByStatement(qint64 n) const;
    qint64 NumCCTransByStatement(qint64 n) const;

    OFXModule::OFXHeaderRec Header;
    std::vector<OFXModule::OFXBankHeaderRec> BankStatement;
    std::vector<OFXModule::OFXBankHeaderRec> CCStatement;
    std::vector<OFXModule::TTransaction> Transactions;
    std::vector<OFXModule::TFinTran> FinancialTransactions;

    // The element readers, public for their own tests. Each finds the first element of the tag
    // (letter case ignored), cuts it out of text and gives its value; a missing tag gives the
    // empty value and leaves text as it was.
    static QString GetString(QString &text, const QString &tag);
    static double GetNumber(QString &text, const QString &tag);
    static double GetDate(QString &text, const QString &tag);
    // From the first opening tag through its closing tag; the opening tag alone without one.
    static QString GetSection(const QString &text, const QString &name);
    // The calendar date of an OFX date text (YYYYMMDD...) at the clock's time of day, as seconds
    // since 1904; 0 when the text does not begin with eight digits that make a calendar date from
    // 1904 to 9999 (the date is then unreadable, not carried over into another month or year).
    static double OFXDateOut(const QString &text);
    // The same with the time of day of the given moment.
    static double OFXDateAt(const QString &text, const DateTime &now);
    // Every occurrence replaced, again and again until none is left.
    static QString DoReplace(const QString &text, const QString &find, const QString &replacement);
    // The body as TrimOFX leaves it: tabs and line breaks gone, no blank next to a tag, single blanks.
    static QString Normalised(const QString &body);

private:
    void Reset();
    void GetHeader();
    void readHeader(const QString &header);
    // The whole parse on the file's UTF-8 bytes (normalised in place); false, with nothing
    // taken, for a body it leaves to the text steps.
    bool ParseBytes(QByteArray &text);
    void TrimOFX();
    void GetBankMessageServer();
    void GetCreditCardMessageServer();
    QString CutMessageServer(const QString &open, const QString &close);

    void ProcessBank();
    void ProcessCreditCard();
    void ProcessFinancialTrans();
    void GetBankStatements();
    void GetCCStatements();
    void GetBankHeaderRecs();
    void GetCCHeaderRecs();
    void GetBankTransactions();
    void GetCCTransactions();

    static std::vector<QString> CutStatements(QString &messageServer, const QString &open, const QString &close);
    static OFXModule::OFXBankHeaderRec ReadHeaderRec(const QString &statement, qint64 index, bool creditCard);
    void TakeTransactions(std::vector<QString> &statements, const std::vector<OFXModule::OFXBankHeaderRec> &headers,
                          bool creditCard);

    QString fFName;
    QString fText;
    QString fBankMessageServer;
    QString fCreditCardMessageServer;
    std::vector<QString> fBankStatement;
    std::vector<QString> fCreditStatement;
    qint64 fTotTrans = -1;
};
