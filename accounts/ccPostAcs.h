#pragma once

#include <QWidget>

class ListBoxHeading;
class SpecialLB;
class qxPlusMinus;

// The "Categories" tab: every category but the reserved one, with its name and type, edited in
// place; the plus and minus pair adds a category or removes the selected one (its transactions
// become unposted and its filters go).
class ccPostAcs final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ccPostAcs)

public:
    explicit ccPostAcs(QWidget *parent = nullptr);

    // Rebuilds the list from the database; no row stays selected.
    void Update();

    SpecialLB *lbActs() const { return m_lbActs; }
    ListBoxHeading *lbHead() const { return m_lbHead; }
    qxPlusMinus *btnPM() const { return m_btnPM; }

protected:
    // A list that could not be read while the server was down is read again when next shown.
    void showEvent(QShowEvent *event) override;

private:
    void lbActs_DropDownChanged(qint64 row, qint64 column, const QString &oldValue, const QString &newValue);
    void lbActs_TextChanged(qint64 row, qint64 column, const QString &oldValue, const QString &newValue);
    void btnPM_ClickMinus();
    void btnPM_ClickPlus();

    // Writes the name or the type of the row's category, rebuilds and selects the same place.
    void saveField(qint64 row, bool name, const QString &oldValue, const QString &value);
    // Unposts the category's transactions, deletes its filters and the category, all or nothing.
    bool removeCategory(qint64 key);

    SpecialLB *m_lbActs = nullptr;
    ListBoxHeading *m_lbHead = nullptr;
    qxPlusMinus *m_btnPM = nullptr;
    bool m_readLost = false; // the last Update kept the rows shown because the connection was lost
};
