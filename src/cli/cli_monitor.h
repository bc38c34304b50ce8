// qvr62471-cli monitor: a monitoring run from the command line, one line per sample, with the
// window's data log when asked, and the chip's registers restored at the end and on Ctrl-C.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "cli/cli_device.h"
#include "cli/thermistor_options.h"

namespace qvr::cli {

// The options of `monitor` as given.
struct MonitorOptions {
    DeviceOptions device;
    ThermistorOptions thermistor;
    std::optional<std::string> csv, duration, samples, config;
    std::optional<std::string> alpha_srclp, alpha_srchp, alpha_load, i5v_cc;
    bool json = false;  // one JSON object per sample (JSON Lines) instead of a text line
};

int cmd_monitor(const MonitorOptions& o, std::ostream& out, std::ostream& err);

}  // namespace qvr::cli
