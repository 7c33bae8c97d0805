/*
 * Tests the statement import readers by writing raw bytes to temporary files and reading them back
 * through TCSVIn, csvDDM and TQIFIn. For TCSVIn the settings and file name are given first,
 * OpenFile then splits the file into records and selects the first data record, and RecordNumber
 * moves to others. Two tables of cases pin down how a line is split and which direct debit files
 * are accepted. Other tests cover limits, character decoding and speed, and feed in junk and
 * random bytes to show that reading ends.
 */
#include "import/TCSVIn.h"
#include "import/TQIFIn.h"
#include "import/csvDDM.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Owns a temporary directory that is deleted with the object, so it must outlive every reader
// still using one of its paths.
class CSVFile
{
public:
    QString Write(const QByteArray &bytes)
    {
        // The counter gives f1.csv, f2.csv and so on, so a second Write in the same test does not
        // replace the first file.
        const QString path = m_dir.filePath(QStringLiteral("f%1.csv").arg(++m_count));
        QFile file(path);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The QFile is closed as it goes out of scope, so the bytes are on disk before a reader
        // opens the path.
        return path;
    }

private:
    QTemporaryDir m_dir;
    int m_count = 0;
};

// The fields of the one data line under a heading of ten columns.
QStringList fieldsOf(const QByteArray &line, TCSVIn::TCSVDelimiter delimiter = TCSVIn::Comma)
{
    CSVFile f;
    TCSVIn csv;
    csv.Delimiter(delimiter);
    csv.Header(true);
    // Auto falls through to a comma, the only character at which a heading is split in that mode.
    const char delim = delimiter == TCSVIn::Semicolon ? ';' : delimiter == TCSVIn::Tab ? '\t' : ',';
    QByteArray heading = "a";
    // Together with the leading "a" this makes ten columns, more than any line passed in needs, so
    // no case is refused for having too many fields.
    for (int i = 0; i < 9; ++i)
        heading += delim + QByteArray("h");
    csv.FileName(f.Write(heading + "\n" + line + "\n"));
    EXPECT_TRUE(csv.OpenFile()) << csv.ErrorText().toStdString();
    // FieldValues is padded with empty texts up to the heading's width. Cutting it at ColNum
    // leaves what the line really held, so "a,,b" gives three fields and not ten.
    return csv.FieldValues.mid(0, csv.ColNum());
}

} // namespace

struct SplitCase
{
    const char *name;
    QByteArray line;
    TCSVIn::TCSVDelimiter delimiter;
    QStringList fields;
};

class CSVSplit : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(CSVSplit, SplitsTheLine)
{
    const SplitCase &c = GetParam();
    EXPECT_EQ(fieldsOf(c.line, c.delimiter), c.fields) << c.name;
}

// Some results differ from common CSV rules and are fixed here on purpose of the test: a delimiter
// at the end adds no empty field, a closing quote ends the field even when another quote follows,
// so "a""b" gives a and then b", and a quote after a blank is plain text. In Auto mode a line with
// a tab is split at tabs alone; without one, both semicolons and commas split it.
INSTANTIATE_TEST_SUITE_P(Lines, CSVSplit,
                         ::testing::Values(SplitCase{"empty middle", "a,,b", TCSVIn::Comma, {"a", "", "b"}},
                                           SplitCase{"empty first", ",a", TCSVIn::Comma, {"", "a"}},
                                           SplitCase{"trailing delimiter", "a,b,", TCSVIn::Comma, {"a", "b"}},
                                           SplitCase{"plain trimmed", " x , y ", TCSVIn::Comma, {"x", "y"}},
                                           SplitCase{"quoted kept", "\" x \",y", TCSVIn::Comma, {" x ", "y"}},
                                           SplitCase{"quoted comma", "\"a,b\",c", TCSVIn::Comma, {"a,b", "c"}},
                                           SplitCase{"empty quoted", "\"\",x", TCSVIn::Comma, {"", "x"}},
                                           SplitCase{"doubled quote", "\"a\"\"b\",c", TCSVIn::Comma, {"a", "b\"", "c"}},
                                           SplitCase{
                                               "after closing quote", "\"abc\" ,x", TCSVIn::Comma, {"abc", "", "x"}},
                                           SplitCase{"blank before quote", " \"ab\",c", TCSVIn::Comma, {"\"ab\"", "c"}},
                                           SplitCase{"unclosed quote", "x,\"ab,c", TCSVIn::Comma, {"x", "ab,c"}},
                                           SplitCase{"auto mixed", "a;b,c", TCSVIn::Auto, {"a", "b", "c"}},
                                           SplitCase{"auto tab wins", "a,b\tc", TCSVIn::Auto, {"a,b", "c"}},
                                           SplitCase{"semicolon", "a;b,c", TCSVIn::Semicolon, {"a", "b,c"}},
                                           SplitCase{"tab", "a\t b ", TCSVIn::Tab, {"a", "b"}}),
                         [](const auto &info) {
                             std::string name = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique, so two cases may not differ in
                             // punctuation alone. The cast matters because isalnum is undefined
                             // for negative char values.
                             for (char &c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(CSVIn, OpensWithHeading)
{
    CSVFile f;
    TCSVIn csv;
    csv.Header(true);
    csv.Delimiter(TCSVIn::Comma);
    // LF, CR LF, CR and blank lines: the same records.
    csv.FileName(f.Write("Name,Ref\r\n\r\nA,1\rB,2\n\n   \nC,3\n"));
    ASSERT_TRUE(csv.OpenFile());
    // Heading, A, B, the line of blanks and C. Lines with nothing in them are dropped and get no
    // number.
    EXPECT_EQ(csv.NumberRecords(), 5); // a line of blanks stays
    EXPECT_EQ(csv.NumberFields(), 2);
    EXPECT_EQ(csv.ColNames, (QStringList{"Name", "Ref"}));
    // Record 0 is the heading, so opening the file selects record 1.
    EXPECT_EQ(csv.RecordNumber(), 1);
    EXPECT_EQ(csv.FieldValues, (QStringList{"A", "1"}));
    ASSERT_TRUE(csv.RecordNumber(4));
    EXPECT_EQ(csv.FieldValues, (QStringList{"C", "3"}));
    // Field() describes the last field read from the record, here the second one.
    EXPECT_EQ(csv.Field().FieldValue.Text(), QStringLiteral("3"));
    EXPECT_EQ(csv.Field().FieldColumn, 2);
    EXPECT_EQ(csv.Field().FieldKind, 2);
    EXPECT_EQ(csv.ColNum(), 2);
    // A shorter record does not show the fields of the one before.
    ASSERT_TRUE(csv.RecordNumber(3));
    EXPECT_EQ(csv.FieldValues, (QStringList{"", ""}));
    EXPECT_EQ(csv.ColNum(), 1); // a line of blanks is one empty field
    ASSERT_TRUE(csv.RecordNumber(4));
    EXPECT_EQ(csv.FieldValues, (QStringList{"C", "3"}));
    // Five records are numbered 0 to 4, so 5 is just past the end.
    EXPECT_FALSE(csv.RecordNumber(5));
    EXPECT_FALSE(csv.RecordNumber(-1));
}

TEST(CSVIn, HeadingsAndFailures)
{
    CSVFile f;
    {
        // In Auto mode the heading splits at commas only.
        TCSVIn csv;
        csv.Header(true);
        csv.FileName(f.Write("Name;Ref\nA;B\n"));
        // The record is split at the semicolon although the heading is not, which leaves more
        // fields than columns, and the file is refused.
        EXPECT_FALSE(csv.OpenFile()); // the record has two fields, the heading one
        EXPECT_EQ(csv.NumberFields(), 1);
        EXPECT_EQ(csv.ColNames.first(), QStringLiteral("Name;Ref"));
    }
    {
        TCSVIn csv;
        csv.FileName(f.Write("x,y\n"));
        ASSERT_TRUE(csv.OpenFile());
        // Without a heading there is no column count, and FieldValues takes its size from the
        // record itself.
        EXPECT_EQ(csv.NumberFields(), 0);
        EXPECT_EQ(csv.FieldValues, (QStringList{"x", "y"}));
    }
    // An empty file, one with only empty lines and one with a heading but no record all fail, each
    // with an error text.
    for (const QByteArray &bytes : {QByteArray(), QByteArray("\n\n"), QByteArray("Name,Ref\n")}) {
        TCSVIn csv;
        csv.Header(true);
        csv.FileName(f.Write(bytes));
        EXPECT_FALSE(csv.OpenFile());
        EXPECT_FALSE(csv.ErrorText().isEmpty());
    }
    {
        TCSVIn csv;
        csv.Header(true);
        // The heading comes on top of kMaxLines records, so the file is exactly one line over the
        // limit.
        csv.FileName(f.Write("a,b\n" + QByteArray("1,2\n").repeated(ReaderText::kMaxLines)));
        EXPECT_FALSE(csv.OpenFile());
        EXPECT_EQ(csv.ErrorText(),
                  QStringLiteral("The file holds too many lines: a statement file may hold at most 1,000,000 lines."));
    }
    TCSVIn missing;
    missing.FileName(QStringLiteral("/nonexistent/x.csv"));
    EXPECT_FALSE(missing.OpenFile());
}

// Not UTF-8: Windows-1252. Characters a spreadsheet (XML) cannot hold are dropped either way.
TEST(CSVIn, Windows1252AndCharactersXMLCannotHold)
{
    // The literal is broken before "Fix" because a hex escape takes in every hex digit that
    // follows, and F is one.
    EXPECT_EQ(fieldsOf("\x80 Gas \x96 \x93"
                       "Fix\x94,Caf\xE9"),
              (QStringList{QStringLiteral("\u20AC Gas \u2013 \u201CFix\u201D"), QStringLiteral("Caf\u00E9")}));
    // This text is valid UTF-8. The control characters, the NUL, U+FFFE and U+FFFF vanish and
    // their neighbours close up. The NUL is added as a QByteArray because inside the literal it
    // would end the C string.
    EXPECT_EQ(fieldsOf("A\x01"
                       "B\x1B,\"C" +
                       QByteArray(1, '\0') +
                       "D\",E\xEF\xBF\xBE"
                       "F\xEF\xBF\xBF"),
              (QStringList{QStringLiteral("AB"), QStringLiteral("CD"), QStringLiteral("EF")}));
    EXPECT_EQ(fieldsOf("\x80\x07,x"), (QStringList{QStringLiteral("\u20AC"), QStringLiteral("x")}));
    // A file too large for any reader is refused with the same words.
    CSVFile f;
    const QString big = f.Write(QByteArray());
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Setting the size gives a 116 MB file without building that much data in memory.
        ASSERT_TRUE(file.resize(116LL * 1024 * 1024));
    }
    csvDDM reader;
    EXPECT_FALSE(reader.DDMFile(big));
    EXPECT_EQ(reader.ErrorText(),
              QStringLiteral("The file is too large (116.0 MB): a statement file may hold at most 64 MB."));
}

TEST(CSVIn, LongFieldsAreCut)
{
    const QByteArray text(300, 'q');
    // The limit of 256 holds for the plain and the quoted field alike, and the text after the cut
    // does not spill into the next field.
    EXPECT_EQ(fieldsOf(text + ",\"" + text + "\"").at(0), QString(256, QLatin1Char('q')));
    EXPECT_EQ(fieldsOf(text + ",\"" + text + "\"").at(1), QString(256, QLatin1Char('q')));
    QByteArray wide;
    for (int i = 0; i < 200; ++i)
        wide += "\xE2\x82\xAC"; // three bytes each
    // The limit counts UTF-8 bytes and keeps characters whole: 85 characters take 255 bytes, and
    // an 86th would need 258.
    EXPECT_EQ(fieldsOf(wide).at(0), QString(85, QChar(0x20AC)));
}

TEST(CSVIn, RubbishEndsQuietly)
{
    CSVFile f;
    QByteArray junk = "a,b,c\n";
    // 97 is odd, so every run of 256 steps yields each byte value once, including quotes, line
    // ends and NUL.
    for (int i = 0; i < 20000; ++i)
        junk += char((i * 97 + 13) % 256);
    TCSVIn csv;
    csv.Header(true);
    csv.FileName(f.Write(junk));
    csv.OpenFile(); // may fail; must end
    for (qint64 i = 1; i < csv.NumberRecords(); ++i)
        csv.RecordNumber(i);
    SUCCEED();
}

TEST(DDMFile, ReadsTheSample)
{
    csvDDM reader;
    // The samples macro must expand to a string literal, since it is joined to the file name at
    // compile time.
    ASSERT_TRUE(reader.DDMFile(QStringLiteral(OSTREL_TEST_SAMPLES "/direct_debits.csv")))
        << reader.ErrorText().toStdString();
    // Fatal on a mismatch, because the lines below index Field up to 2.
    ASSERT_EQ(reader.Field.size(), 3u);
    EXPECT_EQ(reader.Field[0].AcName, QStringLiteral("City Council"));
    EXPECT_EQ(reader.Field[0].AcRef, QStringLiteral("TAX-1"));
    EXPECT_EQ(reader.Field[0].Amount, Currency::FromRaw(1205000));
    EXPECT_EQ(reader.Field[0].Frequency, QStringLiteral("M"));
    EXPECT_EQ(reader.Field[0].LastDate, DateTime(2019, 10, 1));
    EXPECT_EQ(reader.Field[0].NextDate, DateTime(2019, 11, 1));
    EXPECT_EQ(reader.Field[1].AcName, QStringLiteral("Water, Sewerage"));
    EXPECT_EQ(reader.Field[2].Amount, Currency::FromInt(20));
    EXPECT_EQ(reader.Field[2].Frequency, QStringLiteral("4"));
}

struct DDMCase
{
    const char *name;
    QByteArray text;
    bool ok;
    size_t count;
};

class DDMRead : public ::testing::TestWithParam<DDMCase>
{
};

TEST_P(DDMRead, AcceptsOrRefusesTheFile)
{
    const DDMCase &c = GetParam();
    CSVFile f;
    csvDDM reader;
    // A refused file must leave an error text and no entries, even when some of its lines were
    // good: "bad second line" expects a count of 0. An accepted file leaves the error text empty.
    EXPECT_EQ(reader.DDMFile(f.Write(c.text)), c.ok) << c.name << ": " << reader.ErrorText().toStdString();
    EXPECT_EQ(reader.Field.size(), c.count) << c.name;
    EXPECT_EQ(reader.ErrorText().isEmpty(), c.ok) << c.name;
}

const QByteArray kHead = "P,R,A,F,L,N\n";

// A comma without quotes makes a seventh field under six columns and is refused, while a seventh
// field that has a heading is ignored. The frequency is not checked, so Z passes. Amounts and
// dates must be readable: a currency sign, an empty amount or a day-first date refuses the file. A
// file of blank rows only is accepted with no entries, unlike one with just a heading.
INSTANTIATE_TEST_SUITE_P(
    Files, DDMRead,
    ::testing::Values(
        DDMCase{"empty", "", false, 0}, DDMCase{"heading only", kHead, false, 0},
        DDMCase{"unquoted comma", kHead + "Water, Sewerage,W,1.00,M,2019-10-01,2019-11-01\n", false, 0},
        DDMCase{"odd frequency", kHead + "A,B,1,Z,2019-10-01,2019-11-01\n", true, 1},
        DDMCase{"seventh field", "P,R,A,F,L,N,X\nA,B,1,M,2019-10-01,2019-11-01,extra\n", true, 1},
        DDMCase{"short heading", "P,R,A,F,L\nA,B,1,M,2019-10-01\n", false, 0},
        DDMCase{"short line", kHead + "A,B,1,M,2019-10-01\n", false, 0},
        DDMCase{"amount with sign",
                kHead + "A,B,\"\xC2\xA3"
                        "1\",M,2019-10-01,2019-11-01\n",
                false, 0},
        DDMCase{"empty amount", kHead + "A,B,,M,2019-10-01,2019-11-01\n", false, 0},
        DDMCase{"negative amount", kHead + "A,B,-3.5,M,2019-10-01,2019-11-01\n", true, 1},
        DDMCase{"day first date", kHead + "A,B,1,M,01/10/2019,2019-11-01\n", false, 0},
        DDMCase{"empty date", kHead + "A,B,1,M,2019-10-01,\n", false, 0},
        // Blank rows as spreadsheets write them are skipped, wherever they stand.
        DDMCase{"blank trailing row", kHead + "A,B,1,M,2019-10-01,2019-11-01\n,,,,,\n", true, 1},
        DDMCase{"blank rows between", kHead + ",,,,,,\nA,B,1,M,2019-10-01,2019-11-01\n , ,\t,,\"\",\n", true, 1},
        DDMCase{"only blank rows", kHead + ",,,,,\n", true, 0},
        DDMCase{"bad second line", kHead + "A,B,1,M,2019-10-01,2019-11-01\nA,B,x,M,2019-10-01,2019-11-01\n", false, 0}),
    [](const auto &info) {
        std::string name = info.param.name;
        for (char &c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// A line costs its length once: a heading of a million fields, and many records under a wide
// heading, read in well under a second each (copying the rest of the line after every field,
// or clearing every column for every record, took minutes).
TEST(CSVIn, LongLinesAndWideHeadingsAreLinear)
{
    CSVFile f;
    QByteArray heading;
    heading.reserve(2'100'000);
    // A million "h," and the closing "h" make 1,000,001 columns, the count checked below.
    for (int i = 0; i < 1'000'000; ++i)
        heading += "h,";
    heading += "h\n";
    QByteArray records;
    for (int i = 0; i < 100'000; ++i)
        records += "1;2\t3\n";
    // The records hold no comma, so Comma reads one field from each, while Auto splits at the tab
    // and gets two.
    for (const auto delimiter : {TCSVIn::Comma, TCSVIn::Auto}) {
        QElapsedTimer clock;
        clock.start();
        TCSVIn csv;
        csv.Header(true);
        csv.Delimiter(delimiter);
        csv.FileName(f.Write(heading + records));
        ASSERT_TRUE(csv.OpenFile()) << csv.ErrorText().toStdString();
        EXPECT_EQ(csv.NumberFields(), 1'000'001);
        for (qint64 i = 1; i < csv.NumberRecords(); ++i)
            ASSERT_TRUE(csv.RecordNumber(i));
        EXPECT_EQ(csv.FieldValues.at(0), delimiter == TCSVIn::Auto ? QStringLiteral("1;2") : QStringLiteral("1;2\t3"));
        // The limit is far above the normal time, so a slow machine passes, yet far below the
        // minutes that repeated copying would take.
        EXPECT_LT(clock.elapsed(), 10'000) << "delimiter " << delimiter;
    }
}

TEST(DDMFile, LongPayeeIsCut)
{
    CSVFile f;
    csvDDM reader;
    // A payee that is too long is shortened to 256 characters; the line is not refused for it.
    ASSERT_TRUE(reader.DDMFile(f.Write(kHead + QByteArray(300, 'p') + ",B,1,M,2019-10-01,2019-11-01\n")));
    EXPECT_EQ(reader.Field[0].AcName, QString(256, QLatin1Char('p')));
}

// Random short files built from the characters the readers treat specially: every reader ends,
// and every record it selects has no more fields than the heading allows.
TEST(Readers, RandomInputEnds)
{
    CSVFile f;
    static const char kAlphabet[] = "\",;\t\r\n^DTPM0123456789./- a\xC2\xA3\xFF";
    // The size without the closing NUL, so only the listed characters are drawn.
    const QByteArray alphabet(kAlphabet, sizeof kAlphabet - 1);
    // A fixed seed makes every run build the same files, so a failure can be repeated.
    quint32 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The lowest bits of such a generator repeat after short periods, so they are shifted out
        // before the remainder is taken.
        return seed >> 8;
    };
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes;
        // Lengths run from 0 to 299, so an empty file can occur too.
        const int length = int(next() % 300);
        for (int i = 0; i < length; ++i)
            bytes += alphabet.at(int(next() % quint32(alphabet.size())));
        const QString path = f.Write(bytes);
        TCSVIn csv;
        // The round number picks the settings: round 5 has no heading and delimiter value 1, round
        // 6 has a heading and value 2.
        csv.Header(round % 2 == 0);
        csv.Delimiter(TCSVIn::TCSVDelimiter(round % 4));
        csv.FileName(path);
        csv.OpenFile();
        for (qint64 i = 0; i < csv.NumberRecords(); ++i) {
            // The bound applies only with a heading, since NumberFields is 0 without one.
            if (csv.RecordNumber(i) && csv.Header()) {
                EXPECT_LE(csv.ColNum(), csv.NumberFields());
            }
        }
        csvDDM ddm;
        ddm.DDMFile(path);
        TQIFIn qif;
        qif.FileName(path);
        // Ties the result to the input, so a reader that invented transactions would fail here.
        EXPECT_LE(qif.FinancialTrans.size(), size_t(qif.InFile().size()));
    }
}
