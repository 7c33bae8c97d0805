#pragma once

#include "updater/LiftPreferences.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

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
    void IgnoreVersion(const QString &version);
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
    bool HandleError(const QString &message);
    bool IsAllowed(qint64 mask) const;
    // True when done; false asks for the packet again.
    bool ProcessUpdateData(const QByteArray &data);

    LiftPreferences m_prefs;
    QStringList m_ignoreVersionsPref;
    bool mDryRun = false;
    qint64 mResult = NotChecked;
};

// The update check of one run, started as the main window opens.
void LiftCheck(const QString &appName);

} // namespace Lift
