#include "updater/BinaryInformation.h"

#include "updater/LiftLocale.h"
#include "updater/UpdateInformation.h"

#include <QUrl>

namespace Lift {

BinaryInformation::BinaryInformation(bool isExecutableNameRequired)
    : m_isExecutableNameRequired(isExecutableNameRequired)
{
}

BinaryInformation::BinaryInformation(bool isExecutableNameRequired, const nlohmann::ordered_json &source)
    : m_isExecutableNameRequired(isExecutableNameRequired)
{
    JSONToProperties(source, *this);
}

QString BinaryInformation::FileName() const
{
    if (URL.isEmpty())
        return {};
    const QString last = URL.split(QLatin1Char('/')).constLast();
    const QString name = QUrl::fromPercentEncoding(last.toUtf8());
    // The name becomes a file in the download folder: it must stay a plain name there.
    if (name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/')) ||
        name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return {};
    return name;
}

nlohmann::ordered_json BinaryInformation::ToJSON() const
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    if (!ExecutableName.isEmpty())
        object["ExecutableName"] = ExecutableName.toStdString();
    object["Hash"] = Hash.toStdString();
    if (Size > 0)
        object["Size"] = Size;
    object["URL"] = URL.toStdString();
    return object;
}

bool BinaryInformation::IsInvalid(QString &reason) const
{
    if (Hash.trimmed().isEmpty()) {
        reason = LiftLocale::kMissingReason() + QStringLiteral(" Hash");
        return true;
    }
    if (URL.trimmed().isEmpty()) {
        reason = LiftLocale::kMissingReason() + QStringLiteral(" URL");
        return true;
    }
    if (m_isExecutableNameRequired && ExecutableName.trimmed().isEmpty()) {
        reason = LiftLocale::kMissingReason() + QStringLiteral(" Executable Name");
        return true;
    }
    if (Size < 0) {
        reason = QStringLiteral("Size is not a whole, non-negative number of bytes");
        return true;
    }
    return false;
}

} // namespace Lift
