/*
 * Turns a direct-debit CSV file into a list of checked records, all or nothing. DDMFile starts
 * with a fresh reader, checks the width of the heading, then walks the records, skipping blank
 * ones and converting the amount and the two dates. The first line that cannot be used ends the
 * run through fail, which empties the list and keeps the reason, so a caller never gets half a
 * file.
 */
#include "import/csvDDM.h"

#include <algorithm>

namespace {

constexpr qint64 kColumns = 6;

// Blank records are counted too: with record 2 blank, the next one is still named Direct debit 3.
QString lineName(qint64 record)
{
    return QStringLiteral("Direct debit ") + QString::number(record) + QStringLiteral(": ");
}

} // namespace

csvDDM::csvDDM()
{
    Reset();
}

void csvDDM::Reset()
{
    csv = std::make_unique<TCSVIn>();
    csv->Delimiter(TCSVIn::Comma);
    csv->Header(true);
    Field.clear();
    m_error.clear();
}

bool csvDDM::fail(const QString &reason)
{
    Field.clear();
    m_error = reason;
    return false;
}

bool csvDDM::DDMFile(const QString &path)
{
    Reset();
    csv->FileName(path);
    if (!csv->OpenFile())
        return fail(csv->ErrorText());
    if (csv->NumberFields() < kColumns)
        return fail(QStringLiteral("The heading has fewer than six fields."));

    for (qint64 i = 1; i <= csv->NumberRecords() - 1; ++i) {
        if (!csv->RecordNumber(i))
            return fail(csv->ErrorText());
        // A blank record (",,,,," as spreadsheets write an empty row) holds no direct debit.
        const bool blank = std::all_of(csv->FieldValues.cbegin(), csv->FieldValues.cend(),
                                       [](const QString &value) { return value.trimmed().isEmpty(); });
        // all_of is also true for a record without fields, and this test comes before the width
        // check, so a short blank line is skipped, not refused.
        if (blank)
            continue;
        // A short line would otherwise be filled up with empty fields that look like data.
        if (csv->ColNum() < kColumns)
            return fail(lineName(i) + QStringLiteral("the line has fewer than six fields."));
        const QStringList &values = csv->FieldValues;
        recDD dd;
        dd.AcName = values.at(0);
        dd.AcRef = values.at(1);
        const auto amount = ReaderText::ParseDecimal(values.at(2), true);
        if (!amount)
            return fail(lineName(i) + QStringLiteral("the amount \"") + values.at(2) +
                        QStringLiteral("\" is not a number."));
        dd.Amount = *amount;
        dd.Frequency = values.at(3);
        const auto last = DateTime::FromSQLDate(values.at(4).trimmed());
        const auto next = DateTime::FromSQLDate(values.at(5).trimmed());
        if (!last || !next)
            return fail(lineName(i) + QStringLiteral("the date \"") + (last ? values.at(5) : values.at(4)) +
                        QStringLiteral("\" is not a date of the form YYYY-MM-DD."));
        dd.LastDate = *last;
        dd.NextDate = *next;
        Field.push_back(dd);
    }
    // True can come with an empty Field, when no record held data; ImportDDM tests for that before
    // it deletes the old list.
    return true;
}
