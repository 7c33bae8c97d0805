#pragma once

#include "platform/DateTime.h"

#include <QDialog>

class QCalendarWidget;
class QTimeEdit;
class QToolButton;

// What the three picker windows share.
namespace PickerParts {
QIcon CancelIcon(); // a red disc with a white diagonal cross
QIcon OKIcon();     // a green disc with a white tick
// A modal dialog titled "Date Selection" of the given size, resizable from 64 x 64 up.
void SetUpWindow(QDialog *window, QSize size);
// A picture button: no caption, the icon centred, no focus.
QToolButton *NewPictureButton(QWidget *parent, QRect geometry);
// A time field showing hours, minutes and seconds, set to 00:00:00.
QTimeEdit *NewTimeField(QWidget *parent, QRect geometry);
// A calendar at the geometry's place, at least of its size and as large as it needs to show
// the whole month with the fonts in use; its week starts as the locale's.
QCalendarWidget *NewCalendar(QWidget *parent, QRect geometry);
QSize CalendarSize(const QCalendarWidget *calendar, QSize design);
// Widens the calendar's month button so that its menu arrow never lies over the month's name.
void RoomForMonthArrow(QCalendarWidget *calendar);
} // namespace PickerParts

// Date picker: a calendar. A click on a day chooses it at once; the result is always at
// midnight. Build one window per call of ShowMe.
class winDate final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(winDate)

public:
    explicit winDate(QWidget *parent = nullptr);

    // Shows the window modally at left, top (kept on the first screen) and returns the
    // chosen day at 00:00:00, or a date whose TotalSeconds is 0 when the user cancelled.
    // date is only read.
    DateTime ShowMe(qint64 left, qint64 top, const DateTime &date);

    QCalendarWidget *cal() const { return m_cal; }
    QToolButton *btnCancel() const { return m_btnCancel; }
    QToolButton *btnOK() const { return m_btnOK; }

protected:
    // Escape cancels, as the Cancel button does: the cell keeps its value.
    void keyPressEvent(QKeyEvent *event) override;
    // The window's close box means leave: it cancels as Escape does, whatever is highlighted.
    void closeEvent(QCloseEvent *event) override;

private:
    void cal_DayClicked();
    void cal_SelectedChanged();
    void btnCancel_Action();
    void btnOK_Action();
    void Event_Open();
    void takeSelectedDay();

    DateTime retDate;
    QCalendarWidget *m_cal = nullptr;
    QToolButton *m_btnCancel = nullptr;
    QToolButton *m_btnOK = nullptr;
};
