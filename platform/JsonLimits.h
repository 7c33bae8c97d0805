#pragma once

#include <QByteArray>
#include <QString>

// Checks a JSON text against sane limits before it is parsed into a tree: the program's JSON
// files are small and flat, and a hand-made file can otherwise exhaust the stack (deep nesting)
// or the processor (tens of thousands of members in one object).
namespace JsonLimits {

struct Limits
{
    qsizetype maxBytes = 1024 * 1024;
    int maxDepth = 16;
    qint64 maxValues = 4096; // every value, member and element counted once
};

enum class Problem
{
    None,
    Empty,
    TooLarge,
    TooDeep,
    TooManyValues,
    NotJSON,
    NotAnObject
};

struct Verdict
{
    Problem problem = Problem::None;
    // What is wrong, to follow the file's name in a message ("is nested more than 16 levels
    // deep"); empty when nothing is.
    QString reason;
    bool Ok() const { return problem == Problem::None; }
};

// Without parsing into a tree: whether the text is one JSON object within the limits.
Verdict Check(const QByteArray &text, const Limits &limits = {});

} // namespace JsonLimits
