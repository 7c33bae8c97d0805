#include "controls/FittedFont.h"

#include <QFontDatabase>
#include <QHash>
#include <QStringList>

namespace {

const QStringList &narrowFaces()
{
    static const QStringList faces{QStringLiteral("Gill Sans"), QStringLiteral("Gill Sans MT")};
    return faces;
}

bool standsIn(const QString &family)
{
    return narrowFaces().contains(family, Qt::CaseInsensitive) && !FittedFont::Installed(family) &&
           FittedFont::Installed(QLatin1String(FittedFont::kStandIn));
}

} // namespace

namespace FittedFont {

bool Installed(const QString &family)
{
    static QHash<QString, bool> known;
    const QString key = family.toLower();
    const auto found = known.constFind(key);
    if (found != known.constEnd())
        return *found;
    const bool has = QFontDatabase::hasFamily(family);
    known.insert(key, has);
    return has;
}

int StandInPixels(int designedPixels)
{
    // The stand-in's letters are about an eighth wider than the named face's.
    return std::max(1, (designedPixels * 7 + 4) / 8);
}

QFont Get(const QString &family, int pixelSize)
{
    QFont font(family);
    if (standsIn(family)) {
        font.setFamily(QLatin1String(kStandIn));
        if (pixelSize > 0)
            pixelSize = StandInPixels(pixelSize);
    }
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    return font;
}

void InstallStandIns()
{
    for (const QString &family : narrowFaces())
        if (standsIn(family) && QFont::substitutes(family).isEmpty())
            QFont::insertSubstitution(family, QLatin1String(kStandIn));
}

} // namespace FittedFont
