// What the simulated kit does, chosen on the command line as --simulate=BEHAVIOUR: comma-separated
// parts such as "silent-after:5,stuck:VOVDIS=0x2A,seed:7". Lets scripts rehearse their own
// error handling without breaking hardware.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/errors.h"

namespace qvr::sim {

class SimulatedKit;

// A behaviour the kit cannot follow; the text names the part that is wrong.
class SimBehaviourError : public Error {
public:
    using Error::Error;
};

struct SimBehaviour {
    bool silent = false;                     // the bridge never answers
    std::optional<double> silent_after_s;    // ... from this many seconds after start
    std::optional<double> unplug_after_s;    // the adapter is pulled out after this long
    std::optional<int> reply_limit;          // only this many bytes of each reply arrive
    std::optional<int> ctrl_fallback_after;  // monitor windows until CTRL falls back to 0
    std::map<int, std::uint8_t> stuck;       // register address -> value it always reads
    std::optional<std::string> seed;         // the harvest's random numbers (0 to 2^32 - 1)
    std::optional<std::string> profile;      // the harvest profile: day, constant or step
    std::optional<std::string> source;       // the harvester: pv, teg or flat
    std::optional<double> speed;             // the kit's time runs this many times faster
    std::optional<std::string> replay;       // a data log whose boost powers the harvest follows
    std::optional<double> storage_farad;     // the storage's capacitance

    bool operator==(const SimBehaviour&) const = default;
};

// Parses a behaviour text. An empty text is the plain kit. Throws SimBehaviourError naming the
// part.
SimBehaviour parse_sim_behaviour(const std::string& text);

// Sets the faults of `behaviour` on a kit; times count from now on the kit's clock.
void apply_sim_behaviour(SimulatedKit& kit, const SimBehaviour& behaviour);

// The programs' simulated kit (offer_simulated_kit) with the harvest and the faults of `behaviour`.
std::shared_ptr<SimulatedKit> offer_simulated_kit_for(const SimBehaviour& behaviour);

}  // namespace qvr::sim
