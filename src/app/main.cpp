// qvr62471-configurator: the desktop window for the QVR62471 evaluation kit.
//   --simulate   offers the simulated kit as the port "SIMULATED", after the adapter's ports
//   --simulate=SPEC  the same kit, behaving as SPEC says (faults, seed, harvest profile)
//   -d, -debug   (first other argument) lists every serial port, not only the adapter's
#include <QStringList>
#include <algorithm>
#include <iostream>
#include <memory>

#include "core/clock.h"
#include "core/messages.h"
#include "gui/exception_handler.h"
#include "gui/qvr62471b_gui.h"
#include "sim/sim_spec.h"
#include "sim/simulated_port.h"

using namespace qvr;

int main(int argc, char** argv) {
    QvrApplication app(argc, argv);
    QCoreApplication::setApplicationName("qvr62471-configurator");
    QCoreApplication::setApplicationVersion("1.1.0");

    QStringList args = QCoreApplication::arguments().mid(1);
    bool simulate = args.removeAll("--simulate") > 0;
    std::string spec;
    for (const QString& arg : args) {
        if (arg.startsWith("--simulate=")) {
            simulate = true;
            spec = arg.mid(11).toStdString();
        }
    }
    args.erase(std::remove_if(args.begin(), args.end(),
                              [](const QString& a) { return a.startsWith("--simulate="); }),
               args.end());

    // One kit for the whole run, so its registers keep what was written to them.
    if (simulate) {
        try {
            sim::apply_sim_spec(*sim::offer_simulated_kit(), sim::parse_sim_spec(spec));
        } catch (const sim::SimSpecError& e) {
            std::cerr << "qvr62471-configurator: " << e.what() << std::endl;
            return 1;
        }
    }

    GuiOptions options;
    options.debug = is_debug_switch(args);
    try {
        QVR62471B_GUI window(options);
        if (!window.started()) return 0;
        window.post_init();
        return app.exec();
    } catch (const std::exception& e) {
        // Only start-up failures get here; later ones go to the window's failure handler.
        std::cerr << "qvr62471-configurator: " << e.what() << std::endl;
        return 1;
    }
}
