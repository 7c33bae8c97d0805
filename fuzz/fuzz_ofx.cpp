// The OFX statement reader on arbitrary bytes, as the import pane runs it on a chosen file.

#include "fuzz/FuzzSupport.h"
#include "import/TOFXIn.h"

#include "platform/Clock.h"

#include <cstdio>
#include <cstdlib>

namespace {

template <typename T> bool same(const T &a, const T &b)
{
    return a == b || (a != a && b != b); // NaN never comes, but would equal itself
}

// Compares two statement headers field by field, the texts as stored and the doubles through
// same(). A field added to OFXBankHeaderRec must be added here too, or a difference in it goes
// unnoticed.
bool sameHeader(const OFXModule::OFXBankHeaderRec &a, const OFXModule::OFXBankHeaderRec &b)
{
    return a.STMTINDEX == b.STMTINDEX && a.CURR.Text() == b.CURR.Text() && a.BANKID.Text() == b.BANKID.Text() &&
           a.ACCTID.Text() == b.ACCTID.Text() && a.ACCTTYPE.Text() == b.ACCTTYPE.Text() && same(a.DTSTART, b.DTSTART) &&
           same(a.DTEND, b.DTEND) && same(a.LEDGERBAL, b.LEDGERBAL) && same(a.LEDGERDTASOF, b.LEDGERDTASOF) &&
           same(a.AVAILBAL, b.AVAILBAL) && same(a.AVAILDTASOF, b.AVAILDTASOF);
}

bool sameTransaction(const OFXModule::TTransaction &a, const OFXModule::TTransaction &b)
{
    return a.STMTINDEX == b.STMTINDEX && a.BankOrCredit() == b.BankOrCredit() && a.ACCTID() == b.ACCTID() &&
           a.FITID() == b.FITID() && a.TRNTYPE() == b.TRNTYPE() && same(a.DTPOSTED, b.DTPOSTED) &&
           same(a.TRNAMT, b.TRNAMT) && a.REFNUM() == b.REFNUM() && a.SIC() == b.SIC() && a.PAYEEID() == b.PAYEEID() &&
           a.NAME() == b.NAME() && a.PAYEE() == b.PAYEE() && a.EXTDNAME() == b.EXTDNAME() &&
           a.BANKACCTTO() == b.BANKACCTTO() && a.CCACCTTO() == b.CCACCTTO() && a.MEMO() == b.MEMO() &&
           a.CURR() == b.CURR() && a.ORIGCURR() == b.ORIGCURR();
}

// PAYEE() is composed from NAME, PAYEE and MEMO when it is read, so this compares the finished
// text and not just its stored parts.
bool sameResult(const OFXModule::TFinTran &a, const OFXModule::TFinTran &b)
{
    return a.BankOrCredit() == b.BankOrCredit() && a.ACCTID() == b.ACCTID() && a.FITID() == b.FITID() &&
           a.TRNTYPE() == b.TRNTYPE() && same(a.DTPOSTED, b.DTPOSTED) && a.REFNUM() == b.REFNUM() &&
           a.PAYEE() == b.PAYEE() && same(a.TRNAMT, b.TRNAMT);
}

// Every text field holds at most its width of UTF-8.
bool withinWidths(const OFXModule::TTransaction &t, const OFXModule::TFinTran &f)
{
    // Widths count UTF-8 bytes, not characters, because that is how the fields are cut: 30 letters
    // of two bytes each would make 60 bytes and fail.
    for (int k = 0; k < OFXModule::TransactionTexts::kFieldCount; ++k) {
        const auto field = OFXModule::TransactionTexts::Field(k);
        if (t.Texts.Text(field).toUtf8().size() > OFXModule::TransactionTexts::kWidth)
            return false;
    }
    // The result record is made from the raw one and shares its texts, so id, account and date
    // must match exactly. Three parts of 30 bytes joined by two blanks make at most 92 bytes,
    // which is below kPayeeWidth.
    return f.PAYEE().toUtf8().size() <= OFXModule::TFinTran::kPayeeWidth && f.FITID() == t.FITID() &&
           f.ACCTID() == t.ACCTID() && f.DTPOSTED == t.DTPOSTED;
}

} // namespace

// Reads the input twice, by the byte scanner and by the text steps, and calls abort() on a
// disagreement, which the fuzzer records as a crash. Input that cannot be stored, or that the
// first read refuses, returns 0 and is no finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = FuzzSupport::WriteInput(data, size, QStringLiteral("ofx"));
    if (path.isEmpty())
        return 0;
    // The clock fixed, so that both reads give dates the same time of day.
    static const bool fixed = [] {
        // The initialiser of a static local runs once per process, so the clock stays fixed for
        // the inputs that follow as well.
        Clock::SetFixed(DateTime(2024, 3, 31, 10, 11, 12));
        return true;
    }();
    (void)fixed;
    TOFXIn reader;
    try {
        reader.Filename(path);
    } catch (const OFXReadError &) {
        return 0;
    }
    // What the import reads back must agree with itself.
    if (reader.NumTransactions() != qint64(reader.Transactions.size()) - 1 ||
        reader.FinancialTransactions.size() != reader.Transactions.size())
        std::abort();
    // Both loops go one past the reported number, so statement 1 is asked for even when that
    // number is 0. The counts must add up to the size of Transactions; a transaction left out or
    // counted twice shifts the sum.
    qint64 counted = 0;
    for (qint64 n = 1; n <= reader.NumBankStatements() + 1; ++n)
        counted += reader.NumBankTransByStatement(n);
    for (qint64 n = 1; n <= reader.NumCreditCardStatements() + 1; ++n)
        counted += reader.NumCCTransByStatement(n);
    if (counted != qint64(reader.Transactions.size()))
        std::abort();
    // The two sizes were compared above, so one index serves both vectors.
    for (size_t i = 0; i < reader.Transactions.size(); ++i) {
        if (!withinWidths(reader.Transactions[i], reader.FinancialTransactions[i]))
            std::abort();
    }

    // The byte scanner reads exactly what the text steps read. (The time of day of dates comes
    // from the clock, so it is fixed for both reads.)
    TOFXIn text;
    // The flag is static, so it is switched for this one read and set back before the next input
    // arrives. The call stands outside the try: what the first read accepted must not be refused
    // here, and an OFXReadError would end the run.
    TOFXIn::UseByteScanner = false;
    text.Filename(path);
    TOFXIn::UseByteScanner = true;
    // fail() does not return, so code after a size comparison can rely on equal sizes.
    const auto fail = [](const char *what) {
        std::fprintf(stderr, "byte scanner and text steps differ: %s\n", what);
        std::abort();
    };
    if (text.Header.OFXHEADER.Text() != reader.Header.OFXHEADER.Text() ||
        text.Header.VERSION.Text() != reader.Header.VERSION.Text() ||
        text.Header.NEWFILEUID.Text() != reader.Header.NEWFILEUID.Text())
        fail("header");
    // Sizes come before contents, because the loops below run over the vectors of text and use the
    // same index in those of reader.
    if (text.BankStatement.size() != reader.BankStatement.size() ||
        text.CCStatement.size() != reader.CCStatement.size())
        fail("statement count");
    for (size_t i = 0; i < text.BankStatement.size(); ++i)
        if (!sameHeader(text.BankStatement[i], reader.BankStatement[i]))
            fail("bank statement header");
    for (size_t i = 0; i < text.CCStatement.size(); ++i)
        if (!sameHeader(text.CCStatement[i], reader.CCStatement[i]))
            fail("card statement header");
    if (text.Transactions.size() != reader.Transactions.size())
        fail("transaction count");
    for (size_t i = 0; i < text.Transactions.size(); ++i)
        if (!sameTransaction(text.Transactions[i], reader.Transactions[i]))
            fail("transaction");
    for (size_t i = 0; i < text.FinancialTransactions.size(); ++i)
        if (!sameResult(text.FinancialTransactions[i], reader.FinancialTransactions[i]))
            fail("result");
    return 0;
}
