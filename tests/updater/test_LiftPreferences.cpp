#include "updater/LiftPreferences.h"

#include "platform/AtomicFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace Lift;
using json = nlohmann::ordered_json;

namespace {

class PreferencesFileTest : public ::testing::Test
{
protected:
    void Write(const QByteArray &text)
    {
        QFile file(prefs.PrefFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QByteArray Read() const
    {
        QFile file(prefs.PrefFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    LiftPreferences prefs{dir.path()};
};

TEST_F(PreferencesFileTest, NoFileMeansNothingSkippedAndSaveCreatesEmptyArray)
{
    EXPECT_TRUE(prefs.PrefFile().endsWith(QStringLiteral("/Lift_Preferences")));
    EXPECT_TRUE(prefs.LoadIgnoreVersions().isEmpty());
    ASSERT_TRUE(prefs.SaveIgnoreVersions({}));
    const QByteArray text = Read();
    EXPECT_EQ(json::parse(text.toStdString()), json::parse(R"({"IgnoreVersionsPref": []})"));
}

TEST_F(PreferencesFileTest, RoundTripKeepsOrderAndWritesIndented)
{
    ASSERT_TRUE(prefs.SaveIgnoreVersions({QStringLiteral("1.15"), QStringLiteral("1.16b2")}));
    EXPECT_EQ(prefs.LoadIgnoreVersions(), (QStringList{QStringLiteral("1.15"), QStringLiteral("1.16b2")}));
    EXPECT_TRUE(Read().contains("\n  "));
}

TEST_F(PreferencesFileTest, ScalarsBecomeTextAndOtherMembersAreDropped)
{
    Write(R"({"Other": 1, "IgnoreVersionsPref": ["1.2", 2, true], "mDryRun": true})");
    const QStringList versions = prefs.LoadIgnoreVersions();
    EXPECT_EQ(versions, (QStringList{QStringLiteral("1.2"), QStringLiteral("2"), QStringLiteral("true")}));
    ASSERT_TRUE(prefs.SaveIgnoreVersions(versions));
    const json written = json::parse(Read().toStdString());
    EXPECT_EQ(written.size(), 1u);
    EXPECT_TRUE(written.contains("IgnoreVersionsPref"));
}

TEST_F(PreferencesFileTest, AFailingDiskKeepsTheVersionsSkippedSoFar)
{
    ASSERT_TRUE(prefs.SaveIgnoreVersions({QStringLiteral("1.15")}));
    const QByteArray before = Read();
    {
        AtomicFile::ScopedLayer full({[](int, const void *, size_t) -> ssize_t { return errno = ENOSPC, -1; }, {}});
        EXPECT_FALSE(prefs.SaveIgnoreVersions({QStringLiteral("1.15"), QStringLiteral("1.16")}));
    }
    EXPECT_EQ(Read(), before);
    EXPECT_EQ(prefs.LoadIgnoreVersions(), QStringList{QStringLiteral("1.15")});
}

TEST_F(PreferencesFileTest, ADeeplyNestedFileCountsAsAbsent)
{
    // Each skipped version that is no text is written back as its JSON text, which recursed
    // through every level of this one.
    Write("{\"IgnoreVersionsPref\": [\"1.15\", " + QByteArray(100000, '[') + QByteArray(100000, ']') + "]}");
    EXPECT_TRUE(prefs.LoadIgnoreVersions().isEmpty());
}

TEST_F(PreferencesFileTest, UnusableFilesCountAsAbsent)
{
    for (const QByteArray &text :
         {QByteArray("not json"), QByteArray(R"({"IgnoreVersionsPref": "1.2"})"), QByteArray("[1, 2]"), QByteArray()}) {
        Write(text);
        EXPECT_TRUE(prefs.LoadIgnoreVersions().isEmpty()) << text.constData();
    }
}

TEST(LiftPreferences, IgnoreVersionAddsNoDuplicateOrEmpty)
{
    QStringList versions;
    LiftPreferences::IgnoreVersion(versions, QStringLiteral("1.15"));
    LiftPreferences::IgnoreVersion(versions, QStringLiteral("1.15"));
    LiftPreferences::IgnoreVersion(versions, QString());
    LiftPreferences::IgnoreVersion(versions, QStringLiteral("1.16"));
    EXPECT_EQ(versions, (QStringList{QStringLiteral("1.15"), QStringLiteral("1.16")}));
}

} // namespace
