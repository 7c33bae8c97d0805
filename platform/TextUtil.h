#pragma once

#include <QString>

// The first maxBytes bytes of the UTF-8 form of text, never splitting a character.
QString LeftBytes(const QString &text, int maxBytes);

// The framework's text equality: letter case ignored.
bool TextEquals(const QString &a, const QString &b);

// Removes every occurrence of what from text, letter case ignored.
QString RemoveAllNoCase(const QString &text, const QString &what);

// A character an XML document cannot hold, and so not one the books can write out to a
// spreadsheet: a C0 control other than tab, line feed and carriage return, U+FFFE, U+FFFF, or a
// surrogate (whether it has its partner is for the caller to see).
bool IsUnwritable(char32_t c);
// Drops from text every such character: C0 controls other than tab, line feed and carriage
// return, U+FFFE, U+FFFF and surrogates without their partner. Text that holds none is not
// copied.
void DropUnwritable(QString &text);
