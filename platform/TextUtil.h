#pragma once

#include <QString>

// The first maxBytes bytes of the UTF-8 form of text, never splitting a character.
QString LeftBytes(const QString &text, int maxBytes);

// The framework's text equality: letter case ignored.
bool TextEquals(const QString &a, const QString &b);

// Removes every occurrence of what from text, letter case ignored.
QString RemoveAllNoCase(const QString &text, const QString &what);
