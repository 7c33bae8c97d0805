#pragma once

#include <QString>

// Version texts (1.14, 1.14.2b5, 2.0d0, 1.14 (7)) and the numbers that order them.
namespace Lift {

// Stage codes: 0 development, 1 alpha, 2 beta, 3 final.
QString VersionStringFor(qint64 major, qint64 minor, qint64 revision, qint64 stageCode, qint64 nonRelease);

// The running application's version text.
QString AppVersionString();

// (major * 1000 + minor) * 1000 + revision, plus the stage (d 0, a 0.1, b 0.2, final 0.4), plus the
// stage's number / 10000. An empty text gives 0. Throws LiftException for a malformed text.
double VersionToDouble(const QString &version);

} // namespace Lift
