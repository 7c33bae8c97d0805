#pragma once

#include "platform/DateTime.h"

#include <QDialog>

class QCalendarWidget;
class QTimeEdit;
class QToolButton;

// Date-and-time picker: a calendar and a time field, both read only by OK.
// Build one window per call of ShowMe.
class winDateTime final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(winDateTime)

public:
    explicit winDateTime(QWidget *parent = nullptr);

    // Shows the window modally at left, top (not moved back onto the screen) and returns
    // the chosen moment, or a date whose TotalSeconds is 0 when the user cancelled.
    DateTime ShowMe(qint64 left, qint64 top, const DateTime &date);

    QCalendarWidget *cal() const { return m_cal; }
    QTimeEdit *tim() const { return m_tim; }
    QToolButton *btnCancel() const { return m_btnCancel; }
    QToolButton *btnOK() const { return m_btnOK; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Escape cancels, as the Cancel button does: the cell keeps its value.
    void keyPressEvent(QKeyEvent *event) override;
    // The window's close box means leave: it cancels as Escape does, whatever is highlighted.
    void closeEvent(QCloseEvent *event) override;

private:
    void btnCancel_Action();
    void btnOK_Action();
    void Event_Open();

    DateTime retDate;
    QCalendarWidget *m_cal = nullptr;
    QSize m_grow; // how much more than its designed size the calendar needs
    QTimeEdit *m_tim = nullptr;
    QToolButton *m_btnCancel = nullptr;
    QToolButton *m_btnOK = nullptr;
};
