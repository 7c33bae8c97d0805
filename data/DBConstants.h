#pragma once

#include <QtGlobal>

// Trans.SecAc of a transaction that has no category yet.
inline constexpr qint64 UnpostedCategoryKey = 999999999;

// The reserved category row: transfers and new filters point to it.
inline constexpr qint64 ReservedCategoryKey = 0;

// The schema generation that the program's statements expect.
inline constexpr qint64 CurrentSchemaGeneration = 2;
