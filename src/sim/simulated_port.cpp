#include "sim/simulated_port.h"

#include "core/clock.h"
#include "core/messages.h"
#include "sim/sim_power_monitor.h"

namespace qvr::sim {

std::shared_ptr<SimulatedKit> offer_simulated_kit() {
    static std::shared_ptr<SimulatedKit> kit = [] {
        auto k = make_power_monitor_kit(SystemClock::instance(), {}, /*real_time=*/true);
        register_simulated_kit(SIMULATED_PORT_NAME, k);
        return k;
    }();
    return kit;
}

}  // namespace qvr::sim
