#pragma once

#include "platform/DateTime.h"

#include "platform/Currency.h"

#include <QWidget>

class AccountsSplitter;
class ListBoxHeading;
class QPushButton;
class SpecialLB;
class ccAccountNote;
class qxPlusMinus;

// The "Accounts" tab: every account with its id, type, opening balance, credit limit and
// current balance, closed by a total row (row tag -1); edits are written at once, a note is kept
// per account, and an accounts summary can be saved as a spreadsheet.
class ccAccounts final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ccAccounts)

public:
    explicit ccAccounts(QWidget *parent = nullptr);

    // Rebuilds the list from the database; no row stays selected and the note is disabled and empty.
    void Update();
    // Index 1: the divider between list and note; any other index answers 0 and sets nothing.
    qint64 Splitter(qint64 index) const;
    void Splitter(qint64 index, qint64 position);
    // Whether the divider was dragged or given a position; until then it follows the list's columns.
    bool DividerPlaced() const { return m_placed; }

    SpecialLB *lbAccounts() const { return m_lbAccounts; }
    ListBoxHeading *lbHead() const { return m_lbHead; }
    AccountsSplitter *Spl1() const { return m_spl1; }
    qxPlusMinus *btnPM() const { return m_btnPM; }
    ccAccountNote *acNote() const { return m_acNote; }
    QPushButton *btnSaveExcel() const { return m_btnSaveExcel; }

    // The row tag of the total row.
    static constexpr qint64 kTotalRowTag = -1;
    // The day the list's balances are taken before: tomorrow, so today's transactions count.
    static DateTime BalanceDate();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void lbAccounts_DropDownChanged(qint64 row, qint64 column, const QString &oldValue, const QString &newValue);
    void lbAccounts_Change();
    void lbAccounts_TextChanged(qint64 row, qint64 column, const QString &oldValue, const QString &newValue);
    void lbAccounts_CurrencyChanged(qint64 row, qint64 column, Currency oldValue, Currency newValue);
    void Spl1_Open();
    void btnPM_ClickMinus();
    void btnPM_ClickPlus();
    void acNote_TextChanged(const QString &text);
    void btnSaveExcel_Action();

    qint64 rowKey(qint64 row) const;
    // Update without closing the note; false when the connection was lost and the rows shown stay.
    bool rebuild();
    // Rebuilds the list and selects the account with the key again. The note stays open, caret
    // and all, when it showed that account: the click that ended the edit may have put the caret
    // there. When the account is gone, the note closes.
    void rebuildSelecting(qint64 key);
    // Disables and empties the note; the keyboard goes back to the list, never on to a button.
    void closeNote();
    // Whether the account behind a row is still stored; when it is gone (or the database cannot
    // tell) the user is told and the list rebuilt.
    bool accountStillStored(qint64 row, qint64 key);
    // Gives the account a new id and moves its transactions and staged rows with it, all or
    // nothing; false (reported) when the database refused.
    bool changeAcctID(qint64 key, const QString &newID);
    // Runs one of the single-column updates with the value and the account's key; a failure is reported.
    void updateColumn(const QString &statementText, qint64 key, const QString &value);
    void layoutPane();
    // While the divider was neither dragged nor given a position, it stands where the list shows
    // every column whole, the note keeping at least kNoteLeastWidth.
    void fitDivider();

    QWidget *m_listColumn = nullptr;
    SpecialLB *m_lbAccounts = nullptr;
    ListBoxHeading *m_lbHead = nullptr;
    AccountsSplitter *m_spl1 = nullptr;
    qxPlusMinus *m_btnPM = nullptr;
    ccAccountNote *m_acNote = nullptr;
    QPushButton *m_btnSaveExcel = nullptr;
    // The divider was dragged or given a position (the stored one): it no longer follows the list.
    bool m_placed = false;
    bool m_fitting = false;
    // While the list is rebuilt around the account the note shows, the note is left as it is.
    bool m_keepNote = false;
};
