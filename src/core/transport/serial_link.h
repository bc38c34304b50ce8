// A byte pipe to the SC18IM704 bridge: the real serial port, the simulated kit, or a test's
// scripted peer. The bridge protocol code only ever talks to this.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/errors.h"

namespace qvr {

// Why the bridge cannot be reached, in the terms the user can act on.
enum class LinkFailure {
    PortError,         // any other failure of the port
    PermissionDenied,  // the user may not open the port
    PortBusy,          // another program holds the port
    NoSuchPort,        // no port of that name: adapter unplugged or wrong name
    Unplugged,         // the adapter went away while the port was open
    WriteStalled,      // the adapter took no bytes within the bridge's time-out
    NoReply,           // the bridge sent nothing within its time-out
    PartialReply,      // the bridge fell silent in the middle of a reply
    StrayBytes,        // bytes the exchange did not ask for came with the reply
};

// Base of the two failures of the bridge's link; carries the cause.
class BridgeFailure : public Error {
public:
    BridgeFailure(const std::string& what, LinkFailure cause) : Error(what), cause_(cause) {}
    LinkFailure cause() const { return cause_; }

private:
    LinkFailure cause_;
};

// The port cannot be opened (absent, unplugged, held by another program) or failed while open.
class BridgePortError : public BridgeFailure {
public:
    explicit BridgePortError(const std::string& what, LinkFailure cause = LinkFailure::PortError)
        : BridgeFailure(what, cause) {}
};

// A reply byte did not arrive within the bridge's time-out.
class BridgeTimeout : public BridgeFailure {
public:
    explicit BridgeTimeout(const std::string& what, LinkFailure cause = LinkFailure::NoReply)
        : BridgeFailure(what, cause) {}
};

class SerialLink {
public:
    virtual ~SerialLink() = default;
    // Hands all bytes to the port; throws BridgePortError when the port fails or takes no byte
    // for 2 s.
    virtual void write(const std::vector<std::uint8_t>& bytes) = 0;
    // Waits up to `timeout` for one byte; nothing when none came. Throws BridgePortError when
    // the port fails.
    virtual std::optional<std::uint8_t> read_byte(std::chrono::milliseconds timeout) = 0;
    // The time the link's waits run on, so that a whole exchange can be bounded on it.
    virtual Clock& clock() { return SystemClock::instance(); }
};

}  // namespace qvr
