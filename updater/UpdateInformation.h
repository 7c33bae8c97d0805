#pragma once

#include "updater/BinaryInformation.h"
#include "updater/Information.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

#include <memory>

namespace Lift {

// One release of the update packet.
class UpdateInformation final : public Information, public std::enable_shared_from_this<UpdateInformation>
{
public:
    UpdateInformation() = default;
    // Copies the scalar members (JSONToProperties), then builds MacBinary (executable name not
    // required), WindowsBinary and LinuxBinary (required) from their objects. Throws
    // LiftException when a value cannot be converted or a binary member is not an object.
    explicit UpdateInformation(const nlohmann::ordered_json &source);

    QString AppName;
    QString ImageURL;
    // MD5 of the picture at ImageURL, hexadecimal; when given, only a picture with it is kept.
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
    // first use after following up to 5 redirects, 5 seconds per request, and kept only when the
    // server answered 200 with at most kMaxImageBytes, and, where the record gives ImageHash, the
    // bytes have that MD5; a failed fetch is not kept, so the next call tries again. The caller
    // decodes it.
    QByteArray Image();
    // The same fetch in the background, for a record held by a shared pointer: false when there is
    // nothing to fetch (a picture is held, or no address); otherwise done is called from the event
    // loop once the fetch has ended, whatever its outcome, unless context is gone by then. The
    // requests belong to context and end with it.
    bool FetchImage(QObject *context, std::function<void()> done);
    // The picture fetched so far, without any request.
    const QByteArray &FetchedImage() const { return mImage; }
    // Forgets a fetched picture (one that cannot be decoded): the next Image() fetches it again.
    void DropImage();
    // The download record of the running platform (LinuxBinary here, MacBinary on macOS, ...).
    std::shared_ptr<BinaryInformation> PlatformBinary() const;
    // 0 development (d), 1 alpha (a), 2 beta (b), 3 final: the first stage letter in Version.
    qint64 StageCode() const;
    // True when one of its download records states a Size that is no byte count: the release is
    // left out, the rest of the list stands.
    bool HasBadSize() const;
    // VersionToDouble(Version); throws LiftException for a malformed text.
    double VersionAsDouble() const;

    nlohmann::ordered_json ToJSON() const override;

protected:
    bool IsInvalid(QString &reason) const override;

private:
    // Whether a fetched answer is the release's picture.
    bool AcceptImage(int status, const QByteArray &answer) const;

    QByteArray mImage;
    bool m_fetching = false;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> m_waiting;
};

// Copies each member of source that names a writable field of the target and is neither an object
// nor an array, converted to the field's type. Other members are ignored; null leaves a field.
void JSONToProperties(const nlohmann::ordered_json &source, UpdateInformation &target);
void JSONToProperties(const nlohmann::ordered_json &source, BinaryInformation &target);

} // namespace Lift
