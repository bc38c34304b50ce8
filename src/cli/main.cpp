// qvr62471-cli: the configurator's core for labs and scripts.
#include <QCoreApplication>
#include <iostream>

#include "cli/cli_commands.h"
#include "cli/cli_monitor.h"
#include "cli/cli_read.h"
#include "core/controller/controller_base.h"
#include "core/messages.h"
#include "core/transport/connection_error.h"
#include "core/transport/serial_link.h"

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
    "\n"
    "DEVICE is --port NAME (a name as 'ports' prints it) or --simulate (the simulated kit).\n"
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

int run(const Options& o) {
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
    QCoreApplication app(argc, argv);
    Options o;
    try {
        std::vector<std::string> valued = {"port", "backend", "psu", "scl", "sda"};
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
