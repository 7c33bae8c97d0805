#pragma once

#include "updater/LiftPreferences.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Lift {

// One update check: fetches the signed release list, keeps the releases newer than the running
// version that the user has not skipped, and offers them in the update window. Failures end in a
// result code, after a dialog that offers to try again.
class UpdateChecker final : public std::enable_shared_from_this<UpdateChecker>
{
public:
    enum ResultType : qint64
    {
        NotChecked = -9999,
        WindowAlreadyOpen = -100,
        PlatformUnsupported = -70,
        BundleNotWriteable = -50,
        CheckFailed = -1,
        NoNewerRelease = 0,
        SkippedReleasesOnly = 1,
        NewerReleases = 2,
        RequiredRelease = 3,
    };

    // Bits of AllowedInteraction that the check tests.
    static constexpr quint32 kInteractionErrorDialog = 8;
    static constexpr quint32 kInteractionUpdateWindow = 128;
    // Seconds one request may take.
    static constexpr int kTimeoutSeconds = 5;
    // Longest release list read; a longer answer is dropped as it arrives.
    static constexpr qint64 kMaxPacketBytes = 1024 * 1024;

    // folder: where the skipped versions are kept (its "Lift_Preferences").
    explicit UpdateChecker(const QString &folder);
    // Writes the skipped versions.
    ~UpdateChecker();
    UpdateChecker(const UpdateChecker &) = delete;
    UpdateChecker &operator=(const UpdateChecker &) = delete;

    quint32 AllowedInteraction = 0xFFFF;
    qint64 AllowedStage = 0;
    bool AllowRedirection = false;
    QImage DefaultImage;
    bool DefaultUseTransparency = true;
    bool HonorIgnored = true;
    bool QuitOnCancelIfRequired = true;
    QString ServerPublicRSAKey;
    QString UpdateURL;
    // The executable whose application folder must be writeable; empty means the running one.
    QString ExecutableFile;

    bool DryRun() const { return mDryRun; }
    // Runs the check. A blank UpdateURL throws LiftException; every other failure is a result.
    void Execute();
    // The same check without waiting for the server: returns once the request is sent (or the
    // check ended before one); the answer is handled as it comes, in the event loop, and finished
    // is called when the check has ended. The checker keeps itself alive until then (it must be
    // held by a shared pointer). A blank UpdateURL throws LiftException at once.
    void ExecuteInBackground(std::function<void()> finished = {});
    void IgnoreVersion(const QString &version);
    // A release of this version could not be installed: it is not offered again, required or not.
    void RefuseVersion(const QString &version);
    const QStringList &RefusedVersionsPref() const { return m_refusedVersionsPref; }
    void ResetIgnored();
    qint64 Result() const { return mResult; }
    // Processes a release list given as JSON text, without request or signature, as if the running
    // version were older than every release.
    void TestUpdate(const QString &data);
    bool UpdateWindowIsOpen() const;
    const QStringList &IgnoreVersionsPref() const { return m_ignoreVersionsPref; }
    const QString &PrefFile() const { return m_prefs.PrefFile(); }

    static bool OSIsSupported();

private:
    // The checks before any request; false when the check ends there (with its result).
    bool BeginCheck();
    // One answer of the server (status 0: none); true when the check is done, false to ask again.
    bool HandleAnswer(int status, const QByteArray &response, bool tooLarge);
    void StartAttempt();
    void Finish();
    bool HandleError(const QString &message);
    bool IsAllowed(qint64 mask) const;
    // True when done; false asks for the packet again.
    bool ProcessUpdateData(const QByteArray &data);

    LiftPreferences m_prefs;
    QStringList m_ignoreVersionsPref;
    QStringList m_refusedVersionsPref;
    QString m_requestUrl;
    std::function<void()> m_finished;
    bool mDryRun = false;
    qint64 mResult = NotChecked;
};

// The update check of one run, started as the main window opens.
void LiftCheck(const QString &appName);

} // namespace Lift
