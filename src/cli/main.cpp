// qvr62471-cli: the configurator's core for labs and scripts.
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <iostream>

#include "cli/cli_options.h"
#include "cli/command_line.h"
#include "core/output_file.h"

int main(int argc, char** argv) {
    // The program links no Qt: the serial side is loaded when a real port is opened or the ports
    // are listed (it then sets up Qt itself). Numbers are read and printed with a point.
    std::setlocale(LC_NUMERIC, "C");
    qvr::cli::CommandLine line;
    // Standard output is checked to the last byte: a script that sends a dump or a
    // configuration to a full disk must not find an empty file and exit status 0.
    qvr::CheckedOutputBuffer buffer(STDOUT_FILENO);
    std::ostream out(&buffer);
    const int status = line.run(argc, argv, {std::cin, out, std::cerr});
    out.flush();
    const int error = buffer.finish();
    // A reader that went away on purpose (`| head`) has what it wanted; any other failure,
    // a full disk above all, loses output the user counts on.
    if (error != 0 && error != EPIPE) {
        std::cerr << "qvr62471-cli: standard output cannot be written: "
                  << qvr::errno_text(error) << "\n";
        return status == qvr::cli::kOk ? qvr::cli::kBadInput : status;
    }
    return status;
}
