/*
 * Checks the two kinds of handler behind Modal::Get(): the silent default, which declines and
 * writes a log line for each request, and ScriptedModal, which answers from queues a test fills
 * and records what it was asked. A ScriptedModal is current from its construction to its
 * destruction, so the tests fill the object and then call through Modal::Get() as program code
 * would.
 */
#include "platform/Modal.h"
#include "platform/ScriptedModal.h"
#include "platform/SystemLog.h"

#include <QObject>

#include <gtest/gtest.h>

namespace {

FileDialogRequest request(const char *title)
{
    FileDialogRequest r;
    r.title = QString::fromLatin1(title);
    r.nameFilters = QStringList{QStringLiteral("CSV files (*.csv)")};
    return r;
}

TEST(Modal, SilentByDefaultAndLogged)
{
    // Passing null selects the silent default, whatever handler was current before.
    Modal::Set(nullptr);
    SystemLog::Capture log;
    ModalInterface &modal = Modal::Get();
    modal.MsgBox(QStringLiteral("Database Error.\nno such table"));
    EXPECT_FALSE(modal.AskYesNo(QStringLiteral("Delete?")));
    EXPECT_TRUE(modal.OpenFile(request("Open")).isEmpty());
    EXPECT_TRUE(modal.OpenFiles(request("Open several")).isEmpty());
    EXPECT_TRUE(modal.SaveFile(request("Save")).isEmpty());
    QObject window;
    modal.RunPicker(&window);
    // Six calls must give six lines, the picker included. The assertion also guards the indexed
    // reads below, and the line break in the message has to become a space to keep one line per
    // call.
    ASSERT_EQ(log.Lines().size(), 6);
    EXPECT_TRUE(log.Lines().at(0).contains(QStringLiteral("Database Error. no such table")));
    EXPECT_TRUE(log.Lines().at(1).contains(QStringLiteral("Delete?")));
}

TEST(ScriptedModal, AnswersFromItsQueuesAndRecords)
{
    ScriptedModal script;
    EXPECT_EQ(&Modal::Get(), &script);
    script.yesNoAnswers = {true, false};
    // One queue serves all three file calls in the order they come. Each entry is a list of paths,
    // so OpenFiles can take two from the second entry.
    script.fileAnswers = {{QStringLiteral("/tmp/a.csv")},
                          {QStringLiteral("/tmp/b.ofx"), QStringLiteral("/tmp/c.ofx")},
                          {QStringLiteral("/tmp/out.xlsx")}};

    Modal::Get().MsgBox(QStringLiteral("There is no transaction selected."));
    EXPECT_TRUE(Modal::Get().AskYesNo(QStringLiteral("first")));
    EXPECT_FALSE(Modal::Get().AskYesNo(QStringLiteral("second")));
    EXPECT_FALSE(Modal::Get().AskYesNo(QStringLiteral("third, queue empty")));
    EXPECT_EQ(Modal::Get().OpenFile(request("one")), QStringLiteral("/tmp/a.csv"));
    EXPECT_EQ(Modal::Get().OpenFiles(request("several")).size(), 2);
    EXPECT_EQ(Modal::Get().SaveFile(request("save")), QStringLiteral("/tmp/out.xlsx"));
    EXPECT_TRUE(Modal::Get().SaveFile(request("cancelled")).isEmpty());

    // Requests that found an empty queue are recorded too: three questions against two answers,
    // and four file requests against three.
    EXPECT_EQ(script.messages, QStringList{QStringLiteral("There is no transaction selected.")});
    EXPECT_EQ(script.questions.size(), 3);
    ASSERT_EQ(script.fileRequests.size(), 4);
    EXPECT_EQ(script.fileRequests.at(1).title, QStringLiteral("several"));
    EXPECT_EQ(script.fileRequests.at(3).title, QStringLiteral("cancelled"));
}

TEST(ScriptedModal, PickerActionsRunInOrderWithTheWindow)
{
    ScriptedModal script;
    QObject first;
    QObject second;
    QObject third;
    QList<QObject *> seen;
    script.pickerActions.push_back([&seen](QObject *w) { seen.append(w); });
    script.pickerActions.push_back([&seen](QObject *w) {
        w->setObjectName(QStringLiteral("picked"));
        seen.append(w);
    });
    // Each call uses up one action, so the third window finds none and keeps its empty name.
    Modal::Get().RunPicker(&first);
    Modal::Get().RunPicker(&second);
    Modal::Get().RunPicker(&third); // no action left: left as is
    EXPECT_EQ(seen, (QList<QObject *>{&first, &second}));
    EXPECT_EQ(second.objectName(), QStringLiteral("picked"));
    EXPECT_TRUE(third.objectName().isEmpty());
}

TEST(ScriptedModal, NestedScriptsRestoreThePrevious)
{
    Modal::Set(nullptr);
    // Kept to compare identity after both scripts are gone. The nested scopes destroy the inner
    // script first, and each one puts back the handler it replaced.
    ModalInterface *silent = &Modal::Get();
    {
        ScriptedModal outer;
        {
            ScriptedModal inner;
            EXPECT_EQ(&Modal::Get(), &inner);
        }
        EXPECT_EQ(&Modal::Get(), &outer);
    }
    EXPECT_EQ(&Modal::Get(), silent);
}

} // namespace
