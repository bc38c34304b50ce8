// One start of the configurator window as a user meets it the first time (empty configuration
// folder, simulated kit offered): the time from main() to the window's first paint, and the
// resident memory right then. bench/gui_startup.sh runs it several times and sums it up.
// Prints: startup_ms=<ms> rss_kib=<KiB>
#include <QEvent>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "core/clock.h"
#include "core/messages.h"
#include "gui/exception_handler.h"
#include "gui/qvr62471b_gui.h"
#include "sim/simulated_kit.h"

namespace {

class FirstPaint : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return QObject::eventFilter(watched, event);
    }
};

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

}  // namespace

int main(int argc, char** argv) {
    const auto start = std::chrono::steady_clock::now();
    qvr::QvrApplication app(argc, argv);
    auto kit = std::make_shared<qvr::sim::SimulatedKit>(qvr::SystemClock::instance());
    qvr::sim::register_simulated_kit(qvr::SIMULATED_PORT_NAME, kit);

    QTemporaryDir config;
    qvr::GuiOptions options;
    options.config_folder = config.path().toStdString();
    options.images_dir = QVR_IMAGES_DIR;
    qvr::QVR62471B_GUI window(options);
    FirstPaint watcher;
    window.installEventFilter(&watcher);
    window.post_init();
    const auto give_up = start + std::chrono::seconds(20);
    while (!watcher.painted && std::chrono::steady_clock::now() < give_up)
        app.processEvents(QEventLoop::AllEvents, 10);
    if (!watcher.painted) {
        std::fprintf(stderr, "the window was never painted\n");
        return 1;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("startup_ms=%.1f rss_kib=%ld\n", ms, vm_rss_kib());
    return 0;
}
