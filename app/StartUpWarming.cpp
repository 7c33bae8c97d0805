#include "app/StartUpWarming.h"

#include <QBuffer>
#include <QByteArray>
#include <QFontDatabase>
#include <QImageReader>

#include <future>

namespace {

std::future<void> s_fonts;
std::future<void> s_imageReaders;

void waitFor(std::future<void> &work)
{
    if (work.valid())
        work.get();
}

} // namespace

namespace StartUpWarming {

void Begin()
{
    // The font database is thread-safe; the first question reads the font configuration and lists
    // every installed face. The main thread waits for it (WaitForFonts) before it asks anything
    // itself, so that the configuration is read once.
    if (!s_fonts.valid()) {
        QFontDatabase::standardSizes(); // the platform's font database is made here, not on the thread
        s_fonts = std::async(std::launch::async, [] { QFontDatabase::families(); });
    }
    // An image reader given no format asks every image-format plug-in whether it reads the data,
    // which loads them all (and the libraries they need) once for the run.
    if (!s_imageReaders.valid()) {
        s_imageReaders = std::async(std::launch::async, [] {
            QByteArray bytes("\x89PNG\r\n\x1a\n");
            QBuffer buffer(&bytes);
            if (buffer.open(QIODevice::ReadOnly))
                QImageReader(&buffer).format();
        });
    }
}

void WaitForFonts()
{
    waitFor(s_fonts);
}

void Finish()
{
    waitFor(s_fonts);
    waitFor(s_imageReaders);
}

} // namespace StartUpWarming
