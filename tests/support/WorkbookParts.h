#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reading back the parts of a written workbook with the system's unzip.
namespace WorkbookParts {

// One part's bytes; empty when it cannot be read.
QByteArray Part(const QString &file, const QString &part);
// Every XML part of the file, parsed to its end; the parts that are not well-formed, with why.
QStringList Malformed(const QString &file);

} // namespace WorkbookParts
