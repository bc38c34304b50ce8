// Opening the kit for a device command: a real adapter port or the simulated kit.
#pragma once

#include <memory>

#include "cli/cli_options.h"
#include "core/transport/i2c_driver.h"

namespace qvr::cli {

// A connected back-end for the chosen --port or --simulate. Throws UsageError when neither or
// both are given, BridgePortError when the port cannot be opened.
std::unique_ptr<I2cDriver> open_device(const Options& o);

}  // namespace qvr::cli
