// qvr62471-cli: the configurator's core for labs and scripts.
#include <QCoreApplication>
#include <clocale>
#include <iostream>

#include "cli/cli_plot.h"
#include "cli/command_line.h"

int main(int argc, char** argv) {
    // The serial port needs an application object, though no event loop ever runs here; `plot`
    // gets one that can draw, on the offscreen platform.
    const auto app = qvr::cli::make_cli_application(argc, argv);
    // Qt has taken the user's locale; numbers are read and printed with a point whatever it is.
    std::setlocale(LC_NUMERIC, "C");
    qvr::cli::CommandLine line;
    return line.run(argc, argv, {std::cin, std::cout, std::cerr});
}
