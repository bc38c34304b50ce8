// qvr62471-cli monitor: a monitoring run from the command line, one line per sample, with the
// window's data log when asked, and the chip's registers restored at the end and on Ctrl-C.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/cli_options.h"

namespace qvr::cli {

// The options of `monitor` that take a value.
const std::vector<std::string>& monitor_valued_options();

int cmd_monitor(const Options& o, std::ostream& out, std::ostream& err);

}  // namespace qvr::cli
