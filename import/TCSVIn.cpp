#include "import/TCSVIn.h"

#include <algorithm>

namespace {

const QChar kQuote = QLatin1Char('"');
constexpr qsizetype kNotSought = -2;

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
        return fail(ReaderText::TooManyLinesText());

    if (mHeader) {
        if (InputFileLines.isEmpty())
            return fail(QStringLiteral("The file is empty."));
        startLine(InputFileLines.first());
        while (!atLineEnd()) {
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
    startLine(InputFileLines.at(n));
    mColNum = 0;
    // A record shorter than the one before must not show that one's later fields. Only the
    // fields the last record set are cleared: a wide heading costs nothing per record.
    for (qsizetype i = 0; i < std::min(m_fieldsSet, FieldValues.size()); ++i)
        FieldValues[i].clear();
    m_fieldsSet = 0;
    qsizetype k = 0;
    while (!atLineEnd()) {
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
        m_fieldsSet = k;
    }
    return true;
}

// Fields are taken from a position in the line, never by copying the rest of the line: a long
// line costs its length once.
void TCSVIn::startLine(const QString &line)
{
    mLineIn = line;
    m_pos = 0;
    m_nextTab = m_nextSemicolon = m_nextComma = kNotSought;
}

bool TCSVIn::atLineEnd() const
{
    return m_pos >= mLineIn.size();
}

qsizetype TCSVIn::nextOf(QChar c, qsizetype &cached) const
{
    // A cached place at or after the position is still the next one; -1 (none left) stays.
    if (cached == kNotSought || (cached >= 0 && cached < m_pos))
        cached = mLineIn.indexOf(c, m_pos);
    return cached;
}

void TCSVIn::NextField(bool asText)
{
    mField = TFieldRec();
    if (atLineEnd())
        return;
    ++mColNum;
    if (asText || mLineIn.at(m_pos) == kQuote)
        FetchString();
    else
        FetchNumber();
}

void TCSVIn::FetchString()
{
    mField.FieldColumn = mColNum;
    mField.FieldKind = 1;
    const qsizetype n = mLineIn.size();
    if (mLineIn.at(m_pos) == kQuote) {
        const qsizetype close = mLineIn.indexOf(kQuote, m_pos + 1);
        if (close < 0) {
            // No closing quote: the rest of the line is the field.
            mField.FieldValue = mLineIn.mid(m_pos + 1);
            m_pos = n;
            return;
        }
        mField.FieldValue = mLineIn.mid(m_pos + 1, close - m_pos - 1);
        // The character after the closing quote (the delimiter when well formed) goes too.
        m_pos = std::min(n, close + 2);
        return;
    }
    const QString delim = CSVDelim();
    const qsizetype at = mLineIn.indexOf(delim, m_pos);
    if (at < 0) {
        mField.FieldValue = mLineIn.mid(m_pos);
        m_pos = n;
        return;
    }
    mField.FieldValue = mLineIn.mid(m_pos, at - m_pos);
    m_pos = at + delim.size();
}

void TCSVIn::FetchNumber()
{
    mField.FieldColumn = mColNum;
    mField.FieldKind = 2;
    qsizetype at = -1;
    if (mDelimiter == Auto) {
        // Chosen anew for each field from what is left of the line.
        at = nextOf(QLatin1Char('\t'), m_nextTab);
        if (at < 0)
            at = nextOf(QLatin1Char(';'), m_nextSemicolon);
        if (at < 0)
            at = nextOf(QLatin1Char(','), m_nextComma);
    } else {
        at = mLineIn.indexOf(CSVDelim(), m_pos);
    }
    if (at < 0) {
        mField.FieldValue = QStringView(mLineIn).mid(m_pos).trimmed().toString();
        m_pos = mLineIn.size();
        return;
    }
    mField.FieldValue = QStringView(mLineIn).mid(m_pos, at - m_pos).trimmed().toString();
    m_pos = at + 1;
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
