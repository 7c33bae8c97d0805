#pragma once

#include <QWidget>

class QLabel;
class QStackedWidget;
class ccDDM;
class ccForecast;
class iTunesMenuBar;

// The "Regular Payments" page: a tab strip over the direct-debit list and the balance forecast.
// It reads and writes nothing itself; it passes refreshes on to the panes.
class ccRegPay final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ccRegPay)

public:
    explicit ccRegPay(QWidget *parent = nullptr);

    // Refreshes the direct-debit list, then the forecast, whichever tab shows.
    void Update();
    int UpdateCount() const { return m_updates; }

    QLabel *Label1() const { return m_label1; }
    iTunesMenuBar *mBar() const { return m_mBar; }
    QStackedWidget *ppRegPay() const { return m_ppRegPay; }
    ccDDM *DDM() const { return m_ddm; }
    ccForecast *Forecast() const { return m_forecast; }

private:
    void mBar_Open();
    void mBar_ItemSelected(qint64 index, const QString &text);

    QLabel *m_label1 = nullptr;
    iTunesMenuBar *m_mBar = nullptr;
    QStackedWidget *m_ppRegPay = nullptr;
    ccDDM *m_ddm = nullptr;
    ccForecast *m_forecast = nullptr;
    int m_updates = 0;
};
