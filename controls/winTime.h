#pragma once

#include "platform/DateTime.h"

#include <QDialog>

class QTimeEdit;
class QToolButton;

// Time picker: a time field; the day stays the given one. Build one window per call of ShowMe.
class winTime final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(winTime)

public:
    explicit winTime(QWidget *parent = nullptr);

    // Shows the window modally at left, top (not moved back onto the screen) and returns
    // the given day at the chosen time, or a date whose TotalSeconds is 0 when cancelled.
    DateTime ShowMe(qint64 left, qint64 top, const DateTime &date);

    QTimeEdit *tim() const { return m_tim; }
    QToolButton *btnCancel() const { return m_btnCancel; }
    QToolButton *btnOK() const { return m_btnOK; }

protected:
    // Escape cancels, as the Cancel button does: the cell keeps its value.
    void keyPressEvent(QKeyEvent *event) override;
    // The window's close box means leave: it cancels as Escape does, whatever is highlighted.
    void closeEvent(QCloseEvent *event) override;

private:
    void btnCancel_Action();
    void btnOK_Action();
    void Event_Open();

    DateTime retDate;
    QTimeEdit *m_tim = nullptr;
    QToolButton *m_btnCancel = nullptr;
    QToolButton *m_btnOK = nullptr;
};
