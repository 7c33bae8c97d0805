// The other side of bench_startup: a program that shows an empty main window of the application's
// size and says so, nothing else. It is linked with the same shared libraries as the application,
// so the loader and the start of Qt cost it what they cost the application.
#include <QApplication>
#include <QMainWindow>
#include <QWindow>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.resize(1034, 744);
    window.show();
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    std::printf("shown\n");
    std::fflush(stdout);
    return 0;
}
