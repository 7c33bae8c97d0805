/*
 * Checks three text helpers on QString: cutting to a byte limit, comparing without regard to case,
 * and removing a word in whatever case it occurs. The limit counts UTF-8 bytes while QString
 * counts UTF-16 units, so the cases place characters of one to four bytes on either side of it.
 * The tests share no state.
 */
#include "platform/TextUtil.h"

#include <gtest/gtest.h>

namespace {

TEST(LeftBytes, NeverSplitsACharacter)
{
    const QString euro = QString::fromUtf8("\xE2\x82\xAC");     // 3 bytes
    const QString eAcute = QString::fromUtf8("\xC3\xA9");       // 2 bytes
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E"); // 4 bytes, a surrogate pair
    struct Case
    {
        QString text;
        int maxBytes;
        QString expected;
    };
    // "ab" plus the euro sign takes 2 + 3 = 5 bytes: limits 3 and 4 fall inside the sign and give
    // "ab", while 5 keeps it.
    const Case cases[] = {
        {QStringLiteral("abcdef"), 3, QStringLiteral("abc")},
        {QStringLiteral("abc"), 10, QStringLiteral("abc")},
        {QStringLiteral("abc"), 0, QString()},
        {QStringLiteral("abc"), -5, QString()},
        {QString(), 4, QString()},
        {QStringLiteral("a") + eAcute, 2, QStringLiteral("a")},
        {QStringLiteral("a") + eAcute, 3, QStringLiteral("a") + eAcute},
        {QStringLiteral("ab") + euro, 3, QStringLiteral("ab")},
        {QStringLiteral("ab") + euro, 4, QStringLiteral("ab")},
        {QStringLiteral("ab") + euro, 5, QStringLiteral("ab") + euro},
        {QStringLiteral("a") + clef + QStringLiteral("b"), 1, QStringLiteral("a")},
        {QStringLiteral("a") + clef + QStringLiteral("b"), 2, QStringLiteral("a")},
        {QStringLiteral("a") + clef + QStringLiteral("b"), 4, QStringLiteral("a")},
        {QStringLiteral("a") + clef + QStringLiteral("b"), 5, QStringLiteral("a") + clef},
        {QStringLiteral("a") + clef + QStringLiteral("b"), 6, QStringLiteral("a") + clef + QStringLiteral("b")},
        {clef + clef, 7, clef},
        {QStringLiteral("ab") + QChar(0xD834), 4, QStringLiteral("ab")}, // a lone surrogate stays whole
    };
    for (const Case &c : cases) {
        const QString cut = LeftBytes(c.text, c.maxBytes);
        EXPECT_EQ(cut, c.expected) << c.text.toStdString() << " / " << c.maxBytes;
        // A negative limit counts as 0, so -5 demands an empty result.
        EXPECT_LE(cut.toUtf8().size(), std::max(c.maxBytes, 0));
    }
}

TEST(LeftBytes, CutsLongNamesToTheFieldSize)
{
    // 300 two-byte characters: 255 bytes hold 127 of them.
    const QString text(300, QChar(0xE9));
    // Byte 255 would be half of the 128th character, so it stays unused: 127 * 2 = 254.
    const QString cut = LeftBytes(text, 255);
    EXPECT_EQ(cut.size(), 127);
    EXPECT_EQ(cut.toUtf8().size(), 254);
    EXPECT_FALSE(cut.toUtf8().contains("\xEF\xBF\xBD")); // no replacement character from a split
}

TEST(TextEquals, IgnoresLetterCase)
{
    EXPECT_TRUE(TextEquals(QStringLiteral("Expense"), QStringLiteral("EXPENSE")));
    // Case is ignored for accented letters too, not just for ASCII.
    EXPECT_TRUE(TextEquals(QString::fromUtf8("\xC3\xA9t\xC3\xA9"), QString::fromUtf8("\xC3\x89T\xC3\x89")));
    // A null string equals an empty one.
    EXPECT_TRUE(TextEquals(QString(), QStringLiteral("")));
    EXPECT_FALSE(TextEquals(QStringLiteral("Expense"), QStringLiteral("Expenses")));
    EXPECT_FALSE(TextEquals(QStringLiteral("a "), QStringLiteral("a")));
}

TEST(RemoveAllNoCase, RemovesEveryOccurrence)
{
    // Only the matches go; the four spaces around them stay.
    EXPECT_EQ(RemoveAllNoCase(QStringLiteral("Pay ACME acme AcMe ltd"), QStringLiteral("acme")),
              QStringLiteral("Pay    ltd"));
    // The first two letters go, and the one left is too short to match again.
    EXPECT_EQ(RemoveAllNoCase(QStringLiteral("aaa"), QStringLiteral("AA")), QStringLiteral("a"));
    EXPECT_EQ(RemoveAllNoCase(QStringLiteral("abc"), QString()), QStringLiteral("abc"));
    EXPECT_EQ(RemoveAllNoCase(QStringLiteral("abc"), QStringLiteral("x")), QStringLiteral("abc"));
}

} // namespace
