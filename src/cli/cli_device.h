// Opening the chip for a device command: the kit's bridge (a real adapter port or the simulated
// kit), a Digilent AD2 instrument, or a Raspberry Pi 4's I2C bus.
#pragma once

#include <memory>

#include "cli/cli_options.h"
#include "core/transport/i2c_driver.h"

namespace qvr::cli {

// A connected back-end for --backend bridge|ad2|rpi4 (bridge when not given). The bridge needs
// either --port NAME or --simulate; --psu, --scl and --sda belong to ad2 alone.
// Throws UsageError for a missing, unknown or misplaced option or a bad number, BridgePortError
// when the port cannot be opened, ConnectionError when the instrument or bus cannot be reached.
std::unique_ptr<I2cDriver> open_device(const Options& o);

}  // namespace qvr::cli
