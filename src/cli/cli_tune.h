// qvr62471-cli tune: measures each source setting on the kit (or the simulated twin) and picks
// the one that harvests the most; the chip's registers are restored on every way out.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "cli/cli_device.h"

namespace qvr::cli {

struct TuneOptions {
    std::string config;
    DeviceOptions device;
    std::optional<std::string> ratios, levels, settle, windows, output;
    bool json = false;
};

int cmd_tune(const TuneOptions& o, std::ostream& out, std::ostream& err);

}  // namespace qvr::cli
