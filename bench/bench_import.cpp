// Statement import against raw SQLite, and the OFX reader against a generic OFX library's dump
// tool. Goals, on 50,000-transaction files made here:
//  - read + duplicate test + stage an OFX or QIF file (the import's own per-file path) costs at
//    most 3 times a raw prepared insert of the same rows into ImportTrans in one transaction;
//  - posting 50,000 staged rows with 10 filters ("Process Input") costs at most 2 times a raw
//    insert of the same rows into Trans;
//  - the OFX reader alone is at least 100 times faster than `ofxdump` on the same file (the
//    Debian package "ofx", installed by scripts/bench.sh), with a peak memory of at most 3 times
//    the file's size.
//  - in realistic books (bench/BookGenerator: empty, 100,000 and 1,000,000 transactions), staging
//    a 1,000-transaction statement of the busiest account (20 of its lines already posted) costs
//    at most 3 times a raw prepared insert of the rows it stages into the same book;
//  - in books of 100,000 and 1,000,000 transactions, applying an edited filter (the Filters
//    page's own handler: the filter saved, the matching transactions selected and given its
//    category, the list rebuilt) costs at most 2 times the single LIKE selection of the
//    register's payees; also compared: the selections alone, and the whole edit against the
//    same steps done with that selection and a record saved per matching transaction.
// Each benchmark runs both sides in every iteration, one after the other (alternating which goes
// first where both sides leave the book as they found it), with the set-up outside the timed
// part; the counters give the medians of the per-iteration times and of their ratio.
#include "bench/BenchSupport.h"
#include "bench/BookGenerator.h"
#include "data/DBFilters.h"
#include "data/DBModule.h"
#include "data/DBTrans.h"
#include "data/imDB.h"
#include "data/imDB_SQLITE.h"
#include "import/TOFXIn.h"
#include "import/TQIFIn.h"
#include "import/ccFilters.h"
#include "import/ccImportData.h"
#include "platform/ScriptedModal.h"
#include "platform/xFolders.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTransactions = 50000;
constexpr int kFilters = 10;
const QString kAccount = QStringLiteral("40123412345678");

const char *const kPayees[] = {
    "TESCO STORES 3021", "SHELL KINGS LANGLEY", "AMAZON MKTPLACE PMTS", "NETFLIX.COM",      "SAINSBURYS S/MKTS",
    "TFL TRAVEL CH",     "COSTA COFFEE 4412",   "BOOTS 1123",           "CITY COUNCIL TAX", "WATER PLC",
    "SALARY ACME LTD",   "JOHN LEWIS",          "PRET A MANGER",        "UBER *TRIP",       "SPOTIFY",
    "WAITROSE 551"};
const char *const kMemos[] = {"CARD PAYMENT", "DIRECT DEBIT", "CONTACTLESS", "STANDING ORDER", "ONLINE PAYMENT", ""};

QString amountText(int i)
{
    const int cents = (i * 7919) % 250000 + 1;
    return (i % 9 == 0 ? QString() : QStringLiteral("-")) + QString::number(cents / 100) + QLatin1Char('.') +
           QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
}

// A bank statement in the tag-per-line form most banks send: header, sign-on, one statement.
QByteArray ofxFile()
{
    QByteArray out = "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\n"
                     "CHARSET:1252\r\nCOMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n"
                     "<OFX>\r\n<SIGNONMSGSRSV1>\r\n<SONRS>\r\n<STATUS>\r\n<CODE>0\r\n<SEVERITY>INFO\r\n</STATUS>\r\n"
                     "<DTSERVER>20240301120000[0:GMT]\r\n<LANGUAGE>ENG\r\n</SONRS>\r\n</SIGNONMSGSRSV1>\r\n"
                     "<BANKMSGSRSV1>\r\n<STMTTRNRS>\r\n<TRNUID>1\r\n<STATUS>\r\n<CODE>0\r\n<SEVERITY>INFO\r\n"
                     "</STATUS>\r\n<STMTRS>\r\n<CURDEF>GBP\r\n<BANKACCTFROM>\r\n<BANKID>401234\r\n"
                     "<ACCTID>12345678\r\n<ACCTTYPE>CHECKING\r\n</BANKACCTFROM>\r\n<BANKTRANLIST>\r\n"
                     "<DTSTART>20100101\r\n<DTEND>20240301\r\n";
    out.reserve(kTransactions * 190);
    for (int i = 0; i < kTransactions; ++i) {
        const int day = i / 12; // about a dozen a day
        const QDate date = QDate(2010, 1, 1).addDays(day);
        const QByteArray memo = kMemos[i % 6];
        out += "<STMTTRN>\r\n<TRNTYPE>" + QByteArray(i % 9 == 0 ? "CREDIT" : "DEBIT") + "\r\n<DTPOSTED>" +
               date.toString(QStringLiteral("yyyyMMdd")).toUtf8() + "120000[0:GMT]\r\n<TRNAMT>" +
               amountText(i).toUtf8() + "\r\n<FITID>" + QByteArray::number(2010000000000LL + i) + "\r\n<NAME>" +
               kPayees[i % 16] + "\r\n" + (memo.isEmpty() ? QByteArray() : "<MEMO>" + memo + "\r\n") + "</STMTTRN>\r\n";
    }
    out += "</BANKTRANLIST>\r\n<LEDGERBAL>\r\n<BALAMT>1234.56\r\n<DTASOF>20240301\r\n</LEDGERBAL>\r\n</STMTRS>\r\n"
           "</STMTTRNRS>\r\n</BANKMSGSRSV1>\r\n</OFX>\r\n";
    return out;
}

QByteArray qifFile()
{
    QByteArray out = "!Type:Bank\r\n";
    out.reserve(kTransactions * 60);
    for (int i = 0; i < kTransactions; ++i) {
        const QDate date = QDate(2010, 1, 1).addDays(i / 12);
        out += "D" + date.toString(QStringLiteral("dd/MM/yyyy")).toUtf8() + "\r\nP" + kPayees[i % 16] + "\r\nT" +
               amountText(i).toUtf8() + "\r\n" +
               (i % 6 == 5 ? QByteArray() : "M" + QByteArray(kMemos[i % 6]) + "\r\n") + "^\r\n";
    }
    return out;
}

// Everything the benchmarks share: the folder, the database, the two files.
struct Fixture
{
    QTemporaryDir dir;
    QString ofx;
    QString qif;
    QString dbPath;
    qint64 ofxBytes = 0;

    Fixture()
    {
        qputenv("XDG_DATA_HOME", dir.path().toUtf8());
        imDB::DBName = QStringLiteral("Bench.db");
        auto db = std::make_shared<imDB_SQLITE>();
        imDB::db = db;
        if (!db->Connect())
            std::fprintf(stderr, "the benchmark database could not be created\n");
        dbPath = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(imDB::DBName);
        const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(QStringLiteral("PRAGMA database_list")));
        if (rs && !rs->AfterLastRow())
            dbPath = rs->Field(QStringLiteral("file")).StringValue();
        exec(QStringLiteral("INSERT INTO Accounts (AcctID, AcName, AcType, OpBal, CreditLimit, Notes) VALUES ('") +
             kAccount + QStringLiteral("', 'Current', 'CHECKING', 0, 0, '')"));
        for (int i = 0; i < kFilters; ++i)
            exec(QStringLiteral("INSERT INTO Filters (Contains, SecAc) VALUES ('%1', %2)")
                     .arg(QString::fromLatin1(kPayees[i * 3 % 16]).left(6))
                     .arg(i + 1));
        ofx = write(QStringLiteral("statement.ofx"), ofxFile());
        qif = write(QStringLiteral("statement.qif"), qifFile());
        ofxBytes = QFileInfo(ofx).size();
    }

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return path;
    }

    static void exec(const QString &sql)
    {
        imDB::db->SQLExecute(SQLStatement(sql));
        if (imDB::db->Error())
            std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(imDB::db->ErrorMessage()));
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// The rows a staging stores, read back as the raw side binds them.
struct RawRow
{
    QString bankOrCredit, acctID, fitID, trnType, dtPosted, refNum, payee;
    double amount = 0;
};

std::vector<RawRow> stagedRows()
{
    std::vector<RawRow> rows;
    const RecordSetPtr rs =
        imDB::db->SQLSelect(SQLStatement(QStringLiteral("SELECT BankOrCredit, AcctID, FITID, TrnType, DtPosted, "
                                                        "RefNum, Payee, TrnAmt FROM ImportTrans ORDER BY mKey")));
    for (; rs && !rs->AfterLastRow(); rs->MoveNext())
        rows.push_back({rs->IdxField(1).StringValue(), rs->IdxField(2).StringValue(), rs->IdxField(3).StringValue(),
                        rs->IdxField(4).StringValue(), rs->IdxField(5).StringValue(), rs->IdxField(6).StringValue(),
                        rs->IdxField(7).StringValue(), rs->IdxField(8).DoubleValue()});
    return rows;
}

// A raw prepared insert of the rows in one transaction, on a connection of its own.
double rawInsert(const QString &path, const std::vector<RawRow> &rows, bool intoTrans)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    QElapsedTimer timer;
    timer.start();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db,
                       intoTrans ? "insert into Trans(BankOrCredit, AcctID, FITID, TrnType, DtPosted, RefNum, Payee, "
                                   "TrnAmt, SecAc) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"
                                 : "insert into ImportTrans(BankOrCredit, AcctID, FITID, TrnType, DtPosted, RefNum, "
                                   "Payee, TrnAmt, DoesExist) values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    for (const RawRow &r : rows) {
        const QByteArray texts[] = {r.bankOrCredit.toUtf8(), r.acctID.toUtf8(), r.fitID.toUtf8(), r.trnType.toUtf8(),
                                    r.dtPosted.toUtf8(),     r.refNum.toUtf8(), r.payee.toUtf8()};
        for (int k = 0; k < 7; ++k)
            sqlite3_bind_text(insert, k + 1, texts[k].constData(), int(texts[k].size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 8, r.amount);
        sqlite3_bind_int64(insert, 9, intoTrans ? 999999999 : 0);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    sqlite3_close(db);
    return seconds;
}

void clearTables()
{
    Fixture::exec(QStringLiteral("DELETE FROM ImportTrans"));
    Fixture::exec(QStringLiteral("DELETE FROM Trans"));
}

void report(benchmark::State &state, const std::vector<double> &ours, const std::vector<double> &raw)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size(); ++i)
        ratios.push_back(ours[i] / raw[i]);
    state.counters["ours_ms"] = BenchSupport::Median(ours) * 1000;
    state.counters["raw_ms"] = BenchSupport::Median(raw) * 1000;
    state.counters["ratio"] = BenchSupport::Median(ratios);
}

// Reads, tests for duplicates and stages one file as the import does, then the raw insert of the
// very rows it staged.
void stageBenchmark(benchmark::State &state, bool ofx)
{
    Fixture &f = fixture();
    ScriptedModal modal;
    ccImportData page;
    std::vector<double> ours, raw;
    for (auto _ : state) {
        clearTables();
        QElapsedTimer timer;
        timer.start();
        const bool staged = ofx ? page.StageOFXFile(f.ofx) : page.StageQIFFile(f.qif, kAccount);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        const std::vector<RawRow> rows = stagedRows();
        if (!staged || rows.size() != size_t(kTransactions)) {
            state.SkipWithError("the file was not staged whole");
            return;
        }
        clearTables();
        raw.push_back(rawInsert(f.dbPath, rows, false));
        ours.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    report(state, ours, raw);
    clearTables();
}

void BM_StageOFX(benchmark::State &state)
{
    stageBenchmark(state, true);
}

void BM_StageQIF(benchmark::State &state)
{
    stageBenchmark(state, false);
}

// "Process Input" on 50,000 staged rows with 10 filters, then the raw insert of the same rows into Trans.
void BM_PostStaged(benchmark::State &state)
{
    Fixture &f = fixture();
    ScriptedModal modal;
    ccImportData page;
    clearTables();
    page.StageOFXFile(f.ofx);
    const std::vector<RawRow> rows = stagedRows();
    std::vector<double> ours, raw;
    for (auto _ : state) {
        clearTables();
        // The same staged rows each time, put back outside the timed part.
        rawInsert(f.dbPath, rows, false);
        page.Update();
        QElapsedTimer timer;
        timer.start();
        page.btnProcess()->click();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(QStringLiteral("SELECT count(*) FROM Trans")));
        if (!rs || rs->IdxField(1).IntegerValue() != kTransactions) {
            state.SkipWithError("the staged rows were not posted");
            return;
        }
        clearTables();
        raw.push_back(rawInsert(f.dbPath, rows, true));
        ours.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    report(state, ours, raw);
    clearTables();
}

// Peak resident memory while fn runs, above what the process held before it (Linux: the peak is
// reset through /proc/self/clear_refs).
template <typename Fn> qint64 peakBytesOf(Fn fn)
{
    malloc_trim(0);
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
    }
    const auto field = [](const char *name) {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind(name, 0) == 0)
                return qint64(std::stoll(line.substr(std::string(name).size()))) * 1024;
        return qint64(0);
    };
    const qint64 before = field("VmRSS:");
    fn();
    return field("VmHWM:") - before;
}

void BM_OFXReaderVsOfxdump(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString ofxdump = QStandardPaths::findExecutable(QStringLiteral("ofxdump"));
    if (ofxdump.isEmpty()) {
        state.SkipWithError("ofxdump is not installed (scripts/bench.sh installs the package \"ofx\")");
        return;
    }
    std::vector<double> ours, theirs;
    size_t count = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        {
            TOFXIn reader;
            reader.Filename(f.ofx);
            count = reader.FinancialTransactions.size();
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        QProcess dump;
        dump.setStandardOutputFile(QProcess::nullDevice());
        dump.setStandardErrorFile(QProcess::nullDevice());
        timer.restart();
        dump.start(ofxdump, {f.ofx});
        dump.waitForFinished(-1);
        theirs.push_back(double(timer.nsecsElapsed()) / 1e9);
        ours.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    if (count != size_t(kTransactions)) {
        state.SkipWithError("the reader did not read every transaction");
        return;
    }
    std::vector<double> speedups;
    for (size_t i = 0; i < ours.size(); ++i)
        speedups.push_back(theirs[i] / ours[i]);
    state.counters["ours_ms"] = BenchSupport::Median(ours) * 1000;
    state.counters["ofxdump_ms"] = BenchSupport::Median(theirs) * 1000;
    state.counters["speedup"] = BenchSupport::Median(speedups);
    const qint64 peak = peakBytesOf([&] {
        TOFXIn reader;
        reader.Filename(f.ofx);
        benchmark::DoNotOptimize(reader.FinancialTransactions.data());
    });
    state.counters["file_MB"] = double(f.ofxBytes) / 1e6;
    state.counters["peak_MB"] = double(peak) / 1e6;
    state.counters["peak_per_file"] = double(peak) / double(f.ofxBytes);
}

// A generated book opened as the program opens it; one at a time.
struct OpenBook
{
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
    BookGenerator::Book book;
};

std::map<qint64, std::unique_ptr<OpenBook>> &books()
{
    static std::map<qint64, std::unique_ptr<OpenBook>> open;
    return open;
}

OpenBook &bookOf(qint64 transactions)
{
    auto &slot = books()[transactions];
    if (slot)
        return *slot;
    imDB::db.reset();
    books().clear();
    auto open = std::make_unique<OpenBook>();
    open->dir = std::make_unique<QTemporaryDir>();
    qputenv("XDG_DATA_HOME", open->dir->path().toUtf8());
    imDB::DBName = QStringLiteral("Bench.db");
    // Where the program looks for its database file.
    open->path = QDir(imDB::fData()).filePath(imDB::DBName);
    QString error;
    if (!BookGenerator::Write(open->path, BookGenerator::Transactions(transactions), &open->book, &error))
        std::fprintf(stderr, "the book could not be written: %s\n", qPrintable(error));
    auto connection = std::make_shared<imDB_SQLITE>();
    imDB::db = connection;
    if (!connection->Connect())
        std::fprintf(stderr, "the book could not be opened\n");
    const RecordSetPtr rs = imDB::db->SQLSelect(SQLStatement(QStringLiteral("PRAGMA database_list")));
    if (!rs || rs->AfterLastRow() ||
        QFileInfo(rs->Field(QStringLiteral("file")).StringValue()) != QFileInfo(open->path))
        std::fprintf(stderr, "the program opened another file than the book\n");
    books()[transactions] = std::move(open);
    return *books()[transactions];
}

qint64 scalar(const QString &sql, const QString &text = QString())
{
    SQLStatement statement(sql);
    if (!text.isNull())
        statement.Bind(QStringLiteral("t"), text);
    const RecordSetPtr rs = imDB::db->SQLSelect(statement);
    return rs && !rs->AfterLastRow() ? rs->IdxField(1).IntegerValue() : -1;
}

constexpr int kStatementLines = 1000;
constexpr int kOverlap = 20; // lines of the statement the book holds already

// A card statement of the book's busiest account: the ids go on from the highest it has, the
// first kOverlap of them repeating its last ones, as overlapping statement periods do.
QByteArray bookStatement(const QString &acctID, qint64 firstID)
{
    QByteArray out = "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\n\r\n<OFX>\r\n<CREDITCARDMSGSRSV1>\r\n"
                     "<CCSTMTTRNRS>\r\n<CCSTMTRS>\r\n<CURDEF>GBP\r\n<CCACCTFROM>\r\n<ACCTID>" +
                     acctID.toUtf8() + "\r\n</CCACCTFROM>\r\n<BANKTRANLIST>\r\n";
    for (int i = 0; i < kStatementLines; ++i) {
        const QDate date = QDate::currentDate().addDays(i / 12 - kStatementLines / 12);
        out += "<STMTTRN>\r\n<TRNTYPE>DEBIT\r\n<DTPOSTED>" + date.toString(QStringLiteral("yyyyMMdd")).toUtf8() +
               "\r\n<TRNAMT>" + amountText(i + 1).toUtf8() + "\r\n<FITID>" + QByteArray::number(firstID + i) +
               "\r\n<NAME>" + kPayees[i % 16] + "\r\n</STMTTRN>\r\n";
    }
    return out + "</BANKTRANLIST>\r\n</CCSTMTRS>\r\n</CCSTMTTRNRS>\r\n</CREDITCARDMSGSRSV1>\r\n</OFX>\r\n";
}

// Stages a 1,000-transaction statement into a book of the given size, against the raw insert of
// the rows it stages into the same book.
void BM_StageIntoBook(benchmark::State &state)
{
    OpenBook &b = bookOf(state.range(0));
    const QString acctID = b.book.accountIDs.value(0);
    const qint64 top = std::max<qint64>(
        0, scalar(QStringLiteral("SELECT max(CAST(FITID AS INTEGER)) FROM Trans WHERE AcctID = :t"), acctID));
    const qint64 overlap = std::min<qint64>(kOverlap, top);
    const QString file = b.dir->filePath(QStringLiteral("statement.ofx"));
    {
        QFile f(file);
        const QByteArray bytes = bookStatement(acctID, top - overlap + 1);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            state.SkipWithError("the statement could not be written");
            return;
        }
    }
    ScriptedModal modal;
    ccImportData page;
    const auto clear = [] { Fixture::exec(QStringLiteral("DELETE FROM ImportTrans")); };
    clear();
    page.StageOFXFile(file);
    const std::vector<RawRow> rows = stagedRows();
    clear();
    if (rows.size() != size_t(kStatementLines - overlap)) {
        state.SkipWithError("the statement's new lines were not staged, or its known ones were");
        return;
    }
    std::vector<double> ours, raw;
    bool oursFirst = true;
    for (auto _ : state) {
        double seconds = 0;
        const auto stage = [&] {
            QElapsedTimer timer;
            timer.start();
            const bool staged = page.StageOFXFile(file);
            seconds = double(timer.nsecsElapsed()) / 1e9;
            return staged && stagedRows().size() == rows.size();
        };
        if (!oursFirst) {
            raw.push_back(rawInsert(b.path, rows, false));
            clear();
        }
        if (!stage()) {
            state.SkipWithError("the statement was not staged as before");
            return;
        }
        clear();
        ours.push_back(seconds);
        if (oursFirst) {
            raw.push_back(rawInsert(b.path, rows, false));
            clear();
        }
        oursFirst = !oursFirst;
        state.SetIterationTime(seconds);
    }
    report(state, ours, raw);
    state.counters["book_rows"] = double(b.book.transactions);
    state.counters["staged"] = double(rows.size());
}

// Edits a filter's text on the Filters page, against the same steps with the single LIKE
// selection; and the two selections alone.
void BM_ApplyFilter(benchmark::State &state)
{
    OpenBook &b = bookOf(state.range(0));
    ScriptedModal modal;
    const qint64 category = scalar(QStringLiteral("SELECT min(mKey) FROM PostAcs WHERE mKey > 0"));
    DBFilters filter;
    filter.Contains = QStringLiteral("NEW-FILTER");
    filter.SecAc = category;
    filter.SaveData();
    ccFilters page;
    page.Update();
    // One payee of the sixty or so the book has, at every town: about 1.6 % of the rows.
    const QString text = QStringLiteral("PIZZA EXPRESS");
    const qint64 matching =
        scalar(QStringLiteral("SELECT count(*) FROM Trans WHERE Payee LIKE :t"), QStringLiteral("%PIZZA EXPRESS%"));
    const SQLStatement like = [] {
        SQLStatement statement(QStringLiteral("SELECT Trans.mKey FROM Trans WHERE Trans.Payee LIKE :pattern"));
        statement.Bind(QStringLiteral("pattern"), QStringLiteral("%PIZZA EXPRESS%"));
        return statement;
    }();
    const auto likeKeys = [&like] {
        std::vector<qint64> keys;
        const RecordSetPtr rs = imDB::db->SQLSelect(like);
        for (; rs && !rs->AfterLastRow(); rs->MoveNext())
            keys.push_back(rs->IdxField(1).IntegerValue());
        return keys;
    };
    // The plain steps: the filter saved, the selection, each match given the category in one
    // transaction, the list rebuilt.
    const auto plainEdit = [&] {
        DBFilters edited;
        edited.mKey(filter.mKey());
        edited.Contains = text;
        edited.SaveData();
        const std::vector<qint64> keys = likeKeys();
        imDB::db->BeginTransaction();
        for (const qint64 key : keys) {
            DBTrans trans;
            trans.mKey(key);
            trans.SecAc = edited.SecAc;
            trans.SaveData();
        }
        imDB::db->CommitTransaction();
        page.Update();
    };
    const auto timed = [](const auto &fn) {
        QElapsedTimer timer;
        timer.start();
        fn();
        return double(timer.nsecsElapsed()) / 1e9;
    };
    if (DBModule::TransMatchingFilter(text).value_or(std::vector<qint64>{}) != likeKeys() ||
        qint64(likeKeys().size()) != matching || matching == 0) {
        state.SkipWithError("the two selections differ");
        return;
    }
    std::vector<double> ours, plain, ourSelection, likeSelection;
    bool oursFirst = true;
    for (auto _ : state) {
        const auto ourEdit = [&] { page.lbFil_TextChanged(0, 0, QStringLiteral("NEW-FILTER"), text); };
        const auto ourSelect = [&] { benchmark::DoNotOptimize(DBModule::TransMatchingFilter(text)); };
        const auto likeSelect = [&] { benchmark::DoNotOptimize(likeKeys()); };
        if (oursFirst) {
            ours.push_back(timed(ourEdit));
            plain.push_back(timed(plainEdit));
            ourSelection.push_back(timed(ourSelect));
            likeSelection.push_back(timed(likeSelect));
        } else {
            plain.push_back(timed(plainEdit));
            ours.push_back(timed(ourEdit));
            likeSelection.push_back(timed(likeSelect));
            ourSelection.push_back(timed(ourSelect));
        }
        oursFirst = !oursFirst;
        state.SetIterationTime(ours.back());
    }
    if (scalar(QStringLiteral("SELECT count(*) FROM Trans WHERE Payee LIKE :t AND SecAc = ") +
                   QString::number(category),
               QStringLiteral("%PIZZA EXPRESS%")) != matching) {
        state.SkipWithError("the filter's category was not given to every match");
        return;
    }
    std::vector<double> editRatios, selectionRatios, editToSelection;
    for (size_t i = 0; i < ours.size(); ++i) {
        editRatios.push_back(ours[i] / plain[i]);
        selectionRatios.push_back(ourSelection[i] / likeSelection[i]);
        editToSelection.push_back(ours[i] / likeSelection[i]);
    }
    state.counters["book_rows"] = double(b.book.transactions);
    state.counters["matched"] = double(matching);
    state.counters["edit_ours_ms"] = BenchSupport::Median(ours) * 1000;
    state.counters["edit_like_ms"] = BenchSupport::Median(plain) * 1000;
    state.counters["edit_ratio"] = BenchSupport::Median(editRatios);
    // The whole edit against the single LIKE selection alone.
    state.counters["edit_per_like_select"] = BenchSupport::Median(editToSelection);
    state.counters["select_ours_ms"] = BenchSupport::Median(ourSelection) * 1000;
    state.counters["select_like_ms"] = BenchSupport::Median(likeSelection) * 1000;
    state.counters["select_ratio"] = BenchSupport::Median(selectionRatios);
}

} // namespace

BENCHMARK(BM_StageOFX)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_StageQIF)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_PostStaged)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_OFXReaderVsOfxdump)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StageIntoBook)
    ->Arg(0)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);
BENCHMARK(BM_ApplyFilter)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    xFolders::SetResourcesOverride(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../resources")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    imDB::db.reset();
    return 0;
}
