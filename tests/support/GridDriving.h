#pragma once

// Drives list grids and drop buttons as a person does: real clicks, real typing, and pop-up menus
// answered from inside their own event loop.
#include "controls/SpecialLB.h"
#include "controls/dropButton.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>

namespace GridDriving {

// Every cell of a grid, a row to a line of "cell|cell|...": figures, totals and captions all count.
inline QStringList rowsOf(const ListBox &grid)
{
    QStringList rows;
    for (int r = 0; r < grid.ListCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid.ColumnCount(); ++c)
            cells << grid.Cell(r, c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

inline void clickCell(SpecialLB &grid, int row, int column)
{
    const QRect rect = grid.CellRect(row, column);
    QVERIFY2(rect.isValid(), "cell not visible");
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

// Click, replace the text in the in-place editor, Return.
inline void typeIntoCell(SpecialLB &grid, int row, int column, const QString &text)
{
    clickCell(grid, row, column);
    auto *editor = qobject_cast<QLineEdit *>(grid.ActiveEditor());
    QVERIFY2(editor, "no editor opened");
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!grid.IsEditing());
    QTest::qWait(20); // the change event comes once the editor has gone
}

// Opens a drop button's menu with a real click and picks the entry of that text from inside the
// menu's own loop, delayMs after the click; false when the menu did not offer it.
inline bool chooseFromDropButton(dropButton &button, const QString &entry, int delayMs = 0)
{
    bool picked = false;
    QTimer::singleShot(delayMs, &button, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            if (action->text() == entry) {
                picked = true;
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        menu->close();
    });
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(20, 10));
    return picked;
}

// Clicks a pop-up cell and picks the entry of that text from inside the menu's own loop; false
// when the menu did not offer it (it is then closed without a choice).
inline bool chooseFromCellPopup(SpecialLB &grid, int row, int column, const QString &entry)
{
    bool picked = false;
    bool opened = false;
    int tries = 0;
    std::function<void()> answer;
    answer = [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) {
            if (++tries < 100)
                QTimer::singleShot(10, &grid, answer);
            return;
        }
        opened = true;
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator() && (action->data().toString() == entry || action->text() == entry)) {
                picked = true;
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        menu->close();
    };
    QTimer::singleShot(0, &grid, answer);
    clickCell(grid, row, column);
    QTest::qWait(20); // the change event comes once the menu has gone
    return picked && opened;
}

// The entries a pop-up cell offers, as its menu shows them.
inline QStringList cellPopupEntries(SpecialLB &grid, int row, int column)
{
    QStringList entries;
    int tries = 0;
    std::function<void()> read;
    read = [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) {
            if (++tries < 100)
                QTimer::singleShot(10, &grid, read);
            return;
        }
        for (QAction *action : menu->actions())
            if (!action->isSeparator())
                entries << action->text();
        menu->close();
    };
    QTimer::singleShot(0, &grid, read);
    clickCell(grid, row, column);
    QTest::qWait(20);
    return entries;
}

} // namespace GridDriving
