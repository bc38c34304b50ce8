// The baseline of the window's start-up: an empty QMainWindow in a program that links the same
// Qt libraries as the configurator, measured the same way, from main() to the first paint.
// What the configurator takes beyond this is its own start-up work.
// Prints: startup_ms=<ms> rss_kib=<KiB>
#include <QApplication>
#include <QChart>
#include <QEvent>
#include <QMainWindow>
#include <QSerialPortInfo>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

namespace {

using SteadyClock = std::chrono::steady_clock;

long vm_rss_kib() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = -1;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            break;
        }
        status.ignore(4096, '\n');
    }
    return value;
}

class FirstPaint : public QObject {
public:
    explicit FirstPaint(SteadyClock::time_point start) : start_(start) {}
    std::optional<double> ms;
    long rss_kib = -1;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!ms && event->type() == QEvent::Paint && qobject_cast<QWidget*>(watched)) {
            ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - start_).count();
            rss_kib = vm_rss_kib();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    SteadyClock::time_point start_;
};

}  // namespace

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
    FirstPaint watcher(start);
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
    std::printf("startup_ms=%.1f rss_kib=%ld\n", *watcher.ms, watcher.rss_kib);
    return 0;
}
