#pragma once

#include "import/ReaderText.h"
#include "platform/Currency.h"
#include "platform/DateTime.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

// Reads one QIF statement file: a header line, then records of "D" (day/month/year), "P"
// (payee), "T" (amount) and "M" (memo) lines, each closed by "^". A QIF file names neither the
// account nor transaction ids: the caller stamps the account id (AcctID) and the reader makes
// each id from the record's date and its place among the file's records of that date.
// Touches neither the database nor the screen.
class TQIFIn final
{
public:
    struct TFinTran
    {
        FixedText<30> ACCTID;
        FixedText<30> FITID;
        FixedText<30> TRNTYPE; // always empty in QIF
        double DTPOSTED = 0;   // total seconds of the date; 0 is the zero date
        FixedText<30> REFNUM;  // always empty in QIF
        FixedText<120> PAYEE;
        Currency TRNAMT;
        FixedText<60> MEMO;
    };

    TQIFIn() = default;

    // Reads the file whole and parses it; an empty path only resets the reader.
    void FileName(const QString &path);
    const QString &FileName() const { return mFileName; }
    // Stamps the account id on every record (and on records parsed later).
    void AcctID(const QString &acctID);
    const QString &AcctID() const { return mAcctID; }

    void Reset();
    void DoIt();

    std::vector<TFinTran> FinancialTrans;
    QString FileType;
    // The file's lines (cut from its text when first asked for).
    const QStringList &InFile() const;
    // Why the last file could not be read; empty when it was read.
    const QString &ReadError() const { return m_readError; }

    // Records whose date is missing or cannot be read; they carry the zero date.
    qint64 UndatedCount() const { return m_undated; }

    // Which number of a date line comes first, day or month. A file writes every date one way:
    // the reader decides it once from all the file's dates.
    enum class DateOrder
    {
        DayFirst,
        MonthFirst
    };
    // The file writes some dates day first and others month first (a first number above 12 in
    // one line, a second above 12 in another): nothing of it is taken, and ReadError says so.
    bool MixesDateForms() const { return m_mixed; }

    // The date of a "D" line (the text after the code): day/month/year or month/day/year as order
    // says, or year-month-day with a four-digit year first; any non-digits separate the numbers
    // ("/", "-", ".", "'"). A year of one or two digits after "'" is in the 2000s; otherwise up to
    // 69 it is in the 2000s and from 70 in the 1900s. nullopt when the numbers make no calendar
    // date from 1904 to 9999.
    static std::optional<DateTime> ParseDate(QStringView text, DateOrder order = DateOrder::DayFirst);

    // The transaction id of the count-th record of a date: year, month and day (8 digits for
    // years 1000 to 9999), then the count with at least 5 digits.
    static QString MakeFITID(const DateTime &date, qint64 count);

private:
    TFinTran openRecord() const;
    // Parses the lines of the file (views of m_text).
    void parse(const std::vector<QStringView> &lines);

    QString mFileName;
    QString mAcctID;
    QString m_text; // the file's text as read
    mutable QStringList m_inFile;
    mutable bool m_linesMade = false;
    QString m_readError;
    qint64 m_undated = 0;
    bool m_mixed = false;
};
