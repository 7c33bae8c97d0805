#pragma once

#include <QMenuBar>

class QAction;
class QMenu;

// The application's menu bar: File (Quit) and Edit (the standard editing items). The Edit items
// act on the text field or cell editor that has the focus; every item is always enabled.
class MainMenuBar final : public QMenuBar
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainMenuBar)

public:
    explicit MainMenuBar(QWidget *parent = nullptr);

    QMenu *FileMenu = nullptr;
    QAction *FileQuit = nullptr;
    QMenu *EditMenu = nullptr;
    QAction *EditUndo = nullptr;
    QAction *EditSeparator1 = nullptr;
    QAction *EditCut = nullptr;
    QAction *EditCopy = nullptr;
    QAction *EditPaste = nullptr;
    QAction *EditClear = nullptr;
    QAction *EditSeparator2 = nullptr;
    QAction *EditSelectAll = nullptr;

    enum class EditAction
    {
        Undo,
        Cut,
        Copy,
        Paste,
        Clear,
        SelectAll
    };
    // Applies an editing action to QApplication::focusWidget() when it is a text field or area.
    static void ApplyToFocus(EditAction action);

private:
    void buildFileMenu();
    void buildEditMenu();
};
