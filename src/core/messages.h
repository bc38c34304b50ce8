// Texts the user sees from more than one front end.
#pragma once

namespace qvr {

// Every bridge failure (port missing, unplugged, chip or bridge silent) is answered with this.
inline constexpr const char* ERROR_I2C_NOT_CONNECTED =
    "Could not write/read QVR registers.\nIs the EVK connected to the USB to I2C converter ?";

// The port name under which the simulated kit appears when a front end offers it.
inline constexpr const char* SIMULATED_PORT_NAME = "SIMULATED";

}  // namespace qvr
