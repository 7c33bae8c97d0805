#pragma once

#include "platform/Currency.h"
#include "platform/TextUtil.h"

#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringList>

#include <optional>

// What the statement and CSV readers share: reading a whole text file safely, fixed-width text
// fields and exact decimal amounts.
namespace ReaderText {

// The largest file any reader takes (a statement of 100,000 transactions is well within it);
// anything larger is refused rather than held in memory.
inline constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;
// Why a file of that many bytes is refused, with the limit; the same words from every reader.
QString TooLargeText(qint64 bytes);

// Reads an open file whole into bytes; a file larger than maxBytes gives more than maxBytes
// bytes (not all of it), so the caller can refuse it. False when reading fails.
bool ReadBounded(QFile &file, qint64 maxBytes, QByteArray &bytes);
// Opens the file and reads its bytes whole, up to kMaxFileBytes. False, with the reason in error
// (the same words from every reader), when it cannot be opened or read or is larger.
bool ReadFileBytes(const QString &path, QByteArray &bytes, QString &error);

// Reads the whole file and decodes it: by its byte-order mark when it has one (UTF-16 and UTF-32
// too), else as UTF-8, or as Windows-1252 when the bytes are not valid UTF-8 (older bank exports
// write "£" and "€" as one byte). A leading byte-order mark is dropped, and so is every character
// the books could not write out again (DropUnwritable). False, with the reason in error, when
// the file cannot be opened or read or is larger than kMaxFileBytes.
bool ReadWholeFile(const QString &path, QString &text, QString &error);
// The decoding ReadWholeFile applies to the bytes of a file.
QString Decode(const QByteArray &bytes);
// Windows-1252 bytes as text (Latin-1 but for 0x80-0x9F, where it has "€", quotes, dashes and the
// like; its five unassigned bytes stay the control characters Latin-1 makes of them).
QString FromWindows1252(QByteArrayView bytes);

// Characters an XML document cannot hold (C0 controls other than tab, CR and LF, U+FFFE, U+FFFF
// and surrogates without their partner) are dropped from text read from a file (DropUnwritable,
// in TextUtil): the books are written out to spreadsheets, and one such character would spoil
// the whole file.
// The same on valid UTF-8 bytes, in place.
void DropUnwritableUtf8(QByteArray &bytes);
// UTF-8 bytes as text, a byte-order mark among them kept as the character it is (Qt's own
// conversion drops one at the start, and a statement value may start with one).
QString Utf8Text(QByteArrayView bytes);

// Cuts text at every CR LF, LF and lone CR into lines. A final line end adds no empty line; empty
// lines between others are kept. False (lines empty) when there are more than kMaxLines.
inline constexpr qsizetype kMaxLines = 1000000;
bool SplitLines(const QString &text, QStringList &lines);
// Why a file of more than kMaxLines lines is refused, with the limit.
QString TooManyLinesText();

// A decimal number at the start of text (blanks before it skipped): optional sign, digits, an
// optional "." and more digits; no exponent. Rounded half away from zero to 4 decimals.
// nullopt when text does not begin with a number or its value is beyond what money holds.
// With whole set, anything but blanks after the number also gives nullopt.
std::optional<Currency> ParseDecimal(const QString &text, bool whole);

// An amount written with a decimal comma or with grouping, rewritten with a point as the decimal
// separator and no grouping: one comma and no point with one or two digits after the comma
// ("-12,50", "0,5") is a decimal comma; "1,234.56" and "1.234,56" are grouped, and so are
// "-1 234,56" and "1 234 567.8" (a blank, no-break blank or narrow no-break blank between groups of
// three). Only the number at the start (after blanks and a sign) is looked at; anything else,
// ambiguous ones such as "1,234" included, comes back unchanged.
QString DecimalPoint(const QString &text);

// The whole number at the start of text (blanks before it skipped, optional sign, digits; a
// fraction is dropped); 0 when there is none. Kept within +-999999 so callers can do date
// arithmetic with it.
int LeadingWhole(const QString &text);

} // namespace ReaderText

// A text field N bytes wide: a longer text keeps its first N bytes of UTF-8 (never half a
// character); reading gives back the text as stored.
template <int N> class FixedText final
{
public:
    FixedText() = default;
    FixedText(const QString &text) : m_text(LeftBytes(text, N)) {} // NOLINT: assignable from text
    FixedText &operator=(const QString &text)
    {
        m_text = LeftBytes(text, N);
        return *this;
    }
    operator const QString &() const { return m_text; } // NOLINT: reads as text
    const QString &Text() const { return m_text; }
    bool operator==(const QString &other) const { return m_text == other; }

private:
    QString m_text;
};
