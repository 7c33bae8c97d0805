#pragma once

#include "data/DBRecordSupport.h"
#include "platform/DateTime.h"

#include <QString>

// A short-lived copy of one posted transaction (table Trans). Assigning mKey loads that row;
// SaveData inserts a new record (key -1) or updates the row; Delete removes it.
class DBTrans final
{
public:
    DBTrans(); // key -1, dates at the zero date

    QString BankOrCredit;
    QString AcctID;
    QString FITID;
    QString TrnType;
    DateTime DtPosted;
    QString RefNum;
    QString Payee;
    double TrnAmt = 0.0;
    qint64 SecAc = 0;

    qint64 mKey() const { return mmKey; }
    // Stores the key, then loads its row; a key no row has leaves the fields as they are.
    void mKey(qint64 key);
    // True when the last assignment of mKey loaded a row; a page has nothing to save otherwise.
    bool Loaded() const { return m_load.found; }

    void Delete();
    // False when the row was not written (the failure is reported).
    bool SaveData();

private:
    qint64 LastRowID();

    qint64 mmKey = -1;
    DBRecordSupport::LoadState m_load;
};
