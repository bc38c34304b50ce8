// The Read tab on the command line: register values decoded row by row, as "YAML_ID: text".
#pragma once

#include <iosfwd>

#include "cli/cli_options.h"

namespace qvr::cli {

// Decodes 48 register values given as hexadecimal bytes ("0x1A", "1a"; blanks or commas
// between them) in the arguments, or on standard input when there are none.
int cmd_decode(const Options& o, std::istream& in, std::ostream& out, std::ostream& err);
// Reads the chip on --port NAME (or the simulated kit with --simulate) and decodes it.
int cmd_read(const Options& o, std::ostream& out, std::ostream& err);

}  // namespace qvr::cli
