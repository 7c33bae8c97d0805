// Writes a generated book to a file, for looking at the application with a large database:
//   write_book PATH [TRANSACTIONS]
#include "bench/BookGenerator.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

// Exits with 2 when the path is missing and 1 when the write fails; errors go to stderr, the
// summary to stdout.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: write_book PATH [TRANSACTIONS]\n");
        return 2;
    }
    // Without a second argument the book gets 100,000 transactions; toLongLong turns text that is
    // not a number into 0.
    const qint64 count = argc > 2 ? QByteArray(argv[2]).toLongLong() : 100000;
    QElapsedTimer timer;
    timer.start();
    BookGenerator::Book book;
    QString error;
    if (!BookGenerator::Write(QString::fromLocal8Bit(argv[1]), BookGenerator::Transactions(count), &book, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // The casts match the format's argument types; dividing by 1000.0 keeps the fraction, so 2340
    // ms prints as 2.3 s.
    std::printf("%lld transactions in %d accounts, %s to %s, in %.1f s\n", qlonglong(book.transactions),
                int(book.accountIDs.size()), qPrintable(book.first.toString(Qt::ISODate)),
                qPrintable(book.last.toString(Qt::ISODate)), timer.elapsed() / 1000.0);
    return 0;
}
