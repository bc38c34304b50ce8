// The moment a start-up probe measures: the first paint of a watched kind of top-level window,
// from a given start, with the resident memory right then, and the wall-clock time of that
// paint, so that a caller that noted the time of the exec can count the loading of the
// libraries too, as a user waiting for the window does. Shared by the configurator's probe
// and the bare-window baseline, so that both measure the same way.
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

namespace qvr::bench {

using SteadyClock = std::chrono::steady_clock;

inline long vm_rss_kib() {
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

// Notes the first paint of any widget of the watched kind of top-level window.
class FirstPaint : public QObject {
public:
    FirstPaint(SteadyClock::time_point start, bool (*is_target)(const QWidget*))
        : start_(start), is_target_(is_target) {}
    std::optional<double> ms;
    long rss_kib = -1;
    // Microseconds since the epoch, on the clock the shell's EPOCHREALTIME reads.
    long long epoch_us = 0;
    QWidget* painted_window = nullptr;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!ms && event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && is_target_(widget->window())) {
                ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - start_)
                         .count();
                rss_kib = vm_rss_kib();
                epoch_us = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
                painted_window = widget->window();
            }
        }
        return QObject::eventFilter(watched, event);
    }

    // The line the benchmark script reads.
    void print() const {
        std::printf("startup_ms=%.1f rss_kib=%ld paint_epoch_us=%lld\n", *ms, rss_kib, epoch_us);
    }

private:
    SteadyClock::time_point start_;
    bool (*is_target_)(const QWidget*);
};

}  // namespace qvr::bench
