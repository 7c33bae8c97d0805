#pragma once

#include "updater/HTTPSSocket.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextBrowser;
class QTimer;

namespace Lift {
class UpdateChecker;
class UpdateInformation;
class UpdateInitiater;
class ZipShell;
} // namespace Lift

// The updater's only window: offers the newer releases, shows the chosen one's notes and picture,
// and carries it through download, check, unpacking and the hand-over for installation.
class LiftUpdateWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiftUpdateWindow)

public:
    enum Stage : qint64
    {
        Choosing = 0,
        Downloading = 1,
        Ready = 2,
        ErrorShown = 3,
        Cancelled = 4,
    };
    using Releases = QList<std::shared_ptr<Lift::UpdateInformation>>;

    // The open window, created and shown when there is none.
    static LiftUpdateWindow &Instance();
    // The open window or nullptr; creates nothing.
    static LiftUpdateWindow *Existing();
    static bool IsOpen() { return Existing() != nullptr; }
    ~LiftUpdateWindow() override;

    // Offers the releases (at least one), newest first, and shows the newest.
    void ChooseUpdate(const std::shared_ptr<Lift::UpdateChecker> &checker, const Releases &releases);
    void Cancel();

    QString AppName();
    void AppName(const QString &value);
    std::shared_ptr<Lift::UpdateInformation> SelectedUpdate;

    Stage CurrentStage() const { return m_currentStage; }
    const std::shared_ptr<Lift::UpdateChecker> &Checker() const { return m_checker; }
    const std::shared_ptr<Lift::UpdateInitiater> &Initiater() const { return m_initiater; }
    const QString &DownloadFile() const { return m_downloadFile; }
    const QString &StageFolder() const { return m_stageFolder; }
    const QStringList &DeleteOnCancel() const { return m_deleteOnCancel; }
    const QStringList &DeleteOnClose() const { return m_deleteOnClose; }
    const QImage &BackgroundImage() const { return m_backgroundImage; }
    // The releases in the versions pop-up's order.
    const Releases &Offered() const { return m_offered; }

    QLabel *lblMain() const { return m_lblMain; }
    QLabel *lblSecondary() const { return m_lblSecondary; }
    QLabel *lblVersions() const { return m_lblVersions; }
    QLabel *lblInstallMessage() const { return m_lblInstallMessage; }
    QTextBrowser *hvNotes() const { return m_hvNotes; }
    QComboBox *pumUpdates() const { return m_pumUpdates; }
    QPushButton *btnOK() const { return m_btnOK; }
    QPushButton *btnCancel() const { return m_btnCancel; }
    QPushButton *btnSkipVersion() const { return m_btnSkipVersion; }
    QProgressBar *pbProgress() const { return m_pbProgress; }
    Lift::HTTPSSocket *hsSocket() const { return m_hsSocket; }
    Lift::ZipShell *shZipper() const { return m_shZipper; }
    QTimer *tmrTimeout() const { return m_tmrTimeout; }

    // How the application quits (default App::Quit) and how a link is opened in the user's browser
    // (default QDesktopServices); tests replace them. An empty function restores the default.
    static void SetQuitHook(std::function<void(int exitCode)> quit);
    static void SetOpenUrlHook(std::function<void(const QUrl &url)> open);

    // Control events.
    void btnOK_Action();
    void btnCancel_Action();
    void btnSkipVersion_Action();
    void hsSocket_ReceiveProgress(qint64 bytesReceived, qint64 totalBytes);
    void hsSocket_DownloadComplete(const QString &url, int httpStatus, const Lift::HTTPSSocket::Headers &headers,
                                   const QString &file);
    void hsSocket_Error(int code);
    void shZipper_DecompressCompleted(const QString &archive, const QString &folder);
    void shZipper_Error();
    void pumUpdates_Change();
    void tmrTimeout_Action();
    void hvNotes_AnchorClicked(const QUrl &url);

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    LiftUpdateWindow();
    void CreateControls();
    void DisplayVersionInfo(const std::shared_ptr<Lift::UpdateInformation> &release);
    void ShowError(const QString &message);
    // The release's picture as far as it has come, or the default one.
    void ShowPicture(const std::shared_ptr<Lift::UpdateInformation> &release);
    // The unpacked release cannot be installed: says why and removes it. A fault of the release
    // (ofRelease) refuses its version for good; any other is CannotInstallNow.
    void Refuse(const QString &reason, bool ofRelease);
    // This machine keeps the release out for now: names the cause; the release is offered again.
    void CannotInstallNow(const QString &cause);
    // The chosen release is not offered again (until a newer one comes).
    void RefuseVersion();
    void RemoveStageFolder();
    // The window's Close handling, once: removals by stage, hand-over of a ready update. Without
    // letting events through (from the destructor) the removals are done directly.
    void HandleClose(bool letEventsThrough = true);

    // Held by every handler that lets pending events through: a window closed meanwhile (a click on
    // Cancel while a file is hashed, say) is deleted only once the last such handler has returned.
    class BusyScope final
    {
    public:
        explicit BusyScope(LiftUpdateWindow *window);
        ~BusyScope();
        BusyScope(const BusyScope &) = delete;
        BusyScope &operator=(const BusyScope &) = delete;

    private:
        LiftUpdateWindow *m_window;
    };
    void SetBackgroundImage(const QImage &picture);
    static void QuitApplication(int exitCode);
    // Stops whatever the window has under way and forgets the chosen release, as "Cancel" does.
    void StopUpdate();
    // A required release with no way round it: cancelling it ends the application.
    bool QuitsOnCancel() const;

    QLabel *m_lblMain = nullptr;
    QLabel *m_lblSecondary = nullptr;
    QLabel *m_label1 = nullptr;
    QTextBrowser *m_hvNotes = nullptr;
    QLabel *m_lblVersions = nullptr;
    QComboBox *m_pumUpdates = nullptr;
    QPushButton *m_btnSkipVersion = nullptr;
    QPushButton *m_btnCancel = nullptr;
    QProgressBar *m_pbProgress = nullptr;
    QLabel *m_lblInstallMessage = nullptr;
    QPushButton *m_btnOK = nullptr;
    Lift::HTTPSSocket *m_hsSocket = nullptr;
    // Resolves the download's address before hsSocket fetches it.
    QPointer<Lift::HTTPSSocket> m_resolver;
    Lift::ZipShell *m_shZipper = nullptr;
    QTimer *m_tmrTimeout = nullptr;

    std::shared_ptr<Lift::UpdateChecker> m_checker;
    std::shared_ptr<Lift::UpdateInitiater> m_initiater;
    Releases m_offered;
    Stage m_currentStage = Choosing;
    QStringList m_deleteOnCancel;
    QStringList m_deleteOnClose;
    QString m_downloadFile;
    QString mAppName;
    QImage m_backgroundImage;
    // The release whose notes and picture are shown.
    std::weak_ptr<Lift::UpdateInformation> m_shownRelease;
    // Links of the shown notes that ask for a new window; only these reach the browser.
    QList<QUrl> m_newWindowLinks;
    // The folder beside the installed application that the release is unpacked into.
    QString m_stageFolder;
    bool m_installAccepted = false;
    bool m_closeHandled = false;
    int m_busy = 0;
    bool m_deletePending = false;
};
