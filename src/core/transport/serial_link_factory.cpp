/*
 * Chooses between simulated and system ports by name. A mutex-guarded map holds a connect function
 * per simulated port; open_serial_link() looks there first and falls back to QtSerialLink.
 */
#include "core/transport/serial_link_factory.h"

#include <map>
#include <mutex>

#include "core/transport/qt_serial_link.h"
#include "core/transport/sc18im704pwj.h"

namespace qvr {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::function<std::unique_ptr<SerialLink>()>> ports;
};

// Built on first use, so a port can be registered even during static initialisation of another
// source file.
Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

void register_simulated_port(const std::string& name,
                             std::function<std::unique_ptr<SerialLink>()> connect) {
    std::lock_guard lock(registry().mutex);
    registry().ports[name] = std::move(connect);
}

void unregister_simulated_port(const std::string& name) {
    std::lock_guard lock(registry().mutex);
    registry().ports.erase(name);
}

std::vector<std::string> simulated_port_names() {
    std::lock_guard lock(registry().mutex);
    std::vector<std::string> names;
    for (const auto& entry : registry().ports) names.push_back(entry.first);
    return names;
}

std::unique_ptr<SerialLink> open_serial_link(const std::string& short_name) {
    std::function<std::unique_ptr<SerialLink>()> connect;
    {
        std::lock_guard lock(registry().mutex);
        const auto it = registry().ports.find(short_name);
        // Copied, so the function stays valid after the lock is released even if the port is
        // unregistered meanwhile. An empty function counts as not registered below.
        if (it != registry().ports.end()) connect = it->second;
    }
    // Connect outside the lock: a simulated kit may throw, and may be slow in real-time mode.
    if (connect) return connect();
    return std::make_unique<QtSerialLink>(serial_port_path(short_name));
}

}  // namespace qvr
