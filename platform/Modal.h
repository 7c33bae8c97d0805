#pragma once

#include <QString>
#include <QStringList>

class QObject;

// Everything modal goes through this interface: message boxes, yes/no questions, open and
// save dialogs and picker windows. The application installs the Qt implementation
// (platform/widgets/QtModal.h); tests install a ScriptedModal.
struct FileDialogRequest
{
    QString title;
    QString prompt;
    QString suggestedName;   // save dialogs
    QString initialFolder;   // empty: the dialog's own choice
    QStringList nameFilters; // Qt form, e.g. "OFX files (*.ofx *.OFX)"
};

class ModalInterface
{
public:
    virtual ~ModalInterface() = default;

    // A modal message box with one OK button.
    virtual void MsgBox(const QString &text) = 0;
    // The same with a window title of its own, shown whole: the box is made wide enough for it.
    virtual void TitledMsgBox(const QString &text, const QString & /*title*/) { MsgBox(text); }
    // A yes/no question; true for yes.
    virtual bool AskYesNo(const QString &text) = 0;
    // Open dialogs give the chosen paths, empty when cancelled.
    virtual QString OpenFile(const FileDialogRequest &request) = 0;
    virtual QStringList OpenFiles(const FileDialogRequest &request) = 0;
    // Save dialog: the chosen path, empty when cancelled.
    virtual QString SaveFile(const FileDialogRequest &request) = 0;
    // Shows a picker window (a QDialog) modally and returns when it has closed.
    virtual void RunPicker(QObject *window) = 0;
};

namespace Modal {

// The installed interface. Before any is installed, a silent one that answers "no",
// cancels every dialog and closes every picker (and logs each call) is in place.
ModalInterface &Get();
// Installs an interface; nullptr restores the silent one. The caller keeps ownership.
void Set(ModalInterface *modal);

} // namespace Modal
