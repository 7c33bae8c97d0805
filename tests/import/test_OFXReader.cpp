/*
 * Checks the OFX statement reader at two levels. The static helpers of TOFXIn are called on short
 * strings, and they cut each element they read out of the text passed in. Whole files, taken from
 * the samples or written to a temporary folder, go through Filename(path), which reads at once and
 * fills Header, BankStatement, CCStatement, the raw Transactions and the FinancialTransactions
 * made for import. The fixed Clock and the static switch TOFXIn::UseByteScanner are shared by all
 * tests of the process, so a test that sets one has to put it back before the next test runs.
 */
#include "import/TOFXIn.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

using OFXModule::TFinTran;

namespace {

// The folder is a macro holding a string literal, joined to the slash at compile time; the build
// has to define it. The name is read as Latin-1, so plain ASCII names are expected.
QString sample(const char *name)
{
    return QStringLiteral(OSTREL_TEST_SAMPLES "/") + QLatin1String(name);
}

// Comparing as UTF-8 std::string lets expected values be plain literals and makes a failed check
// print readable text. A null and an empty QString both become "".
std::string s(const QString &text)
{
    return text.toStdString();
}

// Gives a moment in the form GetDate returns it, a count of seconds held in a double. Whole
// seconds of this size are exact in a double, so results can be compared with EXPECT_EQ.
double at(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
    return double(DateTime(y, m, d, hh, mm, ss).TotalSeconds());
}

// Writes text (or bytes) to a file in a private folder and reads it with a new reader.
class Files
{
public:
    // Every call makes a new file, because the counter goes into the name. The QFile is local, so
    // it is flushed and closed on return and a reader given the path sees all the bytes.
    QString write(const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("f%1.ofx").arg(++count));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Text is stored as UTF-8 and no byte-order mark is added. A test that needs another encoding
    // has to pass bytes.
    QString write(const QString &text) { return write(text.toUtf8()); }

    // The folder and everything in it is deleted when this object goes, so a Files object has to
    // outlive every read of its paths.
    QTemporaryDir dir;
    // Raised before use, so the first file is f1.ofx.
    int count = 0;
};

// A bank file of one statement whose transaction list is given.
QString bankFile(const QString &account, const QString &transactions)
{
    // The account part goes in as it is, between the currency and the transaction list, so a
    // caller may pass a complete BANKACCTFROM element or loose tags such as "<BANKID>1<ACCTID>2".
    // The list and the statement are always closed here; a test about a cut-off file builds its
    // own text.
    return QStringLiteral("OFXHEADER:100\r\n\r\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>GBP") + account +
           QStringLiteral("<BANKTRANLIST>") + transactions +
           QStringLiteral("</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>");
}

// GetDate takes the day from the text and the time of day from the clock. With the clock held at
// 10:11:12, "20190215" has one exact result, at(2019, 2, 15, 10, 11, 12).
class FixedClock : public ::testing::Test
{
protected:
    // Read on the 31st, so that a date made field by field would shift.
    void SetUp() override { Clock::SetFixed(DateTime(2019, 3, 31, 10, 11, 12)); }
    // The fixed time would otherwise stay in force for tests that run later in the same process.
    void TearDown() override { Clock::SetFixed(std::nullopt); }
};

} // namespace

// ---- element readers ----

struct ElementCase
{
    // Becomes the last part of the test's name, so it has to be unique and made of letters and
    // digits.
    const char *name;
    QString text;
    QString tag;
    // Picks the reader under test and decides whether value or number holds the expected result;
    // the other one is left empty or 0.
    char kind;     // s string, n number, d date
    QString value; // string result
    double number; // number or date result
    // The readers change the text they are given, so what they leave behind is half of their
    // contract: a wrong cut here would spoil the next element read from the same text.
    QString rest;  // the text afterwards
};

// Joins the fixed clock to the table of cases, so SetUp and TearDown run around each single case.
class ElementReaders : public FixedClock, public ::testing::WithParamInterface<ElementCase>
{
};

// Runs one reader on one text, then checks both what it returned and what it left.
TEST_P(ElementReaders, ValueAndRest)
{
    const ElementCase &c = GetParam();
    // A copy is needed: the parameter is const and shared, while the readers cut their element out
    // of the string.
    QString text = c.text;
    switch (c.kind) {
    case 's':
        EXPECT_EQ(s(TOFXIn::GetString(text, c.tag)), s(c.value));
        break;
    case 'n':
        // An exact comparison, so "-0,45" has to give the same double as the literal -0.45, not
        // merely a near one.
        EXPECT_EQ(TOFXIn::GetNumber(text, c.tag), c.number);
        break;
    default:
        EXPECT_EQ(TOFXIn::GetDate(text, c.tag), c.number);
        break;
    }
    // Checked for every kind, also where nothing was found: a missing tag has to leave the text
    // untouched.
    EXPECT_EQ(s(text), s(c.rest));
}

// A value runs to the next "<", and a closing tag right behind it goes too, whatever its name:
// "RENT</STMTTRN>" loses both. In numbers a lone comma with one or two digits behind it is
// decimal, so "12,50" is 12.5, but "12,500" could mean two things and stops at 12. With both signs
// present the later one is decimal: "1.234,56" is 1234.56. A blank joins digits when three follow:
// "-1 234,56" is -1234.56, yet "12 50" is 12. An unreadable number or date gives 0, and its
// element is still cut out.
INSTANTIATE_TEST_SUITE_P(
    OFX, ElementReaders,
    ::testing::Values(
        ElementCase{"ownClosingTagGoes", "<NAME>ACME</NAME><MEMO>X</MEMO>", "NAME", 's', "ACME", 0, "<MEMO>X</MEMO>"},
        ElementCase{"enclosingClosingTagGoes", "<MEMO>RENT</STMTTRN><STMTTRN>", "MEMO", 's', "RENT", 0, "<STMTTRN>"},
        ElementCase{"tagCaseIgnored", "<name>A &amp; B", "NAME", 's', "A &amp; B", 0, ""},
        ElementCase{"valueNotTrimmed", "<NAME> ACME <MEMO>", "NAME", 's', " ACME ", 0, "<MEMO>"},
        ElementCase{"missingTagKeepsText", "<MEMO>X", "NAME", 's', "", 0, "<MEMO>X"},
        ElementCase{"firstOfTwo", "<A>1</A><A>2</A>", "A", 's', "1", 0, "<A>2</A>"},
        ElementCase{"textBeforeKept", "<X>y<NAME>N<Z>", "NAME", 's', "N", 0, "<X>y<Z>"},
        ElementCase{"danglingClose", "<NAME>N</", "NAME", 's', "N", 0, ""},
        ElementCase{"numberThenTag", "<TRNAMT>-5<NAME>X", "TRNAMT", 'n', "", -5, "<NAME>X"},
        ElementCase{"numberAtEnd", "<TRNAMT>12.5", "TRNAMT", 'n', "", 12.5, ""},
        ElementCase{"numberTrailingZero", "<TRNAMT>-12.50</TRNAMT>", "TRNAMT", 'n', "", -12.5, ""},
        ElementCase{"decimalComma", "<TRNAMT>-12,50", "TRNAMT", 'n', "", -12.5, ""},
        ElementCase{"decimalCommaBelowOne", "<TRNAMT>-0,45</TRNAMT>", "TRNAMT", 'n', "", -0.45, ""},
        ElementCase{"decimalCommaOneDigit", "<TRNAMT>0,5", "TRNAMT", 'n', "", 0.5, ""},
        ElementCase{"groupedWithPoint", "<TRNAMT>-1,234.56", "TRNAMT", 'n', "", -1234.56, ""},
        ElementCase{"groupedWithComma", "<TRNAMT>1.234,56", "TRNAMT", 'n', "", 1234.56, ""},
        ElementCase{"ambiguousCommaEndsNumber", "<TRNAMT>12,500", "TRNAMT", 'n', "", 12, ""},
        ElementCase{"twoCommasEndNumber", "<TRNAMT>1,2,3", "TRNAMT", 'n', "", 1, ""},
        ElementCase{"noNumber", "<TRNAMT>N/A", "TRNAMT", 'n', "", 0, ""},
        ElementCase{"blankGroupedDecimalComma", "<TRNAMT>-1 234,56", "TRNAMT", 'n', "", -1234.56, ""},
        ElementCase{"blankGroupedPoint", "<TRNAMT>1 234 567.5</TRNAMT>", "TRNAMT", 'n', "", 1234567.5, ""},
        ElementCase{"noBreakBlankGrouped", QStringLiteral("<TRNAMT>-12\u00A0345,5"), "TRNAMT", 'n', "", -12345.5, ""},
        ElementCase{"blankNotBeforeThree", "<TRNAMT>12 50", "TRNAMT", 'n', "", 12, ""},
        ElementCase{"blanksAround", "<TRNAMT> 7 <X>", "TRNAMT", 'n', "", 7, "<X>"},
        ElementCase{"overflowReadsZero", "<TRNAMT>1e999", "TRNAMT", 'n', "", 0, ""},
        ElementCase{"missingNumber", "<X>1", "TRNAMT", 'n', "", 0, "<X>1"},
        ElementCase{"dateOwnClose", "<DTPOSTED>20190215</DTPOSTED><TRNAMT>-5</TRNAMT>", "DTPOSTED", 'd', "",
                    at(2019, 2, 15, 10, 11, 12), "<TRNAMT>-5</TRNAMT>"},
        ElementCase{"dateWithTimeAndZone", "<DTPOSTED>20190215235959.123[-5:EST]", "DTPOSTED", 'd', "",
                    at(2019, 2, 15, 10, 11, 12), ""},
        ElementCase{"dateBlanks", "<DTPOSTED> 20190215 ", "DTPOSTED", 'd', "", at(2019, 2, 15, 10, 11, 12), ""},
        // Not a whole calendar date: unreadable, never carried into another month or year.
        ElementCase{"dateMonthOutOfRange", "<DTPOSTED>20191340", "DTPOSTED", 'd', "", 0, ""},
        ElementCase{"dateYearOnly", "<DTPOSTED>2024", "DTPOSTED", 'd', "", 0, ""},
        ElementCase{"dateMonth13", "<DTPOSTED>20241332", "DTPOSTED", 'd', "", 0, ""},
        ElementCase{"dateDay30February", "<DTPOSTED>20240230120000", "DTPOSTED", 'd', "", 0, ""},
        ElementCase{"dateDay0", "<DTPOSTED>20240100", "DTPOSTED", 'd', "", 0, ""},
        ElementCase{"dateSevenDigits", "<DTPOSTED>2024031<X>", "DTPOSTED", 'd', "", 0, "<X>"},
        ElementCase{"dateWithDashes", "<DTPOSTED>2024-03-05", "DTPOSTED", 'd', "", 0, ""},
        ElementCase{"dateLeapDay", "<DTPOSTED>20240229", "DTPOSTED", 'd', "", at(2024, 2, 29, 10, 11, 12), ""},
        ElementCase{"dateBefore1904", "<DTPOSTED>19031231", "DTPOSTED", 'd', "", 0, ""},
        ElementCase{"dateNoDigits", "<DTPOSTED>abcdefgh", "DTPOSTED", 'd', "", 0, ""},
        ElementCase{"dateEmpty", "<DTPOSTED><X>", "DTPOSTED", 'd', "", 0, "<X>"},
        ElementCase{"dateMissing", "<X>", "DTPOSTED", 'd', "", 0, "<X>"}),
    [](const ::testing::TestParamInfo<ElementCase> &info) { return std::string(info.param.name); });

TEST(OFXSection, ClosedOpenAndMissing)
{
    // A closed section comes back with its own tags around it, and what follows, here "<B>", stays
    // out.
    const QString text = QStringLiteral("<A><LEDGERBAL><BALAMT>1</LEDGERBAL><B>");
    EXPECT_EQ(s(TOFXIn::GetSection(text, QStringLiteral("LEDGERBAL"))), "<LEDGERBAL><BALAMT>1</LEDGERBAL>");
    // Without a closing tag just the opening tag comes back. The amount behind it is left out,
    // since nothing shows where the section ends.
    EXPECT_EQ(s(TOFXIn::GetSection(QStringLiteral("<LEDGERBAL><BALAMT>1"), QStringLiteral("LEDGERBAL"))),
              "<LEDGERBAL>");
    // A section that is not there gives an empty text, even when a similar one is.
    EXPECT_EQ(s(TOFXIn::GetSection(QStringLiteral("<AVAILBAL>"), QStringLiteral("LEDGERBAL"))), "");
}

// ---- body normalisation ----

TEST(OFXNormalise, Examples)
{
    // Tabs and line breaks vanish without leaving a blank, so "ACME\tSTORE" becomes one word. Runs
    // of blanks shrink to one, and blanks beside a tag go altogether.
    const std::pair<QString, QString> cases[] = {
        {"<NAME>ACME  STORE", "<NAME>ACME STORE"},           {"<NAME>ACME\tSTORE", "<NAME>ACMESTORE"},
        {"<NAME> ACME <MEMO>", "<NAME>ACME<MEMO>"},          {"<NAME>ACME\r\n<MEMO>RENT", "<NAME>ACME<MEMO>RENT"},
        {"<A>   \r\n   <B>  x    y  </B>", "<A><B>x y</B>"}, {"", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(s(TOFXIn::Normalised(in)), s(out)) << s(in);
}

// The one-pass normalisation gives what the six repeated replacements give, on any text.
TEST(OFXNormalise, SameAsRepeatedReplacements)
{
    // A fixed seed gives the same 2000 texts on every run, so a failure can be repeated.
    QRandomGenerator random(42);
    // The blank is listed twice among the ten characters, so it is drawn twice as often. Runs of
    // blanks and blanks next to brackets are where the two methods could differ.
    const QString alphabet = QStringLiteral("  \t\r\n<>ab");
    for (int round = 0; round < 2000; ++round) {
        QString text;
        // Lengths run from 0 to 39, so the empty text can be drawn as well.
        const int length = int(random.bounded(40));
        for (int i = 0; i < length; ++i)
            text.append(alphabet.at(int(random.bounded(alphabet.size()))));
        // The slow way serves as the reference. Tabs and line breaks have to go first, because
        // removing them can bring blanks together or up against a bracket: "a \n b" holds no
        // double blank until the line feed is gone.
        QString expected = text;
        expected = TOFXIn::DoReplace(expected, QStringLiteral("\t"), QString());
        expected = TOFXIn::DoReplace(expected, QStringLiteral("\r"), QString());
        expected = TOFXIn::DoReplace(expected, QStringLiteral("\n"), QString());
        expected = TOFXIn::DoReplace(expected, QStringLiteral(" <"), QStringLiteral("<"));
        expected = TOFXIn::DoReplace(expected, QStringLiteral("> "), QStringLiteral(">"));
        expected = TOFXIn::DoReplace(expected, QStringLiteral("  "), QStringLiteral(" "));
        // Stops at the first difference and prints the text that caused it, which is enough to
        // repeat the case by hand.
        ASSERT_EQ(s(TOFXIn::Normalised(text)), s(expected)) << s(text);
    }
}

// ---- header ----

TEST(OFXHeader, VersionOneWithCRLF)
{
    TOFXIn reader;
    // Setting the name is also what reads the file: the header and the lists below are filled when
    // this call returns.
    reader.Filename(sample("ofx_bank_sgml.ofx"));
    EXPECT_EQ(s(reader.Header.OFXHEADER), "100");
    EXPECT_EQ(s(reader.Header.DATA), "OFXSGML");
    EXPECT_EQ(s(reader.Header.VERSION), "102");
    EXPECT_EQ(s(reader.Header.SECURITY), "NONE");
    EXPECT_EQ(s(reader.Header.ENCODING), "USASCII");
    EXPECT_EQ(s(reader.Header.CHARSET), "1252");
    EXPECT_EQ(s(reader.Header.COMPRESSION), "NONE");
    EXPECT_EQ(s(reader.Header.OLDFILEUID), "NONE");
    EXPECT_EQ(s(reader.Header.NEWFILEUID), "NONE");
}

TEST(OFXHeader, LongValuesLineFeedsAndXML)
{
    Files files;
    TOFXIn reader;
    // Three rules in one file: the unknown key FOO is passed over, blanks around a value are
    // dropped, and 40 letters are cut to the field's width of 30. DATA has no line and so stays
    // empty.
    reader.Filename(files.write(
        QStringLiteral("OFXHEADER:100\r\nFOO:BAR\r\nNEWFILEUID: %1 \r\n<OFX>").arg(QString(40, QLatin1Char('u')))));
    EXPECT_EQ(s(reader.Header.OFXHEADER), "100");
    EXPECT_EQ(s(reader.Header.NEWFILEUID), std::string(30, 'u'));
    EXPECT_EQ(s(reader.Header.DATA), "");

    // A line feed alone ends no line: the value runs on to the end of the header.
    reader.Filename(files.write(QStringLiteral("OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\n<OFX>")));
    // The whole run is 28 characters long and therefore fits the width of 30 uncut. The last line
    // feed before the root tag is dropped like a blank.
    EXPECT_EQ(s(reader.Header.OFXHEADER), "100\nDATA:OFXSGML\nVERSION:102");
    // VERSION is still found although its line was also taken into OFXHEADER, so a key is looked
    // for on its own and not in what the keys before it left over.
    EXPECT_EQ(s(reader.Header.VERSION), "102");

    reader.Filename(sample("ofx_card_xml.ofx"));
    // In the XML form these two fields hold the raw text of the processing instructions instead of
    // a bare number. Both expected texts are exactly 30 characters long, which is the field's
    // width; here that count includes the blank at the end.
    EXPECT_EQ(s(reader.Header.OFXHEADER), "OFXHEADER=\"200\" VERSION=\"211\" ");
    EXPECT_EQ(s(reader.Header.VERSION), "version=\"1.0\" encoding=\"UTF-8\"");
    EXPECT_EQ(s(reader.Header.DATA), "");
    EXPECT_EQ(s(reader.Header.CHARSET), "");
    // The odd header values do not keep the body from being read.
    EXPECT_EQ(reader.FinancialTransactions.size(), 2u);
}

// ---- statements and transactions ----

TEST(OFXStatements, BankFileInTagPerLineForm)
{
    TOFXIn reader;
    reader.Filename(sample("ofx_bank_sgml.ofx"));
    // ASSERT and not EXPECT, since the lines below index into both lists and must not run if they
    // are shorter.
    ASSERT_EQ(reader.FinancialTransactions.size(), 3u);
    ASSERT_EQ(reader.BankStatement.size(), 1u);
    const auto &h = reader.BankStatement[0];
    EXPECT_EQ(s(h.CURR), "GBP");
    EXPECT_EQ(s(h.BANKID), "123456");
    EXPECT_EQ(s(h.ACCTID), "00012345");
    EXPECT_EQ(s(h.ACCTTYPE), "CHECKING");
    EXPECT_EQ(h.LEDGERBAL, 1523.45);
    EXPECT_EQ(h.AVAILBAL, 1400.0);
    // Compared as a calendar day because the clock is not fixed in this test: the time of day
    // inside the value changes from run to run.
    EXPECT_EQ(DateTime::FromTotalSeconds(qint64(h.AVAILDTASOF)).SQLDate(), "2019-03-01");
    EXPECT_EQ(DateTime::FromTotalSeconds(qint64(h.DTEND)).SQLDate(), "2019-02-28");

    const TFinTran &a = reader.FinancialTransactions[0];
    EXPECT_EQ(s(a.BankOrCredit()), "B");
    // The account of a transaction is the bank id followed directly by the account id, "123456" +
    // "00012345", with no sign between them. Leading zeros are kept because both are texts.
    EXPECT_EQ(s(a.ACCTID()), "12345600012345");
    EXPECT_EQ(s(a.FITID()), "FIT0001");
    EXPECT_EQ(s(a.TRNTYPE()), "DEBIT");
    EXPECT_EQ(a.TRNAMT, -45.67);
    // The payee for import is put together from several texts of the transaction, joined by single
    // blanks.
    EXPECT_EQ(s(a.PAYEE()), "GROCER LTD CARD 1234");
    EXPECT_EQ(DateTime::FromTotalSeconds(qint64(a.DTPOSTED)).SQLDate(), "2019-02-04");
    const TFinTran &c = reader.FinancialTransactions[2];
    EXPECT_EQ(s(c.PAYEE()), "CHEQUE 100123"); // empty name: no leading blank
    EXPECT_EQ(s(c.REFNUM()), "100123");
    EXPECT_EQ(c.TRNAMT, -120.5);
    // These functions give the highest index and not a count: 0 for one statement, -1 for none, 2
    // for three transactions. A loop over them has to include the last value.
    EXPECT_EQ(reader.NumBankStatements(), 0);
    EXPECT_EQ(reader.NumCreditCardStatements(), -1);
    EXPECT_EQ(reader.NumTransactions(), 2);
}

TEST(OFXStatements, SmallLetterTagsReadAlike)
{
    // Both files are read and compared field by field, so the sample with small letters has to be
    // kept in step with the other one.
    TOFXIn upper;
    upper.Filename(sample("ofx_bank_sgml.ofx"));
    TOFXIn lower;
    lower.Filename(sample("ofx_bank_lowercase.ofx"));
    ASSERT_EQ(lower.FinancialTransactions.size(), upper.FinancialTransactions.size());
    for (size_t i = 0; i < upper.FinancialTransactions.size(); ++i) {
        const TFinTran &u = upper.FinancialTransactions[i];
        const TFinTran &l = lower.FinancialTransactions[i];
        EXPECT_EQ(s(u.ACCTID()), s(l.ACCTID()));
        EXPECT_EQ(s(u.FITID()), s(l.FITID()));
        EXPECT_EQ(s(u.PAYEE()), s(l.PAYEE()));
        EXPECT_EQ(u.TRNAMT, l.TRNAMT);
        // Dividing by the 86400 seconds of a day drops the time of day. The two files are read one
        // after the other, so the clock may have moved on by a second in between.
        EXPECT_EQ(qint64(u.DTPOSTED) / 86400, qint64(l.DTPOSTED) / 86400);
    }
}

TEST(OFXStatements, BanksThenCardInFileOrder)
{
    TOFXIn reader;
    reader.Filename(sample("ofx_banks_and_card.ofx"));
    ASSERT_EQ(reader.Transactions.size(), 6u);
    ASSERT_EQ(reader.FinancialTransactions.size(), 6u);
    // The statement index counts from 0 and separately for banks and cards. The sixth transaction
    // belongs to the first card statement and so has index 0 again; it can be told from the first
    // bank's by its letter C alone.
    const qint64 index[] = {0, 0, 0, 1, 1, 0};
    // One letter for each transaction, in file order.
    const char *kind = "BBBBBC";
    const char *acct[] = {"12345600012345", "12345600012345", "12345600012345",
                          "65432199887766", "65432199887766", "4111000011112222"};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(reader.Transactions[i].STMTINDEX, index[i]) << i;
        EXPECT_EQ(s(reader.FinancialTransactions[i].BankOrCredit()), std::string(1, kind[i])) << i;
        EXPECT_EQ(s(reader.FinancialTransactions[i].ACCTID()), acct[i]) << i;
    }
    EXPECT_EQ(reader.NumBankStatements(), 1);
    EXPECT_EQ(reader.NumCreditCardStatements(), 0);
    // The statement number counts from 1 here, unlike STMTINDEX: number 1 is index 0 with three
    // transactions, number 2 is index 1 with two. Numbers outside the range, such as 0 and 3, give
    // 0 and no error.
    EXPECT_EQ(reader.NumBankTransByStatement(1), 3);
    EXPECT_EQ(reader.NumBankTransByStatement(2), 2);
    EXPECT_EQ(reader.NumBankTransByStatement(3), 0);
    EXPECT_EQ(reader.NumBankTransByStatement(0), 0);
    // Card statements have a numbering of their own, so the bank transactions before them do not
    // count.
    EXPECT_EQ(reader.NumCCTransByStatement(1), 1);
    EXPECT_EQ(reader.NumCCTransByStatement(2), 0);
    ASSERT_EQ(reader.CCStatement.size(), 1u);
    EXPECT_EQ(s(reader.CCStatement[0].ACCTTYPE), "CCARD");
    EXPECT_EQ(reader.CCStatement[0].LEDGERBAL, -250.10);
    EXPECT_EQ(reader.CCStatement[0].AVAILBAL, 0.0);
}

TEST(OFXStatements, CardFileInXMLForm)
{
    // The second sample has to give exactly the same results as the first, so whatever stands
    // before its XML declaration must not disturb the reading.
    for (const char *name : {"ofx_card_xml.ofx", "ofx_card_xml_bom.ofx"}) {
        TOFXIn reader;
        reader.Filename(sample(name));
        ASSERT_EQ(reader.FinancialTransactions.size(), 2u) << name;
        const TFinTran &a = reader.FinancialTransactions[0];
        EXPECT_EQ(s(a.BankOrCredit()), "C");
        EXPECT_EQ(s(a.ACCTID()), "5500123412341234");
        // Expected as UTF-8, so both the decoding and the joining of name and memo are checked
        // here.
        EXPECT_EQ(s(a.PAYEE()), "Café Zürich Lunch with team");
        EXPECT_EQ(a.TRNAMT, -12.3);
        EXPECT_EQ(DateTime::FromTotalSeconds(qint64(a.DTPOSTED)).SQLDate(), "2019-01-15");
        // A payee element with children: the name inside it, the payee empty.
        EXPECT_EQ(s(reader.Transactions[1].NAME()), "Card Services");
        // Transactions holds the raw fields and FinancialTransactions the joined payee. An empty
        // payee adds nothing, so the joined text below is the bare name.
        EXPECT_EQ(s(reader.Transactions[1].PAYEE()), "");
        EXPECT_EQ(s(reader.FinancialTransactions[1].PAYEE()), "Card Services");
        EXPECT_EQ(s(reader.CCStatement[0].CURR), "EUR");
    }
}

TEST(OFXStatements, WidthsPayeeAndBorrowedTags)
{
    Files files;
    const QString long40 = QString(40, QLatin1Char('N'));
    // The bank id has 22 characters and the account id 18. Joined they make 40, so 8 characters of
    // the account, "ACCOUNT-", are left within the width of 30.
    const QString account = QStringLiteral("<BANKACCTFROM><BANKID>BANK-ID-OF-TWENTY-CHAR<ACCTID>ACCOUNT-0123456789"
                                           "</BANKACCTFROM>");
    // The id starts with 30 letters F, which puts the A or B that tells the first two transactions
    // apart at place 31, just outside the field. The last two lack nearly everything, to show what
    // empty fields become.
    const QString trns = QStringLiteral("<STMTTRN><FITID>%1A<NAME>%2<PAYEE> P <MEMO> M <TRNAMT>1<TRNAMT>2</STMTTRN>"
                                        "<STMTTRN><FITID>%1B<MEMO>ONLY MEMO</STMTTRN>"
                                        "<STMTTRN><NAME>ONLY NAME</STMTTRN>"
                                        "<STMTTRN></STMTTRN>")
                             .arg(QString(30, QLatin1Char('F')), long40);
    TOFXIn reader;
    reader.Filename(files.write(bankFile(account, trns)));
    ASSERT_EQ(reader.FinancialTransactions.size(), 4u);
    const auto &f = reader.FinancialTransactions;
    EXPECT_EQ(s(f[0].ACCTID()), "BANK-ID-OF-TWENTY-CHARACCOUNT-"); // cut to 30 bytes
    EXPECT_EQ(s(f[0].FITID()), s(f[1].FITID()));                   // equal in their first 30 bytes
    // The name is cut to 30 before the joining, so payee and memo still follow in full. The blanks
    // around P and M are gone, which leaves one blank between the parts.
    EXPECT_EQ(s(f[0].PAYEE()), std::string(30, 'N') + " P M");
    EXPECT_EQ(f[0].TRNAMT, 1.0); // the first of two amounts
    EXPECT_EQ(s(f[1].PAYEE()), "ONLY MEMO");
    EXPECT_EQ(s(f[2].PAYEE()), "ONLY NAME");
    EXPECT_EQ(s(f[3].PAYEE()), "");
    // A missing amount and a missing date are both 0.0 and do not stop the transaction from being
    // listed.
    EXPECT_EQ(f[3].TRNAMT, 0.0);
    EXPECT_EQ(f[3].DTPOSTED, 0.0);

    // No bank id in the account: the transfer target's bank id is taken for every transaction.
    TOFXIn borrowed;
    // The account id stays 111 although the second transaction holds 222, because the statement
    // has an ACCTID of its own in front. Only the bank id is missing there, so the first one found
    // further on, 999, is used, even for the transaction before it.
    borrowed.Filename(files.write(bankFile(
        QStringLiteral("<BANKACCTFROM><ACCTID>111</BANKACCTFROM>"),
        QStringLiteral("<STMTTRN><FITID>1<TRNAMT>-1</STMTTRN>"
                       "<STMTTRN><FITID>2<TRNAMT>-2<BANKACCTTO><BANKID>999<ACCTID>222</BANKACCTTO></STMTTRN>"))));
    ASSERT_EQ(borrowed.FinancialTransactions.size(), 2u);
    EXPECT_EQ(s(borrowed.FinancialTransactions[0].ACCTID()), "999111");
    EXPECT_EQ(s(borrowed.FinancialTransactions[1].ACCTID()), "999111");
}

// A transaction's texts are kept as one buffer of UTF-8: each field gives back what a field of
// its width holds of the text, whichever way it was stored, and the result shares the buffer.
TEST(OFXRecords, TextsKeepWhatAFieldOfTheirWidthHolds)
{
    using OFXModule::TransactionTexts;
    // Bytes as a file would hold them, next to the text that a field 30 bytes wide should give
    // back.
    struct Case
    {
        QByteArray bytes;
        QString text;
    };
    // The width counts bytes, and a character is kept whole or not at all. With 26 letters a
    // 4-byte character ends exactly at byte 30 and stays; with 27 it would need byte 31 and is
    // dropped.
    const QString a26(26, QLatin1Char('A'));
    const Case cases[] = {
        {"ACME STORE", QStringLiteral("ACME STORE")},
        {QByteArray(40, 'A'), QString(30, QLatin1Char('A'))},
        {QByteArray(29, 'A') + "\xC3\xA9", QString(29, QLatin1Char('A'))},               // é would be byte 31
        {QByteArray(28, 'A') + "\xC3\xA9", QString(28, QLatin1Char('A')) + QChar(0xE9)}, // é ends at byte 30
        {QByteArray(27, 'A') + "\xF0\x9F\x98\x80", QString(27, QLatin1Char('A'))},       // 4-byte character
        {QByteArray(26, 'A') + "\xF0\x9F\x98\x80", a26 + QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"\xEF\xBB\xBFX", QString(QChar(0xFEFF)) + QLatin1Char('X')}, // a mark at the start
        {QByteArray("A\0B", 3), QString(QLatin1Char('A')) + QChar(0) + QLatin1Char('B')},
        {"\xFF"
         "AB",
         QString(QChar(0xFFFD)) + QStringLiteral("AB")}, // not UTF-8
        {QByteArray(), QString()},
    };
    // Every case in every field, next to the others.
    for (int shift = 0; shift < TransactionTexts::kFieldCount; ++shift) {
        // These are views and own nothing; they point into the cases above, which live until the
        // test ends.
        std::array<QByteArrayView, TransactionTexts::kFieldCount> bytes;
        std::array<QString, TransactionTexts::kFieldCount> texts;
        for (int k = 0; k < TransactionTexts::kFieldCount; ++k) {
            // The shift turns the table against the fields, so neighbours in the shared buffer
            // change in each round. With ten cases, k + shift = 11 takes case 1, the 40 letters A.
            // A wrong offset for one field would show up in the field beside it.
            const Case &c = cases[size_t(k + shift) % std::size(cases)];
            bytes[size_t(k)] = c.bytes;
            // The other way of storing is given the expected text, which already fits, so it has
            // to come back unchanged.
            texts[size_t(k)] = c.text;
        }
        TransactionTexts fromBytes;
        // The letter says bank or card and is kept beside the fields; different letters are used
        // so that a mix-up would show below.
        fromBytes.Store('B', bytes);
        TransactionTexts fromText;
        fromText.Store('C', texts);
        for (int k = 0; k < TransactionTexts::kFieldCount; ++k) {
            const auto field = TransactionTexts::Field(k);
            const QString &expected = cases[size_t(k + shift) % std::size(cases)].text;
            EXPECT_EQ(fromBytes.Text(field), expected) << shift << ' ' << k;
            EXPECT_EQ(fromText.Text(field), expected) << shift << ' ' << k;
        }
        EXPECT_EQ(fromBytes.BankOrCredit(), QStringLiteral("B"));
        EXPECT_EQ(fromText.BankOrCredit(), QStringLiteral("C"));
    }

    OFXModule::TTransaction raw;
    std::array<QString, TransactionTexts::kFieldCount> texts;
    // The two leading blanks count towards the width: 30 bytes hold them and 28 letters N, which
    // is why 28 are expected in the payee further down.
    texts[TransactionTexts::kNAME] = QStringLiteral("  ") + QString(40, QLatin1Char('N'));
    texts[TransactionTexts::kPAYEE] = QStringLiteral(" P ");
    texts[TransactionTexts::kMEMO] = QString(30, QLatin1Char('M'));
    texts[TransactionTexts::kFITID] = QStringLiteral("F1");
    raw.Texts.Store('B', texts);
    const OFXModule::TFinTran result(raw);
    // Compares addresses, not contents: the same pointer means that the result uses the buffer of
    // the raw transaction and no copy was made.
    EXPECT_EQ(result.Texts.Utf8(TransactionTexts::kFITID).data(), raw.Texts.Utf8(TransactionTexts::kFITID).data());
    EXPECT_EQ(s(result.FITID()), "F1");
    // The blank in front of the name is gone, and the blanks of " P " do not double up with those
    // put between the parts.
    EXPECT_EQ(s(result.PAYEE()), std::string(28, 'N') + " P " + std::string(30, 'M'));
    // A field that was never filled reads as empty.
    EXPECT_EQ(s(result.REFNUM()), "");
}

TEST(OFXStatements, MessageSetsThatGiveNothing)
{
    Files files;
    // The first text of each pair names the case in the failure message. The last case has closing
    // tags before any opening one, and ends inside a transaction that nothing closes.
    const std::pair<const char *, QString> cases[] = {
        {"no statement", QStringLiteral("<OFX><BANKMSGSRSV1><X>1</BANKMSGSRSV1></OFX>")},
        {"no message set", QStringLiteral("<OFX><INVSTMTMSGSRSV1><STMTTRN><TRNAMT>1</STMTTRN></INVSTMTMSGSRSV1>")},
        {"no root", QStringLiteral("just text")},
        {"empty", QString()},
        {"stray closers", QStringLiteral("</STMTTRN></STMTRS></BANKMSGSRSV1><BANKMSGSRSV1></STMTRS><STMTRS><STMTTRN>")},
    };
    for (const auto &[name, text] : cases) {
        TOFXIn reader;
        // None of these counts as a read error: the call returns normally and leaves empty lists.
        // An exception would fail the test.
        reader.Filename(files.write(text));
        EXPECT_TRUE(reader.FinancialTransactions.empty()) << name;
    }
    TOFXIn signon;
    signon.Filename(sample("ofx_signon_only.ofx"));
    EXPECT_TRUE(signon.FinancialTransactions.empty());
    // -1 stands for no statement, as the function gives the highest index.
    EXPECT_EQ(signon.NumBankStatements(), -1);

    TOFXIn two;
    two.Filename(sample("ofx_two_bank_msgsets.ofx"));
    // A single transaction is expected from this sample, the one with the payee FIRST.
    ASSERT_EQ(two.FinancialTransactions.size(), 1u);
    EXPECT_EQ(s(two.FinancialTransactions[0].PAYEE()), "FIRST");
}

// ---- odd and broken files ----

TEST(OFXFiles, OddEncodingsMalformedAndTruncated)
{
    TOFXIn latin;
    latin.Filename(sample("ofx_latin1.ofx"));
    ASSERT_EQ(latin.FinancialTransactions.size(), 1u);
    // The accented letters are expected as UTF-8, so the file's own encoding has to be recognised
    // and converted.
    EXPECT_EQ(s(latin.FinancialTransactions[0].PAYEE()), "CAFÉ RÖST NOËL");

    TOFXIn truncated;
    truncated.Filename(sample("ofx_truncated.ofx"));
    // The transaction the file cut off is not taken; the complete ones are.
    ASSERT_EQ(truncated.FinancialTransactions.size(), 2u);
    // The last complete transaction keeps its own fields; nothing of the one cut off runs into it.
    EXPECT_EQ(s(truncated.FinancialTransactions[1].FITID()), "FIT0002");

    TOFXIn bad;
    bad.Filename(sample("ofx_malformed.ofx"));
    // The last transaction lacks its closing tag but its list ends: it is taken.
    ASSERT_EQ(bad.FinancialTransactions.size(), 6u);
    // An unreadable field costs that field and not the transaction: amounts and dates that make no
    // sense become 0, while the id and payee beside them are still read.
    const auto &f = bad.FinancialTransactions;
    EXPECT_EQ(s(f[0].ACCTID()), "777");
    EXPECT_EQ(f[0].TRNAMT, 0.0);
    EXPECT_EQ(f[0].DTPOSTED, 0.0);
    EXPECT_EQ(f[1].TRNAMT, 12.5);  // "12,50": a decimal comma
    EXPECT_EQ(f[1].DTPOSTED, 0.0); // month 13: no date
    EXPECT_EQ(f[2].TRNAMT, 0.0);
    EXPECT_EQ(s(f[3].FITID()), "M4");
    EXPECT_EQ(f[3].TRNAMT, 0.0);
    EXPECT_EQ(s(f[4].PAYEE()), "YEAR ONLY");
    EXPECT_EQ(s(f[5].PAYEE()), "NEVER CLOSED");
    EXPECT_EQ(f[5].TRNAMT, -1.0);

    TOFXIn garbage;
    garbage.Filename(sample("ofx_garbage.ofx"));
    // Content that is no OFX at all gives an empty result and no exception.
    EXPECT_TRUE(garbage.FinancialTransactions.empty());
}

// A UTF-16 file with its byte-order mark (either byte order) reads as its UTF-8 twin.
TEST(OFXFiles, Utf16FilesWithByteOrderMark)
{
    Files files;
    QFile utf8(sample("ofx_bank_sgml.ofx"));
    ASSERT_TRUE(utf8.open(QIODevice::ReadOnly));
    // The samples' text is extended by one letter outside ASCII. It stands behind the rest of the
    // file, so it has no part in the values compared.
    const QString text = QString::fromUtf8(utf8.readAll()) + QStringLiteral("<!-- Caf\u00E9 -->");
    TOFXIn plain;
    plain.Filename(sample("ofx_bank_sgml.ofx"));
    ASSERT_FALSE(plain.FinancialTransactions.empty());
    // The byte-order mark alone tells the two apart: FF FE for the low byte first, FE FF for the
    // high byte first.
    QByteArray little("\xff\xfe");
    QByteArray big("\xfe\xff");
    // Runs over the UTF-16 units of the text. The letter O, 0x004F, goes out as 4F 00 in the first
    // array and as 00 4F in the second.
    for (const QChar c : text) {
        little += char(c.unicode() & 0xff);
        little += char(c.unicode() >> 8);
        big += char(c.unicode() >> 8);
        big += char(c.unicode() & 0xff);
    }
    for (const QByteArray &bytes : {little, big}) {
        TOFXIn wide;
        wide.Filename(files.write(bytes));
        // Has to be an ASSERT, since the loop below indexes both lists with one counter.
        ASSERT_EQ(wide.FinancialTransactions.size(), plain.FinancialTransactions.size());
        for (size_t i = 0; i < plain.FinancialTransactions.size(); ++i) {
            EXPECT_EQ(s(wide.FinancialTransactions[i].FITID()), s(plain.FinancialTransactions[i].FITID()));
            EXPECT_EQ(s(wide.FinancialTransactions[i].PAYEE()), s(plain.FinancialTransactions[i].PAYEE()));
            EXPECT_EQ(wide.FinancialTransactions[i].TRNAMT, plain.FinancialTransactions[i].TRNAMT);
        }
    }
}

// A transaction (or statement) without its closing tag ends where the next one begins: it
// neither swallows the next one nor is lost; one cut off by the end of the file is not taken.
TEST(OFXFiles, UnclosedTransactionsAndStatementsEndAtTheNext)
{
    // The number takes the place of every %1, so trn(2, ...) has amount -2.00, id F2 and name SHOP
    // 2. A transaction that took fields from its neighbour would give itself away by a wrong
    // number.
    const auto trn = [](int i, bool closed) -> QString {
        return QStringLiteral("<STMTTRN>\r\n<TRNTYPE>DEBIT\r\n<DTPOSTED>20240105\r\n<TRNAMT>-%1.00\r\n"
                              "<FITID>F%1\r\n<NAME>SHOP %1\r\n")
                   .arg(i) +
               (closed ? QStringLiteral("</STMTTRN>\r\n") : QString());
    };
    Files files;
    // The second of four lacks its closing tag; so does the last one before the list ends.
    for (const bool lastClosed : {true, false}) {
        TOFXIn reader;
        reader.Filename(files.write(bankFile(QStringLiteral("<BANKID>1<ACCTID>2"),
                                             trn(1, true) + trn(2, false) + trn(3, true) + trn(4, lastClosed))));
        ASSERT_EQ(reader.FinancialTransactions.size(), 4u) << lastClosed;
        for (int i = 0; i < 4; ++i) {
            // The second transaction is the interesting one: if it ran on to the next closing tag,
            // the third would be missing and the count would be 3.
            EXPECT_EQ(s(reader.FinancialTransactions[size_t(i)].FITID()), "F" + std::to_string(i + 1));
            EXPECT_EQ(reader.FinancialTransactions[size_t(i)].TRNAMT, -(i + 1.0));
            EXPECT_EQ(s(reader.FinancialTransactions[size_t(i)].PAYEE()), "SHOP " + std::to_string(i + 1));
        }
    }
    // Two statements, the first without "</STMTRS>": each keeps its own account and transactions.
    const QString text = QStringLiteral("<OFX><BANKMSGSRSV1><STMTRS><BANKID>1<ACCTID>A<BANKTRANLIST>") + trn(1, true) +
                         QStringLiteral("</BANKTRANLIST><STMTRS><BANKID>1<ACCTID>B<BANKTRANLIST>") + trn(2, true) +
                         QStringLiteral("</BANKTRANLIST></STMTRS></BANKMSGSRSV1></OFX>");
    // The accounts differ in their last letter, so a transaction put under the wrong statement
    // shows in its account id.
    TOFXIn two;
    two.Filename(files.write(text));
    ASSERT_EQ(two.BankStatement.size(), 2u);
    ASSERT_EQ(two.FinancialTransactions.size(), 2u);
    EXPECT_EQ(s(two.FinancialTransactions[0].ACCTID()), "1A");
    EXPECT_EQ(s(two.FinancialTransactions[1].ACCTID()), "1B");
    // Cut off in the middle of a transaction: the complete ones only.
    TOFXIn cut;
    // Built by hand because bankFile would close the list, and the end of a list completes an open
    // transaction. Here nothing follows the amount, so it may itself be incomplete.
    cut.Filename(files.write(QStringLiteral("<OFX><BANKMSGSRSV1><STMTRS><BANKID>1<ACCTID>2<BANKTRANLIST>") +
                             trn(1, true) + QStringLiteral("<STMTTRN><TRNAMT>-1")));
    ASSERT_EQ(cut.FinancialTransactions.size(), 1u);
}

TEST(OFXFiles, UnreadableFilesThrowAndLeaveNothing)
{
    Files files;
    TOFXIn reader;
    // A successful read comes first, so that the checks after the failure show that the old
    // results were cleared and not just never filled.
    reader.Filename(sample("ofx_bank_sgml.ofx"));
    ASSERT_FALSE(reader.FinancialTransactions.empty());

    const QString missing = files.dir.filePath(QStringLiteral("missing.ofx"));
    EXPECT_THROW(reader.Filename(missing), OFXReadError);
    EXPECT_TRUE(reader.FinancialTransactions.empty());
    EXPECT_TRUE(reader.BankStatement.empty());
    EXPECT_EQ(s(reader.Header.OFXHEADER), "");
    // The name is kept although the read failed, so a caller can still tell which file was meant.
    EXPECT_EQ(s(reader.Filename()), s(missing));

    // A folder exists but cannot be read as a file; it has to fail in the same way as a missing
    // one.
    EXPECT_THROW(reader.Filename(files.dir.path()), OFXReadError);

    // Larger than any statement: refused before it is held in memory (the file is sparse).
    const QString huge = files.write(QByteArray("<OFX>"));
    // Used without opening it, just to set the size by path. Growing a file this way needs no data
    // in memory.
    QFile f(huge);
    // The reason says so, with the limit, in the words every reader uses.
    for (const auto &[size, reason] :
         {std::pair{TOFXIn::kMaxFileBytes + 1,
                    "The file is too large (64.1 MB): a statement file may hold at most 64 MB."},
          std::pair{116LL * 1024 * 1024,
                    "The file is too large (116.0 MB): a statement file may hold at most 64 MB."}}) {
        // One byte over the limit is reported as 64.1 MB and not 64.0, as otherwise the message
        // would contradict itself. MB means 1024 * 1024 bytes, so the second size is exactly
        // 116.0.
        ASSERT_TRUE(f.resize(size));
        // A plain try block and not EXPECT_THROW, because the reason and the file name inside the
        // exception are checked as well.
        try {
            reader.Filename(huge);
            ADD_FAILURE() << "no error for " << size;
        } catch (const OFXReadError &e) {
            EXPECT_EQ(s(e.Reason()), reason);
            EXPECT_EQ(s(e.File()), s(huge));
        }
        EXPECT_TRUE(reader.FinancialTransactions.empty());
    }

    // No file at all is no error.
    EXPECT_NO_THROW(reader.Filename(QString()));
    // An empty name also clears what was read before.
    EXPECT_TRUE(reader.FinancialTransactions.empty());
}

// Every prefix of a file, and files with bytes changed at random, come to an end.
TEST(OFXFiles, EveryPrefixAndRandomDamageEnd)
{
    QFile f(sample("ofx_banks_and_card.ofx"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray full = f.readAll();
    Files files;
    // One file is written over and over, which spares the folder hundreds of files.
    const QString path = files.write(QByteArray());
    // The file is closed before the reader opens it; bytes still in the buffer of the QFile would
    // be missing from the read. Each call uses a new reader, so no result carries over.
    auto parse = [&path](const QByteArray &bytes) {
        QFile out(path);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(bytes);
        out.close();
        TOFXIn reader;
        reader.Filename(path);
        return reader.FinancialTransactions.size();
    };
    size_t previous = 0;
    // Starts with the empty file and grows by three bytes a time. The full length is reached only
    // if it divides by three, hence the separate check after the loop.
    for (qsizetype n = 0; n <= full.size(); n += 3) {
        const size_t count = parse(full.left(n));
        // The complete file has six transactions, so no prefix may invent another one.
        ASSERT_LE(count, 6u) << n;
        ASSERT_GE(count, previous) << n; // a longer prefix never loses a complete transaction
        previous = count;
    }
    EXPECT_EQ(parse(full), 6u);

    QRandomGenerator random(7);
    // The characters are those that tags, amounts and line ends are made of, so the damage often
    // hits the structure and not just a name.
    const char pool[] = "<>/ \r\n\tSTMTRNBAKGOFX0123456789.-";
    for (int round = 0; round < 300; ++round) {
        // Each round starts from the undamaged bytes and changes up to eight of them; the same
        // place may be drawn twice.
        QByteArray damaged = full;
        for (int k = 0; k < 8; ++k)
            damaged[qsizetype(random.bounded(quint32(damaged.size())))] =
                pool[random.bounded(quint32(sizeof pool - 1))];
        // Damage can split or merge elements, so no exact count is expected. The bound is twice
        // the number in the whole file; the main point is that the call returns at all.
        ASSERT_LE(parse(damaged), 12u);
    }
}

// Long runs of blanks and many transactions cost time in proportion to their size.
TEST(OFXFiles, LargeFilesReadInOnePass)
{
    // The line breaks inside each transaction matter as well: they have to be removed from every
    // one of them.
    QString trns;
    const int count = 20000;
    for (int i = 0; i < count; ++i)
        trns += QStringLiteral("<STMTTRN>\r\n<TRNTYPE>DEBIT\r\n<DTPOSTED>20190101\r\n<TRNAMT>-%1.25\r\n<FITID>T%1\r\n"
                               "<NAME>SHOP %1\r\n</STMTTRN>\r\n")
                    .arg(i);
    // Three runs of two million blanks stand in the account part. Scanning a run again for each
    // blank removed would take time growing with the square of its length. No time is measured, so
    // such a slowdown would show as a test that hardly ends.
    const QString blanks(2'000'000, QLatin1Char(' '));
    Files files;
    TOFXIn reader;
    reader.Filename(files.write(bankFile(QStringLiteral("<ACCTID>1") + blanks + QStringLiteral("<X>") + blanks +
                                             QStringLiteral("y") + blanks + QStringLiteral("z"),
                                         trns)));
    ASSERT_EQ(reader.FinancialTransactions.size(), size_t(count));
    // Numbering starts at 0, so the last of the 20,000 is T19999 with the amount -19999.25.
    EXPECT_EQ(s(reader.FinancialTransactions.back().FITID()), "T19999");
    EXPECT_EQ(reader.FinancialTransactions.back().TRNAMT, -19999.25);
    // The blanks behind the account id stood before a tag and so are dropped entirely.
    EXPECT_EQ(s(reader.BankStatement[0].ACCTID), "1");
}

// A statement of 100,000 transactions, written as banks write the XML form (indented, CR LF), is
// read whole by both ways of reading.
TEST(OFXFiles, HundredThousandTransactionsAreRead)
{
    // Put together as bytes and not as QString, which would need two bytes for each character of a
    // text this large.
    QByteArray text(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<?OFX OFXHEADER=\"200\" VERSION=\"220\"?>\r\n"
        "<OFX>\r\n  <BANKMSGSRSV1>\r\n    <STMTTRNRS>\r\n      <STMTRS>\r\n        <CURDEF>GBP</CURDEF>\r\n"
        "        <BANKACCTFROM>\r\n          <BANKID>123456</BANKID>\r\n          <ACCTID>12345678</ACCTID>\r\n"
        "        </BANKACCTFROM>\r\n        <BANKTRANLIST>\r\n");
    const int count = 100'000;
    for (int i = 0; i < count; ++i)
        text += "          <STMTTRN>\r\n            <TRNTYPE>DEBIT</TRNTYPE>\r\n"
                "            <DTPOSTED>20240131120000.000[-5:EST]</DTPOSTED>\r\n            <TRNAMT>-" +
                QByteArray::number(i) + ".25</TRNAMT>\r\n            <FITID>202401310000" + QByteArray::number(i) +
                "</FITID>\r\n            <NAME>CORNER SHOP LONDON " + QByteArray::number(i) +
                "</NAME>\r\n            <MEMO>CARD PAYMENT TO CORNER SHOP ON 30 JAN</MEMO>\r\n"
                "          </STMTTRN>\r\n";
    text += "        </BANKTRANLIST>\r\n      </STMTRS>\r\n    </STMTTRNRS>\r\n  </BANKMSGSRSV1>\r\n</OFX>\r\n";
    // Larger than the limit the readers once had.
    ASSERT_GT(text.size(), 32LL * 1024 * 1024);
    Files files;
    const QString path = files.write(text);
    // Frees the text before the reading starts, so it is not held in memory beside what the reader
    // loads.
    text = QByteArray();
    for (const bool bytes : {true, false}) {
        // Chooses the way of reading for every reader made from now on: true for the byte scanner,
        // false for the text steps.
        TOFXIn::UseByteScanner = bytes;
        TOFXIn reader;
        EXPECT_NO_THROW(reader.Filename(path));
        // Put back before the first ASSERT, because a failed ASSERT leaves the function at once
        // and later tests would then run with the wrong way of reading.
        TOFXIn::UseByteScanner = true;
        ASSERT_EQ(reader.FinancialTransactions.size(), size_t(count)) << bytes;
        const auto &last = reader.FinancialTransactions.back();
        // The fixed part 202401310000 followed by 99999 makes 17 digits; the id is a text, so none
        // of them is rounded.
        EXPECT_EQ(s(last.FITID()), "20240131000099999");
        EXPECT_EQ(last.TRNAMT, -99999.25);
        EXPECT_EQ(DateTime::FromTotalSeconds(qint64(last.DTPOSTED)).SQLDate(), "2024-01-31");
    }
}

// Text that is not UTF-8 is Windows-1252; characters a spreadsheet (XML) cannot hold are dropped,
// in values and in tags alike, by both ways of reading.
TEST(OFXFiles, Windows1252AndCharactersXMLCannotHold)
{
    Files files;
    // 0x80, 0x93, 0x94 and 0xE9 alone are not valid UTF-8, so those files are read as
    // Windows-1252: euro sign, two quotes and é. The second case is valid UTF-8 with control
    // characters, U+FFFE, U+FFFF and a zero byte, all of which vanish. In the third a control
    // character inside the tag is dropped first, so the tag is NAME. Literals are split where a
    // letter such as F or B would count as part of the hex escape before it, and the zero byte is
    // added apart because it would end a literal.
    const std::pair<QByteArray, const char *> cases[] = {
        {"<NAME>\x80 5 \x93OFF\x94<MEMO>Caf\xE9", "\xE2\x82\xAC 5 \xE2\x80\x9C"
                                                  "OFF\xE2\x80\x9D Caf\xC3\xA9"},
        {"<NAME>A\x01"
         "B\x1F\xEF\xBF\xBE"
         "C\xEF\xBF\xBF<MEMO>" +
             QByteArray(1, '\0') + "M",
         "ABC M"},
        {"<NA\x02ME>SPLIT TAG<MEMO>\x80\x0B", "SPLIT TAG \xE2\x82\xAC"},
    };
    for (const auto &[transaction, payee] : cases) {
        // The transaction is put in after the conversion to UTF-8. Passing it through bankFile as
        // text would change bytes such as 0x80 before they reached the file.
        const QByteArray text = bankFile(QStringLiteral("<BANKID>1<ACCTID>2"), QString())
                                    .toUtf8()
                                    .replace("<BANKTRANLIST>", QByteArray("<BANKTRANLIST><STMTTRN><FITID>F<TRNAMT>-1" +
                                                                          transaction + "</STMTTRN>"));
        const QString path = files.write(text);
        for (const bool bytes : {true, false}) {
            TOFXIn::UseByteScanner = bytes;
            TOFXIn reader;
            reader.Filename(path);
            // Set back before the checks, as a failed ASSERT would skip it.
            TOFXIn::UseByteScanner = true;
            ASSERT_EQ(reader.FinancialTransactions.size(), 1u) << payee;
            EXPECT_EQ(s(reader.FinancialTransactions[0].PAYEE()), payee) << bytes;
        }
    }
}

// The byte scanner (the usual way) and the text steps read every file alike: the samples, their
// prefixes and damaged copies, and odd element layouts.
TEST(OFXFiles, ByteScannerReadsAsTheTextSteps)
{
    // This test does not use the fixture, so it fixes the clock itself. Dates take their time of
    // day from it, and two reads of one file have to agree on it.
    Clock::SetFixed(DateTime(2019, 3, 31, 10, 11, 12));
    // Reads a file in the chosen way and flattens the result to lines of text, so that two reads
    // compare as two lists and a failure prints the fields that differ.
    const auto read = [](const QString &path, bool bytes) {
        TOFXIn::UseByteScanner = bytes;
        TOFXIn reader;
        reader.Filename(path);
        TOFXIn::UseByteScanner = true;
        QStringList out;
        for (const auto &h : reader.BankStatement)
            out << QStringLiteral("B|%1|%2|%3|%4|%5|%6|%7|%8")
                       .arg(h.CURR.Text(), h.BANKID.Text(), h.ACCTID.Text(), h.ACCTTYPE.Text())
                       .arg(h.DTSTART)
                       .arg(h.LEDGERBAL)
                       .arg(h.AVAILDTASOF)
                       .arg(h.AVAILBAL);
        for (const auto &h : reader.CCStatement)
            out << QStringLiteral("C|%1|%2|%3").arg(h.ACCTID.Text(), h.ACCTTYPE.Text()).arg(h.LEDGERBAL);
        // The raw transactions are listed as well as the results, since a difference in a field
        // that does not reach the result, such as SIC, would otherwise go unseen.
        for (const auto &t : reader.Transactions)
            out << QStringList{t.BankOrCredit(),
                               t.ACCTID(),
                               t.FITID(),
                               t.TRNTYPE(),
                               t.REFNUM(),
                               t.SIC(),
                               t.PAYEEID(),
                               t.NAME(),
                               t.PAYEE(),
                               t.EXTDNAME(),
                               t.BANKACCTTO(),
                               t.CCACCTTO(),
                               t.MEMO(),
                               t.CURR(),
                               t.ORIGCURR(),
                               QString::number(t.DTPOSTED),
                               QString::number(t.TRNAMT),
                               QString::number(t.STMTINDEX)}
                       .join(QLatin1Char('|'));
        for (const auto &f : reader.FinancialTransactions)
            out << QStringList{f.BankOrCredit(),
                               f.ACCTID(),
                               f.FITID(),
                               f.TRNTYPE(),
                               f.REFNUM(),
                               f.PAYEE(),
                               QString::number(f.DTPOSTED),
                               QString::number(f.TRNAMT)}
                       .join(QLatin1Char('|'));
        return out;
    };
    Files files;
    QStringList texts;
    // Takes every sample in the folder, so a new .ofx file added there is covered without a change
    // here.
    for (const QString &name : QDir(QStringLiteral(OSTREL_TEST_SAMPLES)).entryList({QStringLiteral("*.ofx")})) {
        QFile f(QStringLiteral(OSTREL_TEST_SAMPLES "/") + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        texts << QString::fromUtf8(f.readAll());
    }
    // Values running over elements read before them, closing tags of other names, borrowed tags.
    texts << bankFile(QStringLiteral("<BANKACCTFROM><ACCTID>7</BANKACCTFROM>"),
                      QStringLiteral("<STMTTRN><NAME>BOB<FITID>1</FITID>SMITH<MEMO>M</STMTTRN>"
                                     "<STMTTRN><MEMO>RENT</STMTTRN><STMTTRN><FITID>3<BANKACCTTO><BANKID>99"
                                     "</BANKACCTTO><PAYEE><NAME>P</NAME></PAYEE><TRNAMT> 1,5 </STMTTRN>"))
          << QStringLiteral("<OFX><CREDITCARDMSGSRSV1><CCSTMTRS><ACCTID>5<STMTTRN><TRNAMT>2<FITID>X</STMTTRN>"
                            "<BANKMSGSRSV1><STMTRS><BANKID>1<STMTTRN><TRNAMT>3</STMTTRN></STMTRS></BANKMSGSRSV1>"
                            "</CCSTMTRS></CREDITCARDMSGSRSV1></OFX>")
          << QStringLiteral("<ofx>\r\n<bankmsgsrsv1><stmtrs><bankid> 1  2 <acctid>\t3<ledgerbal><balamt>5<dtstart>"
                            "20190101</ledgerbal><stmttrn><trnamt>-0,45<dtposted>20191340</stmttrn></stmtrs>")
          // A byte-order mark at the start of a value is a character of it (found by fuzzing).
          << bankFile(QStringLiteral("<BANKID>1<ACCTID>2"),
                      QStringLiteral("<STMTTRN><DTPOSTED>\uFEFF61115<TRNAMT>\uFEFF5<NAME>\uFEFFX</STMTTRN>"));
    QRandomGenerator random(11);
    for (const QString &text : std::as_const(texts)) {
        const QByteArray bytes = text.toUtf8();
        // The undamaged text comes first, then the prefixes and the damaged copies.
        std::vector<QByteArray> variants{bytes};
        // Steps of 37 bytes keep the number of files bearable and begin with an empty one. A cut
        // may fall inside a character, which leaves bytes that are no longer UTF-8.
        for (qsizetype n = 0; n < bytes.size(); n += 37)
            variants.push_back(bytes.left(n));
        // The comma is included so that amounts can turn into the decimal and grouped forms, where
        // the number rules branch.
        const char pool[] = "<>/ \r\n\tSTMTRNBAKGOFX0123456789.-,";
        for (int round = 0; round < 40; ++round) {
            QByteArray damaged = bytes;
            // The check for an empty text is needed because there would be no place to draw and no
            // byte to change.
            for (int k = 0; k < 4 && !damaged.isEmpty(); ++k)
                damaged[qsizetype(random.bounded(quint32(damaged.size())))] =
                    pool[random.bounded(quint32(sizeof pool - 1))];
            variants.push_back(damaged);
        }
        for (const QByteArray &variant : variants) {
            const QString path = files.write(variant);
            // Both ways read the very same file, and the content is printed on a difference, so
            // that it can be added to the list above as a case of its own.
            ASSERT_EQ(read(path, true), read(path, false)) << variant.toStdString();
        }
    }
    // Takes the fixed time off again, as the fixture's TearDown does for its tests.
    Clock::SetFixed(std::nullopt);
}
