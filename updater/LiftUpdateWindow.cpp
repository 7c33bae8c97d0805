#include "updater/LiftUpdateWindow.h"

#include "platform/Modal.h"
#include "platform/SystemLog.h"
#include "platform/widgets/Shell.h"
#include "updater/LiftFiles.h"
#include "updater/LiftHandOver.h"
#include "updater/LiftLocale.h"
#include "updater/LiftMessageDialog.h"
#include "updater/LiftUpdateChecker.h"
#include "updater/LiftUpdateInitiater.h"
#include "updater/LiftVersion.h"
#include "updater/UpdateInformation.h"
#include "updater/ZipShell.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QStorageInfo>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <numeric>

namespace {

LiftUpdateWindow *s_window = nullptr;

std::function<void(int)> &quitHook()
{
    static std::function<void(int)> hook;
    return hook;
}

std::function<void(const QUrl &)> &openUrlHook()
{
    static std::function<void(const QUrl &)> hook;
    return hook;
}

constexpr int kWidth = 660;
constexpr int kHeight = 419;
constexpr int kPictureSide = 148;
// A download that makes no progress for this long is abandoned.
constexpr int kTimeoutMs = 30000;
constexpr QRgb kSecondaryColour = 0x800040;
constexpr QRgb kLabelBlue = 0x0000FF;

QFont gillSans(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("Gill Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QFont smallSystemBold()
{
    QFont font = QApplication::font();
    font.setPixelSize(11);
    font.setBold(true);
    return font;
}

QLabel *makeLabel(QWidget *parent, const QRect &place, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(place);
    label->setAttribute(Qt::WA_TranslucentBackground);
    // Texts are filled in by plain replacement: a name or version is shown as it is, never as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

void colour(QWidget *w, QRgb rgb)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, QColor(rgb));
    w->setPalette(pal);
}

// The addresses of the links in html that ask for a new window (a target other than the page's
// own frames); other links stay inside the notes, where they go nowhere.
QList<QUrl> newWindowLinks(const QString &html)
{
    static const QRegularExpression anchor(QStringLiteral(R"(<a\b[^>]*>)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression target(QStringLiteral(R"RE(\btarget\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))RE"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression href(QStringLiteral(R"RE(\bhref\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))RE"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto value = [](const QRegularExpressionMatch &m) -> QString {
        return m.captured(1) + m.captured(2) + m.captured(3);
    };
    QList<QUrl> links;
    for (auto it = anchor.globalMatch(html); it.hasNext();) {
        const QString tag = it.next().captured(0);
        const QRegularExpressionMatch t = target.match(tag);
        const QRegularExpressionMatch h = href.match(tag);
        if (!t.hasMatch() || !h.hasMatch())
            continue;
        const QString frame = value(t).trimmed().toLower();
        if (frame.isEmpty() || frame == QLatin1String("_self") || frame == QLatin1String("_parent") ||
            frame == QLatin1String("_top"))
            continue;
        QString address = value(h).trimmed();
        address.replace(QLatin1String("&amp;"), QLatin1String("&"));
        links.append(QUrl(address));
    }
    return links;
}

// The bytes as a picture, read by the image reader alone: the format is told by the content, never
// by the address, and a picture that would take more memory than any release picture is refused.
QImage decodedPicture(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(64); // megabytes
    return reader.read();
}

// Half-opaque copy that keeps the picture's own transparent parts.
QImage fadedCopy(const QImage &picture)
{
    QImage faded(picture.size(), QImage::Format_ARGB32_Premultiplied);
    faded.fill(Qt::transparent);
    QPainter p(&faded);
    p.setOpacity(0.5);
    p.drawImage(0, 0, picture);
    return faded;
}

} // namespace

LiftUpdateWindow &LiftUpdateWindow::Instance()
{
    if (s_window == nullptr) {
        s_window = new LiftUpdateWindow();
        s_window->show();
    }
    return *s_window;
}

LiftUpdateWindow *LiftUpdateWindow::Existing()
{
    return s_window;
}

void LiftUpdateWindow::SetQuitHook(std::function<void(int)> quit)
{
    quitHook() = std::move(quit);
}

void LiftUpdateWindow::SetOpenUrlHook(std::function<void(const QUrl &)> open)
{
    openUrlHook() = std::move(open);
}

LiftUpdateWindow::LiftUpdateWindow() : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(LiftLocale::kWindowTitle());
    setFixedSize(kWidth, kHeight);
    if (const QScreen *screen = QApplication::primaryScreen()) {
        QRect bounds(QPoint(0, 0), size());
        bounds.moveCenter(screen->availableGeometry().center());
        move(bounds.topLeft());
    }
    CreateControls();
}

LiftUpdateWindow::~LiftUpdateWindow()
{
    // Gone with the main window at the end of the run without a close of its own: the same clean-up
    // and hand-over as when it closes, without running events inside a destructor.
    HandleClose(false);
}

void LiftUpdateWindow::CreateControls()
{
    m_lblMain = makeLabel(this, QRect(149, 14, 491, 20), QString());
    m_lblMain->setFont(gillSans(14, true));
    colour(m_lblMain, 0x000000);

    m_lblSecondary = makeLabel(this, QRect(149, 39, 491, 42), QString());
    m_lblSecondary->setFont(gillSans(12, false));
    m_lblSecondary->setWordWrap(true);
    m_lblSecondary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    colour(m_lblSecondary, kSecondaryColour);

    m_label1 = makeLabel(this, QRect(149, 85, 123, 20), LiftLocale::kReleaseNotesLabel());
    m_label1->setFont(smallSystemBold());
    colour(m_label1, kLabelBlue);

    m_hvNotes = new QTextBrowser(this);
    m_hvNotes->setGeometry(149, 107, 491, 213);
    m_hvNotes->setFrameShape(QFrame::NoFrame);
    // Links never navigate inside the notes; they go to the user's browser.
    m_hvNotes->setOpenLinks(false);
    m_hvNotes->setOpenExternalLinks(false);
    connect(m_hvNotes, &QTextBrowser::anchorClicked, this, &LiftUpdateWindow::hvNotes_AnchorClicked);

    m_lblVersions = makeLabel(this, QRect(20, 166, 117, 20), LiftLocale::kVersionsLabel());
    m_lblVersions->setFont(smallSystemBold());
    colour(m_lblVersions, kLabelBlue);

    m_pumUpdates = new QComboBox(this);
    m_pumUpdates->setGeometry(20, 189, 117, 20);
    connect(m_pumUpdates, &QComboBox::currentIndexChanged, this, &LiftUpdateWindow::pumUpdates_Change);

    m_btnSkipVersion = new QPushButton(LiftLocale::kSkipVersionButton(), this);
    m_btnSkipVersion->setGeometry(407, 337, 98, 20);
    m_btnSkipVersion->setAutoDefault(false);
    connect(m_btnSkipVersion, &QPushButton::clicked, this, &LiftUpdateWindow::btnSkipVersion_Action);

    m_btnCancel = new QPushButton(LiftLocale::kRemindMeLaterButton(), this);
    m_btnCancel->setGeometry(517, 337, 123, 20);
    m_btnCancel->setAutoDefault(false);
    connect(m_btnCancel, &QPushButton::clicked, this, &LiftUpdateWindow::btnCancel_Action);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, m_btnCancel, &QPushButton::click);

    m_pbProgress = new QProgressBar(this);
    m_pbProgress->setGeometry(20, 369, 117, 20);
    m_pbProgress->setRange(0, 0);
    m_pbProgress->setValue(0);
    m_pbProgress->setTextVisible(false);
    m_pbProgress->hide();

    m_lblInstallMessage = makeLabel(this, QRect(149, 369, 334, 20), LiftLocale::kDownloadingMessage());
    m_lblInstallMessage->setWordWrap(true);
    m_lblInstallMessage->hide();

    m_btnOK = new QPushButton(LiftLocale::kInstallButton(), this);
    m_btnOK->setGeometry(517, 369, 123, 20);
    m_btnOK->setDefault(true);
    connect(m_btnOK, &QPushButton::clicked, this, &LiftUpdateWindow::btnOK_Action);

    m_hsSocket = new Lift::HTTPSSocket(this);
    connect(m_hsSocket, &Lift::HTTPSSocket::ReceiveProgress, this,
            [this](qint64 received, qint64 total, const QByteArray &) { hsSocket_ReceiveProgress(received, total); });
    connect(m_hsSocket, &Lift::HTTPSSocket::DownloadComplete, this, &LiftUpdateWindow::hsSocket_DownloadComplete);
    connect(m_hsSocket, &Lift::HTTPSSocket::Error, this, &LiftUpdateWindow::hsSocket_Error);

    m_shZipper = new Lift::ZipShell(this);
    m_shZipper->SetMode(Lift::ZipShell::Asynchronous);
    connect(m_shZipper, &Lift::ZipShell::DecompressCompleted, this, &LiftUpdateWindow::shZipper_DecompressCompleted);
    connect(m_shZipper, &Lift::ZipShell::Error, this, &LiftUpdateWindow::shZipper_Error);

    m_tmrTimeout = new QTimer(this);
    m_tmrTimeout->setInterval(kTimeoutMs);
    m_tmrTimeout->setSingleShot(true);
    m_tmrTimeout->setTimerType(Qt::PreciseTimer);
    connect(m_tmrTimeout, &QTimer::timeout, this, &LiftUpdateWindow::tmrTimeout_Action);
}

QString LiftUpdateWindow::AppName()
{
    if (mAppName.isEmpty())
        mAppName = LiftLocale::kThisApplication();
    return mAppName;
}

void LiftUpdateWindow::AppName(const QString &value)
{
    mAppName = value;
}

void LiftUpdateWindow::SetBackgroundImage(const QImage &picture)
{
    m_backgroundImage = picture;
    update();
}

void LiftUpdateWindow::ChooseUpdate(const std::shared_ptr<Lift::UpdateChecker> &checker, const Releases &releases)
{
    const BusyScope busy(this);
    m_checker = checker;
    m_currentStage = Choosing;

    // Newest first; releases of equal version keep the reverse of their given order.
    QList<double> keys;
    keys.reserve(releases.size());
    for (const auto &release : releases)
        keys.append(release->VersionAsDouble());
    QList<qsizetype> order(releases.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) { return keys[a] < keys[b]; });
    std::reverse(order.begin(), order.end());

    m_offered.clear();
    {
        const QSignalBlocker block(m_pumUpdates);
        m_pumUpdates->clear();
        for (const qsizetype i : order) {
            m_offered.append(releases[i]);
            m_pumUpdates->addItem(releases[i]->Version);
        }
        m_pumUpdates->setCurrentIndex(0);
    }
    pumUpdates_Change();

    // The choice is shown only when there is one to make.
    m_lblVersions->setVisible(releases.size() != 1);
    m_pumUpdates->setVisible(releases.size() != 1);
}

void LiftUpdateWindow::DisplayVersionInfo(const std::shared_ptr<Lift::UpdateInformation> &release)
{
    AppName(release->AppName);
    QString secondary;
    if (m_pumUpdates->count() == 1)
        secondary =
            LiftLocale::Fill(LiftLocale::kSecondaryNoticeOne(), QStringLiteral("<<NewVersion>>"), release->Version);
    else
        secondary = LiftLocale::kSecondaryNoticeMultiple();
    m_lblMain->setText(LiftLocale::Fill(LiftLocale::kMainNotice(), QStringLiteral("<<AppName>>"), AppName()));
    m_lblSecondary->setText(LiftLocale::Fill(secondary, QStringLiteral("<<ThisVersion>>"), Lift::AppVersionString()));

    // The picture comes in the background: meanwhile (and without one) the default is shown.
    m_shownRelease = release;
    ShowPicture(release);
    if (release->FetchedImage().isEmpty()) {
        const std::weak_ptr<Lift::UpdateInformation> weak = release;
        release->FetchImage(this, [this, weak] {
            const std::shared_ptr<Lift::UpdateInformation> fetched = weak.lock();
            if (fetched && fetched == m_shownRelease.lock())
                ShowPicture(fetched);
        });
    }

    const QString notes = release->ReleaseNotes.isEmpty()
                              ? QStringLiteral("<b>") + LiftLocale::kNoUpdateInfoMessage() + QStringLiteral("</b>")
                              : release->ReleaseNotes;
    m_newWindowLinks = newWindowLinks(notes);
    m_hvNotes->setHtml(notes);
}

void LiftUpdateWindow::ShowPicture(const std::shared_ptr<Lift::UpdateInformation> &release)
{
    const QByteArray bytes = release->FetchedImage();
    QImage picture = decodedPicture(bytes);
    // A picture that cannot be decoded is not kept: it is fetched again the next time.
    if (picture.isNull() && !bytes.isEmpty())
        release->DropImage();
    bool transparent = release->UseTransparency;
    if (picture.isNull() && m_checker) {
        picture = m_checker->DefaultImage;
        transparent = m_checker->DefaultUseTransparency;
    }
    if (!picture.isNull() && transparent)
        picture = fadedCopy(picture);
    SetBackgroundImage(picture);
}

void LiftUpdateWindow::ShowError(const QString &message)
{
    m_lblInstallMessage->setText(message.trimmed().isEmpty() ? LiftLocale::kGenericErrorMessage() : message);
    m_lblInstallMessage->show();
    m_pbProgress->hide();
    m_btnOK->setEnabled(false);
    m_btnCancel->setText(LiftLocale::kTryLaterButton());
    m_btnSkipVersion->hide();
    m_currentStage = ErrorShown;
}

void LiftUpdateWindow::QuitApplication(int exitCode)
{
    if (quitHook())
        quitHook()(exitCode);
    else
        Shell::Quit(exitCode);
}

void LiftUpdateWindow::Cancel()
{
    StopUpdate();
    if (QuitsOnCancel())
        QuitApplication(0);
    else
        close();
}

void LiftUpdateWindow::StopUpdate()
{
    m_currentStage = Cancelled;
    SelectedUpdate.reset();
    if (m_initiater) {
        m_initiater->Cancel();
        m_initiater.reset();
    }
    Lift::CancelUpdate();
    delete m_resolver;
    if (m_hsSocket->IsConnected())
        m_hsSocket->Disconnect();
    if (m_shZipper->IsRunning())
        m_shZipper->Close();
    m_tmrTimeout->stop();
}

bool LiftUpdateWindow::QuitsOnCancel() const
{
    return m_checker && m_checker->QuitOnCancelIfRequired && !m_checker->DryRun() &&
           m_checker->Result() == Lift::UpdateChecker::RequiredRelease;
}

LiftUpdateWindow::BusyScope::BusyScope(LiftUpdateWindow *window) : m_window(window)
{
    ++m_window->m_busy;
}

LiftUpdateWindow::BusyScope::~BusyScope()
{
    if (--m_window->m_busy == 0 && m_window->m_deletePending)
        m_window->deleteLater();
}

void LiftUpdateWindow::closeEvent(QCloseEvent *event)
{
    // Closed by the user through the window manager: that is "Cancel", in every stage. Closes the
    // application makes as it quits are not spontaneous and hand a ready update over.
    if (event->spontaneous() && m_currentStage != Cancelled && !m_installAccepted) {
        const BusyScope busy(this);
        StopUpdate();
        if (QuitsOnCancel())
            QTimer::singleShot(0, qApp, [] { QuitApplication(0); });
    }
    {
        const BusyScope busy(this);
        HandleClose();
    }
    event->accept();
    // A closed window is gone; it is deleted once no handler of it is still running.
    if (m_busy == 0)
        deleteLater();
    else
        m_deletePending = true;
}

void LiftUpdateWindow::HandleClose(bool letEventsThrough)
{
    if (m_closeHandled)
        return;
    m_closeHandled = true;
    const auto remove = [letEventsThrough](const QString &item) {
        if (letEventsThrough) {
            Lift::DeleteRecursive(item);
        } else if (QFileInfo(item).isDir() && !QFileInfo(item).isSymLink()) {
            QDir(item).removeRecursively();
            Lift::ReleaseFolder(item);
        } else {
            QFile::remove(item);
        }
    };
    if (m_currentStage == Cancelled) {
        for (const QString &item : std::as_const(m_deleteOnCancel))
            remove(item);
    }
    for (const QString &item : std::as_const(m_deleteOnClose))
        remove(item);
    // Closing while ready (the application quits without either button) lets the prepared update go
    // ahead: the application carries it out at the very end, never while it still runs. Otherwise
    // the folder it was unpacked into goes.
    if (m_currentStage == Ready && m_initiater) {
        Lift::StartUpdate(m_initiater);
    } else if (!m_stageFolder.isEmpty()) {
        remove(m_stageFolder);
        // Held until here even where the folder could not be removed whole.
        Lift::ReleaseFolder(m_stageFolder);
        m_stageFolder.clear();
    }
    // A closed window is gone: the accessor makes a new one.
    if (s_window == this)
        s_window = nullptr;
}

void LiftUpdateWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_backgroundImage.isNull())
        p.drawImage(QRect(0, 0, kPictureSide, kPictureSide), m_backgroundImage);
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.setBrush(Qt::NoBrush);
    const QRect notes = m_hvNotes->geometry();
    // One point outside the viewer on every side: left - 1, top - 1, width + 2, height + 2.
    p.drawRect(QRect(notes.left() - 1, notes.top() - 1, notes.width() + 1, notes.height() + 1));
}

void LiftUpdateWindow::btnOK_Action()
{
    const BusyScope busy(this);
    if (m_currentStage == Ready) {
        m_installAccepted = true;
        Lift::StartUpdate(m_initiater);
        // Every other window in front of this one, in their own order.
        const QWidgetList windows = QApplication::topLevelWidgets();
        if (std::any_of(windows.cbegin(), windows.cend(),
                        [this](const QWidget *w) { return w != this && w->isVisible(); }))
            lower();
        QuitApplication(0);
        return;
    }
    if (m_currentStage != Choosing)
        return;

    const int row = m_pumUpdates->currentIndex();
    if (row < 0 || row >= m_offered.size())
        return;
    const std::shared_ptr<Lift::UpdateInformation> release = m_offered[row];
    if (release->RequiresPayment &&
        !Lift::MessageDialog(this, LiftLocale::kPaymentRequiredMessage(), QString(), LiftLocale::kProceedButton(), {}))
        return;

    SelectedUpdate = release;
    m_btnOK->setEnabled(false);
    m_btnCancel->setText(LiftLocale::kStopButton());
    m_btnSkipVersion->hide();
    m_pbProgress->show();
    m_lblInstallMessage->show();
    m_pumUpdates->setEnabled(false);
    m_currentStage = Downloading;

    if (m_checker && m_checker->DryRun()) {
        m_lblInstallMessage->setText(LiftLocale::kDryRunMessage());
        return;
    }
    m_lblInstallMessage->setText(LiftLocale::kDownloadingMessage());

    const std::shared_ptr<Lift::BinaryInformation> binary = release->PlatformBinary();
    const QString folder = Lift::GetTemporaryFolder();
    if (folder.isEmpty() || !binary) {
        ShowError(QString());
        return;
    }
    m_deleteOnCancel.append(folder);
    const QString name = binary->FileName();
    if (name.isEmpty()) {
        ShowError(QString()); // no name to store the archive under
        return;
    }
    m_downloadFile = QDir(folder).filePath(name);
    m_deleteOnClose.append(m_downloadFile);
    // The release is unpacked beside the installed application, so nothing of the download folder
    // is needed once the window closes, in whatever stage.
    m_deleteOnClose.append(folder);

    // The address is resolved in the background: the window answers (Stop) meanwhile.
    delete m_resolver;
    m_resolver = new Lift::HTTPSSocket(this);
    const qint64 maxBytes = binary->MaxBytes();
    m_resolver->GetRedirectAddress(binary->URL, Lift::UpdateChecker::kTimeoutSeconds, 5,
                                   [this, maxBytes](const QString &address) {
                                       if (m_resolver)
                                           m_resolver->deleteLater();
                                       if (m_currentStage != Downloading)
                                           return; // cancelled while the address was resolved
                                       // Never more than the signed record says the archive holds.
                                       m_hsSocket->MaxBytes = maxBytes;
                                       m_hsSocket->Get(address, m_downloadFile);
                                       m_tmrTimeout->start();
                                   });
}

void LiftUpdateWindow::btnCancel_Action()
{
    Cancel();
}

void LiftUpdateWindow::hsSocket_ReceiveProgress(qint64 bytesReceived, qint64 totalBytes)
{
    if (m_currentStage == Cancelled)
        return;
    qint64 r = bytesReceived;
    qint64 t = totalBytes;
    if (t > 1000) {
        const qint64 d = t / 1000;
        t /= d;
        r /= d;
    }
    m_pbProgress->setRange(0, int(std::max<qint64>(t, 0)));
    m_pbProgress->setValue(int(std::clamp<qint64>(r, 0, std::max<qint64>(t, 0))));
    m_tmrTimeout->start();
}

void LiftUpdateWindow::hsSocket_DownloadComplete(const QString &, int httpStatus, const Lift::HTTPSSocket::Headers &,
                                                 const QString &file)
{
    const BusyScope busy(this);
    if (m_currentStage == Cancelled)
        return;
    m_pbProgress->setRange(0, 0);
    m_pbProgress->setValue(0);
    m_tmrTimeout->stop();
    if (httpStatus != 200) {
        ShowError(QString());
        return;
    }

    const std::shared_ptr<Lift::BinaryInformation> binary = SelectedUpdate ? SelectedUpdate->PlatformBinary() : nullptr;
    const QString expected = binary ? binary->Hash.trimmed() : QString();
    const QString computed = Lift::HashOfFile(file);
    if (m_currentStage == Cancelled)
        return; // cancelled while the file was read
    // A record without a hash never passes; the release's file is not the one it vouches for.
    if (expected.isEmpty() || (!computed.isEmpty() && computed.compare(expected, Qt::CaseInsensitive) != 0)) {
        SystemLog::Write(computed + QLatin1Char(' ') + QFileInfo(file).absoluteFilePath());
        SystemLog::Write(expected);
        RefuseVersion();
        ShowError(LiftLocale::kBadDownloadMessage());
        return;
    }
    if (computed.isEmpty()) {
        // The download cannot be read back here: this machine's trouble, not the release's.
        SystemLog::Write(QStringLiteral("Lift: cannot read ") + QFileInfo(file).absoluteFilePath());
        ShowError(QString());
        return;
    }

    m_lblInstallMessage->setText(LiftLocale::kProcessingFileMessage());
    // Unpacked beside the installed application, on its file system: the swap after the quit is
    // then two renames.
    const QString installed =
        Lift::UpdateInitiater::InstalledApplication(m_checker ? m_checker->ExecutableFile : QString());
    const QString parent = installed.isEmpty() ? QString() : QFileInfo(installed).path();
    m_stageFolder = installed.isEmpty() ? QString() : Lift::GetStagingFolder(installed);
    if (m_stageFolder.isEmpty()) {
        SystemLog::Write(QStringLiteral("Lift: no folder for the update beside ") + installed);
        CannotInstallNow(
            LiftLocale::Fill(LiftLocale::kFolderNotWriteableReason(), QStringLiteral("<<Folder>>"), parent));
        return;
    }
    // The disk must hold the whole release before anything is written: a disk filled to the last
    // byte harms more than the update (the books may live there too).
    const std::optional<qint64> needed = Lift::ZipShell::UnpackedSize(file);
    if (!needed) {
        Refuse(QStringLiteral("the archive cannot be read"), true);
        return;
    }
    const QStorageInfo disk(m_stageFolder);
    if (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < *needed) {
        const qint64 megabytes = (*needed + 999999) / 1000000;
        CannotInstallNow(LiftLocale::Fill(
            LiftLocale::Fill(LiftLocale::kNotEnoughSpaceReason(), QStringLiteral("<<Folder>>"), parent),
            QStringLiteral("<<Size>>"), QString::number(megabytes)));
        return;
    }
    m_shZipper->Decompress(file, m_stageFolder);
}

void LiftUpdateWindow::hsSocket_Error(int code)
{
    if (m_hsSocket->IsConnected())
        m_hsSocket->Disconnect();
    m_tmrTimeout->stop();
    if (m_currentStage == Cancelled)
        return;
    if (code == Lift::HTTPSSocket::kErrorTooLarge) {
        ShowError(LiftLocale::kDownloadTooLargeMessage());
        return;
    }
    ShowError(LiftLocale::kGenericErrorMessage() + QStringLiteral("  (") + QString::number(code) + QLatin1Char(')'));
}

void LiftUpdateWindow::shZipper_DecompressCompleted(const QString &archive, const QString &folder)
{
    Lift::DeleteRecursive(archive);
    if (m_currentStage == Cancelled)
        return;

    const QStringList items =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    if (!SelectedUpdate) {
        ShowError(QString());
        return;
    }
    QString found;
    for (const QString &name : items) {
        if (!name.startsWith(QLatin1Char('.')) && !name.startsWith(QLatin1Char('_'))) {
            found = QDir(folder).filePath(name);
            break;
        }
    }
    const std::shared_ptr<Lift::BinaryInformation> binary = SelectedUpdate->PlatformBinary();
    // The new application is a folder of its own; anything else could never be moved into place,
    // and "Ready to install" would only fail once the user has quit.
    const QFileInfo application(found);
    if (found.isEmpty() || !binary || !application.isDir() || application.isSymLink()) {
        Refuse(QStringLiteral("the release holds no application folder"), true);
        return;
    }

    // Every check of the installation runs now: a release that cannot be installed is never
    // offered for it.
    auto initiater = std::make_shared<Lift::UpdateInitiater>();
    initiater->ReplacementAppFolder = found;
    initiater->ReplacementExecutableName = binary->ExecutableName;
    initiater->StageFolder = m_stageFolder;
    if (m_checker)
        initiater->RunningExecutable = m_checker->ExecutableFile;
    bool ofRelease = false;
    const QString reason = initiater->Prepare(m_shZipper->UnpackedWithoutModes(), &ofRelease);
    if (!reason.isEmpty()) {
        initiater->Cancel();
        Refuse(reason, ofRelease);
        return;
    }
    m_initiater = initiater;

    m_btnOK->setEnabled(true);
    m_btnOK->setText(LiftLocale::kQuitButton());
    m_btnCancel->show();
    m_btnCancel->setText(LiftLocale::kCancelButton());
    m_pbProgress->hide();
    m_lblInstallMessage->setText(LiftLocale::kReadyMessage());
    m_lblInstallMessage->show();
    // What the installed folder holds beyond the release is named: it goes along into the new one.
    if (!initiater->CarriedItems.isEmpty())
        m_lblSecondary->setText(LiftLocale::Fill(LiftLocale::kKeptItemsMessage(), QStringLiteral("<<Items>>"),
                                                 initiater->CarriedItems.join(QStringLiteral(", "))));
    m_currentStage = Ready;
}

void LiftUpdateWindow::shZipper_Error()
{
    if (m_currentStage == Cancelled)
        return;
    // An archive that is unsafe or says two things is the release's fault; a tool that failed
    // (a full disk, say) is not.
    if (m_shZipper->ArchiveRefused()) {
        Refuse(QStringLiteral("the archive is unsafe or inconsistent"), true);
        return;
    }
    // Whatever the tool wrote goes at once.
    RemoveStageFolder();
    ShowError(QString());
}

void LiftUpdateWindow::RefuseVersion()
{
    // Not offered again until a newer release comes.
    if (m_checker && SelectedUpdate)
        m_checker->RefuseVersion(SelectedUpdate->Version);
}

void LiftUpdateWindow::Refuse(const QString &reason, bool ofRelease)
{
    if (!ofRelease) {
        CannotInstallNow(reason);
        return;
    }
    SystemLog::Write(QStringLiteral("Lift: the update cannot be installed: ") + reason);
    RemoveStageFolder();
    RefuseVersion();
    ShowError(LiftLocale::kCannotInstallMessage());
    m_lblSecondary->setText(LiftLocale::kCannotInstallMessage() + QLatin1Char(' ') + reason.left(1).toUpper() +
                            reason.mid(1) + QLatin1Char('.'));
}

void LiftUpdateWindow::CannotInstallNow(const QString &cause)
{
    SystemLog::Write(QStringLiteral("Lift: the update cannot be installed now: ") + cause);
    RemoveStageFolder();
    ShowError(LiftLocale::kCannotInstallNowMessage());
    m_lblSecondary->setText(LiftLocale::kCannotInstallNowMessage().chopped(1) + QStringLiteral(": ") + cause +
                            QLatin1Char('.'));
}

void LiftUpdateWindow::RemoveStageFolder()
{
    if (!m_stageFolder.isEmpty()) {
        QDir(m_stageFolder).removeRecursively();
        Lift::ReleaseFolder(m_stageFolder);
        m_stageFolder.clear();
    }
}

void LiftUpdateWindow::tmrTimeout_Action()
{
    if (m_hsSocket->IsConnected())
        m_hsSocket->Disconnect();
    ShowError(LiftLocale::kTimedOutMessage());
}

void LiftUpdateWindow::btnSkipVersion_Action()
{
    const BusyScope busy(this);
    const int row = m_pumUpdates->currentIndex();
    if (row < 0 || row >= m_offered.size())
        return;
    const std::shared_ptr<Lift::UpdateInformation> release = m_offered[row];

    bool required = false;
    if (!release->MinimumRequiredVersion.isEmpty()) {
        try {
            required = Lift::VersionToDouble(Lift::AppVersionString()) <
                       Lift::VersionToDouble(release->MinimumRequiredVersion);
        } catch (const std::exception &) {
            required = true; // the check converted it already; a text it cannot read is not skipped
        }
    }
    if (required) {
        Modal::Get().MsgBox(LiftLocale::Fill(LiftLocale::kCannotSkipVersionsMessage(), QStringLiteral("<<Version>>"),
                                             release->MinimumRequiredVersion));
        return;
    }
    if (m_checker)
        m_checker->IgnoreVersion(release->Version);

    if (m_pumUpdates->count() == 1) {
        SelectedUpdate.reset();
        Lift::CancelUpdate();
        close();
        return;
    }
    {
        const QSignalBlocker block(m_pumUpdates);
        m_offered.removeAt(row);
        m_pumUpdates->removeItem(row);
        m_pumUpdates->setCurrentIndex(0);
    }
    pumUpdates_Change();
}

void LiftUpdateWindow::pumUpdates_Change()
{
    const BusyScope busy(this);
    const int row = m_pumUpdates->currentIndex();
    if (row < 0) {
        if (m_pumUpdates->count() > 0)
            m_pumUpdates->setCurrentIndex(0);
        return;
    }
    if (row < m_offered.size())
        DisplayVersionInfo(m_offered[row]);
}

void LiftUpdateWindow::hvNotes_AnchorClicked(const QUrl &url)
{
    // A link inside the notes goes nowhere; one that asks for a new window opens in the browser,
    // and only web and mail addresses leave the application.
    if (!m_newWindowLinks.contains(url))
        return;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto"))
        return;
    if (openUrlHook())
        openUrlHook()(url);
    else
        QDesktopServices::openUrl(url);
}
