/*
 * Runs the date, date and time, and time pickers through PickDate, PickTime and the windows' own
 * ShowMe, and compares the answers as SQL text or as an empty optional. The calls block until the
 * window ends, so the user's part has to be prepared beforehand: as a lambda queued in
 * pickerActions of a ScriptedModal, which is handed the window, or as a single-shot timer that
 * fires inside QtModal's real event loop. What a lambda notes comes back through captured
 * references and is checked after the call. A QtModal has to be registered with Modal::Set before
 * the call and cleared after it.
 */
#include "controls/GridPickers.h"
#include "controls/winDate.h"
#include "controls/winDateTime.h"
#include "controls/winTime.h"
#include "platform/ScriptedModal.h"
#include "platform/widgets/QtModal.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QScreen>
#include <QTableView>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

// Clicks a day cell of the calendar's month view, as the user does. Days 15 to 21 appear
// once in any month view, so the cell is found by its number.
static void clickDay(QCalendarWidget *calendar, QDate day)
{
    // A month page has 42 cells. The previous month fills at most the first week, so its days are
    // 22 or later, and the next month adds at most 14 days, so 15 to 21 cannot be repeated. A
    // failing check here returns from this helper alone; the calling test goes on with the failure
    // recorded.
    QVERIFY(day.day() >= 15 && day.day() <= 21);
    calendar->setCurrentPage(day.year(), day.month());
    calendar->show();
    auto *view = calendar->findChild<QTableView *>();
    QVERIFY(view);
    const QAbstractItemModel *model = view->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex index = model->index(r, c);
            if (model->data(index).toString() != QString::number(day.day()))
                continue;
            // The click goes to the viewport because an item view takes its mouse events there,
            // and visualRect is given in the viewport's coordinates.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
            return;
        }
    }
    QFAIL("day not shown");
}

class tst_GridPickers final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs these slots in the order of declaration. A slot ending in _data is not a test
    // of its own: it fills the table from which its namesake is run once per row.
    void dateOkWithoutChangeGivesMidnight();
    void dateDayClickChoosesAtOnce();
    void closeBoxCancels_data();
    void closeBoxCancels();
    void cancel_data();
    void cancel();
    void dateTimeOk();
    void timeOkKeepsTheDay();
    void placement_data();
    void placement();
    void noScriptedActionReturnsTheShownValue();
    void realModalLoopEndsOnADayClick();
};

void tst_GridPickers::dateOkWithoutChangeGivesMidnight()
{
    ScriptedModal modal;
    QDate shown;
    modal.pickerActions.push_back([&](QObject *window) {
        auto *picker = qobject_cast<winDate *>(window);
        QVERIFY(picker);
        shown = picker->cal()->selectedDate();
        picker->btnOK()->click();
    });
    // PickDate picks the window by the time of day: midnight brings winDate, while 10:00:01 in
    // dateTimeOk brings winDateTime. A value of 14:30 would therefore not reach winDate through
    // PickDate, so this one is handed to ShowMe directly further down.
    const DateTime initial(2019, 3, 3, 14, 30);
    const std::optional<DateTime> result = PickDate(nullptr, DateTime(2019, 3, 3), QPoint(10, 10));
    QCOMPARE(shown, QDate(2019, 3, 3));
    QVERIFY(result);
    QCOMPARE(result->SQLDateTime(), QStringLiteral("2019-03-03 00:00:00"));

    // winDate itself, given 14:30, also answers the day at midnight.
    modal.pickerActions.push_back([&](QObject *window) {
        auto *picker = qobject_cast<winDate *>(window);
        shown = picker->cal()->selectedDate();
        picker->btnOK()->click();
    });
    // Cleared because both halves expect the same day; without this the later comparison would
    // pass on the value left from the first window.
    shown = QDate();
    winDate picker;
    QCOMPARE(picker.ShowMe(10, 10, initial).SQLDateTime(), QStringLiteral("2019-03-03 00:00:00"));
    QCOMPARE(shown, QDate(2019, 3, 3));
    // The caller's value must keep its 14:30 although the answer was cut to midnight.
    QCOMPARE(initial.SQLDateTime(), QStringLiteral("2019-03-03 14:30:00"));
}

void tst_GridPickers::dateDayClickChoosesAtOnce()
{
    ScriptedModal modal;
    bool closed = false;
    modal.pickerActions.push_back([&](QObject *window) {
        auto *picker = qobject_cast<winDate *>(window);
        QVERIFY(picker);
        // QDialog::finished shows that the day click itself ended the dialog, as no button is
        // clicked here. The flag may be captured by reference because PickDate returns before it
        // goes out of scope.
        connect(picker, &QDialog::finished, picker, [&] { closed = true; });
        clickDay(picker->cal(), QDate(2019, 3, 17));
    });
    const std::optional<DateTime> result = PickDate(nullptr, DateTime(2019, 3, 3), QPoint(10, 10));
    QVERIFY(closed);
    QVERIFY(result);
    QCOMPARE(result->SQLDateTime(), QStringLiteral("2019-03-17 00:00:00"));
}

void tst_GridPickers::closeBoxCancels_data()
{
    QTest::addColumn<int>("kind"); // 0 date, 1 date and time, 2 time
    QTest::newRow("date") << 0;
    QTest::newRow("date and time") << 1;
    QTest::newRow("time") << 2;
}

void tst_GridPickers::closeBoxCancels()
{
    // The window's close box while its own loop runs, after something else was highlighted:
    // the user leaves, as with Escape; nothing is chosen.
    QFETCH(int, kind);
    // ScriptedModal would hand the window to a lambda; here the close box has to work while a real
    // event loop is running, so the application's own modal interface is used.
    QtModal modal;
    Modal::Set(&modal);
    bool closed = false;
    // Started before the blocking call and run from within its loop. The 50 ms let the window
    // appear first, which the visibility check then confirms.
    QTimer::singleShot(50, this, [&] {
        QWidget *window = QApplication::activeModalWidget();
        QVERIFY(window && window->isVisible());
        if (auto *d = qobject_cast<winDate *>(window))
            d->cal()->setSelectedDate(QDate(2019, 4, 9));
        else if (auto *dt = qobject_cast<winDateTime *>(window))
            dt->cal()->setSelectedDate(QDate(2019, 4, 9));
        else if (auto *t = qobject_cast<winTime *>(window))
            t->tim()->setTime(QTime(7, 8, 9));
        // QWidget::close returns true if the window did close, so this also shows that the close
        // was not refused.
        closed = window->close();
    });
    // Kinds 0 and 1 both go through PickDate and differ in the time of day alone: midnight for the
    // date window, 10:00 for date and time.
    const std::optional<DateTime> result = kind == 2 ? PickTime(nullptr, DateTime(2019, 3, 3, 10, 0, 0), QPoint(20, 20))
                                           : kind == 1
                                               ? PickDate(nullptr, DateTime(2019, 3, 3, 10, 0, 0), QPoint(20, 20))
                                               : PickDate(nullptr, DateTime(2019, 3, 3), QPoint(20, 20));
    // Cleared before the checks: a failing QVERIFY leaves the test at once, and the address of the
    // local modal would then stay registered after its end.
    Modal::Set(nullptr);
    QVERIFY(closed);
    // The message reads the result only when there is one, since an empty optional must not be
    // dereferenced.
    QVERIFY2(!result, result ? qPrintable(result->SQLDateTime()) : "");
}

void tst_GridPickers::cancel_data()
{
    QTest::addColumn<int>("kind"); // 0 date, 1 date and time, 2 time
    QTest::newRow("date") << 0;
    QTest::newRow("date and time") << 1;
    QTest::newRow("time") << 2;
}

void tst_GridPickers::cancel()
{
    QFETCH(int, kind);
    ScriptedModal modal;
    // One action serves the three rows: the casts find out which window was opened. Any other
    // window fails the test.
    modal.pickerActions.push_back([](QObject *window) {
        // Change what is shown first: cancel wins whatever was selected.
        if (auto *d = qobject_cast<winDate *>(window)) {
            d->cal()->setSelectedDate(QDate(2020, 1, 1));
            d->btnCancel()->click();
        } else if (auto *dt = qobject_cast<winDateTime *>(window)) {
            dt->cal()->setSelectedDate(QDate(2020, 1, 1));
            dt->tim()->setTime(QTime(1, 2, 3));
            dt->btnCancel()->click();
        } else if (auto *t = qobject_cast<winTime *>(window)) {
            t->tim()->setTime(QTime(1, 2, 3));
            t->btnCancel()->click();
        } else {
            QFAIL("unexpected window");
        }
    });
    const DateTime midnight(2019, 3, 3);
    const DateTime withTime(2019, 3, 3, 10, 0, 0);
    std::optional<DateTime> result;
    switch (kind) {
    case 0:
        result = PickDate(nullptr, midnight, QPoint(5, 5));
        break;
    case 1:
        result = PickDate(nullptr, withTime, QPoint(5, 5));
        break;
    default:
        result = PickTime(nullptr, withTime, QPoint(5, 5));
        break;
    }
    QVERIFY(!result);
    // An empty list means the action was taken, so a window really was opened and cancelled. The
    // empty result alone would not show that.
    QVERIFY(modal.pickerActions.empty());

    // The window's own answer is the zero date.
    modal.pickerActions.push_back([](QObject *window) { qobject_cast<winTime *>(window)->btnCancel()->click(); });
    winTime picker;
    // ShowMe returns a plain DateTime and cannot be empty, so a cancel shows as zero seconds here,
    // where PickTime above gave an empty optional for the same window.
    QCOMPARE(picker.ShowMe(0, 0, withTime).TotalSeconds(), 0);
}

void tst_GridPickers::dateTimeOk()
{
    ScriptedModal modal;
    modal.pickerActions.push_back([](QObject *window) {
        auto *picker = qobject_cast<winDateTime *>(window);
        QVERIFY(picker);
        QCOMPARE(picker->cal()->selectedDate(), QDate(2019, 3, 3));
        // The odd second shows that seconds reach the time field as well as hours and minutes.
        QCOMPARE(picker->tim()->time(), QTime(10, 0, 1));
        picker->cal()->setSelectedDate(QDate(2019, 3, 5));
        picker->tim()->setTime(QTime(8, 15, 30));
        picker->btnOK()->click();
    });
    const std::optional<DateTime> result = PickDate(nullptr, DateTime(2019, 3, 3, 10, 0, 1), QPoint(5, 5));
    QVERIFY(result);
    QCOMPARE(result->SQLDateTime(), QStringLiteral("2019-03-05 08:15:30"));
}

void tst_GridPickers::timeOkKeepsTheDay()
{
    ScriptedModal modal;
    modal.pickerActions.push_back([](QObject *window) {
        auto *picker = qobject_cast<winTime *>(window);
        QVERIFY(picker);
        QCOMPARE(picker->tim()->time(), QTime(10, 0, 0));
        picker->tim()->setTime(QTime(8, 15, 30));
        picker->btnOK()->click();
    });
    const std::optional<DateTime> result = PickTime(nullptr, DateTime(2019, 3, 3, 10, 0, 0), QPoint(5, 5));
    QVERIFY(result);
    // The time window has no day to choose, so the day has to come from the value passed in:
    // 2019-03-03 10:00:00 with 08:15:30 entered gives 2019-03-03 08:15:30.
    QCOMPARE(result->SQLDateTime(), QStringLiteral("2019-03-03 08:15:30"));
}

void tst_GridPickers::placement_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("dx"); // from the screen's right edge
    QTest::addColumn<int>("dy"); // from the screen's bottom edge
    // True where the window is expected to be moved back from that edge, false where it has to
    // stay at the requested coordinate.
    QTest::addColumn<bool>("keptLeft");
    QTest::addColumn<bool>("keptTop");
    QTest::newRow("date inside") << 0 << -400 << -400 << false << false;
    QTest::newRow("date past the corner") << 0 << -20 << -20 << true << true;
    QTest::newRow("date past the right edge only") << 0 << -20 << -400 << true << false;
    QTest::newRow("date past the bottom edge only") << 0 << -400 << -20 << false << true;
    // The same corner position as for the date window, but the date and time window and the time
    // window are expected to stay exactly where they were asked for.
    QTest::newRow("date and time past the corner") << 1 << -20 << -20 << false << false;
    QTest::newRow("time past the corner") << 2 << -20 << -20 << false << false;
}

void tst_GridPickers::placement()
{
    QFETCH(int, kind);
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(bool, keptLeft);
    QFETCH(bool, keptTop);

    const QSize screen = QGuiApplication::screens().first()->geometry().size();
    const QPoint at(screen.width() + dx, screen.height() + dy);
    QPoint placed;
    QSize size;
    ScriptedModal modal;
    // Position and size are read while the window is up, since the calls below return only a date.
    // The picker's answer does not matter here and is dropped.
    modal.pickerActions.push_back([&](QObject *window) {
        auto *w = qobject_cast<QWidget *>(window);
        placed = w->pos();
        size = w->size();
        w->close();
    });
    const DateTime day(2019, 3, 3);
    if (kind == 0)
        PickDate(nullptr, day, at);
    else if (kind == 1)
        PickDate(nullptr, DateTime(2019, 3, 3, 1, 0, 0), at);
    else
        PickTime(nullptr, day, at);

    // The window is at least its designed 155 x 188, larger when the calendar needs it; kept on
    // the screen with 2 pixels to spare.
    if (kind == 0)
        QVERIFY(size.width() >= 155 && size.height() >= 188);
    // On a screen 1000 wide with dx -20 the request is x = 980. A date window 200 wide would pass
    // the edge, so it is expected at 1000 - 200 - 2 = 798.
    QCOMPARE(placed.x(), keptLeft ? screen.width() - size.width() - 2 : at.x());
    QCOMPARE(placed.y(), keptTop ? screen.height() - size.height() - 2 : at.y());
}

void tst_GridPickers::noScriptedActionReturnsTheShownValue()
{
    // A window closed without OK or Cancel answers what it showed.
    ScriptedModal modal;
    // No action is queued, so nothing is clicked in either window. Closing under QtModal is
    // different: closeBoxCancels expects an empty optional there.
    const std::optional<DateTime> date = PickDate(nullptr, DateTime(2019, 3, 3), QPoint(0, 0));
    const std::optional<DateTime> time = PickTime(nullptr, DateTime(2019, 3, 3, 10, 11, 12), QPoint(0, 0));
    QVERIFY(date && time);
    QCOMPARE(date->SQLDateTime(), QStringLiteral("2019-03-03 00:00:00"));
    QCOMPARE(time->SQLDateTime(), QStringLiteral("2019-03-03 10:11:12"));
}

void tst_GridPickers::realModalLoopEndsOnADayClick()
{
    // The application's modal interface runs the window's own event loop.
    QtModal modal;
    Modal::Set(&modal);
    // A zero timer fires once the nested loop inside PickDate starts to process events, when the
    // picker is already the active modal window.
    QTimer::singleShot(0, this, [] {
        auto *picker = qobject_cast<winDate *>(QApplication::activeModalWidget());
        QVERIFY(picker);
        clickDay(picker->cal(), QDate(2020, 2, 19));
    });
    const std::optional<DateTime> result = PickDate(nullptr, DateTime(2020, 2, 3), QPoint(20, 20));
    Modal::Set(nullptr);
    QVERIFY(result);
    QCOMPARE(result->SQLDateTime(), QStringLiteral("2020-02-19 00:00:00"));
}

// The test class is declared in a source file, so the moc output has to be included here, after
// the class, for its slots to be found.
QTEST_MAIN(tst_GridPickers)
#include "tst_GridPickers.moc"
