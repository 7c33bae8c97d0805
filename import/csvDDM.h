#pragma once

#include "import/TCSVIn.h"
#include "platform/Currency.h"
#include "platform/DateTime.h"

#include <QString>

#include <memory>
#include <vector>

// One direct debit as a line of the file gives it.
class recDD final
{
public:
    recDD() = default; // texts empty, amount 0, both dates the zero date

    QString AcName;
    QString AcRef;
    Currency Amount;
    QString Frequency;
    DateTime LastDate;
    DateTime NextDate;
};

// Reads a direct-debit CSV file: comma separated, a heading line of at least six columns, then
// one line per direct debit (payee, reference, amount, frequency code, last and next due date as
// YYYY-MM-DD). The whole file is read and checked before anything is used.
class csvDDM final
{
public:
    csvDDM();

    // Reads the file into Field; false with the reason in ErrorText when any line cannot be used.
    bool DDMFile(const QString &path);

    std::vector<recDD> Field;
    const QString &ErrorText() const { return m_error; }

private:
    void Reset();
    bool fail(const QString &reason);

    std::unique_ptr<TCSVIn> csv;
    QString m_error;
};
