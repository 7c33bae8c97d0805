#pragma once

#include "platform/SQLTypes.h"

#include "platform/Currency.h"

#include "platform/DateTime.h"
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

// "Categories" tab: one category's transactions from every account between two dates, with an
// opening year-to-date total, a running balance and a closing row. Read-only; exportable.
class ccCatTrans final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ccCatTrans)

public:
    explicit ccCatTrans(QWidget *parent = nullptr);
    ~ccCatTrans() override;

    // Rebuilds the category choices, shows the remembered category, resets the range to the
    // first day of the previous month through today and rebuilds the list.
    void Update();

    QLabel *Label1() const { return m_label1; }
    dropButton *ddAccount() const { return m_ddAccount; }
    QLabel *Label2() const { return m_label2; }
    QLabel *Label3() const { return m_label3; }
    QDateEdit *fromDate() const { return m_fromDate; }
    QDateEdit *toDate() const { return m_toDate; }
    QPushButton *btnSaveExcel() const { return m_btnSaveExcel; }
    SpecialLB *lbTrans() const { return m_lbTrans; }
    ListBoxHeading *lbHead() const { return m_lbHead; }
    // The key of the category shown; -1 when the caption names none.
    qint64 CategoryKey() const { return acKey; }
    // Whether a list for newly chosen dates is still being put together.
    bool Building() const { return m_dates->Busy(); }

private:
    void ddAccount_ItemSelected(const QString &text);
    void fromDate_ValueChanged();
    void toDate_ValueChanged();
    void btnSaveExcel_Action();
    // What the register shows of one category between two dates, read before any of it is shown.
    struct Listing
    {
        qint64 key = -1;
        DateTime from;
        DateTime to;
        Currency opening;
        bool openingFailed = false; // the opening balance was refused
        QString openingFailure;
        bool queried = false; // the rows were asked for
        RecordSetPtr rows;    // nullptr after a refused query
        QString rowsFailure;
        // A read the engine refused, and why.
        bool Refused() const { return openingFailed || (queried && !rows); }
        QString Failure() const { return openingFailed ? openingFailure : rowsFailure; }
    };
    // A listing being put into the grid a slice at a time, between which the date fields answer.
    struct Build
    {
        Listing listing;
        Currency balance;
        RegisterGrid::DateReader dates;
        int fKey = 0, fDate = 0, fRef = 0, fPayee = 0, fType = 0, fAmount = 0, fAccount = 0;
    };
    // Starts showing the listing: the opening row; false when there is nothing more to add.
    bool beginBuild(const Listing &listing);
    // Adds the build's rows until they end or the time is up; true when the list is complete.
    bool continueBuild(qint64 budgetMs);
    void finishBuild();
    // A date field changed: the list follows the last dates chosen (see DateFollower).
    void followDates();
    // Reads the range the date fields show; nullopt when the read was refused or the connection
    // lost, the rows shown then kept and the fields set back to their range.
    std::optional<Listing> readShownRange();
    // Reads the category choices again, keeping the category and range shown.
    void refreshChoices();
    void showShownCategory();

    qint64 SelNumber(const QString &name) const;
    // Reads the register of the category and range chosen, then shows it. While the connection is
    // lost a register already shown stays, with the date fields back on its range.
    void UpdateListbox();
    static Listing readListing(qint64 key, const DateTime &from, const DateTime &to);
    void showListing(const Listing &listing);
    // Shows the chosen category's register; while the connection is lost the register shown
    // stays and the chooser goes back to its category (false then).
    bool showChosen(qint64 key);

    std::unique_ptr<Build> m_build; // the build under way, if any
    std::optional<Listing> m_read;  // a register read for the dates, not shown yet
    std::unique_ptr<RegisterGrid::DateFollower> m_dates;
    QList<qint64> mKeyList;
    QStringList mSelList;
    qint64 acKey = 0;
    qint64 m_shownKey = -1; // the category whose register the grid shows whole; -1 for none
    QDate m_shownFrom;      // the range of that register
    QDate m_shownTo;

    QLabel *m_label1 = nullptr;
    dropButton *m_ddAccount = nullptr;
    SpecialLB *m_lbTrans = nullptr;
    ListBoxHeading *m_lbHead = nullptr;
    QLabel *m_label2 = nullptr;
    QLabel *m_label3 = nullptr;
    QDateEdit *m_fromDate = nullptr;
    QDateEdit *m_toDate = nullptr;
    QPushButton *m_btnSaveExcel = nullptr;
};
