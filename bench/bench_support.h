// What the benchmarks share: one offscreen application object, the process's CPU time and
// resident memory, quiet dialogs, and a count of the paints a window really does.
#pragma once

#include <sys/resource.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/form/user_dialogs.h"

namespace qvr::bench {

// One application object per process, whichever benchmark runs first makes it.
inline QApplication& app() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    static int argc = 1;
    static char name[] = "qvr_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto* application = new QApplication(argc, argv);
    return *application;
}

inline double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// VmRSS of /proc/self/status, in MB.
inline double resident_mb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024;
    return 0;
}

// Boxes are errors to a benchmark; everything else is quiet.
class QuietDialogs : public NoFileDialogs {
public:
    void show_error(const std::string&, const std::string& text) override { errors += text + "\n"; }
    void show_info(const std::string&, const std::string&) override {}
    void console(const std::string&) override {}
    std::string errors;
};

// Paint events that reach the widgets of one window, so that a benchmark knows the window
// really redraws while it measures.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* window) : window_(window) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~PaintCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_)
            ++paints;
        return false;
    }
    long paints = 0;

private:
    QWidget* window_;
};

}  // namespace qvr::bench
