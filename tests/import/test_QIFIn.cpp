/*
 * Feeds small QIF statements to TQIFIn and checks the records, dates, amounts, ids and error texts
 * that come out. Most tests hand bytes to a QIFFile, which stores them in a temporary folder and
 * lets a new reader load them. Giving the reader a file name is what makes it read, so the results
 * can be checked straight after that call. The parameterised suites build a whole statement round
 * each date or amount line, so every case passes through file decoding, line cutting and record
 * building. The last tests cover account ids, refused files and the size limits.
 */
#include "import/TQIFIn.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Keeps each statement as a real file, since the reader takes a path and not bytes. The folder and
// its files go when this object is destroyed, so it must outlive any reading of the paths it gave
// out.
class QIFFile
{
public:
    // Returns the path of a new file holding the bytes exactly as given. The QFile is closed as it
    // leaves scope, which flushes its buffer before the caller can read the path. A failed open is
    // reported with EXPECT because a gtest ASSERT cannot be used in a function that returns a
    // value.
    QString Write(const QByteArray &bytes)
    {
        // The counter is raised first, so the files are s1.qif, s2.qif and so on; a second Write
        // never overwrites a file whose path is still in use.
        const QString path = m_dir.filePath(QStringLiteral("s%1.qif").arg(++m_count));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Uses a new reader for each call, so nothing from an earlier statement can leak into the next
    // result. The records are returned as a copy; pass out when the test also needs the reader's
    // own state.
    std::vector<TQIFIn::TFinTran> Read(const QByteArray &bytes, TQIFIn *out = nullptr)
    {
        TQIFIn reader;
        reader.FileName(Write(bytes));
        // Copied after the read, so out carries the file type, the undated count and the error
        // text of this statement.
        if (out)
            *out = reader;
        return reader.FinancialTrans;
    }

private:
    QTemporaryDir m_dir;
    int m_count = 0;
};

// Turns the seconds in DTPOSTED back into a date for comparison. A record without a readable date
// holds 0, so tests that expect one compare DTPOSTED itself.
DateTime dateOf(const TQIFIn::TFinTran &tran)
{
    return DateTime::FromTotalSeconds(qint64(tran.DTPOSTED));
}

} // namespace

TEST(QIFIn, ReadsTheSampleStatement)
{
    TQIFIn reader;
    reader.FileName(QStringLiteral(OSTREL_TEST_SAMPLES "/statement_bank.qif"));
    // Set after the file was read, yet the records below carry it: the setter also stamps records
    // that already exist.
    reader.AcctID(QStringLiteral("12345678"));
    EXPECT_EQ(reader.FileType, QStringLiteral("Bank"));
    ASSERT_EQ(reader.FinancialTrans.size(), 3u);
    const auto &first = reader.FinancialTrans[0];
    EXPECT_EQ(first.ACCTID.Text(), QStringLiteral("12345678"));
    EXPECT_EQ(first.PAYEE.Text(), QStringLiteral("CORNER SHOP 12"));
    EXPECT_EQ(first.MEMO.Text(), QStringLiteral("Weekly shop"));
    // Raw amounts count ten-thousandths, so -125000 is -12.50.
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
    // A header alone, a record that no "^" closes and an empty file each give no records.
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
    // The file type is what follows the first six characters, the length of "!Type:". Cutting six
    // from "D31/01/2024" leaves "/2024"; the line is used up as header, which is why the record
    // above has no date.
    EXPECT_EQ(reader.FileType, QStringLiteral("/2024"));
}

TEST(QIFIn, LineEndsAndBlankLines)
{
    QIFFile f;
    for (const QByteArray &end : {QByteArray("\n"), QByteArray("\r\n"), QByteArray("\r")}) {
        // The doubled line end puts an empty line after the header, and a line of two blanks
        // stands inside the second record. Neither may close a record or start one. The final "^"
        // has no line end and must still close its record.
        QByteArray text = "!Type:Bank" + end + end + "D05/03/2024" + end + "PShop" + end + "T-1" + end + "^" + end +
                          "  " + end + "T2" + end + "^";
        const auto trans = f.Read(text);
        // The line end is printed in hex, as a bare CR or LF would be unreadable in the failure
        // message.
        ASSERT_EQ(trans.size(), 2u) << end.toHex().constData();
        EXPECT_EQ(trans[0].PAYEE.Text(), QStringLiteral("Shop"));
        EXPECT_EQ(dateOf(trans[0]), DateTime(2024, 3, 5));
        EXPECT_EQ(trans[1].TRNAMT, Currency::FromInt(2)); // last line without its line end
    }
}

// One date line with its leading letter, and the date it should give. Year 0 stands for a line
// that gives no date.
struct LineCase
{
    const char *line;
    int year;
    int month;
    int day;
};

// Each case becomes a file with a single date line, so only that line can decide whether day or
// month comes first.
class QIFDateLine : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(QIFDateLine, ReadsTheDate)
{
    QIFFile f;
    const LineCase c = GetParam();
    TQIFIn reader;
    const auto trans = f.Read(QByteArray("!Type:Bank\n") + c.line + "\nT1\n^\n", &reader);
    // A record is kept even when its date cannot be read; the loss shows only in DTPOSTED and in
    // the undated count.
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

// Where both orders make a date, a lone line is read day first: 05/03/2024 is 5 March. 03/25/2024
// has no month 25, so it turns to month first and gives 25 March. 13/13/2024 fits neither order,
// and 29/02/2023 falls in a year without that day. 01/01/1776 gives the zero date although such a
// day exists, so being on the calendar is not enough.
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

// Every "D" line of one file is read the same way: day or month first is decided from all of them.
struct FileDatesCase
{
    // Becomes the last part of the test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores, as gtest demands.
    const char *name;
    std::vector<const char *> lines; // the dates after "D"
    std::vector<const char *> dates; // as SQL dates, "" for none
    // True when the file must be refused as a whole; the expected dates are then not looked at.
    bool mixed;
};

class QIFFileDates : public ::testing::TestWithParam<FileDatesCase>
{
};

TEST_P(QIFFileDates, OneReadingPerFile)
{
    QIFFile f;
    // Holds by reference, as the parameter lives as long as the test does; a copy would duplicate
    // both vectors.
    const FileDatesCase &c = GetParam();
    QByteArray text("!Type:Bank\n");
    // Each date gets a record of its own, so the results line up one to one with the expected
    // dates.
    for (const char *line : c.lines)
        text += QByteArray("D") + line + "\nT1\n^\n";
    TQIFIn reader;
    const auto trans = f.Read(text, &reader);
    // Checked before the branch, so a file wrongly taken as mixed, or wrongly accepted, fails here
    // first.
    EXPECT_EQ(reader.MixesDateForms(), c.mixed);
    if (c.mixed) {
        // Nothing of such a file is taken, and the reason names a line of each form.
        EXPECT_TRUE(trans.empty());
        EXPECT_TRUE(reader.ReadError().startsWith(QStringLiteral("The file mixes date forms: line ")))
            << reader.ReadError().toStdString();
        return;
    }
    EXPECT_TRUE(reader.ReadError().isEmpty());
    // Dates are compared as text, so a failure prints them readably and an undated record is
    // simply an empty string.
    std::vector<std::string> dates;
    for (const auto &t : trans)
        dates.push_back(t.DTPOSTED == 0 ? std::string() : dateOf(t).SQLDate().toStdString());
    // The expected C strings are turned into std::string first; comparing the pointers would test
    // addresses and not the text.
    EXPECT_EQ(dates, std::vector<std::string>(c.dates.begin(), c.dates.end()));
}

// One line that fits a single order settles the others. In monthFirstFile 03/25/2024 can only be
// 25 March, so 03/05/2024 becomes 5 March; in dayFirstFile 25/03/2024 makes the same text 3 May.
// With both such lines present the file is mixed and refused. 02/30/2024 is no date in either
// order, so it stays undated and leaves the decision to 01/31/2024. In pivotYears the same 99
// gives 1999 after a slash and 2099 after an apostrophe.
INSTANTIATE_TEST_SUITE_P(
    Files, QIFFileDates,
    ::testing::Values(
        FileDatesCase{"monthFirstFile",
                      {"03/05/2024", "03/12/2024", "03/25/2024"},
                      {"2024-03-05", "2024-03-12", "2024-03-25"},
                      false},
        FileDatesCase{"dayFirstFile", {"03/05/2024", "25/03/2024"}, {"2024-05-03", "2024-03-25"}, false},
        FileDatesCase{"neitherIsDayFirst", {"03/05/2024", "12/01/2024"}, {"2024-05-03", "2024-01-12"}, false},
        FileDatesCase{"bothFormsMixed", {"25/03/2024", "03/05/2024", "03/25/2024"}, {}, true},
        // Year-first lines and lines that make no date either way do not decide.
        FileDatesCase{"yearFirstDoesNotDecide",
                      {"2024-03-05", "04/01/2024", "04/13/2024"},
                      {"2024-03-05", "2024-04-01", "2024-04-13"},
                      false},
        FileDatesCase{"impossibleLineDoesNotDecide", {"13/13/2024", "03/25/2024"}, {"", "2024-03-25"}, false},
        FileDatesCase{"monthFirstBadDay", {"02/30/2024", "01/31/2024"}, {"", "2024-01-31"}, false},
        // Two-digit years: "'" before the year puts it in the 2000s; otherwise up to 69 in the
        // 2000s, from 70 in the 1900s.
        FileDatesCase{"pivotYears",
                      {"12/31/99", "12/30'99", "1/2/69", "1/2/70", "05/03/24"},
                      {"1999-12-31", "2099-12-30", "2069-01-02", "1970-01-02", "2024-05-03"},
                      false},
        FileDatesCase{"pivotDayFirst", {"31/12/99", "1/2'05"}, {"1999-12-31", "2005-02-01"}, false}),
    [](const ::testing::TestParamInfo<FileDatesCase> &info) { return std::string(info.param.name); });

// One amount line with its leading letter, and the raw value it should give, in ten-thousandths:
// 12.50 is 125000.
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
    // Lines whose amount cannot be read still yield a record, with an amount of 0, so the size is
    // 1 in every case.
    ASSERT_EQ(trans.size(), 1u);
    EXPECT_EQ(trans[0].TRNAMT.Raw(), c.raw);
}

// With two kinds of separator the last is the decimal one: 1.234,56 is 1234.56. A single comma
// before three digits counts as grouping, so 1,234 is 1234, while 0,5 is a half. 12.34565 rounds
// to 12.3457, raw 123457. Reading stops at the first character that cannot continue the number:
// 12abc gives 12 and 1e5 gives 1. The literals are split after a hex escape because the escape
// would otherwise swallow the digits that follow it.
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
                                           // Blanks (plain, no-break, narrow no-break) between groups of three.
                                           AmountCase{"T-1 234,56", -12345600},
                                           AmountCase{"T1 234 567.89", 12345678900},
                                           AmountCase{"T1\xC2\xA0"
                                                      "234,56",
                                                      12345600},
                                           AmountCase{"T-12\xE2\x80\xAF"
                                                      "345",
                                                      -123450000},
                                           // Not groups of three: the number ends at the blank.
                                           AmountCase{"T12 50", 120000}, AmountCase{"T1 2345", 10000},
                                           // Beyond what money holds: no number.
                                           AmountCase{"T99999999999999999999999", 0}));

TEST(QIFIn, TextFieldsAreCut)
{
    QIFFile f;
    const QByteArray payee(150, 'p');
    const QByteArray memo(80, 'm');
    // The first P line is longer than the field and the second replaces it entirely, so nothing of
    // the long one may remain. The second also loses its pound sign and its trailing blanks.
    auto trans = f.Read("!Type:Bank\nP" + payee + "\nM" + memo +
                        "\nPCARD PAYMENT \xC2\xA3"
                        "5 OFF  \n^\n");
    ASSERT_EQ(trans.size(), 1u);
    EXPECT_EQ(trans[0].PAYEE.Text(), QStringLiteral("CARD PAYMENT 5 OFF")); // the later P line wins
    // 80 characters go in and 59 stay; the payee below keeps 119 of 150.
    EXPECT_EQ(trans[0].MEMO.Text(), QString(59, QLatin1Char('m')));
    trans = f.Read("!Type:Bank\nP" + payee + "\n^\n");
    EXPECT_EQ(trans[0].PAYEE.Text(), QString(119, QLatin1Char('p')));
    // 119 two-byte characters do not fit 120 bytes: cut at a whole character.
    QByteArray wide;
    // 119 characters pass the limit on characters, so only the limit on bytes can shorten this
    // text.
    for (int i = 0; i < 119; ++i)
        wide += "\xC3\xA9";
    trans = f.Read("!Type:Bank\nP" + wide + "\n^\n");
    // 60 characters of two bytes fill the 120 bytes exactly; a 61st would need 122.
    EXPECT_EQ(trans[0].PAYEE.Text(), QString(60, QChar(0xE9)));
}

TEST(QIFIn, Latin1FileIsDecoded)
{
    QIFFile f;
    // 0xE9 followed by a blank is not valid UTF-8, which makes the reader fall back to a
    // single-byte encoding for the whole file. The pound sign is then the one byte 0xA3, and it
    // must vanish from the payee and from the amount just as its UTF-8 form does.
    const auto trans = f.Read("!Type:Bank\nPCaf\xE9 \xA3"
                              "3\nT\xA3"
                              "3.10\n^\n");
    ASSERT_EQ(trans.size(), 1u);
    EXPECT_EQ(trans[0].PAYEE.Text(), QStringLiteral("Caf\u00E9 3"));
    EXPECT_EQ(trans[0].TRNAMT, Currency::FromRaw(31000));
    // Not UTF-8: read as Windows-1252, whose 0x80-0x9F are printable ("€", quotes, dashes); its
    // unassigned 0x81 stays the control Latin-1 makes of it.
    const auto cp1252 = f.Read("!Type:Bank\nP\x80 5 \x93"
                               "Caf\xE9\x94 \x96 \x8A\x81\nM\x85\x99\n^\n");
    ASSERT_EQ(cp1252.size(), 1u);
    // U+0081 survives here although it is a control: XML 1.0 allows it, unlike most of the
    // controls below U+0020.
    EXPECT_EQ(cp1252[0].PAYEE.Text(), QStringLiteral("\u20AC 5 \u201CCaf\u00E9\u201D \u2013 \u0160\u0081"));
    EXPECT_EQ(cp1252[0].MEMO.Text(), QStringLiteral("\u2026\u2122"));
}

// Characters a spreadsheet (XML) cannot hold never reach the books, whatever the file's encoding.
TEST(QIFIn, CharactersXMLCannotHoldAreDropped)
{
    QIFFile f;
    // UTF-8: C0 controls (not tab), U+FFFE and U+FFFF.
    auto trans = f.Read("!Type:Bank\nPA\x01"
                        "B\x0B\x1F"
                        "C\tD\xEF\xBF\xBE"
                        "E\xEF\xBF\xBF\nM" +
                        QByteArray(1, '\0') + "X\n^\n");
    ASSERT_EQ(trans.size(), 1u);
    // The controls and the two noncharacters vanish without leaving a gap, while the tab between C
    // and D stays.
    EXPECT_EQ(trans[0].PAYEE.Text(), QStringLiteral("ABC\tDE"));
    // The NUL is added as a QByteArray because a C string literal passed as text would end there.
    // The X behind it shows that the line is read on past the NUL.
    EXPECT_EQ(trans[0].MEMO.Text(), QStringLiteral("X"));
    // UTF-16: a surrogate without its partner goes, a pair stays.
    const QString text = QStringLiteral("!Type:Bank\nPA") + QChar(0xD800) + QStringLiteral("B") + QChar(0xDC00) +
                         QStringLiteral("C\U0001F600\u0002\nT1\n^\n");
    // FF FE is the little-endian mark. The bytes appended next are in the host's own order, so the
    // two agree on a little-endian machine.
    QByteArray utf16("\xFF\xFE");
    // The size counts 16-bit units and append wants bytes, hence the factor of two.
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    trans = f.Read(utf16);
    ASSERT_EQ(trans.size(), 1u);
    // Both lone surrogates and the U+0002 are gone; the emoji, stored as a high and a low
    // surrogate, is whole.
    EXPECT_EQ(trans[0].PAYEE.Text(), QStringLiteral("ABC\U0001F600"));
    // Windows-1252 (not UTF-8): its controls go too.
    trans = f.Read("!Type:Bank\nP\x80\x07"
                   "1\n^\n");
    ASSERT_EQ(trans.size(), 1u);
    EXPECT_EQ(trans[0].PAYEE.Text(), QStringLiteral("\u20AC1"));
}

TEST(QIFIn, ByteOrderMarksAreHonoured)
{
    QIFFile f;
    const QString text = QStringLiteral("!Type:Bank\nP\u00A3Caf\u00E9\nT-2.5\n^\n");
    QByteArray utf16("\xFF\xFE");
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    // The same text in two encodings, each with its mark, must give identical records.
    for (const QByteArray &bytes : {QByteArray(QByteArray("\xEF\xBB\xBF") + text.toUtf8()), utf16}) {
        TQIFIn reader;
        const auto trans = f.Read(bytes, &reader);
        ASSERT_EQ(trans.size(), 1u);
        // Shows that the mark is taken off before the header is cut: left in place, it would count
        // as one of the six characters and the type would read ":Bank".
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
    // Collected as plain strings so the whole run can be compared at once. Records without a date
    // are numbered under 1 January 1904, the day that 0 seconds stands for.
    std::vector<QString> ids;
    for (const auto &t : trans)
        ids.push_back(t.FITID);
    // 5 March comes back after 6 March: its count goes on, so no id repeats.
    EXPECT_EQ(ids, (std::vector<QString>{"1904010100001", "1904010100002", "2024030500001", "2024030600001",
                                         "2024030500002", "2024030500003"}));
    // Read again: the same ids.
    const auto again = f.Read("!Type:Bank\nT1\n^\nT2\n^\nD05/03/2024\nT3\n^\nD06/03/2024\nT4\n^\nD05/03/2024\nT5\n"
                              "^\nD05/03/2024\nT6\n^\n");
    // Has to stop the test on a mismatch, as the loop below indexes both lists by the size of the
    // first.
    ASSERT_EQ(again.size(), trans.size());
    for (size_t i = 0; i < trans.size(); ++i)
        EXPECT_EQ(again[i].FITID.Text(), trans[i].FITID.Text());
    // Month and day are padded to two digits but the year is not, so year 24 gives "24". A count
    // of six digits is written in full.
    EXPECT_EQ(TQIFIn::MakeFITID(DateTime(24, 3, 5), 123456), QStringLiteral("240305123456"));
}

// The reader keeps the file's text and cuts its lines only when asked: they are the lines
// ReaderText::SplitLines gives, and reading the lines again gives the same records.
TEST(QIFIn, LinesAreTheFileLines)
{
    QIFFile f;
    // Mixes all three line ends in one file, adds a line holding only a pound sign, and closes the
    // second record with a "^" between blanks. The last line belongs to a record that is never
    // closed.
    const QByteArray text = "!Type:Bank\r\nD02/01/2024\rP\xC2\xA3 Shop \xC2\xA3\n\xC2\xA3\nT-1\r\n^\n\n  ^  \nPlast";
    TQIFIn reader;
    const auto trans = f.Read(text, &reader);
    // The second record has no fields at all; a "^" by itself is enough to make one.
    ASSERT_EQ(trans.size(), 2u);
    EXPECT_EQ(trans[0].PAYEE.Text(), QStringLiteral("Shop"));
    EXPECT_EQ(trans[0].TRNAMT, Currency::FromInt(-1));
    EXPECT_EQ(trans[0].FITID.Text(), QStringLiteral("2024010200001"));
    QStringList expected;
    // The expected lines are cut from the undecorated text, so pound signs and blanks must still
    // be in the reader's lines although the fields drop them.
    ASSERT_TRUE(ReaderText::SplitLines(QString::fromUtf8(text), expected));
    EXPECT_EQ(reader.InFile(), expected);
    // Reads the kept text a second time. The size must still be 2: the new records replace the old
    // ones and are not added to them.
    reader.DoIt();
    ASSERT_EQ(reader.FinancialTrans.size(), 2u);
    EXPECT_EQ(reader.FinancialTrans[0].PAYEE.Text(), QStringLiteral("Shop"));
    EXPECT_EQ(reader.FinancialTrans[1].FITID.Text(), QStringLiteral("1904010100001"));
    // An empty name lets go of the kept text, so no lines of the former file remain.
    reader.FileName(QString());
    EXPECT_TRUE(reader.InFile().isEmpty());
    // The count is padded to five digits, 7 becoming 00007, and grows to six from 100000 on
    // without being cut.
    EXPECT_EQ(TQIFIn::MakeFITID(DateTime(2024, 1, 2), 7), QStringLiteral("2024010200007"));
    EXPECT_EQ(TQIFIn::MakeFITID(DateTime(2024, 12, 31), 100000), QStringLiteral("20241231100000"));
}

TEST(QIFIn, AccountIdStamps)
{
    QIFFile f;
    const QString path = f.Write("!Type:Bank\nT1\n^\nT2\n^\n");
    TQIFIn before;
    // With the id set before the file, the records receive it while they are read; the second
    // reader below takes the other order.
    before.AcctID(QStringLiteral("AC-1"));
    before.FileName(path);
    ASSERT_EQ(before.FinancialTrans.size(), 2u);
    EXPECT_EQ(before.FinancialTrans[1].ACCTID.Text(), QStringLiteral("AC-1"));
    TQIFIn after;
    after.FileName(path);
    EXPECT_TRUE(after.FinancialTrans[0].ACCTID.Text().isEmpty());
    // The setter stamps records that were already read. The reader keeps all 40 characters, while
    // the field in each record holds only 30.
    after.AcctID(QString(40, QLatin1Char('x')));
    EXPECT_EQ(after.AcctID(), QString(40, QLatin1Char('x')));
    EXPECT_EQ(after.FinancialTrans[0].ACCTID.Text(), QString(30, QLatin1Char('x')));
}

TEST(QIFIn, BadFilesEndQuietly)
{
    QIFFile f;
    TQIFIn reader;
    // A path that cannot be opened leaves no records and an error text; nothing is thrown.
    reader.FileName(QStringLiteral("/nonexistent/folder/x.qif"));
    EXPECT_TRUE(reader.FinancialTrans.empty());
    EXPECT_FALSE(reader.ReadError().isEmpty());
    // Binary rubbish, NULs and a truncated UTF-8 sequence.
    QByteArray junk("!Type:Bank\n");
    // 131 is odd, so the products run through all 256 byte values before repeating; 5000 steps
    // cover each of them many times, NUL and line ends included.
    for (int i = 0; i < 5000; ++i)
        junk += char((i * 131) % 256);
    junk += "\n^\nT\xE2\x82";
    const auto trans = f.Read(junk);
    // Only a lower limit: the "^" after the rubbish closes at least one record, and how the
    // rubbish itself splits into lines is not fixed here.
    EXPECT_GE(trans.size(), 1u);
    // Larger than any statement: refused, not read into memory.
    const QString big = f.Write(QByteArray());
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Growing the file by resize passes the limit by one byte without the test having to build
        // the contents in memory.
        ASSERT_TRUE(file.resize(ReaderText::kMaxFileBytes + 1));
    }
    reader.FileName(big);
    EXPECT_TRUE(reader.FinancialTrans.empty());
    // One byte over the limit shows as 64.1 MB, since the size is rounded up; 64.0 would seem to
    // contradict the limit named beside it.
    EXPECT_EQ(reader.ReadError(),
              QStringLiteral("The file is too large (64.1 MB): a statement file may hold at most 64 MB."));
    // Small but with more lines than any statement: refused as well.
    reader.FileName(f.Write("!Type:Bank\n" + QByteArray("^\n").repeated(ReaderText::kMaxLines)));
    EXPECT_TRUE(reader.FinancialTrans.empty());
    EXPECT_EQ(reader.ReadError(),
              QStringLiteral("The file holds too many lines: a statement file may hold at most 1,000,000 lines."));
    // With one "^" fewer the header and the records make exactly the allowed number of lines. The
    // line end after the last "^" adds no further line, and the reader works again after two
    // refusals.
    reader.FileName(f.Write("!Type:Bank\n" + QByteArray("^\n").repeated(ReaderText::kMaxLines - 1)));
    EXPECT_EQ(reader.FinancialTrans.size(), size_t(ReaderText::kMaxLines - 1));
}

// A statement of 100,000 transactions (half a million lines) is read whole.
TEST(QIFIn, HundredThousandTransactionsAreRead)
{
    QIFFile f;
    QByteArray text("!Type:Bank\r\n");
    // Days run from 1 to 28, so every day and month pair is a real date. Days above 12 occur while
    // months never pass 12, which fixes the whole file as day first. Five lines a record keep it
    // under the line limit.
    for (int i = 0; i < 100'000; ++i)
        text += "D" + QByteArray::number(1 + i % 28) + "/" + QByteArray::number(1 + i % 12) + "/2024\r\nPCORNER SHOP " +
                QByteArray::number(i) + "\r\nT-" + QByteArray::number(i) + ".25\r\nMCard payment\r\n^\r\n";
    TQIFIn reader;
    const auto trans = f.Read(text, &reader);
    EXPECT_TRUE(reader.ReadError().isEmpty()) << reader.ReadError().toStdString();
    ASSERT_EQ(trans.size(), 100'000u);
    EXPECT_EQ(trans.back().PAYEE.Text(), QStringLiteral("CORNER SHOP 99999"));
    // For i = 99999 the remainders are 11 by 28 and 3 by 12, so the day is 12 and the month 4.
    EXPECT_EQ(dateOf(trans.back()), DateTime(2024, 4, 12));
}
