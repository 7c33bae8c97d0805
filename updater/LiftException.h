#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>
#include <string>

namespace Lift {

// The updater's exception: a message and a stack list whose last line names the operation that
// raised it ("Lift.VersionToDouble", "Lift.UpdateChecker.Execute", ...).
class LiftException final : public std::runtime_error
{
public:
    LiftException(const QString &message, const QString &location);

    const QString &Message() const { return m_message; }
    const QStringList &Stack() const { return m_stack; }

    // The exception's localizable texts; an empty language means the user's current one.
    static QString kErrorCantFindLibsFolder(const QString &language = {});
    static QString kErrorImproperFunction(const QString &language = {});
    static QString kErrorMissingUpdateURL(const QString &language = {});

private:
    QString m_message;
    QStringList m_stack;
};

} // namespace Lift
