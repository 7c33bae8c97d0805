#pragma once

#include "platform/Currency.h"
#include "platform/DateTime.h"
#include "platform/SQLTypes.h"

#include "controls/DropChoice.h"
#include "registers/RegisterGrid.h"

#include <QDate>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class ListBoxHeading;
class QDateEdit;
class QLabel;
class QPushButton;
class SpecialLB;
class dropButton;
class qxPlusMinus;

// The account register: one account's transactions between two dates, with an opening row,
// running and available balances and a closing row, edited in place. Computed rows carry the
// row tag -1; transaction rows carry their Trans key.
class ccAcTrans final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ccAcTrans)

public:
    // Columns of lbTrans.
    enum Column : int
    {
        colDate = 0,
        colReference = 1,
        colPayee = 2,
        colType = 3,
        colDebit = 4,
        colCredit = 5,
        colBalance = 6,
        colAvailable = 7,
        colPostedTo = 8
    };

    explicit ccAcTrans(QWidget *parent = nullptr);
    ~ccAcTrans() override;

    // Reloads the account and category lists, restores the account shown, resets the date range
    // to the first day of the previous month up to today and rebuilds the register.
    void Update();

    // Key of the account shown; -1 when the shown name matches no account.
    qint64 acKey() const { return m_acKey; }

    QLabel *Label1() const { return m_label1; }
    dropButton *ddAccount() const { return m_ddAccount; }
    SpecialLB *lbTrans() const { return m_lbTrans; }
    ListBoxHeading *lbHead() const { return m_lbHead; }
    QLabel *Label2() const { return m_label2; }
    QLabel *Label3() const { return m_label3; }
    QDateEdit *fromDate() const { return m_fromDate; }
    QDateEdit *toDate() const { return m_toDate; }
    qxPlusMinus *btnPM() const { return m_btnPM; }
    // Whether a register for newly chosen dates is still being put together.
    bool Building() const { return m_dates->Busy(); }
    QPushButton *btnExcel() const { return m_btnExcel; }

    // The handlers, public so that the page's tests can press the drawn controls' halves.
    void ddAccount_ItemSelected(const QString &item);
    void lbTrans_DropDownChanged(qint64 row, qint64 column, const QString &oldText, const QString &newText);
    void lbTrans_DateChanged(qint64 row, qint64 column, const DateTime &oldDate, const DateTime &newDate);
    void lbTrans_TextChanged(qint64 row, qint64 column, const QString &oldValue, const QString &newValue);
    void lbTrans_CurrencyChanged(qint64 row, qint64 column, Currency oldValue, Currency newValue);
    void fromDate_ValueChanged();
    void toDate_ValueChanged();
    void btnPM_ClickMinus();
    void btnPM_ClickPlus();
    void btnExcel_Action();

private:
    // What the register shows of one account between two dates, read before any of it is shown.
    struct Listing
    {
        qint64 key = -1;
        DateTime from;
        DateTime to;
        Currency opening;
        Currency limit;
        RecordSetPtr rows;              // nullptr after a refused query
        std::optional<QString> failure; // why a read the engine refused failed; empty when all were answered
    };
    // A listing being put into the grid a slice at a time, between which the date fields answer.
    struct Build
    {
        Listing listing;
        Currency balance;
        RegisterGrid::DateReader dates;
        int fKey = 0, fDate = 0, fRef = 0, fPayee = 0, fType = 0, fAmount = 0, fPostedTo = 0;
    };

    qint64 SelNumber(const QString &name) const;
    // Reads the register of the account and range chosen, then shows it. While the connection is
    // lost a register already shown stays, with the date fields back on its range (false then).
    bool UpdateListbox();
    Listing readListing(qint64 key, const DateTime &from, const DateTime &to) const;
    void showListing(const Listing &listing);
    // Starts showing the listing: the opening row; false when there is nothing more to add.
    bool beginBuild(const Listing &listing);
    // Adds the build's rows until they end or the time is up; true when the register is complete.
    bool continueBuild(qint64 budgetMs);
    // A date field changed: the register follows the last date chosen (see DateFollower).
    void followDates();
    // Reads the range the date fields show; nullopt when the read was refused or the connection
    // lost, the rows shown then kept and the fields set back to their range.
    std::optional<Listing> readShownRange();
    // Reads the account and category lists again, keeping the account and range shown.
    void refreshChoices();
    // The drop button shows the account whose register is shown again.
    void showShownAccount();
    // Shows the chosen account's register; while the connection is lost the register shown
    // stays and the chooser goes back to its account (false then).
    bool showChosen(qint64 key);
    // The key of a grid row; -1 for computed rows and rows that do not exist.
    qint64 rowKey(qint64 row) const;
    void selectKey(qint64 key);
    // One column of one Trans row, reporting a failure.
    void updateColumn(const QString &column, qint64 key, const SQLValue &value);

    std::unique_ptr<Build> m_build; // the build under way, if any
    std::optional<Listing> m_read;  // a register read for the dates, not shown yet
    std::unique_ptr<RegisterGrid::DateFollower> m_dates;

    QList<qint64> mKeyList;
    QStringList mSelList;
    qint64 m_acKey = 0;
    qint64 m_shownKey = -1; // the account whose register the grid shows whole; -1 for none
    QDate m_shownFrom;      // the range of that register
    QDate m_shownTo;
    // The category choices of the "Posted To" cells, keyed by PostAcs key.
    DropChoices CatList;

    QLabel *m_label1 = nullptr;
    dropButton *m_ddAccount = nullptr;
    SpecialLB *m_lbTrans = nullptr;
    ListBoxHeading *m_lbHead = nullptr;
    QLabel *m_label2 = nullptr;
    QLabel *m_label3 = nullptr;
    QDateEdit *m_fromDate = nullptr;
    QDateEdit *m_toDate = nullptr;
    qxPlusMinus *m_btnPM = nullptr;
    QPushButton *m_btnExcel = nullptr;
};
