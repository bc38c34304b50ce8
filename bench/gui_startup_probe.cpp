// One start of the configurator window, offscreen, with the simulated kit offered, measured
// from main() to the first paint, with the resident memory right then.
//   first:  the very first start (empty configuration folder): the terms dialog is what the
//           user sees first; the probe then accepts the terms so the start completes.
//   normal: a later start (the acceptance record and the window's kept size and place
//           present, as the last close left them): the main window.
// bench/gui_startup.sh runs it several times per kind and sums it up.
// Prints: startup_ms=<ms> rss_kib=<KiB> paint_epoch_us=<wall-clock time of the paint>
#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/messages.h"
#include "core/terms/terms.h"
#include "gui/exception_handler.h"
#include "gui/qvr62471b_gui.h"
#include "gui/terms_dialog.h"
#include "sim/simulated_kit.h"
#include "build_paths.h"
#include "first_paint.h"

namespace {

using qvr::bench::FirstPaint;
using qvr::bench::SteadyClock;

bool is_terms_dialog(const QWidget* w) {
    return qobject_cast<const qvr::TermsDialog*>(w) != nullptr;
}
bool is_main_window(const QWidget* w) {
    return qobject_cast<const qvr::QVR62471B_GUI*>(w) != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const auto start = SteadyClock::now();
    const bool first_start = argc > 1 && std::strcmp(argv[1], "first") == 0;
    qvr::QvrApplication app(argc, argv);
    auto kit = std::make_shared<qvr::sim::SimulatedKit>(qvr::SystemClock::instance());
    qvr::sim::register_simulated_kit(qvr::SIMULATED_PORT_NAME, kit);

    QTemporaryDir config;
    if (!first_start) {
        std::ofstream(config.filePath(qvr::TOU_FILE_NAME).toStdString()).put('\n');
        std::ofstream(config.filePath(qvr::WINDOW_GEOMETRY_FILE).toStdString()) << "40 40 1100 700\n";
    }
    qvr::GuiOptions options;
    options.config_folder = config.path().toStdString();
    options.images_dir = QVR_IMAGES_DIR;

    FirstPaint watcher(start, first_start ? is_terms_dialog : is_main_window);
    app.installEventFilter(&watcher);
    // The terms dialog runs its own event loop inside the window's construction: once it has
    // been painted, accept the terms there, as the user would.
    QTimer accept_terms;
    if (first_start) {
        QObject::connect(&accept_terms, &QTimer::timeout, [&] {
            auto* terms = qobject_cast<qvr::TermsDialog*>(watcher.painted_window);
            if (!terms || !terms->agree_box()) return;
            accept_terms.stop();
            terms->agree_box()->setChecked(true);
            terms->continue_button()->click();
        });
        accept_terms.start(10);
    }
    // A start that never paints must still end: after 20 s, close whatever modal box holds it.
    const auto give_up = start + std::chrono::seconds(20);
    QTimer rescue;
    QObject::connect(&rescue, &QTimer::timeout, [&rescue] {
        rescue.setInterval(100);
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    rescue.start(std::chrono::seconds(20));

    qvr::QVR62471B_GUI window(options);
    if (!first_start) {
        window.post_init();
        while (!watcher.ms && SteadyClock::now() < give_up)
            app.processEvents(QEventLoop::AllEvents, 10);
    }
    if (!watcher.ms) {
        std::fprintf(stderr, "the %s was never painted\n",
                     first_start ? "terms dialog" : "main window");
        return 1;
    }
    watcher.print();
    return 0;
}
