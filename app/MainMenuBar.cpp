/*
 * Builds the File and Edit menus in the constructor and sends each Edit item to whichever widget
 * has the focus when it is triggered. An item's handler captures only its EditAction; ApplyToFocus
 * looks the widget up afresh, so no pointer to a field is kept. It tries QLineEdit, then
 * QTextEdit, then QPlainTextEdit, and does nothing for another widget or none. Read-only fields
 * are screened there, before the action is carried out.
 */
#include "app/MainMenuBar.h"

#include "app/App.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

MainMenuBar::MainMenuBar(QWidget *parent) : QMenuBar(parent)
{
    // The menus belong to this bar and the actions to their menus, so the public pointers only
    // borrow them.
    buildFileMenu();
    buildEditMenu();
}

void MainMenuBar::buildFileMenu()
{
    FileMenu = addMenu(QStringLiteral("&File"));
    FileQuit = FileMenu->addAction(QStringLiteral("&Quit"));
    FileQuit->setObjectName(QStringLiteral("FileQuit"));
    FileQuit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    // On macOS this role moves the item into the application menu.
    FileQuit->setMenuRole(QAction::QuitRole);
    connect(FileQuit, &QAction::triggered, this, [] { App::Quit(); });
}

void MainMenuBar::buildEditMenu()
{
    EditMenu = addMenu(QStringLiteral("&Edit"));
    const auto item = [this](const char *name, const QString &caption, const QString &shortcut, EditAction action) {
        QAction *a = EditMenu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        // Delete passes an empty shortcut, so its key is not claimed by the menu and reaches the
        // focused widget.
        if (!shortcut.isEmpty())
            a->setShortcut(QKeySequence(shortcut));
        connect(a, &QAction::triggered, this, [action] { ApplyToFocus(action); });
        return a;
    };
    EditUndo = item("EditUndo", QStringLiteral("&Undo"), QStringLiteral("Ctrl+Z"), EditAction::Undo);
    EditSeparator1 = EditMenu->addSeparator();
    EditSeparator1->setObjectName(QStringLiteral("EditSeparator1"));
    EditCut = item("EditCut", QStringLiteral("Cu&t"), QStringLiteral("Ctrl+X"), EditAction::Cut);
    EditCopy = item("EditCopy", QStringLiteral("&Copy"), QStringLiteral("Ctrl+C"), EditAction::Copy);
    EditPaste = item("EditPaste", QStringLiteral("&Paste"), QStringLiteral("Ctrl+V"), EditAction::Paste);
    EditClear = item("EditClear", QStringLiteral("&Delete"), QString(), EditAction::Clear);
    EditSeparator2 = EditMenu->addSeparator();
    EditSeparator2->setObjectName(QStringLiteral("EditSeparator2"));
    EditSelectAll =
        item("EditSelectAll", QStringLiteral("Select &All"), QStringLiteral("Ctrl+A"), EditAction::SelectAll);
}

namespace {

// The two area classes have the same editing slots but no common base that declares them, hence a
// template. It makes no read-only check: the caller must do that first.
template <class Edit> void applyToTextArea(Edit *edit, MainMenuBar::EditAction action)
{
    using A = MainMenuBar::EditAction;
    switch (action) {
    case A::Undo:
        edit->undo();
        break;
    case A::Cut:
        edit->cut();
        break;
    case A::Copy:
        edit->copy();
        break;
    case A::Paste:
        edit->paste();
        break;
    case A::Clear:
        // textCursor() returns a copy, yet it edits the field's own document, and does nothing
        // without a selection. It ignores the read-only flag, so only the caller's check protects
        // the text.
        edit->textCursor().removeSelectedText();
        break;
    case A::SelectAll:
        edit->selectAll();
        break;
    }
}

} // namespace

void MainMenuBar::ApplyToFocus(EditAction action)
{
    QWidget *focus = QApplication::focusWidget();
    // Only Copy and Select All may act on a read-only field; the field's own slots do not check.
    const bool changes = action != EditAction::Copy && action != EditAction::SelectAll;
    if (auto *line = qobject_cast<QLineEdit *>(focus)) {
        // Cut on a read-only line stops here; Copy leaves changes false and goes on to the switch.
        if (changes && line->isReadOnly())
            return;
        switch (action) {
        case EditAction::Undo:
            line->undo();
            break;
        case EditAction::Cut:
            line->cut();
            break;
        case EditAction::Copy:
            line->copy();
            break;
        case EditAction::Paste:
            line->paste();
            break;
        case EditAction::Clear:
            // Delete removes the selection only, never the character beside the cursor.
            if (line->hasSelectedText())
                line->del();
            break;
        case EditAction::SelectAll:
            line->selectAll();
            break;
        }
    } else if (auto *text = qobject_cast<QTextEdit *>(focus)) {
        if (changes && text->isReadOnly())
            return;
        applyToTextArea(text, action);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(focus)) {
        if (changes && plain->isReadOnly())
            return;
        applyToTextArea(plain, action);
    }
}
