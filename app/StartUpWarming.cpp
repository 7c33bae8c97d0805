#include "app/StartUpWarming.h"

#include "controls/Pictures.h"
#include "platform/Processors.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QFontDatabase>
#include <QImageReader>
#include <QStyle>

#include <condition_variable>
#include <dlfcn.h>
#include <future>
#include <mutex>
#include <thread>

namespace {

std::future<void> s_fonts;
std::future<void> s_imageReaders;

// The early font thread reads the configuration at once, then waits at the gate: open once the
// application object exists (the font list needs it), shut when the application ends without it.
enum class Gate
{
    Closed,
    Open,
    Shut
};
std::mutex s_gateLock;
std::condition_variable s_gateChanged;
Gate s_gate = Gate::Closed;
std::thread s_earlyFonts;

bool isReady(const std::future<void> &work)
{
    return work.valid() && work.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void waitFor(std::future<void> &work)
{
    if (work.valid())
        work.get();
}

void setGate(Gate gate)
{
    {
        const std::lock_guard<std::mutex> lock(s_gateLock);
        if (s_gate != Gate::Closed)
            return;
        s_gate = gate;
    }
    s_gateChanged.notify_all();
}

} // namespace

namespace StartUpWarming {

EarlyFonts::EarlyFonts()
{
    if (s_earlyFonts.joinable() || s_fonts.valid())
        return;
    // Reading the configuration is fontconfig's own work, which Qt's font system begins with and
    // which needs no application object. The library is one that Qt's graphical part loads; where
    // Qt does not use it, the thread only lists the fonts early.
    using FcInitFunction = int (*)();
    const auto readConfiguration = reinterpret_cast<FcInitFunction>(dlsym(RTLD_DEFAULT, "FcInit"));
    std::promise<void> listed;
    s_fonts = listed.get_future();
    s_earlyFonts = std::thread([readConfiguration, listed = std::move(listed)]() mutable {
        if (readConfiguration != nullptr)
            readConfiguration();
        Gate gate = Gate::Closed;
        {
            std::unique_lock<std::mutex> lock(s_gateLock);
            s_gateChanged.wait(lock, [] { return s_gate != Gate::Closed; });
            gate = s_gate;
        }
        if (gate == Gate::Open)
            QFontDatabase::families();
        listed.set_value();
    });
    // Wanted at once, while the main thread is busy starting the application.
    Processors::KeepOff(s_earlyFonts, Processors::Current());
}

EarlyFonts::~EarlyFonts()
{
    if (!s_earlyFonts.joinable())
        return;
    bool neverBegun = false;
    {
        const std::lock_guard<std::mutex> lock(s_gateLock);
        neverBegun = s_gate == Gate::Closed;
    }
    setGate(Gate::Shut);
    s_earlyFonts.join();
    // The run ends before the application began: nothing else holds the configuration the thread
    // read, so it is released here rather than left to the end of the process.
    if (neverBegun) {
        using FcFiniFunction = void (*)();
        if (const auto release = reinterpret_cast<FcFiniFunction>(dlsym(RTLD_DEFAULT, "FcFini")))
            release();
    }
}

void Begin()
{
    // The font database is thread-safe; the first question reads the font configuration and lists
    // every installed face. The main thread waits for it (WaitForFonts) before it asks anything
    // itself, so that the configuration is read once. The platform's font database is made here,
    // on the main thread, before the other thread asks.
    if (s_earlyFonts.joinable()) {
        QFontDatabase::standardSizes();
        setGate(Gate::Open);
    } else if (!s_fonts.valid()) {
        QFontDatabase::standardSizes();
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
    // Until the font list is read, the main thread draws what the window shows and needs no font
    // for: the pictures of the Save to Excel button and of the menu bar's overflow button. The
    // latter needs the image plug-ins, which the menu bar would wait for as well.
    if (s_fonts.valid() && !isReady(s_fonts)) {
        Pictures::ExcelIcon();
        if (s_imageReaders.valid())
            s_imageReaders.wait();
        QApplication::style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    }
    waitFor(s_fonts);
}

void Finish()
{
    setGate(Gate::Shut); // an early font thread that was never let go does not wait for ever
    waitFor(s_fonts);
    waitFor(s_imageReaders);
}

} // namespace StartUpWarming
