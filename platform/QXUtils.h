#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The file and question dialogs the pages use. Each builds its dialog afresh, shows it
// through the modal interface and returns the answer; none keeps state between calls.
namespace QXUtils {

// The dialog filter for one extension (without its dot): "text/ofx (*.ofx *.OFX)".
QStringList FileTypeFilter(const QString &ext);

// The path the user named (it need not exist yet), ending in ".<ext>": a name typed without the
// extension gets it; empty when cancelled.
QString GetSaveTextDialog(const QString &ext, const QString &title, const QString &prompt, const QString &suggestedName,
                          const QString &initialFolder);
// The one file chosen; empty when cancelled.
QString GetOpenTextDialog(const QString &ext, const QString &title, const QString &prompt,
                          const QString &initialFolder);
// The chosen files in the dialog's order; an empty list when cancelled.
QStringList GetOpenTextDialogMulti(const QString &ext, const QString &title, const QString &prompt,
                                   const QString &initialFolder);
// "Y" for Yes, "N" for No, "" for any other outcome.
QString YesNoDialog(const QString &message, const QString &explanation);

// Keeps child in front of parent and moving with it. Lives in the widgets library.
void SetWindowOnTop(QWidget *parent, QWidget *child);
} // namespace QXUtils
