// The moment a start-up probe measures: the first paint of a watched kind of top-level window,
// from a given start, with the resident memory right then. Shared by the configurator's probe
// and the bare-window baseline, so that both measure the same way.
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <chrono>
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
    QWidget* painted_window = nullptr;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!ms && event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && is_target_(widget->window())) {
                ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - start_)
                         .count();
                rss_kib = vm_rss_kib();
                painted_window = widget->window();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    SteadyClock::time_point start_;
    bool (*is_target_)(const QWidget*);
};

}  // namespace qvr::bench
