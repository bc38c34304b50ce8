// qvr62471-cli: the configurator's core for labs and scripts.
#include <QCoreApplication>
#include <iostream>

#include "cli/cli_commands.h"
#include "cli/cli_monitor.h"
#include "cli/cli_plot.h"
#include "cli/cli_read.h"
#include "cli/cli_summary.h"
#include "core/controller/controller_base.h"
#include "core/errors.h"
#include "core/messages.h"
#include "core/transport/connection_error.h"
#include "core/transport/serial_link.h"
#include "sim/simulated_port.h"

using namespace qvr;
using namespace qvr::cli;

namespace {

const char* kUsageText =
    "Usage: qvr62471-cli COMMAND [ARGUMENTS] [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  image FILE.yaml                 print the register image of a configuration file\n"
    "  ports [--all]                   list the USB-I2C adapter's ports (--all: every serial "
    "port)\n"
    "  dump DEVICE                     read and print all 48 registers\n"
    "  write FILE.yaml DEVICE          write a configuration, read it back and compare\n"
    "  sweep FILE.yaml DEVICE          write every combination of the listed values, one per "
    "Enter\n"
    "  defaults                        print the configuration file of the window's defaults\n"
    "  monitor DEVICE [--csv FILE] [--duration SECONDS] [--samples N] [--config FILE.yaml]\n"
    "          [--alpha-srclp W] [--alpha-srchp W] [--alpha-load W] [--i5v-cc MA]\n"
    "          [--rth0 OHM] [--beta K] [--rdiv OHM] [--t0 K]\n"
    "                                  monitor the chip's power, one line per sample, until\n"
    "                                  Ctrl-C, the duration or the number of samples, then\n"
    "                                  restore its registers; --csv logs into FILE and FILE's\n"
    "                                  stem + _config.txt (settings taken from --config)\n"
    "  decode [HEX...] [--rth0 OHM] [--beta K] [--rdiv OHM] [--t0 K]\n"
    "                                  print the Read tab's rows for 48 register values given\n"
    "                                  as hex bytes (standard input when none are given)\n"
    "  read DEVICE [--rth0 OHM] [--beta K] [--rdiv OHM] [--t0 K]\n"
    "                                  read the chip and print the Read tab's rows\n"
    "  plot RUN.csv --output FILE.png|FILE.svg [--width PX] [--height PX] [--allow-truncated]\n"
    "                                  draw the monitoring charts of a data log, no display\n"
    "                                  needed (1200 x 800 unless given)\n"
    "  summary RUN.csv [--allow-truncated]\n"
    "                                  duration, samples, missed windows, power and energy per\n"
    "                                  converter, energy balance, storage voltage, temperature\n"
    "                                  --allow-truncated: a last row cut short is left out\n"
    "\n"
    "DEVICE is --port NAME (a name as 'ports' prints it) or --simulate (the simulated kit).\n"
    "With --simulate, --profile day|constant|step sets how the kit's harvest changes (a\n"
    "compressed day with passing clouds by default) and --seed N makes another, repeatable run.\n"
    "Labs without the kit's bridge may give instead:\n"
    "  --backend ad2 [--psu VOLTS] [--scl PIN] [--sda PIN]\n"
    "                                  a Digilent AD2 instrument (needs its WaveForms runtime);\n"
    "                                  --psu powers the chip with 0.5 to 5.0 V, SCL and SDA are\n"
    "                                  digital pins 0 and 1 unless given\n"
    "  --backend rpi4                  I2C bus 1 of a Raspberry Pi 4 (Linux only)\n"
    "--backend bridge, the kit's bridge, is the default.\n"
    "\n"
    "Exit status: 0 done, 1 usage error, 2 bad input file, 3 device problem or read-back\n"
    "difference.\n";

int parse_pixels(const Options& o, const std::string& name, int fallback) {
    const auto text = o.value(name);
    if (!text) return fallback;
    try {
        std::size_t used = 0;
        const int px = std::stoi(*text, &used);
        if (used == text->size() && px >= 16 && px <= 16384) return px;
    } catch (const std::exception&) {
    }
    throw UsageError("--" + name + " needs a number of pixels from 16 to 16384, not '" + *text + "'");
}

const std::string& one_log(const Options& o) {
    if (o.positional.size() != 1) throw UsageError(o.command + " needs one data log file");
    return o.positional[0];
}

// The simulated kit's harvest, chosen before any command opens the kit.
void choose_profile(const Options& o) {
    if (!o.value("profile") && !o.value("seed")) return;
    if (!o.flag("simulate")) throw UsageError("--profile and --seed go with --simulate");
    try {
        sim::offer_simulated_kit(sim::harvest_profile_from(o.value("profile"), o.value("seed")));
    } catch (const InvalidArgument& e) {
        throw UsageError(e.what());
    }
}

int run(const Options& o) {
    choose_profile(o);
    if (o.command == "summary")
        return cmd_summary(one_log(o), o.flag("allow-truncated"), std::cout, std::cerr);
    if (o.command == "plot") {
        const auto output = o.value("output");
        if (!output) throw UsageError("plot needs --output FILE.png or FILE.svg");
        return cmd_plot(one_log(o), *output, parse_pixels(o, "width", PLOT_DEFAULT_WIDTH),
                        parse_pixels(o, "height", PLOT_DEFAULT_HEIGHT),
                        o.flag("allow-truncated"), std::cerr);
    }
    if (o.command == "image") return cmd_image(o, std::cout);
    if (o.command == "ports") return cmd_ports(o, std::cout);
    if (o.command == "dump") return cmd_dump(o, std::cout);
    if (o.command == "write") return cmd_write(o, std::cout, std::cerr);
    if (o.command == "sweep") return cmd_sweep(o, std::cout);
    if (o.command == "defaults") return cmd_defaults(o, std::cout, std::cerr);
    if (o.command == "monitor") return cmd_monitor(o, std::cout, std::cerr);
    if (o.command == "decode") return cmd_decode(o, std::cin, std::cout, std::cerr);
    if (o.command == "read") return cmd_read(o, std::cout, std::cerr);
    throw UsageError(o.command.empty() ? "no command given"
                                       : "unknown command '" + o.command + "'");
}

// The file a command was given, for messages about its content.
std::string file_of(const Options& o) {
    return o.positional.empty() ? "" : o.positional[0] + ": ";
}

}  // namespace

int main(int argc, char** argv) {
    // The serial port needs an application object, though no event loop ever runs here.
    const auto app = make_cli_application(argc, argv);
    Options o;
    try {
        std::vector<std::string> valued = {"port",   "backend", "psu",    "scl",     "sda",
                                           "output", "width",   "height", "profile", "seed"};
        valued.insert(valued.end(), monitor_valued_options().begin(),
                      monitor_valued_options().end());
        o = parse_options(argc, argv, valued);
        if (o.flag("help") || o.command == "help") {
            std::cout << kUsageText;
            return kOk;
        }
        return run(o);
    } catch (const UsageError& e) {
        std::cerr << "qvr62471-cli: " << e.what() << "\n\n" << kUsageText;
        return kUsage;
    } catch (const BridgePortError& e) {
        std::cerr << ERROR_I2C_NOT_CONNECTED << "\n(" << e.what() << ")\n";
        return kDevice;
    } catch (const BridgeTimeout& e) {
        std::cerr << ERROR_I2C_NOT_CONNECTED << "\n(" << e.what() << ")\n";
        return kDevice;
    } catch (const ConnectionError& e) {
        // The instrument's and the single-board bus's own words say best what is wrong.
        std::cerr << e.what() << "\n";
        return kDevice;
    } catch (const FileError& e) {
        std::cerr << e.what() << "\n";
        return kBadInput;
    } catch (const Error& e) {
        // Missing keys and refused values of a configuration file.
        std::cerr << file_of(o) << e.what() << "\n";
        return kBadInput;
    } catch (const std::exception& e) {
        std::cerr << "qvr62471-cli: " << e.what() << "\n";
        return kBadInput;
    }
}
