// Opening the chip for a device command: the kit's bridge (a real adapter port or the simulated
// kit), a Digilent AD2 instrument, or a Raspberry Pi 4's I2C bus.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cli/cli_options.h"
#include "core/transport/i2c_driver.h"

namespace qvr::cli {

// The DEVICE options as given; empty when not given.
struct DeviceOptions {
    std::optional<std::string> port, backend, psu, scl, sda;
    // The simulated kit's harvest: profile day|constant|step and its seed.
    std::optional<std::string> profile, seed;
    // "--simulate" alone gives "true"; "--simulate=BEHAVIOUR" carries its text here.
    std::string simulate;

    bool simulated() const { return !simulate.empty(); }
};

// Declares --port, --simulate, --profile, --seed and, with `other_backends`, --backend, --psu,
// --scl and --sda on `command`, in the group "DEVICE", bound to `device`. A command that needs
// the kit's bridge declares none of the others, so its help offers nothing it would refuse.
void add_device_options(CLI::App& command, DeviceOptions& device, bool other_backends = true);

// The name of the kit's port the options choose: --port's NAME, or the simulated kit's.
// Throws UsageError unless exactly one of --port and --simulate is given, or when an option of
// another back-end is.
std::string bridge_port_name(const DeviceOptions& device);

// Makes the simulated kit of this run and sets it up as --simulate=BEHAVIOUR, --profile and --seed
// say. Throws UsageError naming the part that is wrong.
void prepare_simulated_kit(const DeviceOptions& device);

// A connected back-end for --backend bridge|ad2|rpi4 (bridge when not given). The bridge needs
// either --port NAME or --simulate; --psu, --scl and --sda belong to ad2 alone.
// Throws UsageError for a missing, unknown or misplaced option or a bad number, BridgePortError
// when the port cannot be opened, ConnectionError when the instrument or bus cannot be reached.
std::unique_ptr<I2cDriver> open_device(const DeviceOptions& device);

}  // namespace qvr::cli
