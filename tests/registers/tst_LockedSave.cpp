#include "app/Common.h"
#include "controls/SpecialLB.h"
#include "data/imDB.h"
#include "data/imDB_SQLITE.h"
#include "platform/Clock.h"
#include "platform/ScriptedModal.h"
#include "registers/ccAcTrans.h"
#include "tests/support/DbTestEngines.h"
#include "tests/support/GridDriving.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

// An amount typed into the register while another program holds the books' file (as sqlite3's
// BEGIN EXCLUSIVE does): the save is refused and the register read again, and the user hears of
// it once, in words that say the file is in use rather than damaged.
class tst_LockedSave final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aSaveRefusedForALockIsToldOnce()
    {
        const std::shared_ptr<imDBInterface> db = AvailableTestEngines().front().open();
        const auto sqlite = std::dynamic_pointer_cast<imDB_SQLITE>(db);
        QVERIFY(sqlite);
        QTemporaryDir prefsHome;
        Common::Prefs = std::make_unique<PellixPrefs>(QStringLiteral("Ostrel"), prefsHome.path());
        Clock::SetFixed(DateTime(2026, 12, 17, 15, 30, 0));
        db->SQLExecute(SQLStatement(QStringLiteral(
            "INSERT INTO Accounts (mKey, AcctID, AcName, AcType, OpBal, CreditLimit) VALUES "
            "(1, '111', 'Current', 'CHECKING', 100, 0);"
            "INSERT INTO Trans (mKey, BankOrCredit, AcctID, FITID, TrnType, DtPosted, RefNum, Payee, TrnAmt, SecAc) "
            "VALUES (10, 'B', '111', 'F', 'DEBIT', '2026-11-20', 'R1', 'Tesco', -10, 0)")));
        QVERIFY2(!db->Error(), qPrintable(db->ErrorMessage()));

        ccAcTrans pane;
        pane.resize(738, 458);
        pane.show();
        pane.Update();
        SpecialLB &grid = *pane.lbTrans();
        QCOMPARE(grid.RowTag(1).toLongLong(), qint64(10));

        sqlite3 *other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(sqlite->dbFile()).constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        ScriptedModal modal;
        GridDriving::typeIntoCell(grid, 1, ccAcTrans::Column::colDebit, QStringLiteral("25"));
        // Each statement waits a while for the file before it gives up.
        QTRY_COMPARE_WITH_TIMEOUT(modal.messages.size(), 1, 30000);
        QTest::qWait(100);
        QCOMPARE(modal.messages.size(), 1);
        QVERIFY2(modal.messages.first().contains(QStringLiteral("is in use by another program")),
                 qPrintable(modal.messages.first()));
        QCOMPARE(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);

        const RecordSetPtr rs = db->SQLSelect(SQLStatement(QStringLiteral("SELECT TrnAmt FROM Trans WHERE mKey = 10")));
        QVERIFY(rs);
        QCOMPARE(rs->IdxField(1).DoubleValue(), -10.0);

        Clock::SetFixed(std::nullopt);
        Common::Prefs.reset();
        imDB::db.reset();
    }
};

QTEST_MAIN(tst_LockedSave)
#include "tst_LockedSave.moc"
