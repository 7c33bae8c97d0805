#include "platform/QXUtils.h"

#include "platform/SystemLog.h"

#include <QFileDialog>
#include <QRegularExpression>
#include <QWidget>

namespace QXUtils {

void SetWindowOnTop(QWidget *parent, QWidget *child)
{
    if (parent == nullptr || child == nullptr) {
        SystemLog::Write(QStringLiteral("QXUtils.SetWindowOnTop: no window"));
        return;
    }
    // A tool window of the parent stays above it and goes with it.
    const bool visible = child->isVisible();
    child->setParent(parent, (child->windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);
    if (visible)
        child->show();
}

QString ShowSaveDialog(QWidget *parent, const FileDialogRequest &request)
{
    QFileDialog dialog(parent, request.title.isEmpty() ? request.prompt : request.title);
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

} // namespace QXUtils
