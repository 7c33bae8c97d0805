#include "updater/LiftException.h"
#include "updater/UpdateInformation.h"

#include <gtest/gtest.h>

using namespace Lift;
using json = nlohmann::ordered_json;

namespace {

json Release()
{
    return json::parse(R"({
        "AppName": "Ostrel", "Version": "1.15", "ReleaseNotes": "<p>New</p>",
        "MinimumRequiredVersion": "", "RequiresPayment": false,
        "MacBinary": {"URL": "https://x.example/Ostrel.zip", "Hash": "ABC"},
        "LinuxBinary": {"URL": "https://x.example/ostrel-linux.zip", "Hash": "def", "ExecutableName": "Ostrel"}
    })");
}

TEST(UpdateInformation, BuildsFromJsonWithBinaries)
{
    UpdateInformation info(Release());
    EXPECT_EQ(info.AppName, QStringLiteral("Ostrel"));
    EXPECT_EQ(info.Version, QStringLiteral("1.15"));
    EXPECT_TRUE(info.UseTransparency);
    ASSERT_TRUE(info.MacBinary);
    EXPECT_FALSE(info.MacBinary->IsExecutableNameRequired());
    ASSERT_TRUE(info.LinuxBinary);
    EXPECT_TRUE(info.LinuxBinary->IsExecutableNameRequired());
    EXPECT_FALSE(info.WindowsBinary);
    EXPECT_EQ(info.PlatformBinary(), info.LinuxBinary);
    EXPECT_DOUBLE_EQ(info.VersionAsDouble(), 1015000.4);
    EXPECT_TRUE(info.IsValid());
    EXPECT_EQ(info.InvalidReason(), QString());
    // The writer is the reader's inverse.
    UpdateInformation again(info.ToJSON());
    EXPECT_EQ(again.ToJSON(), info.ToJSON());
}

TEST(UpdateInformation, ToJsonWritesScalarsAlwaysAndBinariesWhenPresent)
{
    const json written = UpdateInformation().ToJSON();
    std::vector<std::string> keys;
    for (const auto &item : written.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"AppName", "ImageURL", "MinimumRequiredVersion", "ReleaseNotes",
                                              "RequiresPayment", "UseTransparency", "Version"}));
    BinaryInformation binary(true);
    binary.Hash = QStringLiteral("h");
    binary.URL = QStringLiteral("u");
    EXPECT_EQ(binary.ToJSON(), json::parse(R"({"Hash": "h", "URL": "u"})"));
}

TEST(JSONToProperties, CopiesScalarsOnlyAndConverts)
{
    UpdateInformation info;
    info.Version = QStringLiteral("keep");
    JSONToProperties(json::parse(R"({"Version": {"nested": 1}, "AppName": 12, "Unknown": "x",
                                     "UseTransparency": "False", "RequiresPayment": 1, "ImageURL": null})"),
                     info);
    EXPECT_EQ(info.Version, QStringLiteral("keep"));
    EXPECT_EQ(info.AppName, QStringLiteral("12"));
    EXPECT_FALSE(info.UseTransparency);
    EXPECT_TRUE(info.RequiresPayment);
    EXPECT_EQ(info.ImageURL, QString());
}

TEST(UpdateInformation, ConstructorRaisesForUnconvertibleValues)
{
    for (const char *text : {R"({"MacBinary": "not an object"})", R"({"LinuxBinary": [1]})",
                             R"({"RequiresPayment": "perhaps"})", R"([1, 2])"}) {
        EXPECT_THROW(UpdateInformation{json::parse(text)}, LiftException) << text;
    }
}

struct ValidityCase
{
    const char *version;
    bool valid;
};

class VersionValidity : public ::testing::TestWithParam<ValidityCase>
{
};

TEST_P(VersionValidity, ChecksTheVersionForm)
{
    UpdateInformation info;
    info.AppName = QStringLiteral("Ostrel");
    info.Version = QString::fromUtf8(GetParam().version);
    EXPECT_EQ(info.IsValid(), GetParam().valid);
    if (!GetParam().valid) {
        EXPECT_EQ(info.InvalidReason(), QStringLiteral("Version must be in one of these forms: 1, 1.2, 1.2.3, 1.2d4, "
                                                       "1.2a4, 1.2b4, 1.2.4b4, 1.3.4 (232), etc."));
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, VersionValidity,
                         ::testing::Values(ValidityCase{"1", true}, ValidityCase{"1.2.3", true},
                                           ValidityCase{"1.2b4", true}, ValidityCase{"1.2.4B4", true},
                                           ValidityCase{"1.3.4 (232)", true}, ValidityCase{"1.2.3.4", false},
                                           ValidityCase{"1.2 b4", false}, ValidityCase{" 1.2", false},
                                           ValidityCase{"1.2.3 (232", false}, ValidityCase{"", false},
                                           ValidityCase{"1.2\n1.3", false}));

TEST(UpdateInformation, ValidityReasonsInOrder)
{
    UpdateInformation info;
    info.Version = QStringLiteral("1.2");
    info.AppName = QStringLiteral("   ");
    EXPECT_FALSE(info.IsValid());
    EXPECT_EQ(info.InvalidReason(), QStringLiteral("Missing app name"));

    info.AppName = QStringLiteral("Ostrel");
    info.MacBinary = std::make_shared<BinaryInformation>(false);
    info.MacBinary->Hash = QStringLiteral("h");
    info.MacBinary->URL = QStringLiteral("u");
    EXPECT_TRUE(info.IsValid()); // no executable name needed on the Mac
    EXPECT_EQ(info.InvalidReason(), QString());

    info.WindowsBinary = std::make_shared<BinaryInformation>(true);
    info.WindowsBinary->Hash = QStringLiteral("h");
    info.WindowsBinary->URL = QStringLiteral("u");
    EXPECT_FALSE(info.IsValid());
    EXPECT_EQ(info.InvalidReason(), QStringLiteral("Windows Binary information is not valid: Missing Executable Name"));

    info.WindowsBinary->ExecutableName = QStringLiteral("Ostrel.exe");
    info.LinuxBinary = std::make_shared<BinaryInformation>(true);
    info.LinuxBinary->URL = QStringLiteral("u");
    EXPECT_FALSE(info.IsValid());
    EXPECT_EQ(info.InvalidReason(), QStringLiteral("Linux Binary information is not valid: Missing Hash"));
    info.LinuxBinary->Hash = QStringLiteral("  ");
    info.LinuxBinary->URL = QString();
    EXPECT_FALSE(info.IsValid());
    EXPECT_EQ(info.InvalidReason(), QStringLiteral("Linux Binary information is not valid: Missing Hash"));
    info.LinuxBinary->Hash = QStringLiteral("h");
    EXPECT_FALSE(info.IsValid());
    EXPECT_EQ(info.InvalidReason(), QStringLiteral("Linux Binary information is not valid: Missing URL"));
}

TEST(UpdateInformation, StageCodeFromFirstLetter)
{
    const std::pair<const char *, qint64> cases[] = {{"2.0d1", 0}, {"1.0a2", 1},    {"1.0b3", 2},
                                                     {"1.0", 3},   {"1.0 (12)", 3}, {"1.0B3", 2}};
    for (const auto &[version, stage] : cases) {
        UpdateInformation info;
        info.Version = QString::fromUtf8(version);
        EXPECT_EQ(info.StageCode(), stage) << version;
    }
}

TEST(BinaryInformation, FileNameIsTheDecodedLastPiece)
{
    const std::pair<const char *, const char *> cases[] = {
        {"https://x.example/dl/My%20App.zip", "My App.zip"},
        {"https://x.example/get?f=a.zip", "get?f=a.zip"},
        {"https://x.example/dl/", ""},
        {"", ""},
        {"plain.zip", "plain.zip"},
        // A name that would leave the download folder is no name.
        {"https://x.example/..", ""},
        {"https://x.example/%2E%2E", ""},
        {"https://x.example/..%2F..%2Fetc%2Fpasswd", ""},
        {"https://x.example/a%5Cb.zip", ""},
    };
    for (const auto &[url, name] : cases) {
        BinaryInformation binary(false);
        binary.URL = QString::fromUtf8(url);
        EXPECT_EQ(binary.FileName(), QString::fromUtf8(name)) << url;
    }
}

TEST(UpdateInformation, BlankImageUrlGivesNoPictureWithoutRequest)
{
    UpdateInformation info;
    info.ImageURL = QStringLiteral("   ");
    EXPECT_TRUE(info.Image().isEmpty());
}

} // namespace
