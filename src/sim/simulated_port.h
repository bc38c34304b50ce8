// The simulated kit as the front ends offer it: one kit with the power monitor for the whole
// run of the program, paced like the real link, behind the port name "SIMULATED".
#pragma once

#include <memory>

#include "sim/simulated_kit.h"

namespace qvr::sim {

// Makes the kit on first use and registers it under SIMULATED_PORT_NAME; later calls return
// the same kit, so its registers live across the connections of one run.
std::shared_ptr<SimulatedKit> offer_simulated_kit();

}  // namespace qvr::sim
