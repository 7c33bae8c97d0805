#include "import/TQIFIn.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class QIFFile
{
public:
    QString Write(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("s%1.qif").arg(++m_count));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    std::vector<TQIFIn::TFinTran> Read(const QByteArray &bytes, TQIFIn *out = nullptr)
    {
        TQIFIn reader;
        reader.FileName(Write(bytes));
        if (out)
            *out = reader;
        return reader.FinancialTrans;
    }

private:
    QTemporaryDir m_dir;
    int m_count = 0;
};

DateTime dateOf(const TQIFIn::TFinTran &tran)
{
    return DateTime::FromTotalSeconds(qint64(tran.DTPOSTED));
}

} // namespace

TEST(QIFIn, ReadsTheSampleStatement)
{
    TQIFIn reader;
    reader.FileName(QStringLiteral(OSTREL_TEST_SAMPLES "/statement_bank.qif"));
    reader.AcctID(QStringLiteral("12345678"));
    EXPECT_EQ(reader.FileType, QStringLiteral("Bank"));
    ASSERT_EQ(reader.FinancialTrans.size(), 3u);
    const auto &first = reader.FinancialTrans[0];
    EXPECT_EQ(first.ACCTID.Text(), QStringLiteral("12345678"));
    EXPECT_EQ(first.PAYEE.Text(), QStringLiteral("CORNER SHOP 12"));
    EXPECT_EQ(first.MEMO.Text(), QStringLiteral("Weekly shop"));
    EXPECT_EQ(first.TRNAMT, Currency::FromRaw(-125000));
    EXPECT_EQ(dateOf(first), DateTime(2024, 1, 31));
    EXPECT_TRUE(first.TRNTYPE.Text().isEmpty());
    EXPECT_TRUE(first.REFNUM.Text().isEmpty());
    EXPECT_EQ(reader.FinancialTrans[1].TRNAMT, Currency::FromRaw(-12345600));
    // Ids: the date's eight digits and the place in the run of that date.
    EXPECT_EQ(first.FITID.Text(), QStringLiteral("2024013100001"));
    EXPECT_EQ(reader.FinancialTrans[1].FITID.Text(), QStringLiteral("2024013100002"));
    EXPECT_EQ(reader.FinancialTrans[2].FITID.Text(), QStringLiteral("2024020100001"));
}

TEST(QIFIn, OnlyClosedRecordsAfterTheHeaderCount)
{
    QIFFile f;
    EXPECT_TRUE(f.Read("!Type:Bank\n").empty());
    EXPECT_TRUE(f.Read("!Type:Bank\nD01/01/2024\nT5\n").empty());
    EXPECT_TRUE(f.Read("").empty());
    // The record after the last "^" is dropped.
    EXPECT_EQ(f.Read("!Type:Bank\nT1\n^\nT2\n").size(), 1u);
    // The first line is the header whatever it holds.
    TQIFIn reader;
    const auto trans = f.Read("D31/01/2024\nT3\n^\n", &reader);
    ASSERT_EQ(trans.size(), 1u);
    EXPECT_TRUE(trans[0].DTPOSTED == 0);
    EXPECT_EQ(reader.FileType, QStringLiteral("/2024"));
}

TEST(QIFIn, LineEndsAndBlankLines)
{
    QIFFile f;
    for (const QByteArray &end : {QByteArray("\n"), QByteArray("\r\n"), QByteArray("\r")}) {
        QByteArray text = "!Type:Bank" + end + end + "D05/03/2024" + end + "PShop" + end + "T-1" + end + "^" + end +
                          "  " + end + "T2" + end + "^";
        const auto trans = f.Read(text);
        ASSERT_EQ(trans.size(), 2u) << end.toHex().constData();
        EXPECT_EQ(trans[0].PAYEE.Text(), QStringLiteral("Shop"));
        EXPECT_EQ(dateOf(trans[0]), DateTime(2024, 3, 5));
        EXPECT_EQ(trans[1].TRNAMT, Currency::FromInt(2)); // last line without its line end
    }
}

struct LineCase
{
    const char *line;
    int year;
    int month;
    int day;
};

class QIFDateLine : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(QIFDateLine, ReadsTheDate)
{
    QIFFile f;
    const LineCase c = GetParam();
    TQIFIn reader;
    const auto trans = f.Read(QByteArray("!Type:Bank\n") + c.line + "\nT1\n^\n", &reader);
    ASSERT_EQ(trans.size(), 1u);
    if (c.year == 0) {
        // Unreadable: the zero date, and the reader counts it.
        EXPECT_EQ(trans[0].DTPOSTED, 0);
        EXPECT_EQ(reader.UndatedCount(), 1);
    } else {
        EXPECT_EQ(dateOf(trans[0]), DateTime(c.year, c.month, c.day));
        EXPECT_EQ(reader.UndatedCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, QIFDateLine,
                         ::testing::Values(LineCase{"D31/01/2024", 2024, 1, 31}, LineCase{"d05/03/2024", 2024, 3, 5},
                                           LineCase{"D1/02/2024", 2024, 2, 1}, LineCase{"D05/03/24", 2024, 3, 5},
                                           // Month/day/year where only that makes a date.
                                           LineCase{"D03/25/2024", 2024, 3, 25}, LineCase{"D3/25'24", 2024, 3, 25},
                                           // Year first.
                                           LineCase{"D2024-03-05", 2024, 3, 5}, LineCase{"D2024/12/31", 2024, 12, 31},
                                           // The year after an apostrophe, blanks as padding.
                                           LineCase{"D 5/ 3'2024", 2024, 3, 5}, LineCase{"D05.03.2024", 2024, 3, 5},
                                           // No calendar date: the zero date.
                                           LineCase{"D31/04/2024", 0, 0, 0}, LineCase{"Dxx/yy/zzzz", 0, 0, 0},
                                           LineCase{"D9", 0, 0, 0}, LineCase{"D", 0, 0, 0},
                                           LineCase{"D13/13/2024", 0, 0, 0}, LineCase{"D00/01/2024", 0, 0, 0},
                                           LineCase{"D29/02/2023", 0, 0, 0}, LineCase{"D01/01/1776", 0, 0, 0},
                                           LineCase{"D1/2/3/4", 0, 0, 0}));

struct AmountCase
{
    const char *line;
    qint64 raw;
};

class QIFAmountLine : public ::testing::TestWithParam<AmountCase>
{
};

TEST_P(QIFAmountLine, ReadsTheAmount)
{
    QIFFile f;
    const AmountCase c = GetParam();
    // UTF-8 "£" in the sample lines.
    const auto trans = f.Read(QByteArray("!Type:Bank\nD01/01/2024\n") + c.line + "\n^\n");
    ASSERT_EQ(trans.size(), 1u);
    EXPECT_EQ(trans[0].TRNAMT.Raw(), c.raw);
}

INSTANTIATE_TEST_SUITE_P(Lines, QIFAmountLine,
                         ::testing::Values(AmountCase{"T-1,234.56", -12345600},
                                           AmountCase{"T\xC2\xA3"
                                                      "12.50",
                                                      125000},
                                           AmountCase{"T 12.50", 125000}, AmountCase{"T(12.50)", 0},
                                           AmountCase{"t-12.50", -125000}, AmountCase{"T12.34565", 123457},
                                           AmountCase{"T-0.00004", 0}, AmountCase{"T.5", 5000}, AmountCase{"T", 0},
                                           AmountCase{"T12abc", 120000}, AmountCase{"T1e5", 10000},
                                           // A decimal comma, and grouping either way round.
                                           AmountCase{"T-12,50", -125000}, AmountCase{"T0,5", 5000},
                                           AmountCase{"T1.234,56", 12345600}, AmountCase{"T-1,234,567.8", -12345678000},
                                           // Ambiguous: commas dropped as before.
                                           AmountCase{"T1,234", 12340000}, AmountCase{"T1,2,3", 1230000},
                                           // Beyond what money holds: no number.
                                           AmountCase{"T99999999999999999999999", 0}));

TEST(QIFIn, TextFieldsAreCut)
{
    QIFFile f;
    const QByteArray payee(150, 'p');
    const QByteArray memo(80, 'm');
    auto trans = f.Read("!Type:Bank\nP" + payee + "\nM" + memo +
                        "\nPCARD PAYMENT \xC2\xA3"
                        "5 OFF  \n^\n");
    ASSERT_EQ(trans.size(), 1u);
    EXPECT_EQ(trans[0].PAYEE.Text(), QStringLiteral("CARD PAYMENT 5 OFF")); // the later P line wins
    EXPECT_EQ(trans[0].MEMO.Text(), QString(59, QLatin1Char('m')));
    trans = f.Read("!Type:Bank\nP" + payee + "\n^\n");
    EXPECT_EQ(trans[0].PAYEE.Text(), QString(119, QLatin1Char('p')));
    // 119 two-byte characters do not fit 120 bytes: cut at a whole character.
    QByteArray wide;
    for (int i = 0; i < 119; ++i)
        wide += "\xC3\xA9";
    trans = f.Read("!Type:Bank\nP" + wide + "\n^\n");
    EXPECT_EQ(trans[0].PAYEE.Text(), QString(60, QChar(0xE9)));
}

TEST(QIFIn, Latin1FileIsDecoded)
{
    QIFFile f;
    const auto trans = f.Read("!Type:Bank\nPCaf\xE9 \xA3"
                              "3\nT\xA3"
                              "3.10\n^\n");
    ASSERT_EQ(trans.size(), 1u);
    EXPECT_EQ(trans[0].PAYEE.Text(), QStringLiteral("Caf\u00E9 3"));
    EXPECT_EQ(trans[0].TRNAMT, Currency::FromRaw(31000));
}

TEST(QIFIn, ByteOrderMarksAreHonoured)
{
    QIFFile f;
    const QString text = QStringLiteral("!Type:Bank\nP\u00A3Caf\u00E9\nT-2.5\n^\n");
    QByteArray utf16("\xFF\xFE");
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    for (const QByteArray &bytes : {QByteArray(QByteArray("\xEF\xBB\xBF") + text.toUtf8()), utf16}) {
        TQIFIn reader;
        const auto trans = f.Read(bytes, &reader);
        ASSERT_EQ(trans.size(), 1u);
        EXPECT_EQ(reader.FileType, QStringLiteral("Bank"));
        EXPECT_EQ(trans[0].PAYEE.Text(), QStringLiteral("Caf\u00E9"));
        EXPECT_EQ(trans[0].TRNAMT, Currency::FromRaw(-25000));
    }
}

TEST(QIFIn, IdsCountEachDateOverTheFile)
{
    QIFFile f;
    const auto trans = f.Read("!Type:Bank\nT1\n^\nT2\n^\nD05/03/2024\nT3\n^\nD06/03/2024\nT4\n^\nD05/03/2024\nT5\n^\n"
                              "D05/03/2024\nT6\n^\n");
    std::vector<QString> ids;
    for (const auto &t : trans)
        ids.push_back(t.FITID);
    // 5 March comes back after 6 March: its count goes on, so no id repeats.
    EXPECT_EQ(ids, (std::vector<QString>{"1904010100001", "1904010100002", "2024030500001", "2024030600001",
                                         "2024030500002", "2024030500003"}));
    // Read again: the same ids.
    const auto again = f.Read("!Type:Bank\nT1\n^\nT2\n^\nD05/03/2024\nT3\n^\nD06/03/2024\nT4\n^\nD05/03/2024\nT5\n"
                              "^\nD05/03/2024\nT6\n^\n");
    ASSERT_EQ(again.size(), trans.size());
    for (size_t i = 0; i < trans.size(); ++i)
        EXPECT_EQ(again[i].FITID.Text(), trans[i].FITID.Text());
    EXPECT_EQ(TQIFIn::MakeFITID(DateTime(24, 3, 5), 123456), QStringLiteral("240305123456"));
}

// The reader keeps the file's text and cuts its lines only when asked: they are the lines
// ReaderText::SplitLines gives, and reading the lines again gives the same records.
TEST(QIFIn, LinesAreTheFileLines)
{
    QIFFile f;
    const QByteArray text = "!Type:Bank\r\nD02/01/2024\rP\xC2\xA3 Shop \xC2\xA3\n\xC2\xA3\nT-1\r\n^\n\n  ^  \nPlast";
    TQIFIn reader;
    const auto trans = f.Read(text, &reader);
    ASSERT_EQ(trans.size(), 2u);
    EXPECT_EQ(trans[0].PAYEE.Text(), QStringLiteral("Shop"));
    EXPECT_EQ(trans[0].TRNAMT, Currency::FromInt(-1));
    EXPECT_EQ(trans[0].FITID.Text(), QStringLiteral("2024010200001"));
    QStringList expected;
    ASSERT_TRUE(ReaderText::SplitLines(QString::fromUtf8(text), expected));
    EXPECT_EQ(reader.InFile(), expected);
    reader.DoIt();
    ASSERT_EQ(reader.FinancialTrans.size(), 2u);
    EXPECT_EQ(reader.FinancialTrans[0].PAYEE.Text(), QStringLiteral("Shop"));
    EXPECT_EQ(reader.FinancialTrans[1].FITID.Text(), QStringLiteral("1904010100001"));
    reader.FileName(QString());
    EXPECT_TRUE(reader.InFile().isEmpty());
    EXPECT_EQ(TQIFIn::MakeFITID(DateTime(2024, 1, 2), 7), QStringLiteral("2024010200007"));
    EXPECT_EQ(TQIFIn::MakeFITID(DateTime(2024, 12, 31), 100000), QStringLiteral("20241231100000"));
}

TEST(QIFIn, AccountIdStamps)
{
    QIFFile f;
    const QString path = f.Write("!Type:Bank\nT1\n^\nT2\n^\n");
    TQIFIn before;
    before.AcctID(QStringLiteral("AC-1"));
    before.FileName(path);
    ASSERT_EQ(before.FinancialTrans.size(), 2u);
    EXPECT_EQ(before.FinancialTrans[1].ACCTID.Text(), QStringLiteral("AC-1"));
    TQIFIn after;
    after.FileName(path);
    EXPECT_TRUE(after.FinancialTrans[0].ACCTID.Text().isEmpty());
    after.AcctID(QString(40, QLatin1Char('x')));
    EXPECT_EQ(after.AcctID(), QString(40, QLatin1Char('x')));
    EXPECT_EQ(after.FinancialTrans[0].ACCTID.Text(), QString(30, QLatin1Char('x')));
}

TEST(QIFIn, BadFilesEndQuietly)
{
    QIFFile f;
    TQIFIn reader;
    reader.FileName(QStringLiteral("/nonexistent/folder/x.qif"));
    EXPECT_TRUE(reader.FinancialTrans.empty());
    EXPECT_FALSE(reader.ReadError().isEmpty());
    // Binary rubbish, NULs and a truncated UTF-8 sequence.
    QByteArray junk("!Type:Bank\n");
    for (int i = 0; i < 5000; ++i)
        junk += char((i * 131) % 256);
    junk += "\n^\nT\xE2\x82";
    const auto trans = f.Read(junk);
    EXPECT_GE(trans.size(), 1u);
    // Larger than any statement: refused, not read into memory.
    const QString big = f.Write(QByteArray());
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(ReaderText::kMaxFileBytes + 1));
    }
    reader.FileName(big);
    EXPECT_TRUE(reader.FinancialTrans.empty());
    EXPECT_EQ(reader.ReadError(), QStringLiteral("The file is too large."));
    // Small but with more lines than any statement: refused as well.
    reader.FileName(f.Write("!Type:Bank\n" + QByteArray("^\n").repeated(ReaderText::kMaxLines)));
    EXPECT_TRUE(reader.FinancialTrans.empty());
    EXPECT_EQ(reader.ReadError(), QStringLiteral("The file holds too many lines."));
    reader.FileName(f.Write("!Type:Bank\n" + QByteArray("^\n").repeated(ReaderText::kMaxLines - 1)));
    EXPECT_EQ(reader.FinancialTrans.size(), size_t(ReaderText::kMaxLines - 1));
}
