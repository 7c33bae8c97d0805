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
#include <QWindow>

#include <functional>

// Qt's entry for input from the window system (exported by QtGui, its header not installed here).
// Events that come through it are spontaneous, as a real wheel's are: the application gives the
// focus to a control that takes it from the wheel before the control turns.
class QWindowSystemInterface
{
public:
    static bool handleWheelEvent(QWindow *window, const QPointF &local, const QPointF &global, QPoint pixelDelta,
                                 QPoint angleDelta, Qt::KeyboardModifiers mods, Qt::ScrollPhase phase,
                                 Qt::MouseEventSource source);
};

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

// Click, replace the text in the in-place editor; the edit stays open.
inline void replaceCellText(SpecialLB &grid, int row, int column, const QString &text)
{
    clickCell(grid, row, column);
    auto *editor = qobject_cast<QLineEdit *>(grid.ActiveEditor());
    QVERIFY2(editor, "no editor opened");
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, text);
}

// Click, replace the text in the in-place editor, Return.
inline void typeIntoCell(SpecialLB &grid, int row, int column, const QString &text)
{
    replaceCellText(grid, row, column, text);
    if (QTest::currentTestFailed())
        return;
    QTest::keyClick(grid.ActiveEditor(), Qt::Key_Return);
    QTRY_VERIFY(!grid.IsEditing());
    QTest::qWait(20); // the change event comes once the editor has gone
}

// Click, replace the text, Return: the grid refuses the text (its message is shown) and keeps the
// editor open for a correction; Escape then leaves the cell as it was.
inline void typeRefusedIntoCell(SpecialLB &grid, int row, int column, const QString &text)
{
    replaceCellText(grid, row, column, text);
    if (QTest::currentTestFailed())
        return;
    QTest::keyClick(grid.ActiveEditor(), Qt::Key_Return);
    QVERIFY2(grid.IsEditing(), "the refused text closed the editor");
    QTest::keyClick(grid.ActiveEditor(), Qt::Key_Escape);
    QTRY_VERIFY(!grid.IsEditing());
    QTest::qWait(20);
}

// Turns the mouse wheel over a point of a widget by whole notches (up for positive), as the window
// system delivers it.
inline void turnWheel(QWidget *widget, QPoint at, int notches)
{
    QWidget *top = widget->window();
    QVERIFY2(top->windowHandle(), "the widget's window is not shown");
    QWindowSystemInterface::handleWheelEvent(top->windowHandle(), QPointF(widget->mapTo(top, at)),
                                             QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, 120 * notches),
                                             Qt::NoModifier, Qt::NoScrollPhase, Qt::MouseEventNotSynthesized);
    QTest::qWait(30);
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

// Clicks a pop-up cell and picks the entry of that text (its data or its caption) from inside the
// real menu's own loop, once the menu is up (and delayMs has passed); an empty entry closes the
// menu without a choice. False when the menu did not open or did not offer the entry.
inline bool chooseFromCellMenu(SpecialLB &grid, int row, int column, const QString &entry, int delayMs = 0)
{
    bool done = false;
    int tries = 0;
    std::function<void()> answer;
    answer = [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) {
            if (++tries < 100)
                QTimer::singleShot(10, &grid, answer);
            return;
        }
        if (entry.isEmpty()) {
            done = true;
            QTest::keyClick(menu, Qt::Key_Escape);
            return;
        }
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator() && (action->data().toString() == entry || action->text() == entry)) {
                done = true;
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        menu->close();
    };
    QTimer::singleShot(delayMs, &grid, answer);
    const QRect rect = grid.CellRect(row, column);
    if (!rect.isValid())
        return false;
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QTest::qWait(20); // the change event comes once the menu has gone
    return done;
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
