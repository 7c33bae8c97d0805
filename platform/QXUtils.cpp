#include "platform/QXUtils.h"

#include "platform/Modal.h"

#include <QFileInfo>

namespace {

FileDialogRequest makeRequest(const QString &ext, const QString &title, const QString &prompt,
                              const QString &initialFolder)
{
    FileDialogRequest request;
    request.title = title;
    request.prompt = prompt;
    request.initialFolder = initialFolder;
    request.nameFilters = QXUtils::FileTypeFilter(ext);
    return request;
}

} // namespace

namespace QXUtils {

QStringList FileTypeFilter(const QString &ext)
{
    const QString lower = ext.toLower();
    const QString upper = ext.toUpper();
    QString patterns = QStringLiteral("*.") + lower;
    // Files written by other systems often carry the extension in capitals.
    if (upper != lower)
        patterns += QStringLiteral(" *.") + upper;
    return {QStringLiteral("text/") + ext + QStringLiteral(" (") + patterns + QStringLiteral(")")};
}

QString GetSaveTextDialog(const QString &ext, const QString &title, const QString &prompt, const QString &suggestedName,
                          const QString &initialFolder)
{
    FileDialogRequest request = makeRequest(ext, title, prompt, initialFolder);
    request.suggestedName = suggestedName;
    const QString chosen = Modal::Get().SaveFile(request);
    // The file is written in the filter's format whatever it is called: the name says so too.
    if (chosen.isEmpty() || ext.isEmpty() || QFileInfo(chosen).suffix().compare(ext, Qt::CaseInsensitive) == 0)
        return chosen;
    return chosen + QLatin1Char('.') + ext;
}

QString GetOpenTextDialog(const QString &ext, const QString &title, const QString &prompt, const QString &initialFolder)
{
    return Modal::Get().OpenFile(makeRequest(ext, title, prompt, initialFolder));
}

QStringList GetOpenTextDialogMulti(const QString &ext, const QString &title, const QString &prompt,
                                   const QString &initialFolder)
{
    return Modal::Get().OpenFiles(makeRequest(ext, title, prompt, initialFolder));
}

QString YesNoDialog(const QString &message, const QString &explanation)
{
    // The modal interface shows one text: the explanation goes under the message.
    const QString text = explanation.isEmpty() ? message : message + QStringLiteral("\n\n") + explanation;
    return Modal::Get().AskYesNo(text) ? QStringLiteral("Y") : QStringLiteral("N");
}

} // namespace QXUtils
