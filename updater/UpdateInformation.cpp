/*
 * Reads a release record from JSON, checks it, writes it back and obtains its picture. The
 * constructor fills the plain fields first and then builds a download record for each platform
 * present; IsInvalid judges the result afterwards, so a badly written value may be stored before
 * it is refused. Image waits for the picture while FetchImage reports through callbacks, and both
 * share one kept copy and one acceptance test.
 */
#include "updater/UpdateInformation.h"

#include "updater/HTTPSSocket.h"
#include "updater/LiftException.h"
#include "updater/LiftLocale.h"
#include "updater/LiftVersion.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>
#include <cstdint>

namespace Lift {

using json = nlohmann::ordered_json;

namespace {

constexpr int kRequestTimeout = 5;
constexpr int kRedirectHops = 5;

// Without an application object there is no event queue to serve, so reading JSON also works
// outside a running application.
void LetEventsThrough()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

[[noreturn]] void CannotConvert(const std::string &key)
{
    throw LiftException(QStringLiteral("The value of ") + QString::fromStdString(key) +
                            QStringLiteral(" cannot be converted."),
                        QStringLiteral("Lift.JSONToProperties"));
}

// A member that is absent, null, an object or an array leaves the field as it is.
bool Scalar(const json &source, const char *key, const json *&value)
{
    // Runs before each plain field is read, which keeps a window responsive during a long list.
    // Other handlers can therefore run while a record is only partly filled.
    LetEventsThrough();
    const auto member = source.find(key);
    if (member == source.end() || member->is_null() || member->is_object() || member->is_array())
        return false;
    value = &*member;
    return true;
}

void Assign(const json &source, const char *key, QString &field)
{
    const json *value = nullptr;
    if (!Scalar(source, key, value))
        return;
    // Numbers and booleans are taken as their JSON text. A version written as the number 1.10 thus
    // arrives as 1.1, so it has to be quoted in the source.
    field =
        value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString::fromStdString(value->dump());
}

void Assign(const json &source, const char *key, bool &field)
{
    const json *value = nullptr;
    if (!Scalar(source, key, value))
        return;
    if (value->is_boolean()) {
        field = value->get<bool>();
    } else if (value->is_number()) {
        field = value->get<double>() != 0;
    } else {
        // Scalar has already excluded null, objects and arrays, so the value left here is text.
        // Anything but true or false, an empty text included, throws and ends the reading of this
        // record.
        const QString text = QString::fromStdString(value->get<std::string>()).trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            field = true;
        else if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            field = false;
        else
            CannotConvert(key);
    }
}

// A byte count: any JSON number (or number text) whose value is whole and not negative, written
// as 1048576, 1048576.0 or 1e6 alike. Anything else leaves -1, which makes the record invalid
// without failing the rest of the list.
void AssignByteCount(const json &source, const char *key, qint64 &field)
{
    const json *value = nullptr;
    if (!Scalar(source, key, value))
        return;
    // Below 2^53 every whole double is exact; no archive comes near it.
    constexpr double kLargest = 9007199254740992.0;
    // Set only once a value is known to be present, so an absent member keeps the field's earlier
    // value while an unusable one is marked with -1.
    field = -1;
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (double(number) < kLargest)
            field = qint64(number);
        return;
    }
    double number = -1;
    if (value->is_number()) {
        number = value->get<double>();
    } else if (value->is_string()) {
        bool ok = false;
        number = QString::fromStdString(value->get<std::string>()).trimmed().toDouble(&ok);
        if (!ok)
            number = -1;
    }
    // The range is tested before the conversion because converting a double outside the range of
    // qint64 is undefined. 1e6 passes as 1000000; 1.5 fails, since its floor is 1, and the field
    // stays -1.
    if (std::isfinite(number) && number >= 0 && number < kLargest && std::floor(number) == number)
        field = qint64(number);
}

// An absent member means the release has no download for that platform and gives nullptr. A member
// that is present must be an object: even null throws here, unlike in Scalar, where null counts as
// absent.
std::shared_ptr<BinaryInformation> BinaryFrom(const json &source, const char *key, bool executableNameRequired)
{
    const auto member = source.find(key);
    if (member == source.end())
        return nullptr;
    if (!member->is_object())
        CannotConvert(key);
    return std::make_shared<BinaryInformation>(executableNameRequired, *member);
}

// A missing download is not a fault. The reason is written only when the answer is true, so the
// caller's text survives otherwise.
bool BinaryIsInvalid(const std::shared_ptr<BinaryInformation> &binary, const QString &platform, QString &reason)
{
    if (!binary || binary->IsValid())
        return false;
    reason = platform + LiftLocale::kBinaryInfoInvalidReason() + QStringLiteral(": ") + binary->InvalidReason();
    return true;
}

} // namespace

void JSONToProperties(const json &source, UpdateInformation &target)
{
    if (!source.is_object())
        throw LiftException(QStringLiteral("A release is not a JSON object."), QStringLiteral("Lift.JSONToProperties"));
    Assign(source, "AppName", target.AppName);
    Assign(source, "ImageURL", target.ImageURL);
    Assign(source, "ImageHash", target.ImageHash);
    Assign(source, "MinimumRequiredVersion", target.MinimumRequiredVersion);
    Assign(source, "ReleaseNotes", target.ReleaseNotes);
    Assign(source, "RequiresPayment", target.RequiresPayment);
    Assign(source, "UseTransparency", target.UseTransparency);
    Assign(source, "Version", target.Version);
}

void JSONToProperties(const json &source, BinaryInformation &target)
{
    if (!source.is_object())
        throw LiftException(QStringLiteral("A download is not a JSON object."),
                            QStringLiteral("Lift.JSONToProperties"));
    Assign(source, "ExecutableName", target.ExecutableName);
    Assign(source, "Hash", target.Hash);
    // An unusable size becomes -1 instead of an exception, and HasBadSize finds it later.
    AssignByteCount(source, "Size", target.Size);
    Assign(source, "URL", target.URL);
}

UpdateInformation::UpdateInformation(const json &source)
{
    JSONToProperties(source, *this);
    MacBinary = BinaryFrom(source, "MacBinary", false);
    WindowsBinary = BinaryFrom(source, "WindowsBinary", true);
    LinuxBinary = BinaryFrom(source, "LinuxBinary", true);
}

// The one test both ways of fetching rely on: status 200, content that is neither empty nor too
// large, and, when the record names a hash, a matching MD5 in hexadecimal of either case. Without
// a hash the first three conditions decide.
bool UpdateInformation::AcceptImage(int status, const QByteArray &answer) const
{
    if (status != 200 || answer.isEmpty() || answer.size() > kMaxImageBytes)
        return false;
    const QString expected = ImageHash.trimmed();
    if (expected.isEmpty())
        return true;
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(answer, QCryptographicHash::Md5).toHex());
    return hash.compare(expected, Qt::CaseInsensitive) == 0;
}

// Blocks the caller until the picture is there or the attempt has failed. A failure gives an empty
// result and is not remembered, so the next call tries again.
QByteArray UpdateInformation::Image()
{
    if (!mImage.isEmpty())
        return mImage;
    const QString address = ImageURL.trimmed();
    if (address.isEmpty())
        return {};
    try {
        HTTPSSocket socket;
        socket.MaxBytes = kMaxImageBytes;
        const QString resolved = socket.GetRedirectAddress(address, kRequestTimeout, kRedirectHops);
        const QByteArray answer = socket.Get(resolved, kRequestTimeout);
        // Only a picture the server actually delivered is kept; anything else is tried again later.
        if (AcceptImage(socket.HTTPStatusCode(), answer))
            mImage = answer;
    } catch (const std::runtime_error &) {
        mImage.clear();
    }
    return mImage;
}

// False means no fetch was started or joined and done will not be called: the picture is already
// kept, there is no address or context, or the record is not owned by a shared_ptr. True means
// done is called once the fetch ends, whether or not a picture came, provided the contexts live
// that long.
bool UpdateInformation::FetchImage(QObject *context, std::function<void()> done)
{
    const QString address = ImageURL.trimmed();
    const std::weak_ptr<UpdateInformation> weak = weak_from_this();
    if (!mImage.isEmpty() || address.isEmpty() || weak.expired() || context == nullptr)
        return false;
    // Later callers join the running fetch, so several requests for one picture cost a single
    // download. The socket belongs to the context of the caller that started it.
    m_waiting.append({QPointer<QObject>(context), std::move(done)});
    if (m_fetching)
        return true;
    m_fetching = true;

    auto *socket = new HTTPSSocket(context);
    socket->MaxBytes = kMaxImageBytes;
    auto *timer = new QTimer(socket);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    auto ended = std::make_shared<bool>(false);
    // Once per fetch, whatever ends it: an answer, an error, the time-out or the context going.
    const auto end = [weak, socket, ended](int status, const QByteArray &answer) {
        if (*ended)
            return;
        *ended = true;
        // Signals are cut before the transfer is stopped, so stopping it cannot call back in here.
        // The deletion is deferred because this code may be running inside one of the socket's own
        // signals.
        socket->disconnect();
        socket->Disconnect();
        socket->deleteLater();
        const std::shared_ptr<UpdateInformation> self = weak.lock();
        if (!self)
            return;
        // Cleared before the callbacks run, and the waiting list is emptied first too, so a
        // callback may call FetchImage again and start a new fetch without disturbing this loop.
        self->m_fetching = false;
        if (self->AcceptImage(status, answer))
            self->mImage = answer;
        const auto waiting = std::exchange(self->m_waiting, {});
        for (const auto &[who, callback] : waiting) {
            if (who && callback)
                callback();
        }
    };
    // Covers a context destroyed in mid-fetch, which takes its child socket along. Without
    // resetting m_fetching, later calls would join a fetch that never ends. The waiting callbacks
    // are dropped uncalled.
    QObject::connect(socket, &QObject::destroyed, [weak, ended] {
        if (*ended)
            return;
        *ended = true;
        if (const std::shared_ptr<UpdateInformation> self = weak.lock()) {
            self->m_fetching = false;
            self->m_waiting.clear();
        }
    });
    QObject::connect(timer, &QTimer::timeout, socket, [end] { end(0, {}); });
    QObject::connect(socket, &HTTPSSocket::PageReceived, socket,
                     [end](const QString &, int status, const HTTPSSocket::Headers &, const QByteArray &content) {
                         end(status, content);
                     });
    QObject::connect(socket, &HTTPSSocket::Error, socket, [end](int) { end(0, {}); });
    socket->GetRedirectAddress(address, kRequestTimeout, kRedirectHops, [socket, timer](const QString &resolved) {
        // The timer starts only when the address is resolved, so its 5 * 1000 = 5000 ms cover the
        // download alone; resolving gets its own limit through the argument above.
        timer->start(kRequestTimeout * 1000);
        socket->Get(resolved);
    });
    return true;
}

// The next request downloads the picture again. A fetch already under way is not stopped and may
// fill it once more.
void UpdateInformation::DropImage()
{
    mImage.clear();
}

// Chosen when compiling; any system other than macOS and Windows takes the Linux download. The
// result is nullptr when the release has none for this platform.
std::shared_ptr<BinaryInformation> UpdateInformation::PlatformBinary() const
{
#if defined(Q_OS_MACOS)
    return MacBinary;
#elif defined(Q_OS_WIN)
    return WindowsBinary;
#else
    return LinuxBinary;
#endif
}

// Uses the same codes as VersionStringFor: 1.2.4B4 gives 2, and 1.3.4 (232), having no stage
// letter, gives 3.
qint64 UpdateInformation::StageCode() const
{
    static const QRegularExpression stage(QStringLiteral("[dab]"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = stage.match(Version);
    if (!match.hasMatch())
        return 3;
    const QChar letter = match.captured(0).at(0).toLower();
    return letter == QLatin1Char('d') ? 0 : letter == QLatin1Char('a') ? 1 : 2;
}

bool UpdateInformation::HasBadSize() const
{
    const auto bad = [](const std::shared_ptr<BinaryInformation> &binary) { return binary && binary->Size < 0; };
    return bad(MacBinary) || bad(WindowsBinary) || bad(LinuxBinary);
}

// Throws for a malformed version and gives 0 for an empty one; a version that passed IsInvalid
// does neither.
double UpdateInformation::VersionAsDouble() const
{
    return VersionToDouble(Version);
}

json UpdateInformation::ToJSON() const
{
    json object = json::object();
    object["AppName"] = AppName.toStdString();
    object["ImageURL"] = ImageURL.toStdString();
    // Optional members are left out when unset. For the downloads this matters on reading back,
    // because BinaryFrom takes an absent member as none but throws on null.
    if (!ImageHash.isEmpty())
        object["ImageHash"] = ImageHash.toStdString();
    if (LinuxBinary)
        object["LinuxBinary"] = LinuxBinary->ToJSON();
    if (MacBinary)
        object["MacBinary"] = MacBinary->ToJSON();
    object["MinimumRequiredVersion"] = MinimumRequiredVersion.toStdString();
    object["ReleaseNotes"] = ReleaseNotes.toStdString();
    object["RequiresPayment"] = RequiresPayment;
    object["UseTransparency"] = UseTransparency;
    object["Version"] = Version.toStdString();
    if (WindowsBinary)
        object["WindowsBinary"] = WindowsBinary->ToJSON();
    return object;
}

bool UpdateInformation::IsInvalid(QString &reason) const
{
    static const QRegularExpression versionForm(
        QStringLiteral(R"((?mi-Us)\A\d+(\.\d+){0,2}(?:[dab]\d+|\x20\(\d+\))?\z)"));
    if (!versionForm.match(Version).hasMatch()) {
        reason = LiftLocale::kVersionMustBeInFormReason() +
                 QStringLiteral(": 1, 1.2, 1.2.3, 1.2d4, 1.2a4, 1.2b4, 1.2.4b4, 1.3.4 (232), etc.");
        return true;
    }
    if (AppName.trimmed().isEmpty()) {
        reason = LiftLocale::kMissingAppNameReason();
        return true;
    }
    // Stops at the first faulty download, so the reason names one platform even when several are
    // invalid.
    return BinaryIsInvalid(MacBinary, QStringLiteral("Mac "), reason) ||
           BinaryIsInvalid(WindowsBinary, QStringLiteral("Windows "), reason) ||
           BinaryIsInvalid(LinuxBinary, QStringLiteral("Linux "), reason);
}

} // namespace Lift
