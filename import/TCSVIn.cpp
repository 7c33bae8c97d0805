#include "import/TCSVIn.h"

namespace {

const QChar kQuote = QLatin1Char('"');

} // namespace

bool TCSVIn::fail(const QString &reason)
{
    m_error = reason;
    return false;
}

bool TCSVIn::OpenFile()
{
    m_error.clear();
    ColNames.clear();
    InputFileLines.clear();
    FieldValues.clear();
    mColNum = 0;
    QString text;
    QString error;
    if (!ReaderText::ReadWholeFile(mFileName, text, error))
        return fail(error);
    if (!InputFile(text))
        return fail(QStringLiteral("The file holds too many lines."));

    if (mHeader) {
        if (InputFileLines.isEmpty())
            return fail(QStringLiteral("The file is empty."));
        mLineIn = InputFileLines.first();
        while (!mLineIn.isEmpty()) {
            NextField(true);
            if (mField.FieldKind != 0)
                ColNames.append(mField.FieldValue);
        }
    }
    FieldValues = QStringList(ColNames.size(), QString());
    return RecordNumber(mHeader ? 1 : 0);
}

bool TCSVIn::InputFile(const QString &text)
{
    QStringList lines;
    if (!ReaderText::SplitLines(text, lines))
        return false;
    for (const QString &line : std::as_const(lines))
        if (!line.isEmpty())
            InputFileLines.append(line);
    return true;
}

bool TCSVIn::RecordNumber(qint64 n)
{
    if (n < 0 || n >= InputFileLines.size())
        return fail(mHeader && InputFileLines.size() <= 1
                        ? QStringLiteral("The file holds no data line.")
                        : QStringLiteral("There is no record ") + QString::number(n) + QLatin1Char('.'));
    mRecordNumber = n;
    mLineIn = InputFileLines.at(n);
    mColNum = 0;
    // A record shorter than the one before must not show that one's later fields.
    for (QString &value : FieldValues)
        value.clear();
    qsizetype k = 0;
    while (!mLineIn.isEmpty()) {
        NextField(false);
        if (k >= FieldValues.size()) {
            // Without a heading nothing fixes the width: the record sets it.
            if (mHeader)
                return fail(QStringLiteral("Record ") + QString::number(n) +
                            QStringLiteral(" has more fields than the heading."));
            FieldValues.append(QString());
        }
        FieldValues[k] = mField.FieldValue;
        ++k;
    }
    return true;
}

void TCSVIn::NextField(bool asText)
{
    mField = TFieldRec();
    if (mLineIn.isEmpty())
        return;
    ++mColNum;
    if (asText || mLineIn.at(0) == kQuote)
        FetchString();
    else
        FetchNumber();
}

void TCSVIn::FetchString()
{
    mField.FieldColumn = mColNum;
    mField.FieldKind = 1;
    if (mLineIn.at(0) == kQuote) {
        const qsizetype close = mLineIn.indexOf(kQuote, 1);
        if (close < 0) {
            // No closing quote: the rest of the line is the field.
            mField.FieldValue = mLineIn.mid(1);
            mLineIn.clear();
            return;
        }
        mField.FieldValue = mLineIn.mid(1, close - 1);
        // The character after the closing quote (the delimiter when well formed) goes too.
        mLineIn = mLineIn.mid(close + 2);
        return;
    }
    const QString delim = CSVDelim();
    const qsizetype at = mLineIn.indexOf(delim);
    if (at < 0) {
        mField.FieldValue = mLineIn;
        mLineIn.clear();
        return;
    }
    mField.FieldValue = mLineIn.left(at);
    mLineIn = mLineIn.mid(at + delim.size());
}

void TCSVIn::FetchNumber()
{
    mField.FieldColumn = mColNum;
    mField.FieldKind = 2;
    qsizetype at = -1;
    if (mDelimiter == Auto) {
        // Chosen anew for each field from what is left of the line.
        at = mLineIn.indexOf(QLatin1Char('\t'));
        if (at < 0)
            at = mLineIn.indexOf(QLatin1Char(';'));
        if (at < 0)
            at = mLineIn.indexOf(QLatin1Char(','));
    } else {
        at = mLineIn.indexOf(CSVDelim());
    }
    if (at < 0) {
        mField.FieldValue = mLineIn.trimmed();
        mLineIn.clear();
        return;
    }
    mField.FieldValue = mLineIn.left(at).trimmed();
    mLineIn = mLineIn.mid(at + 1);
}

QString TCSVIn::CSVDelim() const
{
    switch (mDelimiter) {
    case Semicolon:
        return QStringLiteral(";");
    case Tab:
        return QStringLiteral("\t");
    case Comma:
    case Auto:
    default:
        return QStringLiteral(",");
    }
}
