#include "platform/widgets/QtModal.h"

#include "platform/QXUtils.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace {

QString startPath(const FileDialogRequest &request)
{
    if (request.initialFolder.isEmpty())
        return request.suggestedName;
    if (request.suggestedName.isEmpty())
        return request.initialFolder;
    return QDir(request.initialFolder).filePath(request.suggestedName);
}

QString caption(const FileDialogRequest &request)
{
    return request.title.isEmpty() ? request.prompt : request.title;
}

} // namespace

QtModal::QtModal(QWidget *parent) : m_parent(parent) {}

void QtModal::MsgBox(const QString &text)
{
    // Like the framework's message box: no title, no icon.
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, m_parent);
    box.exec();
}

bool QtModal::AskYesNo(const QString &text)
{
    QMessageBox box(QMessageBox::Question, QString(), text, QMessageBox::Yes | QMessageBox::No, m_parent);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

QString QtModal::OpenFile(const FileDialogRequest &request)
{
    return QFileDialog::getOpenFileName(m_parent, caption(request), startPath(request),
                                        request.nameFilters.join(QStringLiteral(";;")));
}

QStringList QtModal::OpenFiles(const FileDialogRequest &request)
{
    return QFileDialog::getOpenFileNames(m_parent, caption(request), startPath(request),
                                         request.nameFilters.join(QStringLiteral(";;")));
}

QString QtModal::SaveFile(const FileDialogRequest &request)
{
    return QXUtils::ShowSaveDialog(m_parent, request);
}

void QtModal::RunPicker(QObject *window)
{
    if (auto *dialog = qobject_cast<QDialog *>(window))
        dialog->exec();
}
