#pragma once

#include <QtGlobal>

// The running program's version, for every layer (the updater compares releases with it).
namespace AppVersion {

inline constexpr qint64 Major = 1;
inline constexpr qint64 Minor = 14;
inline constexpr qint64 Bug = 0;
inline constexpr qint64 NonRelease = 0;
inline constexpr qint64 StageCode = 3; // final release

} // namespace AppVersion
