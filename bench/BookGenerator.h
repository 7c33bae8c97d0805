#pragma once

// A household's books of realistic shape for the benchmarks: accounts of every type, income and
// expense categories, dated transactions spread over the years up to today (a few with a time of
// day, 31 December always among them), transfers between accounts as the Transfers page writes
// them, unposted rows, ties of dates and amounts. The file is made by the application's own
// schema script and filled through SQLite directly, so it is the database the program opens.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace BookGenerator {

struct Shape
{
    qint64 transactions = 100000;
    int accounts = 20;
    int categories = 60;
    int years = 10;
    QDate today = QDate::currentDate(); // the last day that has transactions
    quint32 seed = 12;
};

struct Book
{
    QString path;
    qint64 transactions = 0; // rows written to Trans, both sides of each transfer counted
    QStringList accountIDs;  // in the order written; the first is the busiest (about 27 % of rows)
    QStringList accountNames;
    QStringList categoryNames; // the generated ones, without the reserved category 0
    QDate first;               // the first and last days with transactions
    QDate last;
};

// The schema script the application runs on a new database, found beside the benchmark
// (../resources/SQL) or in the source tree.
QString SchemaScript();

// Writes a new database at path (an existing file is replaced). False with *error set on failure.
bool Write(const QString &path, const Shape &shape, Book *book = nullptr, QString *error = nullptr);

// The typical sizes of the benchmarks.
inline Shape Transactions(qint64 count)
{
    Shape shape;
    shape.transactions = count;
    return shape;
}

} // namespace BookGenerator
