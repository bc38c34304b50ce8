// qvr62471-configurator: the desktop window for the QVR62471 evaluation kit.
//   --simulate   offers the simulated kit as the port "SIMULATED", after the adapter's ports
//   --simulate=BEHAVIOUR  the same kit, behaving as BEHAVIOUR says (faults, seed, harvest profile)
//   --profile day|constant|step, --seed N   how the simulated kit's harvest changes
//   -d, -debug   (first other argument) lists every serial port, not only the adapter's
//   --version, --help   print and end, without opening a window (no display needed)
#include <QStringList>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/messages.h"
#include "core/terms/terms.h"
#include "gui/exception_handler.h"
#include "gui/qvr62471b_gui.h"
#include "gui/stop_signals.h"
#include "sim/sim_behaviour.h"
#include "sim/simulated_port.h"

using namespace qvr;

namespace {

const char* kHelpText =
    "Usage: qvr62471-configurator [--simulate[=BEHAVIOUR] [--profile day|constant|step]\n"
    "                             [--seed N]]\n"
    "                             [-d | -D | --d | --D | -debug | -Debug]\n"
    "       qvr62471-configurator --version | --help\n"
    "\n"
    "Opens the configurator window of the QVR62471 evaluation kit.\n"
    "\n"
    "Options:\n"
    "  --simulate      offer the simulated kit as the port SIMULATED, after the adapter's ports\n"
    "  --simulate=BEHAVIOUR\n"
    "                  the same kit, behaving as BEHAVIOUR says: comma-separated silent,\n"
    "                  silent-after:SECONDS, unplug-after:SECONDS, reply-limit:BYTES,\n"
    "                  ctrl-fallback-after:WINDOWS, stuck:REGISTER=VALUE, seed:N,\n"
    "                  profile:day|constant|step\n"
    "  --profile day|constant|step\n"
    "                  how the simulated harvest changes: a compressed day with passing clouds\n"
    "                  (day, the default), constant, or a step between two levels every minute\n"
    "  --seed N        another, repeatable run of the simulated kit\n"
    "  -d, -D, --d, --D, -debug, -Debug\n"
    "                  (first argument after --simulate) list every serial port, not only the\n"
    "                  USB-I2C adapter's (USB ids 0403:6001)\n"
    "  --version       print the version and end\n"
    "  --help          print this text and end\n"
    "\n"
    "Settings live in $XDG_CONFIG_HOME/QVR62471 (else ~/.config/QVR62471).\n"
    "See qvr62471-configurator(1).\n";

// --version and --help answer before the window's application object exists, so they work on a
// machine without a display (a package check, a remote shell).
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

bool has_argument(int argc, char** argv, const char* wanted) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], wanted) == 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (has_argument(argc, argv, "--version")) {
        std::cout << "qvr62471-configurator " << VERSION << "\n";
        return 0;
    }
    if (has_argument(argc, argv, "--help")) {
        std::cout << kHelpText;
        return 0;
    }
    let_failed_writes_fail();
    QvrApplication app(argc, argv);
    QCoreApplication::setApplicationName("qvr62471-configurator");
    QCoreApplication::setApplicationVersion(VERSION);

    QStringList args = QCoreApplication::arguments().mid(1);
    bool simulate = args.removeAll("--simulate") > 0;
    std::string behaviour_text;
    if (auto given = take_option(args, "--simulate")) {
        simulate = true;
        behaviour_text = *given;
    }
    const auto profile = take_option(args, "--profile");
    const auto seed = take_option(args, "--seed");

    // One kit for the whole run, so its registers keep what was written to them.
    std::shared_ptr<sim::SimulatedKit> kit;
    bool faster = false;
    if (simulate) {
        try {
            sim::SimBehaviour behaviour = sim::parse_sim_behaviour(behaviour_text);
            if (profile) behaviour.profile = profile;
            if (seed) behaviour.seed = seed;
            kit = sim::offer_simulated_kit_for(behaviour);
            faster = behaviour.speed.has_value();
        } catch (const std::exception& e) {
            std::cerr << "qvr62471-configurator: " << e.what() << std::endl;
            return 1;
        }
    }

    GuiOptions options;
    options.debug = is_debug_switch(args);
    // A kit that runs faster than real time: monitoring keeps the kit's time, so its energies
    // and its data log read in the kit's seconds.
    if (kit && faster) options.clock = &kit->clock();
    try {
        QVR62471B_GUI window(options);
        if (!window.started()) return 0;
        window.post_init();
        // Ctrl-C, kill or a closed session closes the window as the user would, so that a run
        // ends with the chip's registers back; the exit status then tells the signal.
        WindowStopSignals stop_signals(&window);
        const int status = app.exec();
        return stop_signals.received() != 0 ? 128 + stop_signals.received() : status;
    } catch (const std::exception& e) {
        // Only start-up failures get here; later ones go to the window's failure handler.
        std::cerr << "qvr62471-configurator: " << e.what() << std::endl;
        return 1;
    }
}
