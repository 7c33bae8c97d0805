#include "updater/LiftException.h"
#include "updater/LiftVersion.h"

#include <gtest/gtest.h>

using namespace Lift;

namespace {

struct TextCase
{
    qint64 major, minor, revision, stage, nonRelease;
    const char *text;
};

class VersionStringForTable : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(VersionStringForTable, BuildsTheText)
{
    const TextCase &c = GetParam();
    EXPECT_EQ(VersionStringFor(c.major, c.minor, c.revision, c.stage, c.nonRelease), QString::fromUtf8(c.text));
}

INSTANTIATE_TEST_SUITE_P(Versions, VersionStringForTable,
                         ::testing::Values(TextCase{1, 14, 0, 3, 0, "1.14"}, TextCase{1, 14, 2, 2, 5, "1.14.2b5"},
                                           TextCase{2, 0, 0, 0, 0, "2.0d0"}, TextCase{1, 14, 0, 3, 7, "1.14 (7)"},
                                           TextCase{1, 2, 3, 1, 0, "1.2.3a0"}));

TEST(AppVersionString, IsTheRunningRelease)
{
    EXPECT_EQ(AppVersionString(), QStringLiteral("1.14"));
}

struct NumberCase
{
    const char *text;
    double number;
};

class VersionToDoubleTable : public ::testing::TestWithParam<NumberCase>
{
};

TEST_P(VersionToDoubleTable, GivesTheNumber)
{
    EXPECT_DOUBLE_EQ(VersionToDouble(QString::fromUtf8(GetParam().text)), GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(Versions, VersionToDoubleTable,
                         ::testing::Values(NumberCase{"1.14", 1014000.4}, NumberCase{"1.14.2b5", 1014002.2005},
                                           NumberCase{"1.2a3", 1002000.1003}, NumberCase{"2.0d0", 2000000.0},
                                           NumberCase{"1.14 (7)", 1014000.4007}, NumberCase{"1", 1000000.4},
                                           NumberCase{"1.2.3.4", 1002003.4}, NumberCase{"1..2", 1000002.4},
                                           NumberCase{"1.2D3", 1002000.0003}, NumberCase{"1.2B3", 1002000.2003},
                                           NumberCase{"", 0.0},
                                           // Line by line: the first line that is a version counts.
                                           NumberCase{"release\n1.3b2\n1.4", 1003000.2002}));

class VersionToDoubleRejects : public ::testing::TestWithParam<const char *>
{
};

TEST_P(VersionToDoubleRejects, ThrowsWithTextAndLocation)
{
    const QString text = QString::fromUtf8(GetParam());
    try {
        VersionToDouble(text);
        FAIL() << "accepted " << GetParam();
    } catch (const LiftException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Version is not properly formatted: ") + text);
        ASSERT_FALSE(e.Stack().isEmpty());
        EXPECT_EQ(e.Stack().last(), QStringLiteral("Lift.VersionToDouble"));
    }
}

INSTANTIATE_TEST_SUITE_P(Malformed, VersionToDoubleRejects,
                         ::testing::Values("1.2b", "1.2 ", "1.2b3 (4)", "b1.2", "1.2 b4", "v1", "1.2 (7", " 1.2"));

TEST(VersionToDouble, OrdersVersions)
{
    EXPECT_GT(VersionToDouble(QStringLiteral("1.14 (7)")), VersionToDouble(QStringLiteral("1.14")));
    EXPECT_GT(VersionToDouble(QStringLiteral("1.14")), VersionToDouble(QStringLiteral("1.14b999")));
    EXPECT_GT(VersionToDouble(QStringLiteral("1.14b1")), VersionToDouble(QStringLiteral("1.14a999")));
    EXPECT_GT(VersionToDouble(QStringLiteral("1.14a0")), VersionToDouble(QStringLiteral("1.14d999")));
    EXPECT_GT(VersionToDouble(QStringLiteral("1.14.1d0")), VersionToDouble(QStringLiteral("1.14 (999)")));
    // A stage number of 1000 or more reaches the next stage's range.
    EXPECT_GE(VersionToDouble(QStringLiteral("1.14a1000")), VersionToDouble(QStringLiteral("1.14b0")));
}

TEST(LiftException, CarriesMessageAndLocation)
{
    const LiftException e(LiftException::kErrorMissingUpdateURL(), QStringLiteral("Lift.UpdateChecker.Execute"));
    EXPECT_EQ(e.Message(), QStringLiteral("The update URL is missing."));
    EXPECT_STREQ(e.what(), "The update URL is missing.");
    EXPECT_EQ(e.Stack(), QStringList{QStringLiteral("Lift.UpdateChecker.Execute")});
    EXPECT_EQ(LiftException::kErrorImproperFunction(),
              QStringLiteral("This function cannot be used on this platform."));
    EXPECT_EQ(LiftException::kErrorCantFindLibsFolder(),
              QString::fromUtf8("Can\u2019t locate this applications Libs folder."));
}

} // namespace
