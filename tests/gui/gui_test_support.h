// What the window tests share: one offscreen application object, and a chip window opened on a
// throw-away configuration folder with recording dialogs and a simulated kit on a manual clock.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/messages.h"
#include "core/transport/serial_link_factory.h"
#include "form/form_test_support.h"
#include "gui/exception_handler.h"
#include "gui/qvr62471b_gui.h"
#include "sim/simulated_kit.h"
#include "build_paths.h"

namespace qvr::testing {

// SetUp puts a kit behind the simulated port name, a test adjusts the result of options() if it
// needs to, and open() builds the window from it. The test then works the window through row(),
// control() and click(), and reads the outcome from dialogs, kit, folder and exit_statuses. The
// application object is built on the first call and shared by later tests in the process.
inline QvrApplication& test_app() {
    // QApplication keeps references to argc and argv, so both must live as long as it does.
    static int argc = 1;
    static char name[] = "tests_gui";
    static char* argv[] = {name, nullptr};
    static QvrApplication* app = [] {
        // Qt picks its platform plugin while the application is constructed, so this has to come
        // first.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QvrApplication(argc, argv);
    }();
    return *app;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_app();
        kit = std::make_shared<sim::SimulatedKit>(clock);
        sim::register_simulated_kit(SIMULATED_PORT_NAME, kit);
        // The terms were accepted before: no modal dialog at start.
        std::ofstream(folder.file("tou.ini")).put('\n');
    }
    void TearDown() override {
        // The window goes while its port is still registered and the dialogs it points to still
        // exist.
        window.reset();
        unregister_simulated_port(SIMULATED_PORT_NAME);
    }

    GuiOptions options() {
        GuiOptions o;
        o.config_folder = folder.str();
        o.images_dir = QVR_IMAGES_DIR;
        o.dialogs = &dialogs;
        o.sleep = [](Nanos) {};
        o.failure.log_folder = folder.str();
        // Recording the status instead of exiting keeps the test process alive to check it.
        o.failure.exit = [this](int status) { exit_statuses.push_back(status); };
        return o;
    }
    QVR62471B_GUI& open(GuiOptions o) {
        // On a second open(), the new window is built before the old one is destroyed.
        window = std::make_unique<QVR62471B_GUI>(std::move(o));
        return *window;
    }
    QVR62471B_GUI& open() { return open(options()); }

    ConfigFrameParam& row(const std::string& yaml_id) {
        ConfigFrameParam* r = window->model().controls_list_write.get_control_from_yaml_id(yaml_id);
        if (!r) throw std::runtime_error("no Write tab row " + yaml_id);
        return *r;
    }
    template <class W>
    W* control(const std::string& yaml_id) {
        // A missing control and one of another class both end as null here, and so in the throw
        // below.
        auto* w = qobject_cast<W*>(window->write_tab()->control(yaml_id));
        if (!w) throw std::runtime_error("no control of that kind for " + yaml_id);
        return w;
    }
    void click(const std::string& button_id) { window->write_tab()->button(button_id)->click(); }
    // A right click as the window receives it from the system.
    static void right_click(QWidget* w) {
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(w, &e);
    }

    TempFolder folder;
    RecordingDialogs dialogs;
    ManualClock clock;
    std::shared_ptr<sim::SimulatedKit> kit;
    std::vector<int> exit_statuses;
    std::unique_ptr<QVR62471B_GUI> window;
};

}  // namespace qvr::testing
