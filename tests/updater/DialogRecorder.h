#pragma once

#include "platform/ScriptedModal.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QStringList>

#include <algorithm>
#include <deque>

// Answers the updater's question dialogs (shown through the modal interface as pickers) by the
// caption of the button to press, and records what each showed.
struct DialogRecorder
{
    // "message|explanation" of each dialog, in order.
    QStringList shown;
    // The button captions of each dialog, sorted.
    QList<QStringList> captions;
    // Caption to press per dialog, from the front ("<escape>": the cancel button, whatever its
    // caption); none left: the dialog is dismissed.
    std::deque<QString> answers;

    void Install(ScriptedModal &modal, int dialogs = 8)
    {
        for (int i = 0; i < dialogs; ++i)
            modal.pickerActions.push_back([this](QObject *window) { Answer(window); });
    }

private:
    void Answer(QObject *window)
    {
        auto *box = qobject_cast<QMessageBox *>(window);
        if (box == nullptr)
            return;
        shown << box->text() + QLatin1Char('|') + box->informativeText();
        QStringList texts;
        QAbstractButton *chosen = nullptr;
        const QString answer = answers.empty() ? QString() : answers.front();
        if (!answers.empty())
            answers.pop_front();
        for (QAbstractButton *button : box->buttons()) {
            texts << button->text();
            if (!answer.isEmpty() && button->text() == answer)
                chosen = button;
        }
        if (answer == QLatin1String("<escape>"))
            chosen = box->escapeButton();
        std::sort(texts.begin(), texts.end());
        captions << texts;
        if (chosen != nullptr)
            chosen->click();
    }
};
