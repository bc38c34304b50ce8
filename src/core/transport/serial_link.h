// A byte pipe to the SC18IM704 bridge: the real serial port, the simulated kit, or a test's
// scripted peer. The bridge protocol code only ever talks to this.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/errors.h"

namespace qvr {

// The port cannot be opened (absent, unplugged, held by another program) or failed while open.
class BridgePortError : public Error {
public:
    using Error::Error;
};

// A reply byte did not arrive within the bridge's time-out.
class BridgeTimeout : public Error {
public:
    using Error::Error;
};

class SerialLink {
public:
    virtual ~SerialLink() = default;
    // Hands all bytes to the port; throws BridgePortError when the port fails.
    virtual void write(const std::vector<std::uint8_t>& bytes) = 0;
    // Waits up to `timeout` for one byte; nothing when none came. Throws BridgePortError when
    // the port fails.
    virtual std::optional<std::uint8_t> read_byte(std::chrono::milliseconds timeout) = 0;
};

}  // namespace qvr
