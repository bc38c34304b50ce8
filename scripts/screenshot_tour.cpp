// Pictures of the configurator window for the README, taken by scripts/screenshot_window.sh
// under a virtual X server: the Write tab at a first start, the Read tab after a read of the
// simulated kit, and the Monitoring tab with a run in progress. With "all" it also takes the
// raw register tabs, every Write and Read sub-tab, the terms dialog and the About box, so a
// change of layout can be looked at everywhere.
// Usage: qvr_screenshot_tour OUT_DIR [all]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/terms/terms.h"
#include "gui/exception_handler.h"
#include "gui/monitoring_tab.h"
#include "gui/qvr62471b_gui.h"
#include "gui/raw_tabs.h"
#include "gui/read_tab.h"
#include "gui/terms_dialog.h"
#include "gui/write_tab.h"
#include "sim/simulated_port.h"
#include "build_paths.h"

using namespace qvr;

namespace {

void wait_ms(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool save(QWidget* w, const QString& dir, const QString& name) {
    wait_ms(300);
    const QString path = QDir(dir).filePath(name);
    if (!w->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

QString file_name(const QString& text) {
    QString s = text.toLower();
    s.replace(QRegularExpression("[^a-z0-9]+"), "-");
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    QvrApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR [all]\n", argv[0]);
        return 1;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const bool all = argc > 2 && std::strcmp(argv[2], "all") == 0;
    sim::offer_simulated_kit();

    // A user who accepted the terms before and has no saved settings yet: every default.
    QTemporaryDir config;
    std::ofstream(config.filePath(TOU_FILE_NAME).toStdString()).put('\n');
    GuiOptions options;
    options.config_folder = config.path().toStdString();
    options.images_dir = QVR_IMAGES_DIR;
    QVR62471B_GUI window(options);
    window.post_init();
    window.move(0, 0);
    bool ok = true;

    auto* notebook = window.notebook();
    auto sub_tabs = [&](QTabWidget* sub, const QString& prefix) {
        for (int i = 0; all && i < sub->count(); ++i) {
            sub->setCurrentIndex(i);
            ok &= save(&window, out, prefix + file_name(sub->tabText(i)) + ".png");
        }
        sub->setCurrentIndex(0);
    };

    notebook->set_current_page(window.write_tab());
    ok &= save(&window, out, "screenshot-write-tab.png");
    sub_tabs(window.write_tab()->sub_notebook(), "write-");

    notebook->set_current_page(window.read_tab());
    window.read_tab()->button("READTAB_READ")->click();
    ok &= save(&window, out, "screenshot-read-tab.png");
    sub_tabs(window.read_tab()->sub_notebook(), "read-");

    if (all) {
        notebook->set_current_page(window.raw_write_tab());
        window.raw_write_tab()->button("WRITERAWTAB_SET")->click();
        ok &= save(&window, out, "raw-write.png");
        notebook->set_current_page(window.raw_read_tab());
        window.raw_read_tab()->button("READRAWTAB_READ")->click();
        ok &= save(&window, out, "raw-read.png");
        {
            TermsDialog terms(true, options.config_folder, window.logo_image(), &window);
            terms.show();
            ok &= save(&terms, out, "terms-dialog.png");
        }
        {
            AboutBox about(window.constants().MAIN_TITLE, &window);
            about.show();
            ok &= save(&about, out, "about-box.png");
        }
    }

    // A run against the simulated kit: a few monitor windows in, then stopped, which gives the
    // kit its registers back.
    notebook->set_current_page(window.monitoring_tab());
    window.monitoring_tab()->start_stop_apm_button()->click();
    wait_ms(6000);
    ok &= save(&window, out, "screenshot-monitoring-tab.png");
    if (window.monitoring_tab()->running()) window.monitoring_tab()->start_stop_apm_button()->click();
    for (int i = 0; i < 100 && window.monitoring_tab()->running(); ++i) wait_ms(100);
    // The whole screen after the run, summary shown: the window as a 1366x768 laptop shows it.
    wait_ms(300);
    const QString screen_path = QDir(out).filePath("screenshot-laptop-1366x768.png");
    if (window.screen()->grabWindow(0).save(screen_path)) {
        std::printf("%s\n", qPrintable(screen_path));
    } else {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(screen_path));
        ok = false;
    }
    window.close();
    return ok ? 0 : 1;
}
