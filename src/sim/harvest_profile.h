// How much the simulated kit's harvester delivers over time, so that a demonstration run or a
// chart shows a source that changes: a compressed day with passing clouds, a constant source,
// or a source that steps between two levels. Deterministic for a seed, so tests can rely on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qvr::sim {

enum class HarvestProfileKind { Day, Constant, Step };

struct HarvestProfile {
    HarvestProfileKind kind = HarvestProfileKind::Day;
    std::uint32_t seed = 1;
};

// The names the programs accept, as a usage text shows them.
inline constexpr const char* HARVEST_PROFILE_NAMES = "day|constant|step";
// "day", "constant" or "step"; InvalidArgument for any other name.
HarvestProfileKind parse_harvest_profile(std::string_view name);
// A seed given as text: a whole number from 0 to 4294967295; InvalidArgument otherwise.
std::uint32_t parse_harvest_seed(std::string_view text);
// The profile of the programs' --profile and --seed options, the default day where not given.
HarvestProfile harvest_profile_from(const std::optional<std::string>& name,
                                    const std::optional<std::string>& seed);

// The share of the harvester's full power at a time since the kit started, 0 to 1. Times must
// not go back: clouds are drawn from the seed as time moves on, keeping only the current one.
class HarvestSource {
public:
    // One compressed day: dawn to dawn in ten minutes, about six of them daylight.
    static constexpr double DAY_S = 600;
    // The step profile's levels alternate every minute.
    static constexpr double STEP_S = 60;
    static constexpr double STEP_LOW = 0.2;

    explicit HarvestSource(HarvestProfile profile);
    double share_at(double t_s);
    // Temperature of the kit, degrees Celsius: a slow drift from 25.
    double temperature_at(double t_s) const;

private:
    double next_uniform();
    double sunlight(double t_s) const;
    double cloud_factor(double t_s);

    HarvestProfile profile_;
    std::uint64_t rng_;
    double drift_;  // degrees of the slow temperature drift, up or down by the seed
    // The current or next cloud: it covers [start, end) and lets `depth` of the light through.
    double cloud_start_ = 0, cloud_end_ = 0, cloud_depth_ = 1;
};

}  // namespace qvr::sim
