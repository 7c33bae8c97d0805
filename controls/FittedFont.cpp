#include "controls/FittedFont.h"

#include <QFontDatabase>
#include <QHash>
#include <QStringList>

namespace {

// The narrow face the layouts name. (Asking the font system about a face costs a run of its
// substitution rules, so only the name the layouts use is asked about.)
const QStringList &narrowFaces()
{
    static const QStringList faces{QStringLiteral("Gill Sans")};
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
    // One of the installed families, as the font system draws a family it has by its name. (Asking
    // whether it has the family would first run fontconfig's substitution rules on the name, which
    // takes as long as making a font engine, to the same answer for these names.)
    const bool has = QFontDatabase::families().contains(family, Qt::CaseInsensitive);
    known.insert(key, has);
    return has;
}

int StandInPixels(int designedPixels)
{
    // The stand-in's letters are wider than the named face's: at three quarters of the designed
    // size (16 -> 12, 14 -> 11) the account list's six columns fit beside its note and the
    // heading strips' titles take no more room than their columns' amounts.
    return std::max(1, (designedPixels * 3 + 2) / 4);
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

QString DrawnFamily(const QString &family)
{
    const QString standIn = QLatin1String(kStandIn);
    if (QFont::substitute(family).compare(standIn, Qt::CaseInsensitive) == 0 && !Installed(family) &&
        Installed(standIn))
        return standIn;
    return family;
}

void InstallStandIns()
{
    for (const QString &family : narrowFaces())
        if (standsIn(family) && QFont::substitutes(family).isEmpty())
            QFont::insertSubstitution(family, QLatin1String(kStandIn));
}

} // namespace FittedFont
