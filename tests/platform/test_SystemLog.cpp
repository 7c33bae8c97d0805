/*
 * Checks where SystemLog::Write sends a line: to the sink that is set, to the innermost living
 * Capture in its place, or to syslog when there is neither. Each write makes one line, whatever
 * breaks the text holds.
 */
#include "platform/SystemLog.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemLog, CaptureCollectsOneLinePerWrite)
{
    SystemLog::Capture capture;
    SystemLog::Write(QStringLiteral("CellBackgroundPaint Error"));
    // A carriage return followed by a line feed counts as one break and leaves one space.
    SystemLog::Write(QStringLiteral("first\nsecond\r\nthird\rfourth"));
    SystemLog::Write(QString());
    ASSERT_EQ(capture.Lines().size(), 3);
    EXPECT_EQ(capture.Lines().at(0), QStringLiteral("CellBackgroundPaint Error"));
    EXPECT_EQ(capture.Lines().at(1), QStringLiteral("first second third fourth"));
    EXPECT_EQ(capture.Lines().at(2), QString());
}

TEST(SystemLog, NestedCapturesRestoreTheSinkBefore)
{
    QStringList sunk;
    SystemLog::SetSink([&sunk](const QString &line) { sunk.append(line); });
    {
        SystemLog::Capture outer;
        SystemLog::Write(QStringLiteral("one"));
        {
            SystemLog::Capture inner;
            SystemLog::Write(QStringLiteral("two"));
            EXPECT_EQ(inner.Lines(), QStringList{QStringLiteral("two")});
        }
        SystemLog::Write(QStringLiteral("three"));
        EXPECT_EQ(outer.Lines(), (QStringList{QStringLiteral("one"), QStringLiteral("three")}));
    }
    SystemLog::Write(QStringLiteral("four"));
    // An empty function removes the sink. The lambda refers to the local list, so it must not stay
    // set after this test returns.
    SystemLog::SetSink({});
    EXPECT_EQ(sunk, QStringList{QStringLiteral("four")});
}

TEST(SystemLog, WritesToSyslogWithoutASink)
{
    // Nothing to read back from syslog here; the write must simply not fail or block.
    SystemLog::SetSink({});
    SystemLog::Write(QStringLiteral("Ostrel test line"));
    SUCCEED();
}

} // namespace
