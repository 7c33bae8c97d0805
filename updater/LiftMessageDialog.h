#pragma once

#include <QString>

class QWidget;

namespace Lift {

// The updater's modal question with its own button captions ("&" marks a mnemonic letter, "&&"
// one ampersand): message, explanation below it, an action button and a cancel button (an empty
// cancelCaption gives the platform's standard Cancel). Shown through the modal interface, so tests
// answer it; true only when the action button was chosen.
bool MessageDialog(QWidget *parent, const QString &message, const QString &explanation, const QString &actionCaption,
                   const QString &cancelCaption);

} // namespace Lift
