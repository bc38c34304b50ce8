// qvr62471-configurator: the desktop window for the QVR62471 evaluation kit.
//   --simulate   offers the simulated kit as the port "SIMULATED", after the adapter's ports
//   --profile day|constant|step, --seed N   how the simulated kit's harvest changes
//   -d, -debug   (first other argument) lists every serial port, not only the adapter's
#include <QStringList>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/messages.h"
#include "gui/exception_handler.h"
#include "gui/qvr62471b_gui.h"
#include "sim/simulated_port.h"

using namespace qvr;

namespace {

// Takes "--name VALUE" or "--name=VALUE" out of the arguments.
std::optional<std::string> take_option(QStringList& args, const QString& name) {
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == name && i + 1 < args.size()) {
            const QString value = args[i + 1];
            args.remove(i, 2);
            return value.toStdString();
        }
        if (args[i].startsWith(name + "=")) {
            const QString value = args[i].mid(name.size() + 1);
            args.remove(i);
            return value.toStdString();
        }
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    QvrApplication app(argc, argv);
    QCoreApplication::setApplicationName("qvr62471-configurator");
    QCoreApplication::setApplicationVersion("1.1.0");

    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.contains("--help")) {
        std::cout << "Usage: qvr62471-configurator [--simulate [--profile day|constant|step] "
                     "[--seed N]] [-d]\n"
                     "  --simulate   offer the simulated kit as the port SIMULATED\n"
                     "  --profile    how the simulated harvest changes: a compressed day with\n"
                     "               passing clouds (day, the default), constant, or a step\n"
                     "               between two levels every minute\n"
                     "  --seed N     another, repeatable run of the simulated kit\n"
                     "  -d           list every serial port, not only the adapter's\n";
        return 0;
    }
    const bool simulate = args.removeAll("--simulate") > 0;
    const auto profile_name = take_option(args, "--profile");
    const auto seed = take_option(args, "--seed");

    // One kit for the whole run, so its registers keep what was written to them.
    if (simulate) {
        try {
            sim::offer_simulated_kit(sim::harvest_profile_from(profile_name, seed));
        } catch (const std::exception& e) {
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
