#pragma once

#include "updater/BinaryInformation.h"
#include "updater/Information.h"

#include <QByteArray>

#include <memory>

namespace Lift {

// One release of the update packet.
class UpdateInformation final : public Information
{
public:
    UpdateInformation() = default;
    // Copies the scalar members (JSONToProperties), then builds MacBinary (executable name not
    // required), WindowsBinary and LinuxBinary (required) from their objects. Throws
    // LiftException when a value cannot be converted or a binary member is not an object.
    explicit UpdateInformation(const nlohmann::ordered_json &source);

    QString AppName;
    QString ImageURL;
    // MD5 of the picture at ImageURL, hexadecimal; without it the picture is never fetched.
    QString ImageHash;
    std::shared_ptr<BinaryInformation> LinuxBinary;
    std::shared_ptr<BinaryInformation> MacBinary;
    QString MinimumRequiredVersion;
    QString ReleaseNotes; // HTML
    bool RequiresPayment = false;
    bool UseTransparency = true;
    QString Version;
    std::shared_ptr<BinaryInformation> WindowsBinary;

    // Largest picture fetched; a longer answer is dropped as it arrives.
    static constexpr qint64 kMaxImageBytes = 2 * 1024 * 1024;

    // The release's picture as fetched (encoded bytes, PNG/JPEG/...), empty for none. Fetched on
    // first use after following up to 5 redirects, 5 seconds per request, and kept only when its
    // MD5 is ImageHash (no ImageHash: never fetched) and it is at most kMaxImageBytes long; a
    // failed fetch is not kept, so the next call tries again. The caller decodes it.
    QByteArray Image();
    // Forgets a fetched picture (one that cannot be decoded): the next Image() fetches it again.
    void DropImage();
    // The download record of the running platform (LinuxBinary here, MacBinary on macOS, ...).
    std::shared_ptr<BinaryInformation> PlatformBinary() const;
    // 0 development (d), 1 alpha (a), 2 beta (b), 3 final: the first stage letter in Version.
    qint64 StageCode() const;
    // VersionToDouble(Version); throws LiftException for a malformed text.
    double VersionAsDouble() const;

    nlohmann::ordered_json ToJSON() const override;

protected:
    bool IsInvalid(QString &reason) const override;

private:
    QByteArray mImage;
};

// Copies each member of source that names a writable field of the target and is neither an object
// nor an array, converted to the field's type. Other members are ignored; null leaves a field.
void JSONToProperties(const nlohmann::ordered_json &source, UpdateInformation &target);
void JSONToProperties(const nlohmann::ordered_json &source, BinaryInformation &target);

} // namespace Lift
