#pragma once

#include "platform/Modal.h"

#include <deque>
#include <functional>

// A ModalInterface for tests: records what was shown and answers from scripted queues.
// An empty queue answers "no" / cancel and leaves pickers untouched. Installs itself
// while it lives.
class ScriptedModal final : public ModalInterface
{
public:
    ScriptedModal();
    ~ScriptedModal() override;
    ScriptedModal(const ScriptedModal &) = delete;
    ScriptedModal &operator=(const ScriptedModal &) = delete;

    void MsgBox(const QString &text) override;
    void TitledMsgBox(const QString &text, const QString &title) override;
    bool AskYesNo(const QString &text) override;
    QString OpenFile(const FileDialogRequest &request) override;
    QStringList OpenFiles(const FileDialogRequest &request) override;
    QString SaveFile(const FileDialogRequest &request) override;
    void RunPicker(QObject *window) override;

    // What was shown, in order.
    QStringList messages;
    QStringList messageTitles; // beside each message its window title, empty for a box without one
    QStringList questions;
    QList<FileDialogRequest> fileRequests;

    // Scripted answers, taken from the front.
    std::deque<bool> yesNoAnswers;
    std::deque<QStringList> fileAnswers; // OpenFile and SaveFile take the first path of an entry
    std::deque<std::function<void(QObject *window)>> pickerActions;

private:
    ModalInterface *m_previous = nullptr;
};
