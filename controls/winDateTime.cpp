#include "controls/winDateTime.h"

#include "controls/winDate.h"
#include "platform/Modal.h"

#include <QCalendarWidget>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QTimeEdit>
#include <QToolButton>

namespace {
constexpr QSize kDesignSize(155, 224);
constexpr QRect kCal(10, 10, 135, 143);
constexpr QRect kTim(44, 165, 100, 23);
constexpr QRect kCancel(10, 194, 22, 22);
constexpr QRect kOK(123, 194, 22, 22);
} // namespace

winDateTime::winDateTime(QWidget *parent) : QDialog(parent)
{
    m_cal = PickerParts::NewCalendar(this, kCal);
    // The calendar may need more than its designed size: everything below and right of it moves
    // by that much, and the window grows by it.
    m_grow = m_cal->size() - kCal.size();
    PickerParts::SetUpWindow(this, kDesignSize + m_grow);
    m_btnCancel = PickerParts::NewPictureButton(this, kCancel);
    m_btnOK = PickerParts::NewPictureButton(this, kOK);
    m_tim = PickerParts::NewTimeField(this, kTim);
    setTabOrder(m_cal, m_btnCancel);
    setTabOrder(m_btnCancel, m_btnOK);
    setTabOrder(m_btnOK, m_tim);

    connect(m_btnCancel, &QToolButton::clicked, this, &winDateTime::btnCancel_Action);
    connect(m_btnOK, &QToolButton::clicked, this, &winDateTime::btnOK_Action);
    Event_Open();
}

DateTime winDateTime::ShowMe(qint64 left, qint64 top, const DateTime &date)
{
    retDate = DateTime::FromTotalSeconds(date.TotalSeconds());
    m_cal->setSelectedDate(retDate.ToQDate());
    m_tim->setTime(QTime(retDate.Hour(), retDate.Minute(), retDate.Second()));
    move(int(left), int(top));

    Modal::Get().RunPicker(this);
    return retDate;
}

void winDateTime::resizeEvent(QResizeEvent *event)
{
    // Edges that follow a resize: cal left, top, right; tim top, right; btnCancel left,
    // bottom; btnOK left, right, bottom.
    const int gw = m_grow.width();
    const int gh = m_grow.height();
    const int dw = event->size().width() - kDesignSize.width() - gw;
    const int dh = event->size().height() - kDesignSize.height() - gh;
    m_cal->setGeometry(kCal.adjusted(0, 0, gw + dw, gh));
    m_tim->setGeometry(kTim.translated(gw + dw, gh));
    m_btnCancel->setGeometry(kCancel.translated(0, gh + dh));
    m_btnOK->setGeometry(kOK.translated(gw, gh + dh).adjusted(0, 0, dw, 0));
    QDialog::resizeEvent(event);
}

void winDateTime::keyPressEvent(QKeyEvent *event)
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

void winDateTime::closeEvent(QCloseEvent *event)
{
    // OK, Cancel, a day click and Escape end the loop without a close event of their own.
    retDate.SetTotalSeconds(0);
    QDialog::closeEvent(event);
}

void winDateTime::btnCancel_Action()
{
    retDate.SetTotalSeconds(0);
    reject();
}

void winDateTime::btnOK_Action()
{
    const QTime time = m_tim->time();
    retDate = DateTime::FromQDate(m_cal->selectedDate());
    retDate.SetHour(time.hour());
    retDate.SetMinute(time.minute());
    retDate.SetSecond(time.second());
    accept();
}

void winDateTime::Event_Open()
{
    m_btnCancel->setIcon(PickerParts::CancelIcon());
    m_btnOK->setIcon(PickerParts::OKIcon());
}
