/*
 * Feeds hand-written JSON settings text to DBHandling::InFile and checks what a caller can see
 * afterwards: Accepted(), the login copied into DBUse, the header fields, and the text shown to
 * the user or logged. Tests write a DBHandling.json into a temporary folder and then construct a
 * fresh DBHandling, so no result carries over from an earlier read. A ScriptedModal stands ready
 * before InFile runs in the tests that count messages, since a refusal is expected to raise
 * exactly one. The tables cover choosing a login, width limits and bad values, and later tests
 * cover unused logins, dates, size limits and unreadable paths.
 */
#include "data/DBHandling.h"

#include "platform/ScriptedModal.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A bare member without outer braces, so that a case can place it in an object of its own:
// withBody adds a Body after it, while the NoBody case closes the object straight away.
const char *const kHeader = R"("FileInfo": {"FileName": "DBHandling", "FileType": "Settings", "FileAuthor": "A"})";

// One row of the table: the JSON to read, then the state expected from DBHandling afterwards. The
// fields from type to password are compared for refused files too, where they must be empty or 0.
struct SettingsCase
{
    // Becomes part of the test's name through the lambda at the end of the table, so it has to be
    // unique and made of letters and digits.
    const char *name;
    std::string json;
    // True does not mean that a login was found: NoMatchingLogin and NoLogins are accepted with an
    // empty DBUse.
    bool accepted;
    const char *message; // part of the rejection message, or nullptr
    const char *type;
    const char *dbName;
    const char *host;
    qint64 port;
    const char *password;
};

// GoogleTest finds this overload by argument type and prints the case name in its output; without
// it the parameter would appear as a dump of its bytes.
void PrintTo(const SettingsCase &c, std::ostream *os)
{
    *os << c.name;
}

// The body goes in verbatim and is not checked, so the caller must pass complete JSON.
// withBody("{}") gives an object with the FileInfo header and an empty Body.
std::string withBody(const std::string &body)
{
    return std::string("{") + kHeader + ", \"Body\": " + body + "}";
}

// A settings file written into a folder of the test's own.
template <typename Param> class SettingsTest : public ::testing::TestWithParam<Param>
{
protected:
    // Returns the path to hand to InFile. A second call in the same test replaces the text of the
    // first, as UnusedLogin does for its two orders.
    QString write(const std::string &text)
    {
        const QString path = m_dir.filePath(QStringLiteral("DBHandling.json"));
        // Being local, the file is flushed and closed when the function returns, so InFile reads
        // the complete text.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.data(), qint64(text.size()));
        return path;
    }

    // GoogleTest builds a new fixture for every test, so the folder lasts for one test and is
    // deleted with its content afterwards.
    QTemporaryDir m_dir;
};

class SettingsFile : public SettingsTest<SettingsCase>
{
};

// The match compares the login's Type with DBType, and a missing one counts as empty text.
// NoTypeAnywhere therefore picks its untyped login, and in LoginThatIsNoObjectHasNoKeys the
// leading null is chosen before the login named "second", which leaves the names empty.
TEST_P(SettingsFile, ChoosesTheFirstLoginOfTheType)
{
    const SettingsCase &c = GetParam();
    ScriptedModal modal;
    DBHandling handling;
    handling.InFile(write(c.json));

    EXPECT_EQ(handling.Accepted(), c.accepted);
    if (c.message != nullptr) {
        // Has to be fatal, because first() on an empty list is not allowed.
        ASSERT_EQ(modal.messages.size(), 1);
        EXPECT_TRUE(modal.messages.first().contains(QLatin1String("DBHandling.json")));
        EXPECT_TRUE(modal.messages.first().contains(QString::fromUtf8(c.message)))
            << modal.messages.first().toStdString();
    } else {
        EXPECT_TRUE(modal.messages.isEmpty());
    }
    // These run for refused files as well: a file that names a valid type but fails on its port
    // must leave no half-filled login behind.
    EXPECT_EQ(handling.DBUse.dbType(), QString::fromUtf8(c.type));
    EXPECT_EQ(handling.DBUse.dbName(), QString::fromUtf8(c.dbName));
    EXPECT_EQ(handling.DBUse.dbHost(), QString::fromUtf8(c.host));
    EXPECT_EQ(handling.DBUse.dbPort, c.port);
    EXPECT_EQ(handling.DBUse.dbPassword(), QString::fromUtf8(c.password));
}

// Longer than the 60 bytes kept of a DBName, so FixedWidths expects 60 of these 70 letters back.
const std::string k70(70, 'n');
// Five characters over the 20 kept of a login's Type.
const std::string k25(25, 't');
const std::string k20(20, 't'); // the stored Type is cut to this and so matches

// Widths count UTF-8 bytes. In CutNeverSplitsACharacter the name is 59 letters plus a two-byte é,
// 61 bytes, so the whole é is dropped and 59 remain; the password is 58 plus the é, exactly 60,
// and stays whole. A port may be missing, null or digits in quotes. 1e30 is a readable number and
// harms only the login that holds it, whereas 1e4000 is beyond a double and makes the whole file
// invalid JSON, even though that login would not be chosen. Messages count logins from 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFile,
    ::testing::Values(
        SettingsCase{"TypeIgnoresCase", withBody(R"({"DBType": "SQLite", "Logins": [{"Type": "postgres", "DBName": "P"},
                                  {"Type": "sqlite", "DBName": "Family", "Port": 0}]})"),
                     true, nullptr, "sqlite", "Family", "", 0, ""},
        SettingsCase{"FirstOfTwoWins", withBody(R"({"DBType": "postgres", "Logins": [
                                  {"Type": "postgres", "DBName": "one", "Host": "h1", "Port": 5432, "Password": "pw"},
                                  {"Type": "postgres", "DBName": "two", "Host": "h2", "Port": 5433}]})"),
                     true, nullptr, "postgres", "one", "h1", 5432, "pw"},
        SettingsCase{"MissingPortAndPassword",
                     withBody(R"({"DBType": "postgres", "Logins": [{"Type": "postgres", "Host": "h"}]})"), true,
                     nullptr, "postgres", "", "h", 0, ""},
        SettingsCase{"FixedWidths",
                     withBody(R"({"DBType": ")" + k20 + R"(", "Logins": [{"Type": ")" + k25 + R"(", "DBName": ")" +
                              k70 + R"("}]})"),
                     true, nullptr, "tttttttttttttttttttt",
                     "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", "", 0, ""},
        SettingsCase{"CutNeverSplitsACharacter",
                     withBody(R"({"DBType": "sqlite", "Logins": [{"Type": "sqlite", "DBName": ")" +
                              std::string(59, 'n') + "\xc3\xa9" + R"(", "Password": ")" + std::string(58, 'p') +
                              "\xc3\xa9" + R"("}]})"),
                     true, nullptr, "sqlite", "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", "", 0,
                     "pppppppppppppppppppppppppppppppppppppppppppppppppppppppppp\xc3\xa9"},
        SettingsCase{"NoTypeAnywhere", withBody(R"({"Logins": [{"DBName": "untyped"}]})"), true, nullptr, "", "untyped",
                     "", 0, ""},
        SettingsCase{"LoginThatIsNoObjectHasNoKeys", withBody(R"({"Logins": [null, 7, {"DBName": "second"}]})"), true,
                     nullptr, "", "", "", 0, ""},
        SettingsCase{"NoMatchingLogin",
                     withBody(R"({"DBType": "cubesql", "Logins": [{"Type": "sqlite", "DBName": "x"}]})"), true, nullptr,
                     "", "", "", 0, ""},
        SettingsCase{"NoLogins", withBody(R"({"DBType": "sqlite"})"), true, nullptr, "", "", "", 0, ""},
        SettingsCase{"NotJson", "{ \"FileInfo\": ", false, "is not valid JSON", "", "", "", 0, ""},
        SettingsCase{"NoFileInfo", R"({"Body": {"DBType": "sqlite", "Logins": [{"Type": "sqlite"}]}})", false,
                     "has no FileInfo", "", "", "", 0, ""},
        SettingsCase{"NoBody", std::string("{") + kHeader + "}", false, "has no Body", "", "", "", 0, ""},
        SettingsCase{"TopIsNoObject", "[1, 2, 3]", false, "holds an array where a JSON object belongs", "", "", "", 0,
                     ""},
        SettingsCase{"EmptyFile", "", false, "is empty", "", "", "", 0, ""},
        SettingsCase{"PortAsText",
                     withBody(R"({"DBType": "postgres", "Logins": [{"Type": "postgres", "Port": "5433"}]})"), true,
                     nullptr, "postgres", "", "", 5433, ""},
        SettingsCase{"PortNull", withBody(R"({"DBType": "postgres", "Logins": [{"Type": "postgres", "Port": null}]})"),
                     true, nullptr, "postgres", "", "", 0, ""},
        // A bad login that is not the chosen one does not stand in the way (it is logged).
        SettingsCase{
            "PortHuge",
            withBody(R"({"DBType": "sqlite", "Logins": [{"Type": "sqlite"}, {"Type": "postgres", "Port": 1e30}]})"),
            true, nullptr, "sqlite", "", "", 0, ""},
        SettingsCase{"PortNegative",
                     withBody(R"({"DBType": "postgres", "Logins": [{"Type": "postgres", "Port": -5}]})"), false,
                     "(-5) in login 1 (\"postgres\")", "", "", "", 0, ""},
        SettingsCase{"PortFraction",
                     withBody(R"({"DBType": "postgres", "Logins": [{"Type": "postgres", "Port": 5432.5}]})"), false,
                     "(5432.5) in login 1", "", "", "", 0, ""},
        SettingsCase{"PortTooHigh", withBody(R"({"DBType": "postgres", "Logins": [{"Port": 18446744073709551615}]})"),
                     true, nullptr, "", "", "", 0, ""},
        SettingsCase{"PortTooHighChosen", withBody(R"({"Logins": [{"Port": 18446744073709551615}]})"), false,
                     "(18446744073709551615) in login 1", "", "", "", 0, ""},
        SettingsCase{"PortTextNotANumber", withBody(R"({"Logins": [{"Type": "postgres", "Port": "54x"}]})"), true,
                     nullptr, "", "", "", 0, ""},
        SettingsCase{"PortTextNotANumberChosen",
                     withBody(R"({"DBType": "postgres", "Logins": [{"Type": "postgres", "Port": "54x"}]})"), false,
                     "(\"54x\") in login 1", "", "", "", 0, ""},
        SettingsCase{"PortOverflowsTheParser", withBody(R"({"Logins": [{"Type": "postgres", "Port": 1e4000}]})"), false,
                     "is not valid JSON (", "", "", "", 0, ""},
        SettingsCase{"DBNameNotText", withBody(R"({"DBType": "sqlite", "Logins": [{"Type": "sqlite", "DBName": 42}]})"),
                     false, "has a DBName that is not a text in login 1 (\"sqlite\")", "", "", "", 0, ""},
        SettingsCase{"DBNameObject",
                     withBody(R"({"DBType": "sqlite", "Logins": [{"DBName": {"a": 1}, "Type": "sqlite"}]})"), false,
                     "has a DBName that is not a text in login 1", "", "", "", 0, ""}),
    [](const ::testing::TestParamInfo<SettingsCase> &info) { return std::string(info.param.name); });

// Only the chosen login decides what is opened: a login that is not used may be wrong in any way,
// wherever it stands in the list; it is written to the system log and otherwise left alone.
class UnusedLogin : public SettingsTest<const char *>
{
};

// The parameter is a bare JSON member that spoils a postgres login while DBType asks for sqlite.
// Both orders are run because a reader that stopped at the first match would miss a bad login
// behind it, and one that stopped at the first fault would miss a good login behind that.
TEST_P(UnusedLogin, IsLoggedAndDoesNotStopTheChosenOne)
{
    const std::string bad = GetParam();
    for (const bool badFirst : {true, false}) {
        SCOPED_TRACE(badFirst ? "bad login first" : "bad login last");
        const std::string chosen = R"({"Type": "sqlite", "DBName": "Family"})";
        // The Type is kept valid so that the log line can name the login by it.
        const std::string unused = R"({"Type": "postgres", "Host": "h", )" + bad + "}";
        const std::string logins = badFirst ? unused + ", " + chosen : chosen + ", " + unused;
        ScriptedModal modal;
        // Created anew in each pass, so the count of one line below covers a single read.
        SystemLog::Capture log;
        DBHandling handling;
        handling.InFile(write(withBody(R"({"DBType": "sqlite", "Logins": [)" + logins + "]}")));

        EXPECT_TRUE(handling.Accepted());
        EXPECT_TRUE(modal.messages.isEmpty()) << modal.messages.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(handling.DBUse.dbType(), QStringLiteral("sqlite"));
        EXPECT_EQ(handling.DBUse.dbName(), QStringLiteral("Family"));
        // One line for one bad login, and fatal because first() follows.
        ASSERT_EQ(log.Lines().size(), 1);
        EXPECT_TRUE(log.Lines().first().contains(QStringLiteral("DBHandling.json")));
        EXPECT_TRUE(log.Lines().first().contains(QStringLiteral("(\"postgres\")")))
            << log.Lines().first().toStdString();
        EXPECT_TRUE(log.Lines().first().contains(QStringLiteral("not used")));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnusedLogin,
                         ::testing::Values(R"("Port": "")", R"("Port": 70000)", R"("Port": -1)", R"("DBName": 5)",
                                           R"("Port": {"a": 1})"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string("Case") + std::to_string(info.index);
                         });

// The same faults in the chosen login still refuse the file: it would name a wrong database.
TEST(SettingsFileChosenLogin, BadPortOrNameIsRefused)
{
    for (const char *bad : {R"("Port": "")", R"("Port": 70000)", R"("Port": -1)", R"("DBName": 5)"}) {
        SCOPED_TRACE(bad);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("DBHandling.json"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            withBody(std::string(R"({"DBType": "postgres", "Logins": [{"Type": "postgres", )") + bad + "}]}").c_str());
        // The file object lives on to the end of the loop pass, so without this close InFile could
        // read text that is still partly in the write buffer.
        file.close();
        ScriptedModal modal;
        DBHandling handling;
        handling.InFile(path);
        EXPECT_FALSE(handling.Accepted());
        ASSERT_EQ(modal.messages.size(), 1);
        EXPECT_TRUE(modal.messages.first().contains(QStringLiteral("in login 1")))
            << modal.messages.first().toStdString();
        // The type itself was valid; it must still not be kept once the login is refused.
        EXPECT_EQ(handling.DBUse.dbType(), QString());
    }
}

TEST(SettingsFileHeader, FileDateTakesDateOrDateTimeByLength)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DBHandling.json"));
    // Rewrites the same file with another date and returns what was parsed. The other header
    // fields are checked in passing, so a bad date must not disturb them.
    const auto read = [&](const char *date) {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(QByteArray(R"({"FileInfo": {"FileName": "N", "FileType": "T", "FileAuthor": "A", "Copyright": "C",
                                  "FileDate": ")") +
                   date + R"("}, "Body": {}})");
        file.close();
        DBHandling handling;
        handling.InFile(path);
        EXPECT_EQ(handling.FileName, QStringLiteral("N"));
        EXPECT_EQ(handling.Copyright, QStringLiteral("C"));
        return handling.FileDate;
    };
    EXPECT_EQ(read("2019-10-11"), DateTime(2019, 10, 11));
    // Blanks around the value are tolerated, and the time is kept.
    EXPECT_EQ(read(" 2019-10-11 09:30:00 "), DateTime(2019, 10, 11, 9, 30, 0));
    // Text that is no date gives an empty DateTime.
    EXPECT_EQ(read("not a date"), DateTime());
}

// Hostile files made here: each is refused at once, with its cause, and nothing is chosen.
TEST(SettingsFileLimits, BombsAreRefusedWithTheirCause)
{
    // Not wrapped in an object, yet the nesting is what must be reported, not the array at the top
    // as in TopIsNoObject.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Each member brings its own leading comma, so the text can be appended directly after the
    // Type member in the login.
    std::string members;
    for (int i = 0; i < 80000; ++i)
        members += ",\"k" + std::to_string(i) + "\":0";
    const std::string wide = withBody(R"({"Logins": [{"Type": "sqlite")" + members + "}]}");
    // The top object and Body are two levels already, so 15 arrays make 17, one too many.
    const std::string seventeen =
        withBody(std::string(R"({"DBType": "sqlite", "Logins": )") + std::string(15, '[') + std::string(15, ']') + "}");
    // With 14 arrays the total is 16, the deepest that is still read.
    const std::string sixteen =
        withBody(std::string(R"({"DBType": "sqlite", "Logins": )") + std::string(14, '[') + std::string(14, ']') + "}");
    // The single text of 1100 KB passes the limit of 1024 KB while nesting and value count stay
    // small.
    const std::string large = withBody(R"({"DBType": "sqlite", "Note": ")" + std::string(1100 * 1024, 'x') + "\"}");
    // The texts are held by reference, so they must be named variables that outlive the loop.
    const struct
    {
        const char *name;
        const std::string &text;
        const char *message;
    } cases[] = {
        {"100,000 deep", deep, "is nested more than 16 levels deep"},
        {"17 deep", seventeen, "is nested more than 16 levels deep"},
        {"80,000 members", wide, "holds more than 4096 values"},
        {"over a megabyte", large, "is larger than 1024 KB"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DBHandling.json"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text.data(), qint64(c.text.size()));
        file.close();
        ScriptedModal modal;
        DBHandling handling;
        handling.InFile(path);
        EXPECT_FALSE(handling.Accepted());
        ASSERT_EQ(modal.messages.size(), 1);
        // Compares the start of the sentence and not just a part, so that the file name and the
        // cause stand together at the front.
        EXPECT_TRUE(modal.messages.first().startsWith(QLatin1String("The settings file DBHandling.json ") +
                                                      QLatin1String(c.message)))
            << modal.messages.first().toStdString();
        EXPECT_TRUE(handling.DBUse.dbType().isEmpty());
    }
    // Sixteen levels are still read.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(sixteen.data(), qint64(sixteen.size()));
    file.close();
    ScriptedModal modal;
    DBHandling handling;
    handling.InFile(path);
    EXPECT_TRUE(handling.Accepted());
    EXPECT_TRUE(modal.messages.isEmpty());
}

// A path that exists but is a folder gets a message of its own, apart from the general "could not
// be read" of the next test.
TEST(SettingsFileHeader, AFolderInPlaceOfTheFileIsNamed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DBHandling.json"));
    // Takes the settings file's name for a folder.
    ASSERT_TRUE(QDir().mkdir(path));
    ScriptedModal modal;
    DBHandling handling;
    handling.InFile(path);
    EXPECT_FALSE(handling.Accepted());
    ASSERT_EQ(modal.messages.size(), 1);
    EXPECT_TRUE(modal.messages.first().contains(QLatin1String("DBHandling.json is a folder, not a file")))
        << modal.messages.first().toStdString();
}

// The folder in this path is not expected to exist, so opening fails before there is text to
// parse; the file is still refused with one message.
TEST(SettingsFileHeader, UnreadableFileIsRejected)
{
    ScriptedModal modal;
    DBHandling handling;
    handling.InFile(QStringLiteral("/nonexistent/DBHandling.json"));
    EXPECT_FALSE(handling.Accepted());
    ASSERT_EQ(modal.messages.size(), 1);
    EXPECT_TRUE(modal.messages.first().contains(QLatin1String("could not be read")));
}

} // namespace
