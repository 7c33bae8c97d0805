// The grid's clicks and in-place edits, driven through the real view, delegate and editors.
#include "controls/SpecialLB.h"
#include "controls/winDate.h"
#include "controls/winDateTime.h"
#include "controls/winTime.h"
#include "platform/ScriptedModal.h"
#include "platform/SystemLog.h"
#include "platform/widgets/ListBoxModel.h"
#include "platform/widgets/QtModal.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <stdexcept>

namespace {

// The format has three sections: positive, negative and zero. The positive one ends in an escaped
// space that lines up with the closing bracket, and the zero one is empty. So 1234.5 shows as
// "1,234.50 " with its trailing space, -0.01 as "(0.01)", and 0 as an empty cell.
const QString kMoney = QStringLiteral("#,###,##0.00\\ ;(#,###,##0.00);");

// One row of every column type; column 8 is a read-only text column.
//   0 t   1 i   2 n   3 c   4 r   5 b   6 d   7 m   8 t (read-only)
struct EditGrid
{
    // The grid is really shown, at a set size, because the tests send mouse clicks to the middle
    // of a cell's rectangle in the viewport. The column setup comes before the rows, which are
    // filled in last.
    EditGrid()
    {
        grid.ColumnCount(9);
        grid.ColumnTypes(QStringLiteral("t,i,n,c,r,b,d,m,t"));
        grid.EditableColumns(QStringLiteral("y,y,y,y,y,y,y,y,n"));
        grid.DoubleFormat(QStringLiteral("#,##0.00"));
        grid.CurrencyFormat(kMoney);
        grid.DateFormat(QStringLiteral("dd-mmm-yyyy"));
        grid.CheckBoxTrueFalseText(QStringLiteral("Yes,No"));
        grid.resize(900, 200);
        grid.ColumnWidths(QStringLiteral("100,100,100,100,100,100,100,100,*"));
        grid.show();
        fill();
    }
    // Doubles as the rebuild a page does inside its handlers, so it starts by dropping every row
    // and ends with the same three. The tags 100, 101 and 102 tell the rows apart after a removal,
    // when their positions have shifted but their contents are all alike.
    void fill()
    {
        grid.DeleteAllRows();
        for (int r = 0; r < 3; ++r) {
            grid.AddRow();
            grid.RowTag(r, qint64(100 + r));
            grid.CellStringValue(r, 0, QStringLiteral("Tesco"));
            grid.CellIntegerValue(r, 1, 2019);
            grid.CellDoubleValue(r, 2, 3.25);
            grid.CellCurrencyValue(r, 3, Currency::FromDouble(-1234.5));
            // Lower case here against "Food" in the choices: the menu has to match the two without
            // regard to case, and a test can still tell an untouched cell ("food") from a chosen
            // entry ("Food").
            grid.CellStringValue(r, 4, QStringLiteral("food"));
            grid.DropDownList(r, 4,
                              QStringList{QStringLiteral("Food"), QStringLiteral("-"), QStringLiteral("Fuel & Oil")});
            grid.CellCheckBoxValue(r, 5, true);
            // Midnight matters: a date cell with no time part opens the plain date picker, while
            // any time past midnight would open the date-and-time picker.
            grid.CellDateValue(r, 6, DateTime(2019, 3, 5));
            // A time cell carries a whole DateTime. The date part isn't shown, but it has to
            // survive when the time is changed.
            grid.CellTimeValue(r, 7, DateTime(2019, 3, 5, 14, 7, 9));
            grid.CellStringValue(r, 8, QStringLiteral("fixed"));
        }
    }
    // The mouse events are delivered before this returns, so a pop-up menu or picker opened by the
    // click has already been answered by then, and its results can be checked on the next line. A
    // failed QVERIFY leaves just this helper, not the test that called it; the test is marked as
    // failed but runs on.
    void click(int row, int column)
    {
        const QRect rect = grid.CellRect(row, column);
        QVERIFY(rect.isValid());
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }
    // Null when no cell is being edited, or when the active editor isn't a line edit.
    QLineEdit *editor() const { return qobject_cast<QLineEdit *>(grid.ActiveEditor()); }

    SpecialLB grid;
};

// Scripted menu choices: records what was offered and answers with the entry of that text.
struct MenuScript
{
    // The hook is static on ListBox and captures this, so the object must stay where it was built
    // and live as long as grids are clicked. Use one at a time: a second one would replace the
    // hook of the first.
    MenuScript()
    {
        ListBox::SetPopupMenuHook([this](QMenu &menu, QPoint) -> QAction * {
            ++shown;
            offered.clear();
            // Separators are noted as "-" and a checked entry gets " *" after its text. The text
            // is taken as the menu holds it, so an ampersand in a choice appears doubled: "Fuel &
            // Oil" is recorded as "Fuel && Oil".
            for (QAction *action : menu.actions())
                offered << (action->isSeparator()
                                ? QStringLiteral("-")
                                : action->text() + (action->isChecked() ? QStringLiteral(" *") : QString()));
            // Answers with an action that isn't in the menu, to drive the grid's branch for a
            // choice outside its list.
            if (foreign)
                return &stranger;
            // Compares the action's data, not its text, because the text has its ampersands
            // doubled for display. With no match, as with an empty answer, the null result stands
            // for a menu the user dismissed.
            for (QAction *action : menu.actions())
                if (!action->isSeparator() && action->data().toString() == answer)
                    return action;
            return nullptr;
        });
    }
    // Takes the hook away again, since it holds a pointer to this object and would outlive it into
    // the next test.
    ~MenuScript() { ListBox::SetPopupMenuHook({}); }
    // The entry to choose, written as in the cell's list of choices. Left empty, it dismisses the
    // menu.
    QString answer;
    bool foreign = false;
    int shown = 0;
    QStringList offered;
    // A member rather than a local, so that the pointer handed back by the hook stays valid after
    // the hook has returned.
    QAction stranger{QStringLiteral("Stranger")};
};

} // namespace

// Each test builds its own EditGrid, so no cell values or selection carry over from one to the
// next. What is shared is global: the default locale, the menu hook and the current Modal. The
// helpers that replace these have to be gone, or be reset, before the next test starts.
class tst_SpecialLBEdit final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void editRoundTrip_data();
    void editRoundTrip();
    void escapeKeepsValue();
    void tabCommitsAndStops();
    void clickElsewhereCommits();
    void readOnlyColumnOnlySelects();
    void checkBoxToggles();
    void dropDownChoice_data();
    void dropDownChoice();
    void dropDownWithoutChoicesIsLogged();
    void datePicker_data();
    void datePicker();
    void timePicker();
    void escapeInPickerKeepsCell_data();
    void escapeInPickerKeepsCell();
    void dateCellWithoutDateOpensNothing();
    void handlerErrorIsLogged();
    void unguardedHandlerErrorStopsAtTheList();
    void textWithoutTagOpensEmpty();
    void pageRebuildsInsideHandlers();
    void rowsGoingStoreTheOpenEditFirst_data();
    void rowsGoingStoreTheOpenEditFirst();
    void editWhoseRowIsGoneIsTold();
    void eventOrder();
};

// Pins the default locale for the whole run, so that expected texts such as "05-Mar-2019" and
// "1,234.50" don't hang on the settings of the machine.
void tst_SpecialLBEdit::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

// The column number also selects the signal expected in editRoundTrip, so it must stay within 0 to
// 3. The text the editor opens with is the plain value, not the formatted one: the currency cell
// shows "(1,234.50)" but opens with "-1234.5". That same text serves as the expected value when an
// entry is refused.
void tst_SpecialLBEdit::editRoundTrip_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("opensWith");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shows");
    QTest::addColumn<QVariantList>("event"); // old, new; empty: refused, no event
    // A refused text is said (this is part of the message), the editor staying open with it.
    QTest::addColumn<QString>("says");

    QTest::newRow("text") << 0 << "Tesco"
                          << "Aldi"
                          << "Aldi" << QVariantList{"Tesco", "Aldi"} << QString();
    // An empty typed text in this column means that no key is pressed before Return. The event
    // still comes, with the old and the new value both "Tesco".
    QTest::newRow("text unchanged still raised") << 0 << "Tesco"
                                                 << ""
                                                 << "Tesco" << QVariantList{"Tesco", "Tesco"} << QString();
    // A fraction is accepted in an integer column and rounded to the nearest whole number, 7.6 to
    // 8, instead of being refused or cut to 7.
    QTest::newRow("integer rounds") << 1 << "2019"
                                    << "7.6"
                                    << "8" << QVariantList{2019, 8} << QString();
    QTest::newRow("integer grouped") << 1 << "2019"
                                     << "1,234"
                                     << "1234" << QVariantList{2019, 1234} << QString();
    QTest::newRow("integer refused") << 1 << "2019"
                                     << "x1"
                                     << "2019" << QVariantList{} << QString("\u201Cx1\u201D");
    // A space is taken as a group separator, so "1 234.5" is read as 1234.5 and then shown in the
    // column's own format with a comma.
    QTest::newRow("number") << 2 << "3.25"
                            << "1 234.5"
                            << "1,234.50" << QVariantList{3.25, 1234.5} << QString();
    QTest::newRow("number refused") << 2 << "3.25"
                                    << "12x"
                                    << "3.25" << QVariantList{} << QString("\u201C12x\u201D");
    QTest::newRow("currency grouped") << 3 << "-1234.5"
                                      << "1,234.50"
                                      << "1,234.50 " << QVariantList{-1234.5, 1234.5} << QString();
    QTest::newRow("currency negative") << 3 << "-1234.5"
                                       << "-0.01"
                                       << "(0.01)" << QVariantList{-1234.5, -0.01} << QString();
    QTest::newRow("currency zero shows empty") << 3 << "-1234.5"
                                               << "0"
                                               << "" << QVariantList{-1234.5, 0.0} << QString();
    QTest::newRow("currency refused") << 3 << "-1234.5"
                                      << "abc"
                                      << "(1,234.50)" << QVariantList{} << QString("\u201Cabc\u201D");
    // The comma is accepted where it groups thousands, as in "1,234.50" above, but not as a
    // decimal sign. Dropping every comma before parsing would turn this entry into 6050 and store
    // it.
    QTest::newRow("currency with a decimal comma refused")
        << 3 << "-1234.5"
        << "60,50"
        << "(1,234.50)" << QVariantList{} << QString("\u201C60,50\u201D");
    // A well-formed number, yet too large for Currency. The message names the limit instead of
    // repeating the typed text, which is why the expected part differs from the other refusals.
    QTest::newRow("currency beyond what money holds refused")
        << 3 << "-1234.5"
        << "1e20"
        << "(1,234.50)" << QVariantList{} << QString("99,999,999,999.99");
    // The field is emptied with Delete in this case, so the quoted text in the message is empty
    // too.
    QTest::newRow("currency empty refused") << 3 << "-1234.5"
                                            << ""
                                            << "(1,234.50)" << QVariantList{} << QString("\u201C\u201D");
}

// Types into a cell of row 1, commits with Return and checks each result: the shown text, the
// stored value, the one signal that belongs to the column, and silence from the other three. A
// refused entry has to leave all of these as they were.
void tst_SpecialLBEdit::editRoundTrip()
{
    QFETCH(int, column);
    QFETCH(QString, opensWith);
    QFETCH(QString, typed);
    QFETCH(QString, shows);
    QFETCH(QVariantList, event);
    QFETCH(QString, says);

    ScriptedModal modal;
    EditGrid g;
    QSignalSpy text(&g.grid, &SpecialLB::TextChanged);
    QSignalSpy integer(&g.grid, &SpecialLB::IntegerChanged);
    QSignalSpy number(&g.grid, &SpecialLB::DoubleChanged);
    QSignalSpy money(&g.grid, &SpecialLB::CurrencyChanged);
    // The order must match the column numbers, because the spy to check is picked by index: column
    // 0 is text, 1 integer, 2 number, 3 currency.
    QSignalSpy *spies[] = {&text, &integer, &number, &money};
    QSignalSpy &spy = *spies[column];

    g.click(1, column);
    QLineEdit *editor = g.editor();
    QVERIFY(editor);
    QCOMPARE(editor->text(), opensWith);
    QCOMPARE(g.grid.ListIndex(), 1); // the click selects the row, then opens the editor
    // The editor opens with its text selected, which is why typing replaces the old value and a
    // single Delete clears it. In the other columns an empty typed text leaves the editor as it
    // opened.
    if (typed.isEmpty() && column == 3)
        QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, typed);
    // The event comes once the editor has gone.
    bool editorOpenAtEvent = false;
    // Collects with |=, so one signal arriving while the editor is still open is enough to fail
    // the check further down, whichever of the four it was.
    const auto probe = [&] { editorOpenAtEvent |= g.grid.IsEditing() || g.grid.ActiveEditor() != nullptr; };
    connect(&g.grid, &SpecialLB::TextChanged, this, probe);
    connect(&g.grid, &SpecialLB::IntegerChanged, this, probe);
    connect(&g.grid, &SpecialLB::DoubleChanged, this, probe);
    connect(&g.grid, &SpecialLB::CurrencyChanged, this, probe);
    QTest::keyClick(editor, Qt::Key_Return);
    if (!says.isEmpty()) {
        // Refused in words; the editor stays with the text for correcting, then is left.
        QCOMPARE(modal.messages.size(), 1);
        QVERIFY2(modal.messages.first().contains(says), qPrintable(modal.messages.first()));
        QVERIFY(g.grid.IsEditing());
        QCOMPARE(editor->text(), typed);
        QTest::keyClick(editor, Qt::Key_Escape);
    } else {
        QVERIFY2(modal.messages.isEmpty(), qPrintable(modal.messages.join(QLatin1Char('|'))));
    }
    // An accepted edit closes its editor through the event loop, not within the key press, so this
    // has to wait.
    QTRY_VERIFY(!g.grid.IsEditing());
    // The change event follows the closing of the editor by another turn of the loop. The pause
    // lets it arrive, and for a refused entry it gives a wrong event the time to show up.
    QTest::qWait(20);
    QVERIFY(!editorOpenAtEvent);

    QCOMPARE(g.grid.Cell(1, column), shows);
    if (event.isEmpty()) {
        QCOMPARE(spy.count(), 0);
    } else {
        QCOMPARE(spy.count(), 1);
        // Taking the entry out empties the spy, so the loop below can demand a count of zero from
        // all four, including this one.
        const QList<QVariant> args = spy.takeFirst();
        QCOMPARE(args.at(0).toLongLong(), 1);
        QCOMPARE(args.at(1).toLongLong(), column);
        // Money is compared as Currency, not as a double, so the amounts have to match as the grid
        // stores them. Integers and plain numbers share the last branch, where 2019 and 8 compare
        // exactly as doubles.
        if (column == 3) {
            QCOMPARE(args.at(2).value<Currency>(), Currency::FromDouble(event.at(0).toDouble()));
            QCOMPARE(args.at(3).value<Currency>(), Currency::FromDouble(event.at(1).toDouble()));
        } else if (column == 0) {
            QCOMPARE(args.at(2).toString(), event.at(0).toString());
            QCOMPARE(args.at(3).toString(), event.at(1).toString());
        } else {
            QCOMPARE(args.at(2).toDouble(), event.at(0).toDouble());
            QCOMPARE(args.at(3).toDouble(), event.at(1).toDouble());
        }
    }
    for (QSignalSpy *other : spies)
        QCOMPARE(other->count(), 0);

    // The typed value follows: the new one, or the old one when refused.
    const QVariant expected = event.isEmpty() ? QVariant(opensWith) : event.at(1);
    // For a refused entry the expected value is the opening text, and the conversions below parse
    // it: "2019" gives 2019 and "-1234.5" gives -1234.5.
    switch (column) {
    case 0:
        QCOMPARE(g.grid.CellStringValue(1, 0), expected.toString());
        break;
    case 1:
        QCOMPARE(g.grid.CellIntegerValue(1, 1), expected.toLongLong());
        break;
    case 2:
        QCOMPARE(g.grid.CellDoubleValue(1, 2), expected.toDouble());
        break;
    default:
        QCOMPARE(g.grid.CellCurrencyValue(1, 3), Currency::FromDouble(expected.toDouble()));
        break;
    }
    // Other rows are untouched.
    QCOMPARE(g.grid.Cell(0, 3), QStringLiteral("(1,234.50)"));
}

// Escape has to drop the typed "99" without a signal, leaving both the shown text and the stored
// amount alone.
void tst_SpecialLBEdit::escapeKeepsValue()
{
    EditGrid g;
    QSignalSpy money(&g.grid, &SpecialLB::CurrencyChanged);
    g.click(0, 3);
    QVERIFY(g.editor());
    QTest::keyClicks(g.editor(), QStringLiteral("99"));
    QTest::keyClick(g.editor(), Qt::Key_Escape);
    QTRY_COMPARE(g.grid.Cell(0, 3), QStringLiteral("(1,234.50)"));
    QCOMPARE(money.count(), 0);
    QCOMPARE(g.grid.CellCurrencyValue(0, 3), Currency::FromDouble(-1234.5));
}

// Tab commits like Return but doesn't move on to edit the next cell, which keeps its value.
void tst_SpecialLBEdit::tabCommitsAndStops()
{
    EditGrid g;
    QSignalSpy text(&g.grid, &SpecialLB::TextChanged);
    g.click(0, 0);
    QTest::keyClicks(g.editor(), QStringLiteral("Lidl"));
    QTest::keyClick(g.editor(), Qt::Key_Tab);
    QTRY_COMPARE(text.count(), 1);
    QVERIFY(!g.grid.IsEditing());
    QCOMPARE(g.grid.Cell(0, 1), QStringLiteral("2019"));
}

void tst_SpecialLBEdit::clickElsewhereCommits()
{
    EditGrid g;
    QSignalSpy text(&g.grid, &SpecialLB::TextChanged);
    g.click(0, 0);
    QTest::keyClicks(g.editor(), QStringLiteral("Lidl"));
    g.click(2, 0); // the first edit ends, the second cell opens
    QTRY_COMPARE(text.count(), 1);
    // The event has to name row 0, where the edit took place, although the click that ended it
    // went to row 2. The arguments are row, column, old value and new value.
    QCOMPARE(text.at(0).at(0).toLongLong(), 0);
    QCOMPARE(text.at(0).at(3).toString(), QStringLiteral("Lidl"));
    QVERIFY(g.editor());
    // The second editor holds the text of its own cell, not the "Lidl" just typed into the first.
    QCOMPARE(g.editor()->text(), QStringLiteral("Tesco"));
}

void tst_SpecialLBEdit::readOnlyColumnOnlySelects()
{
    EditGrid g;
    // Changes the flags on a grid that already has rows, unlike the constructor, which sets them
    // before filling.
    g.grid.EditableColumns(QStringLiteral("n,n,n,n,n,n,n,n,n"));
    g.grid.setEditTypes();
    QSignalSpy changed(&g.grid, &ListBox::Change);
    QSignalSpy toggled(&g.grid, &SpecialLB::CheckboxChanged);
    // Present so that a menu opened by mistake would be answered and counted instead of waiting
    // for a user.
    MenuScript menu;
    ScriptedModal modal;
    for (int column = 0; column < 9; ++column) {
        // Moves to another row with each column, 0, 1, 2, 0 and so on, so that the selection has
        // something to change each time. The check box column 5 is therefore clicked in row 2, the
        // cell checked after the loop.
        const int row = column % 3;
        g.click(row, column);
        QCOMPARE(g.grid.ListIndex(), row);
        QVERIFY(!g.grid.IsEditing());
    }
    QCOMPARE(g.grid.CellCheckBoxValue(2, 5), true);
    QCOMPARE(toggled.count(), 0);
    QCOMPARE(menu.shown, 0);
    QVERIFY(changed.count() > 0);
}

// The second click lands on a row that is already selected and must toggle just the same. The box
// starts as true, so the events read true to false, then false to true.
void tst_SpecialLBEdit::checkBoxToggles()
{
    EditGrid g;
    QSignalSpy toggled(&g.grid, &SpecialLB::CheckboxChanged);
    g.click(1, 5);
    QCOMPARE(g.grid.ListIndex(), 1);
    QCOMPARE(g.grid.Cell(1, 5), QStringLiteral("  No"));
    g.click(1, 5);
    QCOMPARE(g.grid.Cell(1, 5), QStringLiteral("  Yes"));
    QCOMPARE(toggled.count(), 2);
    QCOMPARE(toggled.at(0), (QList<QVariant>{qint64(1), qint64(5), true, false}));
    QCOMPARE(toggled.at(1), (QList<QVariant>{qint64(1), qint64(5), false, true}));
}

void tst_SpecialLBEdit::dropDownChoice_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("foreign");
    QTest::addColumn<QString>("shows");
    QTest::addColumn<QStringList>("logged");
    QTest::addColumn<bool>("raised");

    QTest::newRow("chosen") << "Fuel & Oil" << false << "Fuel & Oil" << QStringList{} << true;
    // The cell holds "food" and the choice is "Food": the entry's own spelling is stored, and the
    // event carries both.
    QTest::newRow("same again") << "Food" << false << "Food" << QStringList{} << true;
    // Closing the menu without a choice still raises the event, with "food" as both the old and
    // the new value. A handler can't take the event as proof of a change.
    QTest::newRow("dismissed") << "" << false << "food" << QStringList{} << true;
    // The error stops the pop-up unit: logged, the row stays selected, nothing raised.
    QTest::newRow("beyond the list") << "" << true << "food" << QStringList{"CellClick ctDropdown Error"} << false;
}

void tst_SpecialLBEdit::dropDownChoice()
{
    QFETCH(QString, answer);
    QFETCH(bool, foreign);
    QFETCH(QString, shows);
    QFETCH(QStringList, logged);
    QFETCH(bool, raised);

    EditGrid g;
    MenuScript menu;
    menu.answer = answer;
    menu.foreign = foreign;
    QSignalSpy changed(&g.grid, &SpecialLB::DropDownChanged);
    SystemLog::Capture log;
    g.click(2, 4);
    QCOMPARE(menu.shown, 1);
    // The entry equal to the cell's text, letter case aside, carries the check mark; "&" stays.
    QCOMPARE(menu.offered, (QStringList{"Food *", "-", "Fuel && Oil"}));
    QCOMPARE(g.grid.ListIndex(), 2);
    QCOMPARE(g.grid.Cell(2, 4), shows);
    QCOMPARE(g.grid.CellStringValue(2, 4), shows);
    QCOMPARE(log.Lines(), logged);
    // After the error there is no event, so neither its arguments nor the fitted columns are
    // checked.
    if (!raised) {
        QCOMPARE(changed.count(), 0);
        return;
    }
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0), (QList<QVariant>{qint64(2), qint64(4), QStringLiteral("food"), shows}));
    // The columns were fitted again.
    QVERIFY(g.grid.ColumnWidths().endsWith(QLatin1String("%,*")));
}

// Gives the same log line as a choice outside the list, but here the grid stops before a menu is
// shown.
void tst_SpecialLBEdit::dropDownWithoutChoicesIsLogged()
{
    EditGrid g;
    g.grid.AddRow(); // row 3 has no choices stored
    g.grid.CellStringValue(3, 4, QStringLiteral("x"));
    MenuScript menu;
    QSignalSpy changed(&g.grid, &SpecialLB::DropDownChanged);
    SystemLog::Capture log;
    g.click(3, 4);
    QCOMPARE(log.Lines(), QStringList{QStringLiteral("CellClick ctDropdown Error")});
    QCOMPARE(g.grid.ListIndex(), 3);
    QCOMPARE(menu.shown, 0);
    QCOMPARE(changed.count(), 0);
}

void tst_SpecialLBEdit::datePicker_data()
{
    QTest::addColumn<DateTime>("start");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("withTime");

    QTest::newRow("midnight: date picker") << DateTime(2019, 3, 5) << false << false;
    // The smallest step that switches pickers: 00:00:00 opens the one for dates, 00:00:01 the one
    // for date and time.
    QTest::newRow("one second past: date-and-time picker") << DateTime(2019, 3, 5, 0, 0, 1) << false << true;
    QTest::newRow("cancelled") << DateTime(2019, 3, 5) << true << false;
}

void tst_SpecialLBEdit::datePicker()
{
    QFETCH(DateTime, start);
    QFETCH(bool, cancel);
    QFETCH(bool, withTime);

    EditGrid g;
    g.grid.CellDateValue(0, 6, start);
    ScriptedModal modal;
    bool sawDateTimePicker = false;
    // Runs in the user's place while the picker is up, within the click below. The new day is
    // selected even when Cancel follows, so that a cancelled pick has a different value to throw
    // away.
    modal.pickerActions.push_back([&](QObject *window) {
        if (auto *picker = qobject_cast<winDateTime *>(window)) {
            sawDateTimePicker = true;
            picker->cal()->setSelectedDate(QDate(2019, 4, 9));
            (cancel ? picker->btnCancel() : picker->btnOK())->click();
        } else if (auto *picker = qobject_cast<winDate *>(window)) {
            picker->cal()->setSelectedDate(QDate(2019, 4, 9));
            (cancel ? picker->btnCancel() : picker->btnOK())->click();
        }
    });
    QSignalSpy changed(&g.grid, &SpecialLB::DateChanged);
    g.click(0, 6);
    QCOMPARE(sawDateTimePicker, withTime);
    QCOMPARE(g.grid.ListIndex(), 0);
    if (cancel) {
        QCOMPARE(changed.count(), 0);
        QCOMPARE(g.grid.Cell(0, 6), QStringLiteral("05-Mar-2019"));
        QCOMPARE(g.grid.CellDateValue(0, 6), start);
        return;
    }
    QCOMPARE(changed.count(), 1);
    const DateTime picked = g.grid.CellDateValue(0, 6);
    // Only the day is compared with a set value, because the test doesn't choose a time of day.
    // The event's new value must still equal the stored one in full.
    QCOMPARE(picked.SQLDate(), QStringLiteral("2019-04-09"));
    QCOMPARE(g.grid.Cell(0, 6), QStringLiteral("09-Apr-2019"));
    QCOMPARE(changed.at(0).at(2).value<DateTime>(), start);
    QCOMPARE(changed.at(0).at(3).value<DateTime>(), picked);
}

// Picks a new time and checks that the day stays: 14:07:09 on 5 March becomes 08:30:15 on 5 March.
// A failed QVERIFY inside the action leaves just the action.
void tst_SpecialLBEdit::timePicker()
{
    EditGrid g;
    ScriptedModal modal;
    modal.pickerActions.push_back([](QObject *window) {
        auto *picker = qobject_cast<winTime *>(window);
        QVERIFY(picker);
        picker->tim()->setTime(QTime(8, 30, 15));
        picker->btnOK()->click();
    });
    QSignalSpy changed(&g.grid, &SpecialLB::TimeChanged);
    g.click(2, 7);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(g.grid.Cell(2, 7), QStringLiteral("08:30:15"));
    QCOMPARE(g.grid.CellTimeValue(2, 7), DateTime(2019, 3, 5, 8, 30, 15));
    QCOMPARE(changed.at(0).at(2).value<DateTime>(), DateTime(2019, 3, 5, 14, 7, 9));
}

void tst_SpecialLBEdit::escapeInPickerKeepsCell_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<DateTime>("start");
    QTest::addColumn<QString>("shown");

    QTest::newRow("date picker") << 6 << DateTime(2019, 3, 5) << QStringLiteral("05-Mar-2019");
    // The time of 10:00 selects the other picker but doesn't appear in the cell, whose format
    // shows the day alone.
    QTest::newRow("date-and-time picker") << 6 << DateTime(2019, 3, 5, 10, 0, 0) << QStringLiteral("05-Mar-2019");
    QTest::newRow("time picker") << 7 << DateTime(2019, 3, 5, 14, 7, 9) << QStringLiteral("14:07:09");
}

void tst_SpecialLBEdit::escapeInPickerKeepsCell()
{
    QFETCH(int, column);
    QFETCH(DateTime, start);
    QFETCH(QString, shown);

    EditGrid g;
    if (column == 6)
        g.grid.CellDateValue(1, column, start);
    else
        g.grid.CellTimeValue(1, column, start);
    // The real picker in its own event loop: the user moves the day or the hour on, then presses
    // Escape.
    QtModal modal;
    // Installs a pointer to a local object, which has to be taken out again before this test
    // returns.
    Modal::Set(&modal);
    bool browsed = false;
    // Set up before the click, because the click doesn't return until the picker has closed. The
    // timer fires inside the picker's own event loop.
    QTimer::singleShot(50, this, [&] {
        QWidget *picker = QApplication::activeModalWidget();
        QVERIFY(picker);
        // The calendar handles its keys in an inner table view, so that view gets the focus where
        // there is one. The time picker has none and falls back to its time field.
        QWidget *field = picker->findChild<QTableView *>();
        if (!field)
            field = picker->findChild<QTimeEdit *>();
        QVERIFY(field);
        field->setFocus();
        QTest::keyClick(field, column == 6 ? Qt::Key_Right : Qt::Key_Up);
        // Makes sure that the picker really held another value when Escape was pressed: 6 March
        // after the Right key, or a time other than 14:07:09 after Up. Without this the test would
        // also pass if the keys had gone nowhere.
        if (auto *calendar = picker->findChild<QCalendarWidget *>())
            browsed = calendar->selectedDate() == QDate(2019, 3, 6);
        else
            browsed = picker->findChild<QTimeEdit *>()->time() != QTime(14, 7, 9);
        QTest::keyClick(field, Qt::Key_Escape);
    });
    QSignalSpy dateChanged(&g.grid, &SpecialLB::DateChanged);
    QSignalSpy timeChanged(&g.grid, &SpecialLB::TimeChanged);
    g.click(1, column);
    // Done before the checks, since a failing check returns at once and would leave the global
    // pointer aimed at a destroyed object.
    Modal::Set(nullptr);
    QVERIFY(browsed);
    QCOMPARE(dateChanged.count() + timeChanged.count(), 0);
    QCOMPARE(g.grid.Cell(1, column), shown);
    QCOMPARE(column == 6 ? g.grid.CellDateValue(1, column) : g.grid.CellTimeValue(1, column), start);
}

// A date cell holding an empty text has no date to start a picker from. The click still selects
// the row, and that is all it does.
void tst_SpecialLBEdit::dateCellWithoutDateOpensNothing()
{
    EditGrid g;
    g.grid.CellStringValue(1, 6, QString());
    ScriptedModal modal;
    int shown = 0;
    modal.pickerActions.push_back([&](QObject *) { ++shown; });
    QSignalSpy changed(&g.grid, &SpecialLB::DateChanged);
    g.click(1, 6);
    QCOMPARE(shown, 0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(g.grid.ListIndex(), 1);
}

void tst_SpecialLBEdit::handlerErrorIsLogged()
{
    EditGrid g;
    connect(&g.grid, &SpecialLB::TextChanged, this,
            [](qint64, qint64, const QString &, const QString &) { throw std::runtime_error("page failed"); });
    SystemLog::Capture log;
    g.click(0, 0);
    QTest::keyClicks(g.editor(), QStringLiteral("Aldi"));
    QTest::keyClick(g.editor(), Qt::Key_Return);
    // The event is raised on a later turn of the loop, so the log line isn't there yet when the
    // key press returns.
    QTRY_VERIFY(log.Lines().contains(QStringLiteral("CellAction ctText Error")));
    // What was stored before the failure stays.
    QCOMPARE(g.grid.CellStringValue(0, 0), QStringLiteral("Aldi"));
}

void tst_SpecialLBEdit::unguardedHandlerErrorStopsAtTheList()
{
    // The grid itself does not guard its date branch; the list box keeps the error from the event loop.
    EditGrid g;
    connect(&g.grid, &SpecialLB::DateChanged, this,
            [](qint64, qint64, const DateTime &, const DateTime &) { throw std::runtime_error("page failed"); });
    ScriptedModal modal;
    // OK is pressed with the opening date unchanged. The event is raised all the same, and the
    // cell's text reads the same afterwards.
    modal.pickerActions.push_back([](QObject *window) { qobject_cast<winDate *>(window)->btnOK()->click(); });
    SystemLog::Capture log;
    g.click(0, 6);
    QCOMPARE(log.Lines(), QStringList{QStringLiteral("ListBox CellClick: unhandled error")});
    QCOMPARE(g.grid.Cell(0, 6), QStringLiteral("05-Mar-2019"));
}

// A cell's shown text and its tag are separate, and the editor opens from the tag. With the tag
// cleared it starts empty, although the cell shows "shown only".
void tst_SpecialLBEdit::textWithoutTagOpensEmpty()
{
    EditGrid g;
    g.grid.Cell(1, 0, QStringLiteral("shown only"));
    g.grid.CellTag(1, 0, QVariant());
    g.click(1, 0);
    QVERIFY(g.editor());
    QCOMPARE(g.editor()->text(), QString());
}

void tst_SpecialLBEdit::pageRebuildsInsideHandlers()
{
    // A page writes the change and rebuilds its list inside the handler, as every page does.
    EditGrid g;
    int rebuilt = 0;
    // Removes the very row whose event is being raised, while the grid is still inside its own
    // click or commit code. After raising an event the grid therefore can't rely on the row, its
    // cells or its tags still being the ones it started with.
    const auto rebuild = [&] {
        ++rebuilt;
        g.fill();
    };
    connect(&g.grid, &SpecialLB::CurrencyChanged, this, rebuild);
    connect(&g.grid, &SpecialLB::DropDownChanged, this, rebuild);
    connect(&g.grid, &SpecialLB::DateChanged, this, rebuild);

    g.click(2, 3);
    QTest::keyClicks(g.editor(), QStringLiteral("5"));
    QTest::keyClick(g.editor(), Qt::Key_Return);
    // The typed edit reports through the event loop and needs the wait; the menu and the picker
    // below have reported by the time their click returns.
    QTRY_COMPARE(rebuilt, 1);

    MenuScript menu;
    menu.answer = QStringLiteral("Food");
    g.click(1, 4);
    QCOMPARE(rebuilt, 2);

    ScriptedModal modal;
    modal.pickerActions.push_back([](QObject *window) {
        auto *picker = qobject_cast<winDate *>(window);
        picker->cal()->setSelectedDate(QDate(2020, 1, 1));
        picker->btnOK()->click();
    });
    g.click(0, 6);
    QCOMPARE(rebuilt, 3);
    QCOMPARE(g.grid.ListCount(), 3);

    // A rebuild on the selection change itself, before the menu: nothing more happens.
    connect(&g.grid, &ListBox::Change, this, [&] { g.grid.DeleteAllRows(); });
    g.click(2, 4);
    QCOMPARE(g.grid.ListCount(), 0);
    // The menu script would still answer "Food", so a menu opened after the rows had gone would
    // have led to DropDownChanged and a fourth rebuild.
    QCOMPARE(rebuilt, 3);
}

void tst_SpecialLBEdit::rowsGoingStoreTheOpenEditFirst_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("left"); // rows left afterwards
    QTest::newRow("all rows deleted") << QStringLiteral("all") << 0;
    QTest::newRow("its row removed") << QStringLiteral("its") << 2;
    QTest::newRow("another row removed") << QStringLiteral("other") << 2;
}

// Taking rows away while an edit is open has to work in this order: the typed value is reported,
// the handler refills the grid, and then the removal is applied to the refilled rows. All of it
// happens within the one call, so the checks follow without waiting.
void tst_SpecialLBEdit::rowsGoingStoreTheOpenEditFirst()
{
    // The page writes the change and rebuilds inside the handler, as the pages do.
    QFETCH(QString, how);
    QFETCH(int, left);
    ScriptedModal modal;
    EditGrid g;
    QList<qint64> keys;
    QList<Currency> values;
    connect(&g.grid, &SpecialLB::CurrencyChanged, this, [&](qint64 row, qint64, Currency, Currency value) {
        // Read before the refill, while the row number still refers to the row that was edited.
        keys << g.grid.RowTag(int(row)).toLongLong();
        values << value;
        g.fill();
    });
    g.click(2, 3);
    QTest::keyClicks(g.editor(), QStringLiteral("77"));
    QVERIFY(g.grid.IsEditing());
    if (how == QLatin1String("all"))
        g.grid.DeleteAllRows();
    else
        g.grid.RemoveRow(how == QLatin1String("its") ? 2 : 0);
    // Exactly one report, for the tag of row 2 where the edit was open, even when row 0 is the one
    // removed.
    QCOMPARE(keys, QList<qint64>{102});
    QCOMPARE(values, QList<Currency>{Currency::FromInt(77)});
    QVERIFY(!g.grid.IsEditing());
    // The refill puts three rows back first, so removing one leaves 2 and deleting all leaves 0. A
    // removal done before the refill would leave 3.
    QCOMPARE(g.grid.ListCount(), left);
    // The rows taken are the ones meant, after the rebuild.
    if (how == QLatin1String("other"))
        QCOMPARE(g.grid.RowTag(0).toLongLong(), 101);
    QVERIFY2(modal.messages.isEmpty(), qPrintable(modal.messages.join(QLatin1Char('|'))));
}

void tst_SpecialLBEdit::editWhoseRowIsGoneIsTold()
{
    // Rows taken behind the grid's back between the end of an edit and its report: the typed
    // value cannot be stored, and the user is told so.
    ScriptedModal modal;
    EditGrid g;
    QSignalSpy money(&g.grid, &SpecialLB::CurrencyChanged);
    g.click(1, 3);
    QTest::keyClicks(g.editor(), QStringLiteral("88"));
    QTest::keyClick(g.editor(), Qt::Key_Return);
    // The editor closes on the queued commit; its report waits for the next turn of the loop.
    QCoreApplication::sendPostedEvents();
    QVERIFY(!g.grid.IsEditing());
    QCOMPARE(money.count(), 0);
    // Goes to the model directly, past the grid's own row calls, which would store the edit first.
    g.grid.Model()->Clear();
    QTest::qWait(20);
    QCOMPARE(money.count(), 0);
    QCOMPARE(modal.messages.size(), 1);
    QVERIFY2(modal.messages.first().contains(QStringLiteral("\u201C88\u201D")), qPrintable(modal.messages.first()));
}

void tst_SpecialLBEdit::eventOrder()
{
    // The selection change reaches the page before the cell's change event; a pop-up cell has its
    // columns fitted before its event.
    EditGrid g;
    QStringList order;
    connect(&g.grid, &ListBox::Change, this, [&] { order << QStringLiteral("Change"); });
    connect(&g.grid, &SpecialLB::CheckboxChanged, this, [&] { order << QStringLiteral("CheckboxChanged"); });
    connect(&g.grid, &SpecialLB::DateChanged, this, [&] { order << QStringLiteral("DateChanged"); });
    connect(&g.grid, &SpecialLB::DropDownChanged, this, [&] {
        order << QStringLiteral("DropDownChanged");
        // Checked inside the handler, because the fitting has to be finished when the event
        // arrives, not merely by the end of the click.
        QVERIFY(g.grid.ColumnWidths().endsWith(QLatin1String("%,*")));
    });
    MenuScript menu;
    menu.answer = QStringLiteral("Food");
    ScriptedModal modal;
    modal.pickerActions.push_back([](QObject *window) {
        if (auto *picker = qobject_cast<winDate *>(window)) {
            picker->cal()->setSelectedDate(QDate(2019, 4, 9));
            picker->btnOK()->click();
        }
    });
    // Each click goes to a new row, so each brings a selection change ahead of its cell's own
    // event.
    g.click(0, 5);
    g.click(1, 4);
    g.click(2, 6);
    QCOMPARE(order, (QStringList{"Change", "CheckboxChanged", "Change", "DropDownChanged", "Change", "DateChanged"}));
}

// Supplies main with a QApplication and runs the slots. The moc include after it is needed because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_SpecialLBEdit)
#include "tst_SpecialLBEdit.moc"
