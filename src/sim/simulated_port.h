// The simulated kit as the front ends offer it: one kit with the power monitor for the whole
// run of the program, paced like the real link, behind the port name "SIMULATED".
#pragma once

#include <memory>
#include <optional>

#include "sim/harvest_profile.h"
#include "sim/sim_power_monitor.h"
#include "sim/simulated_kit.h"

namespace qvr::sim {

// Makes the kit on first use and registers it under SIMULATED_PORT_NAME; later calls return
// the same kit, so its registers live across the connections of one run. Its harvest follows
// `profile` (the day profile unless a program option chose another); a profile given to a later
// call replaces the kit's.
std::shared_ptr<SimulatedKit> offer_simulated_kit(std::optional<HarvestProfile> profile = {});
// The scenario of that kit: the default watts with the harvest of `profile`, no 5 V supply.
PowerMonitorScenario simulated_kit_scenario(HarvestProfile profile);

}  // namespace qvr::sim
