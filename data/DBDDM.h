#pragma once

#include "data/DBRecordSupport.h"
#include "platform/DateTime.h"

#include <QString>

// A short-lived copy of one direct debit (table DDM). Assigning mKey loads that row;
// SaveData inserts a new record (key -1) or updates the row; Delete removes it.
class DBDDM final
{
public:
    DBDDM(); // key -1, dates at the zero date

    QString AcName;
    QString AcRef;
    double Amount = 0.0;
    QString Freq;
    DateTime LastDate;
    DateTime NextDate;

    qint64 mKey() const { return mmKey; }
    // Stores the key, then loads its row; a key no row has leaves the fields as they are. NextDate is
    // taken only when the row holds one; a row without LastDate loads as failed (no save or delete).
    void mKey(qint64 key);
    // True when the last assignment of mKey loaded a row; a page has nothing to save otherwise.
    bool Loaded() const { return m_load.found; }
    // True when the last load found its row but the row has no readable LastDate: it cannot be
    // saved, yet Delete may remove it, so that such a row is not stuck in the list for good.
    bool MissingLastDate() const { return m_missingLastDate; }

    void Delete();
    void SaveData();

private:
    qint64 LastRowID();

    qint64 mmKey = -1;
    DBRecordSupport::LoadState m_load;
    bool m_missingLastDate = false;
};
