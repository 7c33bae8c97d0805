#include "controls/FittedFont.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QStringList>

namespace {

const QStringList &narrowFaces()
{
    static const QStringList faces{QStringLiteral("Gill Sans"), QStringLiteral("Gill Sans MT")};
    return faces;
}

bool asked(const QString &family)
{
    return narrowFaces().contains(family, Qt::CaseInsensitive) && !QFontDatabase::hasFamily(family) &&
           QFontDatabase::hasFamily(QLatin1String(FittedFont::kStandIn));
}

bool standsIn(const QString &family)
{
    if (!narrowFaces().contains(family, Qt::CaseInsensitive))
        return false;
    // Asking the font system takes long (headings ask at every paint): the answer is kept until
    // the fonts installed change.
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (app == nullptr)
        return asked(family);
    static QHash<QString, bool> known;
    static QPointer<QGuiApplication> watched;
    if (watched != app) {
        known.clear();
        watched = app;
        QObject::connect(app, &QGuiApplication::fontDatabaseChanged, app, [] { known.clear(); });
    }
    const QString key = family.toCaseFolded();
    const auto found = known.constFind(key);
    if (found != known.constEnd())
        return *found;
    const bool answer = asked(family);
    known.insert(key, answer);
    return answer;
}

} // namespace

namespace FittedFont {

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

void InstallStandIns()
{
    for (const QString &family : narrowFaces())
        if (standsIn(family) && QFont::substitutes(family).isEmpty())
            QFont::insertSubstitution(family, QLatin1String(kStandIn));
}

} // namespace FittedFont
