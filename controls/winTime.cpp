/*
 * Lets the user pick a time of day in a modal window, while the day stays the one handed in.
 * ShowMe copies the date into retDate, fills the time field and blocks in RunPicker; the handlers
 * that run meanwhile change retDate, and ShowMe returns whatever they left there. OK writes the
 * field's time into it, while Cancel, Escape and the close box set its total seconds to 0.
 */
#include "controls/winTime.h"

#include "controls/winDate.h"
#include "platform/Modal.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QTimeEdit>
#include <QToolButton>

winTime::winTime(QWidget *parent) : QDialog(parent)
{
    PickerParts::SetUpWindow(this, QSize(140, 89));
    m_btnCancel = PickerParts::NewPictureButton(this, QRect(20, 55, 22, 22));
    m_btnOK = PickerParts::NewPictureButton(this, QRect(98, 55, 22, 22));
    m_tim = PickerParts::NewTimeField(this, QRect(20, 20, 100, 23));
    setTabOrder(m_btnCancel, m_btnOK);
    setTabOrder(m_btnOK, m_tim);

    connect(m_btnCancel, &QToolButton::clicked, this, &winTime::btnCancel_Action);
    connect(m_btnOK, &QToolButton::clicked, this, &winTime::btnOK_Action);
    // Must follow the creation of both buttons, since it sets their icons through the member
    // pointers.
    Event_Open();
}

DateTime winTime::ShowMe(qint64 left, qint64 top, const DateTime &date)
{
    retDate = DateTime::FromTotalSeconds(date.TotalSeconds());
    m_tim->setTime(QTime(retDate.Hour(), retDate.Minute(), retDate.Second()));
    move(int(left), int(top));

    Modal::Get().RunPicker(this);
    return retDate;
}

void winTime::keyPressEvent(QKeyEvent *event)
{
    // The dialog's own Escape would close it keeping the day or time browsed to, which the grid
    // takes as a choice.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        btnCancel_Action();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void winTime::closeEvent(QCloseEvent *event)
{
    // OK, Cancel and Escape end the loop without a close event of their own.
    retDate.SetTotalSeconds(0);
    QDialog::closeEvent(event);
}

void winTime::btnCancel_Action()
{
    retDate.SetTotalSeconds(0);
    reject();
}

void winTime::btnOK_Action()
{
    // Only the time parts are replaced: a given 5 March 08:15:00 with 17:40:30 in the field
    // becomes 5 March 17:40:30.
    const QTime time = m_tim->time();
    retDate.SetHour(time.hour());
    retDate.SetMinute(time.minute());
    retDate.SetSecond(time.second());
    accept();
}

void winTime::Event_Open()
{
    m_btnCancel->setIcon(PickerParts::CancelIcon());
    m_btnOK->setIcon(PickerParts::OKIcon());
}
