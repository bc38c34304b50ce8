#include "sim/harvest_profile.h"

#include <charconv>
#include <cmath>
#include <numbers>

#include "core/errors.h"

namespace qvr::sim {

HarvestProfileKind parse_harvest_profile(std::string_view name) {
    if (name == "day") return HarvestProfileKind::Day;
    if (name == "constant") return HarvestProfileKind::Constant;
    if (name == "step") return HarvestProfileKind::Step;
    throw InvalidArgument("unknown harvest profile '" + std::string(name) + "' (one of " +
                          HARVEST_PROFILE_NAMES + ")");
}

std::uint32_t parse_harvest_seed(std::string_view text) {
    std::uint32_t seed = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seed);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        throw InvalidArgument("a seed is a whole number from 0 to 4294967295, not '" +
                              std::string(text) + "'");
    return seed;
}

HarvestProfile harvest_profile_from(const std::optional<std::string>& name,
                                    const std::optional<std::string>& seed) {
    HarvestProfile p;
    if (name) p.kind = parse_harvest_profile(*name);
    if (seed) p.seed = parse_harvest_seed(*seed);
    return p;
}

HarvestSource::HarvestSource(HarvestProfile profile)
    : profile_(profile), rng_(0x9E3779B97F4A7C15ull ^ profile.seed) {
    drift_ = next_uniform() < 0.5 ? 2.0 : -2.0;
}

// SplitMix64: small, fast and the same on every platform.
double HarvestSource::next_uniform() {
    std::uint64_t z = (rng_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) / static_cast<double>(1ull << 53);
}

// Night for the first and last fifth of the day, a sine arc of light in between; the kit
// starts a little after dawn, so a demonstration has light at once.
double HarvestSource::sunlight(double t_s) const {
    const double x = std::fmod(t_s + 0.25 * DAY_S, DAY_S) / DAY_S;
    if (x < 0.2 || x > 0.8) return 0;
    return std::sin(std::numbers::pi * (x - 0.2) / 0.6);
}

// Clouds pass one after the other: a clear spell of 5 to 60 s, then a cloud of 3 to 30 s that
// lets 15 % to 70 % of the light through.
double HarvestSource::cloud_factor(double t_s) {
    while (t_s >= cloud_end_) {
        cloud_start_ = cloud_end_ + 5 + 55 * next_uniform();
        cloud_end_ = cloud_start_ + 3 + 27 * next_uniform();
        cloud_depth_ = 0.15 + 0.55 * next_uniform();
    }
    return t_s >= cloud_start_ ? cloud_depth_ : 1.0;
}

double HarvestSource::share_at(double t_s) {
    switch (profile_.kind) {
        case HarvestProfileKind::Constant:
            return 1.0;
        case HarvestProfileKind::Step:
            return static_cast<long long>(t_s / STEP_S) % 2 == 0 ? STEP_LOW : 1.0;
        case HarvestProfileKind::Day:
            break;
    }
    return sunlight(t_s) * cloud_factor(t_s);
}

// From the kit's 25 degC at start, up or down by two degrees over half an hour, with a ripple.
double HarvestSource::temperature_at(double t_s) const {
    return 25 + drift_ * std::sin(2 * std::numbers::pi * t_s / 1800) +
           0.5 * std::sin(2 * std::numbers::pi * t_s / 317);
}

}  // namespace qvr::sim
