/*
 * Runs the system's unzip to read a written workbook. Malformed() lists the entries, then fetches
 * each XML part through Part() and parses it.
 */
#include "tests/support/WorkbookParts.h"

#include <QProcess>
#include <QXmlStreamReader>

namespace WorkbookParts {

QByteArray Part(const QString &file, const QString &part)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, part});
    // A missing unzip, a run of over 30 seconds and an unknown part all give empty bytes.
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return {};
    return unzip.readAllStandardOutput();
}

QStringList Malformed(const QString &file)
{
    QProcess list;
    list.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), file});
    if (!list.waitForFinished(30000) || list.exitCode() != 0)
        return {QStringLiteral("the file is no zip archive")};
    QStringList bad;
    const QStringList parts =
        QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (!part.endsWith(QLatin1String(".xml")) && !part.endsWith(QLatin1String(".rels")))
            continue;
        // unzip reads a name as a pattern: "[" stands for itself only in brackets.
        QXmlStreamReader xml(Part(file, QString(part).replace(QLatin1Char('['), QStringLiteral("[[]"))));
        // The parser stops at the end or at the first error. Empty bytes are an error too, so a
        // part that could not be read is reported.
        while (!xml.atEnd())
            xml.readNext();
        if (xml.hasError())
            bad << part + QStringLiteral(": ") + xml.errorString();
    }
    // An archive without entries must not pass as one without faults.
    return parts.isEmpty() ? QStringList{QStringLiteral("the archive is empty")} : bad;
}

} // namespace WorkbookParts
