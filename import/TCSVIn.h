#pragma once

#include "import/ReaderText.h"

#include <QString>
#include <QStringList>

// Reads a small delimited text file (comma, semicolon or tab) whole and hands out one record at
// a time as field texts. An optional heading line gives the column names and how many fields a
// record may hold. Failures are returned (false) with the reason in ErrorText.
class TCSVIn final
{
public:
    enum TCSVDelimiter : qint64
    {
        Comma = 0,
        Semicolon = 1,
        Tab = 2,
        Auto = 3
    };

    // The field taken last.
    struct TFieldRec
    {
        qint64 FieldColumn = 0; // counted from 1
        qint64 FieldKind = 0;   // 0 none, 1 text (quoted or heading), 2 plain (trimmed)
        FixedText<256> FieldValue;
    };

    TCSVIn() = default;

    TCSVDelimiter Delimiter() const { return mDelimiter; }
    void Delimiter(TCSVDelimiter value) { mDelimiter = value; }
    bool Header() const { return mHeader; }
    void Header(bool value) { mHeader = value; }
    const QString &FileName() const { return mFileName; }
    void FileName(const QString &path) { mFileName = path; }

    // Reads the file, takes the heading and selects the first data record.
    bool OpenFile();
    // Every non-empty line, the heading included.
    qint64 NumberRecords() const { return InputFileLines.size(); }
    // Columns of the heading; 0 without one.
    qint64 NumberFields() const { return ColNames.size(); }

    qint64 RecordNumber() const { return mRecordNumber; }
    // Selects record n and splits it into FieldValues.
    bool RecordNumber(qint64 n);

    const TFieldRec &Field() const { return mField; }
    void Field(const TFieldRec &value) { mField = value; }
    qint64 ColNum() const { return mColNum; }
    void ColNum(qint64 value) { mColNum = value; }

    QStringList InputFileLines;
    QStringList ColNames;
    // One entry per heading column; the selected record's fields, the rest empty.
    QStringList FieldValues;

    const QString &ErrorText() const { return m_error; }

private:
    bool InputFile(const QString &text);
    void NextField(bool asText);
    void FetchString();
    void FetchNumber();
    QString CSVDelim() const;
    void startLine(const QString &line);
    bool atLineEnd() const;
    qsizetype nextOf(QChar c, qsizetype &cached) const;
    bool fail(const QString &reason);

    TCSVDelimiter mDelimiter = Auto;
    bool mHeader = false;
    QString mFileName;
    qint64 mRecordNumber = 0;
    QString mLineIn; // the line being split; fields are taken from m_pos on
    qsizetype m_pos = 0;
    // Next place of each delimiter at or after m_pos (-2: not looked for yet, -1: none left).
    mutable qsizetype m_nextTab = -2;
    mutable qsizetype m_nextSemicolon = -2;
    mutable qsizetype m_nextComma = -2;
    qsizetype m_fieldsSet = 0;
    qint64 mColNum = 0;
    TFieldRec mField;
    QString m_error;
};
