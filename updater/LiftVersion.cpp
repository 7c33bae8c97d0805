/*
 * Writes version numbers as text and turns such text back into one number that can be compared.
 * VersionStringFor builds the text, AppVersionString feeds it the running application's constants,
 * and VersionToDouble reads the same forms back. Nothing is shared between calls but the compiled
 * pattern.
 */
#include "updater/LiftVersion.h"

#include "platform/AppVersion.h"
#include "updater/LiftException.h"

#include <QRegularExpression>
#include <QStringList>

namespace Lift {

QString VersionStringFor(qint64 major, qint64 minor, qint64 revision, qint64 stageCode, qint64 nonRelease)
{
    QStringList parts{QString::number(major), QString::number(minor)};
    // A revision of zero is left out, so 1, 14, 0 in the final stage gives 1.14.
    if (revision > 0)
        parts.append(QString::number(revision));
    QString text = parts.join(QLatin1Char('.'));
    switch (stageCode) {
    case 0:
        return text + QLatin1Char('d') + QString::number(nonRelease);
    case 1:
        return text + QLatin1Char('a') + QString::number(nonRelease);
    case 2:
        return text + QLatin1Char('b') + QString::number(nonRelease);
    default:
        if (nonRelease > 0)
            text += QStringLiteral(" (") + QString::number(nonRelease) + QLatin1Char(')');
        return text;
    }
}

QString AppVersionString()
{
    return VersionStringFor(AppVersion::Major, AppVersion::Minor, AppVersion::Bug, AppVersion::StageCode,
                            AppVersion::NonRelease);
}

double VersionToDouble(const QString &version)
{
    if (version.isEmpty())
        return 0;

    // Line by line, so a multi-line text is accepted when one of its lines is a version.
    static const QRegularExpression pattern(QStringLiteral(R"((?mi-Us)^([\d.]+)(?|([dab])(\d+)|( )\((\d+)\))?$)"));
    const QRegularExpressionMatch match = pattern.match(version);
    if (!match.hasMatch())
        throw LiftException(QStringLiteral("Version is not properly formatted: ") + version,
                            QStringLiteral("Lift.VersionToDouble"));

    const QString numeric = match.captured(1);
    QString stageMark;
    QString stageNumber;
    // Both endings fill captures 2 and 3: 1.14.2b5 gives b and 5, while 1.14 (7) gives a space and
    // 7.
    if (match.lastCapturedIndex() > 1) {
        stageMark = match.captured(2);
        stageNumber = match.captured(3);
    }

    QStringList parts = numeric.split(QLatin1Char('.'));
    while (parts.size() < 3)
        parts.append(QString());
    parts = parts.mid(0, 3);

    double value = 0;
    // 1.14.2b5 becomes 1014002 here and 1014002.2005 with its stage. Order holds while minor,
    // revision and stage number stay below 1000.
    for (const QString &part : parts)
        value = value * 1000 + (part.isEmpty() ? 0.0 : part.toDouble());

    // A final version arrives with an empty mark or a space, so both take the 0.4 branch.
    const QString mark = stageMark.toLower();
    if (mark == QLatin1String("a"))
        value += 0.1;
    else if (mark == QLatin1String("b"))
        value += 0.2;
    else if (mark != QLatin1String("d"))
        value += 0.4;
    value += (stageNumber.isEmpty() ? 0.0 : stageNumber.toDouble()) / 10000;
    return value;
}

} // namespace Lift
