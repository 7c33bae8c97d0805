#pragma once

#include "data/DBRecordSupport.h"
#include "platform/DateTime.h"

#include <QString>

// A short-lived copy of one category (table PostAcs). Assigning mKey loads that row;
// SaveData inserts a new record (key -1) or updates the row; Delete removes it.
class DBPostAcs final
{
public:
    DBPostAcs(); // key -1, dates at the zero date

    QString AcName;
    QString AcType;

    qint64 mKey() const { return mmKey; }
    // Stores the key, then loads its row; a key no row has leaves the fields as they are.
    void mKey(qint64 key);
    // True when the last assignment of mKey loaded a row; a page has nothing to save otherwise.
    bool Loaded() const { return m_load.found; }

    void Delete();
    void SaveData();

private:
    qint64 LastRowID();

    qint64 mmKey = -1;
    DBRecordSupport::LoadState m_load;
};
