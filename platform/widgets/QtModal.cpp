#include "platform/widgets/QtModal.h"

#include "platform/QXUtils.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSpacerItem>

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

void QtModal::TitledMsgBox(const QString &text, const QString &title)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, m_parent);
    // A box as narrow as a short message leaves its title bar room for an ellipsis only: room for
    // the title and the title bar's buttons.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
        const int room = box.fontMetrics().horizontalAdvance(title) + 160;
        grid->addItem(new QSpacerItem(room, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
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

// The title, the prompt over the name field, the filter, and the filter's extension added to a
// name typed without one (before the dialog asks about replacing a file).
QString QtModal::SaveFile(const FileDialogRequest &request)
{
    QFileDialog dialog(m_parent, caption(request));
    // The desktop's own dialogs have no place for the prompt.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::FileName, request.prompt);
    if (!request.nameFilters.isEmpty()) {
        dialog.setNameFilters(request.nameFilters);
        // "text/xlsx (*.xlsx *.XLSX)": the first pattern's extension.
        static const QRegularExpression firstPattern(QStringLiteral(R"(\*\.([^\s;)]+))"));
        const QRegularExpressionMatch match = firstPattern.match(request.nameFilters.first());
        if (match.hasMatch())
            dialog.setDefaultSuffix(match.captured(1));
    }
    if (!request.initialFolder.isEmpty())
        dialog.setDirectory(request.initialFolder);
    if (!request.suggestedName.isEmpty())
        dialog.selectFile(request.suggestedName);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

void QtModal::RunPicker(QObject *window)
{
    if (auto *dialog = qobject_cast<QDialog *>(window))
        dialog->exec();
}
