#pragma once

#include "directdebits/ForecastLines.h"
#include "platform/Currency.h"
#include "platform/DateTime.h"

#include <QWidget>

#include <vector>

class ListBoxHeading;
class QLabel;
class SpecialLB;
class dropButton;

// The "Forecasting" page: a checking account's balance from today up to the same day of next
// month, with every direct debit paid on its due dates. Reads only.
class ccForecast final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ccForecast)

public:
    using struct_forecast = ForecastLines::struct_forecast;

    explicit ccForecast(QWidget *parent = nullptr);

    // Expands the direct debits anew, refills the account chooser and shows its first account.
    void Update();

    QLabel *Label1() const { return m_label1; }
    dropButton *ddSelect() const { return m_ddSelect; }
    SpecialLB *lbFor() const { return m_lbFor; }
    ListBoxHeading *lbHead() const { return m_lbHead; }

private:
    void ddSelect_ItemSelected(const QString &text);
    // The account's figures the forecast starts from, read before any of it is shown.
    struct Start
    {
        DateTime today;
        Currency opening;
        Currency limit;
    };
    static Start readStart(const QString &accountName);
    void UpdateLB(const QString &accountName);
    void showForecast(const QString &accountName, const Start &start);

    std::vector<struct_forecast> bForecast;
    QString m_shownAccount; // the account whose forecast the list shows
    QLabel *m_label1 = nullptr;
    dropButton *m_ddSelect = nullptr;
    SpecialLB *m_lbFor = nullptr;
    ListBoxHeading *m_lbHead = nullptr;
};
