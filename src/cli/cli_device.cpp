#include "cli/cli_device.h"

#include "core/chip/qvr62471b.h"
#include "core/clock.h"
#include "core/messages.h"
#include "core/transport/sc18im704pwj.h"
#include "core/transport/serial_link_factory.h"
#include "sim/simulated_kit.h"

namespace qvr::cli {

std::unique_ptr<I2cDriver> open_device(const Options& o) {
    auto port = o.value("port");
    bool simulate = o.flag("simulate");
    if (port.has_value() == simulate) throw UsageError("give either --port NAME or --simulate");
    if (simulate) {
        // One kit for the whole run of the program, offered under the simulated port name.
        static auto kit = std::make_shared<sim::SimulatedKit>(SystemClock::instance());
        register_simulated_port(SIMULATED_PORT_NAME, [] { return kit->connect(); });
        port = SIMULATED_PORT_NAME;
    }
    return std::make_unique<SC18IM704PWJ>(QVR62471B::I2C_ADDR, *port);
}

}  // namespace qvr::cli
