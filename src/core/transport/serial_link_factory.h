// Opens a serial link by the short name the port list shows. A simulated kit can register a
// port name here, so the tool can run without hardware while the core knows nothing of the kit.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/transport/serial_link.h"

namespace qvr {

// The simulated port `name` opens through `connect` until it is unregistered; registering the
// same name again replaces it.
void register_simulated_port(const std::string& name,
                             std::function<std::unique_ptr<SerialLink>()> connect);
void unregister_simulated_port(const std::string& name);
std::vector<std::string> simulated_port_names();

// A registered simulated port, else the system's port at serial_port_path(short_name).
// Throws BridgePortError when it cannot be opened.
std::unique_ptr<SerialLink> open_serial_link(const std::string& short_name);

}  // namespace qvr
