#include "sim/simulated_port.h"

#include "core/clock.h"
#include "core/messages.h"
#include "sim/speed_clock.h"

namespace qvr::sim {

PowerMonitorScenario simulated_kit_scenario(HarvestProfile profile) {
    PowerMonitorScenario s;
    s.harvest = profile;
    s.chg5v_duty = 0;  // nothing on the 5 V input: the storage lives on the harvest
    return s;
}

std::shared_ptr<SimulatedKit> offer_simulated_kit(std::optional<HarvestProfile> profile) {
    static std::shared_ptr<SimulatedKit> kit;
    if (!kit) {
        // The kit's own time, which `speed:N` may make run faster than the wall clock's.
        static SpeedClock clock(SystemClock::instance());
        kit = make_power_monitor_kit(clock,
                                     simulated_kit_scenario(profile.value_or(HarvestProfile{})),
                                     /*real_time=*/true);
        register_simulated_kit(SIMULATED_PORT_NAME, kit);
    } else if (profile) {
        power_monitor(*kit).set_scenario(simulated_kit_scenario(*profile));
    }
    return kit;
}

}  // namespace qvr::sim
