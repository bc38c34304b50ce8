// The system's serial ports, reached through the serial side of serial_seam.h.
#pragma once

#include "core/transport/serial_seam.h"

namespace qvr {

// A program that links the serial side in (the window, the tests) hands it over here once.
void use_linked_serial_api(const QvrSerialApi* api);

// The serial side in use. Unless one was handed over, the first call loads
// libqvr62471-serial.so from beside the program or module that holds this code, or from
// ../lib/qvr62471/serial (the package's place for it); never from a search path, so that
// nothing else on the machine stands in for it. Throws ConnectionError when it cannot be loaded.
const QvrSerialApi& system_serial_api();

}  // namespace qvr
