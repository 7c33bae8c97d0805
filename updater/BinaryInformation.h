#pragma once

#include "updater/Information.h"

namespace Lift {

// One download of a release for one operating system.
class BinaryInformation final : public Information
{
public:
    explicit BinaryInformation(bool isExecutableNameRequired);
    // Copies the members ExecutableName, Hash, Size and URL (JSONToProperties). Throws LiftException
    // for a value that cannot be converted to its field.
    BinaryInformation(bool isExecutableNameRequired, const nlohmann::ordered_json &source);

    QString ExecutableName;
    QString Hash; // MD5 of the archive, hexadecimal
    QString URL;  // the zip archive
    // Length of the archive in bytes; 0 when the record does not state it, -1 when it states
    // something that is no byte count (the record is then invalid).
    qint64 Size = 0;

    // Most bytes a download of this record may take: Size, or kDefaultMaxBytes without one (none
    // for a record whose Size is no byte count).
    static constexpr qint64 kDefaultMaxBytes = qint64(1024) * 1024 * 1024;
    qint64 MaxBytes() const { return Size > 0 ? Size : Size == 0 ? kDefaultMaxBytes : 0; }

    // The last "/"-separated piece of URL, percent-decoded ("" for an empty URL or one ending in
    // "/"). A decoded name that could leave its folder ("." , "..", or holding "/", "\" or NUL)
    // gives "" as well.
    QString FileName() const;

    bool IsExecutableNameRequired() const { return m_isExecutableNameRequired; }

    // Hash and URL always, ExecutableName only when not empty.
    nlohmann::ordered_json ToJSON() const override;

protected:
    bool IsInvalid(QString &reason) const override;

private:
    bool m_isExecutableNameRequired = false;
};

} // namespace Lift
