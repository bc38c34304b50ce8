// What the user reads when the kit's bridge cannot be reached: the message every front end
// shows, and one line naming the cause in the user's terms.
#pragma once

#include <string>

#include "core/transport/serial_link.h"

namespace qvr {

// One line naming the cause of a bridge failure (BridgePortError or BridgeTimeout) and what
// the user can do about it. The window shows it as the box's details.
std::string connection_failure_detail(const BridgeFailure& failure);

// ERROR_I2C_NOT_CONNECTED, a line break and the detail line: the command line's message.
std::string connection_failure_text(const BridgeFailure& failure);

}  // namespace qvr
