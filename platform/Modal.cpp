#include "platform/Modal.h"

#include "platform/SystemLog.h"

#include <QObject>

namespace {

// In place until the application or a test installs another: nothing is shown, every
// question is answered "no" and every dialog cancelled, so headless runs never block.
class SilentModal final : public ModalInterface
{
public:
    void MsgBox(const QString &text) override { SystemLog::Write(QLatin1String("Message: ") + text); }
    bool AskYesNo(const QString &text) override
    {
        SystemLog::Write(QLatin1String("Question (answered no): ") + text);
        return false;
    }
    QString OpenFile(const FileDialogRequest &request) override
    {
        SystemLog::Write(QLatin1String("Open dialog (cancelled): ") + request.title);
        return QString();
    }
    QStringList OpenFiles(const FileDialogRequest &request) override
    {
        SystemLog::Write(QLatin1String("Open dialog (cancelled): ") + request.title);
        return QStringList();
    }
    QString SaveFile(const FileDialogRequest &request) override
    {
        SystemLog::Write(QLatin1String("Save dialog (cancelled): ") + request.title);
        return QString();
    }
    void RunPicker(QObject *window) override
    {
        // Never shown, so the window keeps its initial, rejected result.
        SystemLog::Write(QLatin1String("Picker (closed): ") +
                         (window ? QString::fromLatin1(window->metaObject()->className()) : QString()));
    }
};

SilentModal &silent()
{
    static SilentModal modal;
    return modal;
}

ModalInterface *&installed()
{
    static ModalInterface *modal = nullptr;
    return modal;
}

} // namespace

namespace Modal {

ModalInterface &Get()
{
    ModalInterface *modal = installed();
    return modal ? *modal : silent();
}

void Set(ModalInterface *modal)
{
    installed() = modal;
}

} // namespace Modal
