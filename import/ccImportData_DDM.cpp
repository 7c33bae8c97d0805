#include "import/ccImportData.h"

#include "data/DBDDM.h"
#include "data/DBRecordSupport.h"
#include "data/imDB.h"
#include "import/csvDDM.h"
#include "platform/Modal.h"

namespace {

void databaseError(const QString &message)
{
    DBRecordSupport::ReportError(message);
}

// Undoes the replacement; the caller has already told the user why.
void rollBack()
{
    if (imDB::db)
        imDB::db->RollbackTransaction();
}

} // namespace

void ccImportData::ImportDDM(const QString &file)
{
    // The whole file is read and checked before the table is touched.
    csvDDM reader;
    // A file whose data lines are all blank (",,,,," as spreadsheets write an empty row) holds no
    // direct debit, as one with the heading only: replacing the list with it would empty it.
    const bool read = reader.DDMFile(file);
    if (!read || reader.Field.empty()) {
        Modal::Get().MsgBox(QStringLiteral("The direct debits could not be imported from the file:\n") + file +
                            QLatin1Char('\n') +
                            (read ? QStringLiteral("The file holds no data line.") : reader.ErrorText()));
        return;
    }
    if (!imDB::db) {
        databaseError(QStringLiteral("There is no database connection."));
        return;
    }

    // Deleting the old list and inserting the new one succeed or fail together.
    if (!imDB::db->BeginTransaction()) {
        databaseError(imDB::db->ErrorMessage());
        return;
    }
    imDB::db->SQLExecute(SQLStatement(QStringLiteral("delete from DDM")));
    if (imDB::db->Error()) {
        const QString message = imDB::db->ErrorMessage();
        rollBack();
        databaseError(message);
        return;
    }
    for (const recDD &dd : reader.Field) {
        DBDDM record;
        record.AcName = dd.AcName;
        record.AcRef = dd.AcRef;
        record.Amount = dd.Amount.ToDouble();
        record.Freq = dd.Frequency;
        record.LastDate = dd.LastDate;
        record.NextDate = dd.NextDate;
        record.SaveData();
        if (record.mKey() == -1) {
            // SaveData has shown "Database Error." already.
            rollBack();
            return;
        }
    }
    if (!imDB::db->CommitTransaction()) {
        const QString message = imDB::db->ErrorMessage();
        rollBack();
        databaseError(message);
        return;
    }
    Modal::Get().MsgBox(QStringLiteral("Direct Debits have been imported."));
}
