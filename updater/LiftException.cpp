/*
 * Builds the updater's exception and its user-visible texts. The message is held twice, as UTF-8
 * for what() and as a QString for Message(). The texts are looked up by key in the installed Qt
 * translators, with the English wording as the fallback.
 */
#include "updater/LiftException.h"

#include <QCoreApplication>

namespace Lift {

namespace {

// Localized lookup under "LiftException.<name>"; without a translation the English default.
QString Localized(const char *name, const char *english, const QString &language)
{
    Q_UNUSED(language)
    const QString key = QStringLiteral("LiftException.") + QString::fromLatin1(name);
    const QString text = QCoreApplication::translate("LiftException", key.toUtf8().constData());
    // translate() hands back the key itself when no translator knows it, so equality means the
    // English default applies.
    return text == key ? QString::fromUtf8(english) : text;
}

} // namespace

LiftException::LiftException(const QString &message, const QString &location)
    : std::runtime_error(message.toStdString()), m_message(message)
{
    m_stack.append(location);
}

QString LiftException::kErrorCantFindLibsFolder(const QString &language)
{
    return Localized("kErrorCantFindLibsFolder", "Can\u2019t locate this applications Libs folder.", language);
}

QString LiftException::kErrorImproperFunction(const QString &language)
{
    return Localized("kErrorImproperFunction", "This function cannot be used on this platform.", language);
}

QString LiftException::kErrorMissingUpdateURL(const QString &language)
{
    return Localized("kErrorMissingUpdateURL", "The update URL is missing.", language);
}

} // namespace Lift
