/*
 * Logs each message, question and file request before looking for an answer, so a call that finds
 * its queue empty still leaves a trace; picker runs are not logged.
 */
#include "platform/ScriptedModal.h"

ScriptedModal::ScriptedModal()
{
    // Nested instances must end in reverse order, since each puts back the one it found here.
    m_previous = &Modal::Get();
    Modal::Set(this);
}

ScriptedModal::~ScriptedModal()
{
    Modal::Set(m_previous);
}

void ScriptedModal::MsgBox(const QString &text)
{
    messages.append(text);
    messageTitles.append(QString());
}

void ScriptedModal::TitledMsgBox(const QString &text, const QString &title)
{
    messages.append(text);
    messageTitles.append(title);
}

bool ScriptedModal::AskYesNo(const QString &text)
{
    questions.append(text);
    if (yesNoAnswers.empty())
        return false;
    const bool answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
}

QString ScriptedModal::OpenFile(const FileDialogRequest &request)
{
    const QStringList paths = OpenFiles(request);
    // An entry of two paths yields the first and is used up whole.
    return paths.isEmpty() ? QString() : paths.first();
}

QStringList ScriptedModal::OpenFiles(const FileDialogRequest &request)
{
    fileRequests.append(request);
    if (fileAnswers.empty())
        return QStringList();
    QStringList answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

QString ScriptedModal::SaveFile(const FileDialogRequest &request)
{
    // Saves and opens share one queue and log, so script their answers in call order.
    return OpenFile(request);
}

void ScriptedModal::RunPicker(QObject *window)
{
    if (pickerActions.empty())
        return;
    // Taken off the queue before it runs, so a picker opened by the action gets the next entry.
    const auto action = std::move(pickerActions.front());
    pickerActions.pop_front();
    if (action)
        action(window);
}
