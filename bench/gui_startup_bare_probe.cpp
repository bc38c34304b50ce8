// The baseline of the window's start-up: an empty QMainWindow in a program that links the same
// Qt libraries as the configurator, measured the same way, from main() to the first paint.
// What the configurator takes beyond this is its own start-up work.
// Prints: startup_ms=<ms> rss_kib=<KiB> paint_epoch_us=<wall-clock time of the paint>
#include <QApplication>
#include <QChart>
#include <QEvent>
#include <QMainWindow>
#include <QSerialPortInfo>
#include <chrono>
#include <cstdio>

#include "first_paint.h"

using qvr::bench::FirstPaint;
using qvr::bench::SteadyClock;

int main(int argc, char** argv) {
    const auto start = SteadyClock::now();
    QApplication app(argc, argv);
    // Touch the other libraries, so that the linker keeps them and the loader loads them, as
    // it does for the configurator.
    volatile bool keep = argc < 0;
    if (keep) {
        QChart chart;
        (void)QSerialPortInfo::availablePorts();
    }
    FirstPaint watcher(start, [](const QWidget*) { return true; });
    app.installEventFilter(&watcher);
    QMainWindow window;
    window.resize(1000, 700);
    window.show();
    const auto give_up = start + std::chrono::seconds(20);
    while (!watcher.ms && SteadyClock::now() < give_up) app.processEvents(QEventLoop::AllEvents, 10);
    if (!watcher.ms) {
        std::fprintf(stderr, "the bare window was never painted\n");
        return 1;
    }
    watcher.print();
    return 0;
}
