/*
 * Keeps the books in one SQLite file and passes the calls on to a SQLiteDatabase object made by
 * Connect. Connect either opens an existing file, giving the driver NotOurs as the test for
 * whether it belongs to this program, or creates a new one and fills it through imDB::NewDatabase.
 * Statements, begin and commit report to afterStatement, which tracks whether another program
 * holds the file; ConnectionLost, FirstNoticeOfLoss and LostStatements answer from that.
 * CheckBeside must be called before Connect, which hands its settings to the driver.
 */
#include "data/imDB_SQLITE.h"

#include "data/imDB.h"
#include "platform/Modal.h"
#include "platform/TextUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kNoDriver = QStringLiteral("The database is not open.");

// The columns every generation of the schema has had; the update scripts build on them.
struct OwnTable
{
    const char *name;
    std::initializer_list<const char *> columns;
    bool optional; // older files may lack it; when present it must have its columns
};

const OwnTable kOwnTables[] = {
    {"Accounts", {"mKey", "AcctID", "AcName", "AcType", "OpBal", "LastBalDate", "CreditLimit", "Notes"}, false},
    {"Trans",
     {"mKey", "BankOrCredit", "AcctID", "FITID", "TrnType", "DtPosted", "RefNum", "Payee", "TrnAmt", "SecAc"},
     false},
    {"DBInfo", {"mKey", "GNumber"}, true},
};

} // namespace

// Works on the file it is given and not on myDB, so it needs no connected back end. Additional
// tables and columns do not matter; only those in kOwnTables are looked for.
QString imDB_SQLITE::NotOurs(SQLiteDatabase &file)
{
    const QString foreign = QStringLiteral("The file is a SQLite database, but not one of this program (");
    for (const OwnTable &table : kOwnTables) {
        const QString name = QString::fromLatin1(table.name);
        SQLStatement info(QStringLiteral("SELECT name FROM pragma_table_info(:t)"));
        info.Bind(QStringLiteral("t"), name);
        const RecordSetPtr rs = file.SQLSelect(info);
        // A file the engine cannot query is refused too, with the engine's own message as the
        // reason.
        if (!rs)
            return file.ErrorMessage();
        QStringList present;
        for (; !rs->AfterLastRow(); rs->MoveNext())
            present << rs->IdxField(1).StringValue().toLower();
        if (present.isEmpty()) {
            // A file without DBInfo passes, but one whose DBInfo has no GNumber is refused below.
            if (table.optional)
                continue;
            return foreign + QStringLiteral("it has no table ") + name + QStringLiteral(").");
        }
        for (const char *column : table.columns) {
            if (!present.contains(QString::fromLatin1(column).toLower())) {
                return foreign + QStringLiteral("its table ") + name + QStringLiteral(" has no column ") +
                       QLatin1String(column) + QStringLiteral(").");
            }
        }
    }
    return {};
}

void imDB_SQLITE::CheckBeside(std::function<void()> checkEnded)
{
    // Only stored here; a driver that already exists does not change.
    m_checkBeside = true;
    m_checkEnded = std::move(checkEnded);
}

bool imDB_SQLITE::ConnectionLost()
{
    return myDB && myDB->InUse();
}

bool imDB_SQLITE::FirstNoticeOfLoss()
{
    // Asking uses up the notice: the first call gives true, later ones false, until afterStatement
    // sees a success.
    const bool first = !m_lockNoticed;
    m_lockNoticed = true;
    return first;
}

void imDB_SQLITE::afterStatement()
{
    // Must follow the driver call directly, as it reads that call's error state. A success re-arms
    // the notice, a failure because the file is in use is counted, and another failure changes
    // neither.
    if (!myDB || !myDB->Error())
        m_lockNoticed = false;
    else if (myDB->InUse())
        ++m_lockedStatements;
}

void imDB_SQLITE::Close()
{
    if (myDB)
        myDB->Close();
}

bool imDB_SQLITE::Connect()
{
    const QString folder = imDB::fData();
    // Tested before the path is put together, so a name that could lead out of the data folder
    // never reaches the disk.
    if (folder.isEmpty() || !imDB::IsSafeDBName(imDB::DBName))
        return false;
    m_dbFile = QDir(folder).filePath(imDB::DBName);

    myDB = std::make_unique<SQLiteDatabase>();
    myDB->DatabaseFile = m_dbFile;
    // For "Books.db" the driver's DatabaseName is "Books", while the file keeps its full name.
    myDB->DatabaseName = RemoveAllNoCase(imDB::DBName, QStringLiteral(".db"));
    // An existing file without the program's tables and columns is someone else's: it is refused,
    // never filled or upgraded.
    myDB->Recognise = [](SQLiteDatabase &file) { return NotOurs(file); };
    myDB->CheckBeside = m_checkBeside;
    myDB->CheckEnded = m_checkEnded;
    // An existing file never reaches the creation steps below, so the script cannot run over it
    // and a failed opening cannot delete it.
    if (QFileInfo::exists(m_dbFile))
        return myDB->Connect();

    if (!myDB->CreateDatabaseFile()) {
        Modal::Get().MsgBox(QStringLiteral("Database could not be created.\n") + m_dbFile + QStringLiteral(": ") +
                            myDB->ErrorMessage());
        return false;
    }
    // The script runs through imDB::db, which holds this object by now.
    QString reason;
    if (!imDB::NewDatabase(&reason)) {
        // Closed first, since Windows does not remove an open file. Left in place, a half-filled
        // file would be taken for an existing database at the next start.
        myDB->Close();
        QFile::remove(m_dbFile);
        Modal::Get().MsgBox(
            QStringLiteral("Database could not be created.") +
            (reason.isEmpty() ? QString() : QStringLiteral("\n") + m_dbFile + QStringLiteral(": ") + reason));
        return false;
    }
    // Connects only if the file is no longer open after the script.
    return myDB->IsOpen() || myDB->Connect();
}

bool imDB_SQLITE::Error()
{
    return myDB ? myDB->Error() : m_noDriverError;
}

qint64 imDB_SQLITE::ErrorCode()
{
    // A missing driver gives 1 here but -1 in the server back ends, so test for non-zero, not for
    // a sign.
    return myDB ? myDB->ErrorCode() : (m_noDriverError ? 1 : 0);
}

QString imDB_SQLITE::ErrorMessage()
{
    return myDB ? myDB->ErrorMessage() : (m_noDriverError ? kNoDriver : QString());
}

qint64 imDB_SQLITE::LastInsertID(const QString &tableName)
{
    Q_UNUSED(tableName)
    // last_insert_rowid() of this connection, asked of the engine directly.
    if (!myDB || !myDB->IsOpen())
        return 0;
    // The id belongs to the connection and not to a table, so another insert in between replaces
    // it.
    return myDB->LastInsertRowID();
}

void imDB_SQLITE::SQLExecute(const SQLStatement &statement)
{
    m_noDriverError = !myDB;
    if (myDB)
        myDB->SQLExecute(statement);
    afterStatement();
}

RecordSetPtr imDB_SQLITE::SQLSelect(const SQLStatement &query)
{
    m_noDriverError = !myDB;
    RecordSetPtr rs = myDB ? myDB->SQLSelect(query) : nullptr;
    afterStatement();
    return rs;
}

RecordSetPtr imDB_SQLITE::SQLSelectStream(const SQLStatement &query)
{
    m_noDriverError = !myDB;
    RecordSetPtr rs = myDB ? myDB->SQLSelectStream(query) : nullptr;
    afterStatement();
    return rs;
}

QString imDB_SQLITE::GetLastErrorMsg()
{
    return Error() ? ErrorMessage() : QString();
}

bool imDB_SQLITE::IsConnected()
{
    // Looks at the disk on each call, so a file that has been moved or deleted gives false
    // although the driver object remains.
    return myDB && QFileInfo::exists(myDB->DatabaseFile);
}

QString imDB_SQLITE::GetTypeName()
{
    return QStringLiteral("S");
}

qint64 imDB_SQLITE::AffectedRows()
{
    return myDB ? myDB->AffectedRows() : 0;
}

bool imDB_SQLITE::BeginTransaction()
{
    m_noDriverError = !myDB;
    const bool begun = myDB && myDB->Begin();
    afterStatement();
    return begun;
}

bool imDB_SQLITE::CommitTransaction()
{
    m_noDriverError = !myDB;
    const bool committed = myDB && myDB->Commit();
    // A commit can fail because another program holds the file, so it counts like a statement.
    afterStatement();
    return committed;
}

bool imDB_SQLITE::RollbackTransaction()
{
    m_noDriverError = !myDB;
    return myDB && myDB->Rollback();
}
