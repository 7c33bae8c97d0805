#pragma once

#include "platform/Modal.h"

#include <QPointer>
#include <QWidget>

// The application's ModalInterface: Qt message boxes, file dialogs and modal pickers.
class QtModal final : public ModalInterface
{
public:
    // parent: the window the dialogs belong to (may be nullptr).
    explicit QtModal(QWidget *parent = nullptr);
    QtModal(const QtModal &) = delete;
    QtModal &operator=(const QtModal &) = delete;

    void SetParent(QWidget *parent) { m_parent = parent; }

    void MsgBox(const QString &text) override;
    void TitledMsgBox(const QString &text, const QString &title) override;
    bool AskYesNo(const QString &text) override;
    QString OpenFile(const FileDialogRequest &request) override;
    QStringList OpenFiles(const FileDialogRequest &request) override;
    QString SaveFile(const FileDialogRequest &request) override;
    void RunPicker(QObject *window) override;

private:
    QPointer<QWidget> m_parent; // the main window goes before the held update reports anything
};
