#include "controls/winDate.h"

#include "platform/Modal.h"

#include <QCalendarWidget>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QTimeEdit>
#include <QToolButton>

#include <algorithm>

namespace PickerParts {

namespace {

constexpr int kIconSize = 20;

QPixmap discPixmap(const QColor &fill)
{
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(fill.darker(130));
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(0.5, 0.5, kIconSize - 1, kIconSize - 1));
    return pixmap;
}

} // namespace

QIcon CancelIcon()
{
    QPixmap pixmap = discPixmap(QColor(0xD0, 0x20, 0x20));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(6, 6), QPointF(14, 14));
    painter.drawLine(QPointF(14, 6), QPointF(6, 14));
    return QIcon(pixmap);
}

QIcon OKIcon()
{
    QPixmap pixmap = discPixmap(QColor(0x20, 0xA0, 0x30));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(5, 10.5);
    tick.lineTo(8.5, 14);
    tick.lineTo(15, 6.5);
    painter.drawPath(tick);
    return QIcon(pixmap);
}

void SetUpWindow(QDialog *window, QSize size)
{
    window->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::WindowMinMaxButtonsHint);
    window->setWindowTitle(QStringLiteral("Date Selection"));
    window->setModal(true);
    window->setMinimumSize(64, 64);
    window->setMaximumSize(32000, 32000);
    window->resize(size);
}

QToolButton *NewPictureButton(QWidget *parent, QRect geometry)
{
    auto *button = new QToolButton(parent);
    button->setGeometry(geometry);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setAutoRaise(true);
    return button;
}

QTimeEdit *NewTimeField(QWidget *parent, QRect geometry)
{
    auto *field = new QTimeEdit(parent);
    field->setGeometry(geometry);
    field->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    field->setTime(QTime(0, 0, 0));
    return field;
}

QSize CalendarSize(const QCalendarWidget *calendar, QSize design)
{
    // The designed size was drawn for smaller fonts: the calendar gets at least what it needs to
    // show the whole month, all seven days and the month's name with the fonts in use.
    return design.expandedTo(calendar->minimumSizeHint());
}

void RoomForMonthArrow(QCalendarWidget *calendar)
{
    // The month's button opens a menu and draws its arrow inside its own width, which its size
    // does not count: it is given room for the longest month's name beside the arrow.
    auto *button = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
    if (!button)
        return;
    const QFontMetrics fm(button->font());
    int longest = 0;
    for (int month = 1; month <= 12; ++month)
        longest = std::max(longest, fm.horizontalAdvance(calendar->locale().standaloneMonthName(month)));
    QStyleOptionToolButton option;
    option.initFrom(button);
    const int arrow = button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, button);
    const int frame = button->sizeHint().width() - fm.horizontalAdvance(button->text());
    button->setMinimumWidth(longest + frame + arrow + 4);
}

QCalendarWidget *NewCalendar(QWidget *parent, QRect geometry)
{
    auto *calendar = new QCalendarWidget(parent);
    // The week starts as the user's locale has it, as in the date fields of the registers.
    calendar->setFirstDayOfWeek(QLocale().firstDayOfWeek());
    RoomForMonthArrow(calendar);
    calendar->setGeometry(QRect(geometry.topLeft(), CalendarSize(calendar, geometry.size())));
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(false);
    return calendar;
}

} // namespace PickerParts

winDate::winDate(QWidget *parent) : QDialog(parent)
{
    // Laid out around the calendar: 10 pixels about it, the buttons 5 below it, 8 below them.
    m_cal = PickerParts::NewCalendar(this, QRect(10, 10, 135, 143));
    const QRect cal = m_cal->geometry();
    PickerParts::SetUpWindow(this, QSize(cal.right() + 1 + 10, cal.bottom() + 1 + 5 + 22 + 8));
    m_btnCancel = PickerParts::NewPictureButton(this, QRect(10, cal.bottom() + 1 + 5, 22, 22));
    m_btnOK = PickerParts::NewPictureButton(this, QRect(cal.right() + 1 - 22, cal.bottom() + 1 + 5, 22, 22));
    setTabOrder(m_cal, m_btnCancel);
    setTabOrder(m_btnCancel, m_btnOK);

    connect(m_cal, &QCalendarWidget::clicked, this, &winDate::cal_DayClicked);
    connect(m_cal, &QCalendarWidget::selectionChanged, this, &winDate::cal_SelectedChanged);
    connect(m_btnCancel, &QToolButton::clicked, this, &winDate::btnCancel_Action);
    connect(m_btnOK, &QToolButton::clicked, this, &winDate::btnOK_Action);
    Event_Open();
}

DateTime winDate::ShowMe(qint64 left, qint64 top, const DateTime &date)
{
    retDate = DateTime::FromTotalSeconds(date.TotalSeconds());
    retDate.SetHour(0);
    retDate.SetMinute(0);
    retDate.SetSecond(0);
    m_cal->setSelectedDate(retDate.ToQDate());

    // Only the right and bottom edges are kept on the first screen.
    qint64 x = left;
    qint64 y = top;
    if (const QList<QScreen *> screens = QGuiApplication::screens(); !screens.isEmpty()) {
        const QSize screen = screens.first()->geometry().size();
        if (screen.width() < x + width())
            x = screen.width() - width() - 2;
        if (screen.height() < y + height())
            y = screen.height() - height() - 2;
    }
    move(int(x), int(y));

    Modal::Get().RunPicker(this);
    return retDate;
}

void winDate::takeSelectedDay()
{
    retDate = DateTime::FromQDate(m_cal->selectedDate());
    retDate.SetHour(0);
    retDate.SetMinute(0);
    retDate.SetSecond(0);
}

void winDate::cal_DayClicked()
{
    takeSelectedDay();
    accept();
}

void winDate::cal_SelectedChanged()
{
    takeSelectedDay();
}

void winDate::keyPressEvent(QKeyEvent *event)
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

void winDate::closeEvent(QCloseEvent *event)
{
    // OK, Cancel, a day click and Escape end the loop without a close event of their own.
    retDate.SetTotalSeconds(0);
    QDialog::closeEvent(event);
}

void winDate::btnCancel_Action()
{
    retDate.SetTotalSeconds(0);
    reject();
}

void winDate::btnOK_Action()
{
    takeSelectedDay();
    accept();
}

void winDate::Event_Open()
{
    m_btnCancel->setIcon(PickerParts::CancelIcon());
    m_btnOK->setIcon(PickerParts::OKIcon());
}
