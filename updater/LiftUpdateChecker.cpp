#include "updater/LiftUpdateChecker.h"

#include "platform/QXUtils.h"
#include "platform/SystemLog.h"
#include "platform/widgets/Shell.h"
#include "platform/xFolders.h"
#include "updater/HTTPSSocket.h"
#include "updater/LiftException.h"
#include "updater/LiftFiles.h"
#include "updater/LiftLocale.h"
#include "updater/LiftMessageDialog.h"
#include "updater/LiftUpdateInitiater.h"
#include "updater/LiftUpdateWindow.h"
#include "updater/LiftVersion.h"
#include "updater/UpdateInformation.h"
#include "updater/UpdatePacket.h"
#include "updater/UpdateSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <nlohmann/json.hpp>

namespace Lift {

namespace {

void letEventsThrough()
{
    QCoreApplication::processEvents();
}

// A user-level Update.json in the updater's folder may override the shipped update address.
void applyUserSettings(const QString &folder, UpdateSettings &settings)
{
    QFile file(QDir(folder).filePath(QStringLiteral("Update.json")));
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        SystemLog::Write(QStringLiteral("Lift: cannot read ") + file.fileName());
        return;
    }
    const QByteArray text = file.readAll();
    const auto object = nlohmann::json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (!object.is_object()) {
        // A broken override must not fall back to the shipped address silently.
        SystemLog::Write(QStringLiteral("Lift: malformed ") + file.fileName() + QStringLiteral("; no check"));
        settings = UpdateSettings();
        return;
    }
    const auto apply = [&object](const char *key, QString &field) {
        const auto member = object.find(key);
        if (member != object.end() && member->is_string())
            field = QString::fromStdString(member->get<std::string>());
    };
    // Only the address may be overridden per user: the key that vouches for a release comes with
    // the installed application, never from a file the user's other programs can write.
    apply("UpdateURL", settings.UpdateURL);
}

} // namespace

UpdateChecker::UpdateChecker(const QString &folder) : m_prefs(folder)
{
    m_ignoreVersionsPref = m_prefs.LoadIgnoreVersions();
    m_refusedVersionsPref = m_prefs.LoadRefusedVersions();
}

UpdateChecker::~UpdateChecker()
{
    m_prefs.SaveIgnoreVersions(m_ignoreVersionsPref, m_refusedVersionsPref);
}

bool UpdateChecker::OSIsSupported()
{
    // The replacement script is written for Linux's tools.
#if defined(Q_OS_LINUX)
    return true;
#else
    return false;
#endif
}

bool UpdateChecker::UpdateWindowIsOpen() const
{
    return LiftUpdateWindow::IsOpen();
}

void UpdateChecker::IgnoreVersion(const QString &version)
{
    LiftPreferences::IgnoreVersion(m_ignoreVersionsPref, version);
}

void UpdateChecker::RefuseVersion(const QString &version)
{
    LiftPreferences::IgnoreVersion(m_refusedVersionsPref, version);
}

void UpdateChecker::ResetIgnored()
{
    m_ignoreVersionsPref.clear();
}

bool UpdateChecker::IsAllowed(qint64 mask) const
{
    if (mask == 0)
        return AllowedInteraction == 0;
    return (qint64(AllowedInteraction) & mask) == mask;
}

bool UpdateChecker::HandleError(const QString &message)
{
    if (!IsAllowed(kInteractionErrorDialog)) {
        mResult = CheckFailed;
        return false;
    }
    if (MessageDialog(Shell::MainWindow(), LiftLocale::kErrorOccurredMessage(), message, LiftLocale::kTryAgainButton(),
                      LiftLocale::kLaterButton()))
        return true;
    mResult = CheckFailed;
    return false;
}

bool UpdateChecker::BeginCheck()
{
    if (UpdateWindowIsOpen()) {
        mResult = WindowAlreadyOpen;
        return false;
    }
    if (!OSIsSupported()) {
        mResult = PlatformUnsupported;
        return false;
    }
    const QString app = TrueExecutableFile(ExecutableFile);
    const QString appParent = QFileInfo(app).path();
    if (app.isEmpty() || !QFileInfo(appParent).isWritable() || !IsWriteableRecursive(app)) {
        mResult = BundleNotWriteable;
        return false;
    }
    mDryRun = false;
    if (UpdateURL.trimmed().isEmpty())
        throw LiftException(LiftException::kErrorMissingUpdateURL(), QStringLiteral("Lift.UpdateChecker.Execute"));

    m_requestUrl = UpdateURL;
    return true;
}

bool UpdateChecker::HandleAnswer(int status, const QByteArray &response, bool tooLarge)
{
    if (status == 404) {
        mResult = NoNewerRelease;
        return true;
    }
    // A release list longer than any real one is dropped as it arrives, before any check.
    if (tooLarge)
        return !HandleError(LiftLocale::kErrorBadUpdateData());
    QByteArray body;
    QString error;
    switch (UpdatePacket::Verify(response, ServerPublicRSAKey, &body)) {
    case UpdatePacket::Check::Accepted:
        return ProcessUpdateData(body);
    case UpdatePacket::Check::NoUpdateData:
        error = LiftLocale::kErrorNoUpdateData();
        break;
    case UpdatePacket::Check::IncorrectMarker:
        error = LiftLocale::kErrorIncorrectPacketMarker();
        break;
    case UpdatePacket::Check::IncorrectSignature:
        error = LiftLocale::kErrorIncorrectPacketSignature();
        break;
    }
    return !HandleError(error);
}

void UpdateChecker::Execute()
{
    if (!BeginCheck())
        return;
    if (AllowRedirection) {
        HTTPSSocket resolver;
        m_requestUrl = resolver.GetRedirectAddress(m_requestUrl, kTimeoutSeconds, 5);
    }
    for (;;) {
        bool done = false;
        {
            HTTPSSocket socket;
            socket.MaxBytes = kMaxPacketBytes;
            const QByteArray response = socket.Get(m_requestUrl, kTimeoutSeconds);
            done = HandleAnswer(socket.HTTPStatusCode(), response, socket.TooLarge());
        }
        if (done)
            return;
        letEventsThrough();
    }
}

void UpdateChecker::ExecuteInBackground(std::function<void()> finished)
{
    m_finished = std::move(finished);
    bool started = false;
    try {
        started = BeginCheck();
    } catch (...) {
        m_finished = nullptr;
        throw;
    }
    if (!started) {
        Finish();
    } else if (AllowRedirection) {
        // Resolved in the background too: the application goes on meanwhile.
        auto self = shared_from_this();
        auto *resolver = new HTTPSSocket(QCoreApplication::instance());
        resolver->GetRedirectAddress(m_requestUrl, kTimeoutSeconds, 5, [self, resolver](const QString &address) {
            resolver->deleteLater();
            self->m_requestUrl = address;
            self->StartAttempt();
        });
    } else {
        StartAttempt();
    }
}

void UpdateChecker::StartAttempt()
{
    // The request runs while the application goes on; this checker lives until it has answered.
    auto self = shared_from_this();
    // Owned by the application object as well, so that a run that ends first still lets it go.
    auto *socket = new HTTPSSocket(QCoreApplication::instance());
    socket->MaxBytes = kMaxPacketBytes;
    auto *timer = new QTimer(socket);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    auto answered = std::make_shared<bool>(false);
    const auto answer = [self, socket, answered](int status, const QByteArray &response, bool tooLarge) {
        if (*answered)
            return;
        *answered = true;
        socket->disconnect();
        socket->Disconnect();
        socket->deleteLater();
        if (self->HandleAnswer(status, response, tooLarge))
            self->Finish();
        else
            QTimer::singleShot(0, [self] { self->StartAttempt(); });
    };
    QObject::connect(timer, &QTimer::timeout, socket, [answer] { answer(0, {}, false); });
    QObject::connect(socket, &HTTPSSocket::PageReceived, socket,
                     [answer](const QString &, int status, const HTTPSSocket::Headers &, const QByteArray &content) {
                         answer(status, content, false);
                     });
    QObject::connect(socket, &HTTPSSocket::Error, socket,
                     [answer](int code) { answer(0, {}, code == HTTPSSocket::kErrorTooLarge); });
    timer->start(kTimeoutSeconds * 1000);
    socket->Get(m_requestUrl);
}

void UpdateChecker::Finish()
{
    if (auto finished = std::exchange(m_finished, nullptr))
        finished();
}

bool UpdateChecker::ProcessUpdateData(const QByteArray &data)
{
    mResult = NoNewerRelease;
    try {
        const auto releases = nlohmann::ordered_json::parse(data.constData(), data.constData() + data.size());
        if (!releases.is_array())
            throw std::runtime_error("the release list is not an array");
        const double running = DryRun() ? -1 : VersionToDouble(AppVersionString());

        QList<std::shared_ptr<UpdateInformation>> offered;
        bool required = false;
        for (const auto &element : releases) {
            if (!element.is_object())
                throw std::runtime_error("a release is not an object");
            auto release = std::make_shared<UpdateInformation>(element);
            // A release that could not be installed is not offered again, required or not: a
            // newer release is. One whose download size is no byte count is left out alone.
            const bool qualifies = release->PlatformBinary() != nullptr && !release->HasBadSize() &&
                                   release->StageCode() >= AllowedStage && release->VersionAsDouble() > running &&
                                   !m_refusedVersionsPref.contains(release->Version);
            if (qualifies) {
                const bool isRequired = !release->MinimumRequiredVersion.isEmpty() &&
                                        VersionToDouble(release->MinimumRequiredVersion) > running;
                required = required || isRequired;
                if (!isRequired && HonorIgnored && m_ignoreVersionsPref.contains(release->Version))
                    mResult = SkippedReleasesOnly;
                else
                    offered.append(release);
            }
            letEventsThrough();
        }
        if (offered.isEmpty())
            return true;

        // Set before the window opens, so that a check that may not open it still tells the offer.
        mResult = required ? RequiredRelease : NewerReleases;
        if (IsAllowed(kInteractionUpdateWindow)) {
            LiftUpdateWindow &window = LiftUpdateWindow::Instance();
            window.ChooseUpdate(shared_from_this(), offered);
            QXUtils::SetWindowOnTop(Shell::MainWindow(), &window);
        }
        return true;
    } catch (const std::exception &) {
        return !HandleError(LiftLocale::kErrorBadUpdateData());
    }
}

void UpdateChecker::TestUpdate(const QString &data)
{
    if (UpdateWindowIsOpen()) {
        mResult = WindowAlreadyOpen;
        return;
    }
    mDryRun = true;
    const QByteArray bytes = data.toUtf8();
    while (!ProcessUpdateData(bytes))
        letEventsThrough();
}

void LiftCheck(const QString &appName)
{
    const QString appData = xFolders::ApplicationDataFolder();
    if (appData.isEmpty())
        throw std::runtime_error("no application-data folder");
    const QString folder = QDir(appData).filePath(appName);

    // What earlier runs left (a crash while an update was ready, say) goes now, and what this run
    // leaves goes as it quits; folders a running copy holds stay.
    const QString installed = UpdateInitiater::InstalledApplication();
    RemoveLeftovers(installed);
    if (QCoreApplication *application = QCoreApplication::instance()) {
        static QMetaObject::Connection atQuit;
        QObject::disconnect(atQuit);
        atQuit = QObject::connect(application, &QCoreApplication::aboutToQuit, application,
                                  [installed] { RemoveLeftovers(installed); });
    }

    UpdateSettings settings = UpdateSettings::Load();
    applyUserSettings(folder, settings);
    // Without an address there is nothing to check: the error Execute would raise, raised before
    // anything is written, the application folder walked or events let through while the main
    // window is still opening.
    if (settings.UpdateURL.trimmed().isEmpty())
        throw LiftException(LiftException::kErrorMissingUpdateURL(), QStringLiteral("Lift.UpdateChecker.Execute"));

    if (!xFolders::MakePrivatePath(folder))
        SystemLog::Write(QStringLiteral("Lift: cannot create ") + folder);
    auto checker = std::make_shared<UpdateChecker>(folder);
    checker->ServerPublicRSAKey = settings.ServerPublicRSAKey;
    checker->UpdateURL = settings.UpdateURL;
    // The main window opens at once; the update window or the retry dialog comes when the answer
    // does. The checker keeps itself alive until then.
    checker->ExecuteInBackground();
}

} // namespace Lift
