/*
 * Reads the text of --simulate into a SimBehaviour and puts that behaviour on a simulated kit.
 * Parsing cuts the text at commas and throws on the first part it can't accept, before any kit is
 * touched. Profile and seed are needed when the kit is created; the other settings go onto the
 * finished kit, its clock or its chip. A replay file is opened only at that second stage.
 */
#include "sim/sim_behaviour.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>

#include "core/chip/qvr62471b.h"
#include "core/number_text.h"
#include "sim/harvest_profile.h"
#include "sim/sim_power_monitor.h"
#include "sim/simulated_kit.h"
#include "sim/simulated_port.h"
#include "sim/source_model.h"
#include "sim/speed_clock.h"

namespace qvr::sim {

namespace {

const char* const BEHAVIOUR_HELP =
    "one of silent, silent-after:SECONDS, unplug-after:SECONDS, reply-limit:BYTES, "
    "ctrl-fallback-after:WINDOWS, stuck:REGISTER=VALUE, seed:N, profile:NAME, "
    "source:pv|teg|flat, speed:N, replay:RUN_data.csv, storage:FARADS";

// The fastest the kit runs: beyond it a monitor window is shorter than the host can poll.
constexpr double MAX_SPEED = 10000;

// Being [[noreturn]], it lets callers use an optional straight after the check that refuses an
// empty one, and lets register_of end without a return.
[[noreturn]] void refuse(const std::string& part, const std::string& why) {
    throw SimBehaviourError("--simulate: '" + part + "': " + why);
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return std::string(s);
}

double seconds_of(const std::string& part, const std::string& text) {
    const auto v = parse_number_text(text);
    // The finite check is needed beside the range check, because NaN compares false with 0 and
    // would otherwise pass.
    if (!v || !std::isfinite(*v) || *v < 0) refuse(part, "needs a number of seconds, 0 or more");
    return *v;
}

// A whole number written in decimal or as 0x hex, within [lo, hi].
std::optional<std::uint64_t> whole_number(const std::string& text, std::uint64_t lo,
                                          std::uint64_t hi) {
    std::string_view s = text;
    int base = 10;
    // A bare "0x" is too short for this branch: it is read as decimal, stops at the x and is
    // refused below. "0x1F" loses its prefix and gives 31.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    if (s.empty() || !std::isxdigit(static_cast<unsigned char>(s.front()))) return std::nullopt;
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // The end check refuses trailing characters, as in "12ab", and ec reports a number too large
    // for 64 bits.
    if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
    return v;
}

int count_of(const std::string& part, const std::string& text, const char* what) {
    // The upper bound keeps the value within int for the cast below.
    const auto v = whole_number(text, 0, 1'000'000);
    if (!v) refuse(part, std::string("needs a whole number of ") + what);
    return static_cast<int>(*v);
}

// A register by its name (VOVDIS, case ignored) or its address; only registers the chip has.
int register_of(const std::string& part, const std::string& text) {
    // The upper-case form is a copy, so that the refusal can quote the text as it was typed. Names
    // are tried before addresses.
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (auto reg = QVR62471B::REG.get_by_name(upper)) return reg->address;
    if (auto addr = whole_number(text, 0, 255)) {
        if (QVR62471B::REG.get_by_address(static_cast<int>(*addr))) return static_cast<int>(*addr);
    }
    refuse(part, "'" + text +
                     "' is not a register of the chip (a name such as VOVDIS, or an "
                     "address such as 0x05)");
}

}  // namespace

SimBehaviour parse_sim_behaviour(const std::string& text) {
    SimBehaviour behaviour;
    // Blank text as a whole means no special behaviour, but an empty part does not pass: "silent,"
    // leaves one after its comma and is refused.
    if (trimmed(text).empty()) return behaviour;
    std::size_t start = 0;
    for (;;) {
        const auto comma = text.find(',', start);
        const std::string part = trimmed(std::string_view(text).substr(
            start, comma == std::string::npos ? std::string::npos : comma - start));
        const auto colon = part.find(':');
        // The first colon alone separates name from argument, so a replay path may hold further
        // colons. Without a colon, substr takes the whole part as the name. A comma always ends
        // the part, even within a path.
        const std::string name = part.substr(0, colon);
        const std::string arg = colon == std::string::npos ? "" : trimmed(part.substr(colon + 1));
        // Kept apart from arg because "silent:" has an argument, though an empty one, and must not
        // count as "silent".
        const bool has_arg = colon != std::string::npos;

        if (part.empty()) {
            refuse(part, std::string("empty part; ") + BEHAVIOUR_HELP);
        } else if (name == "silent" && !has_arg) {
            behaviour.silent = true;
        } else if (name == "silent-after" && has_arg) {
            behaviour.silent_after_s = seconds_of(part, arg);
        } else if (name == "unplug-after" && has_arg) {
            behaviour.unplug_after_s = seconds_of(part, arg);
        } else if (name == "reply-limit" && has_arg) {
            behaviour.reply_limit = count_of(part, arg, "bytes");
        } else if (name == "ctrl-fallback-after" && has_arg) {
            behaviour.ctrl_fallback_after = count_of(part, arg, "monitor windows");
        } else if (name == "stuck" && has_arg) {
            const auto eq = arg.find('=');
            if (eq == std::string::npos) refuse(part, "needs REGISTER=VALUE");
            const int addr = register_of(part, trimmed(arg.substr(0, eq)));
            const auto value = whole_number(trimmed(arg.substr(eq + 1)), 0, 255);
            if (!value) refuse(part, "the value must be 0 to 255 (decimal or 0x hex)");
            // A register given twice keeps the later value.
            behaviour.stuck[addr] = static_cast<std::uint8_t>(*value);
        } else if (name == "storage" && has_arg) {
            const auto v = parse_number_text(arg);
            if (!v || !std::isfinite(*v) || *v < 1e-3 || *v > 1e3)
                refuse(part, "needs a capacitance in farads, 0.001 to 1000");
            behaviour.storage_farad = *v;
        } else if ((name == "seed" || name == "profile") && has_arg) {
            // The parsers are called here for their checks alone; the text is stored and parsed
            // again when the kit is made. Their InvalidArgument is turned into a refusal that
            // names the part.
            try {
                if (name == "seed") {
                    parse_harvest_seed(arg);
                    behaviour.seed = arg;
                } else {
                    parse_harvest_profile(arg);
                    behaviour.profile = arg;
                }
            } catch (const InvalidArgument& e) {
                refuse(part, e.what());
            }
        } else if (name == "source" && has_arg) {
            try {
                parse_source_kind(arg);
            } catch (const InvalidArgument& e) {
                refuse(part, e.what());
            }
            behaviour.source = arg;
        } else if (name == "speed" && has_arg) {
            const auto v = parse_number_text(arg);
            if (!v || !std::isfinite(*v) || *v <= 0 || *v > MAX_SPEED)
                refuse(part, "needs a speed above 0, at most 10000");
            behaviour.speed = *v;
        } else if (name == "replay" && has_arg && !arg.empty()) {
            // Nothing but an empty path is refused here; a file that can't be read fails when the
            // behaviour is applied.
            behaviour.replay = arg;
        } else {
            // Known names with a missing or unwanted argument also end up here, such as "speed" or
            // "silent:3", so the answer lists the accepted forms.
            refuse(part, BEHAVIOUR_HELP);
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return behaviour;
}

void apply_sim_behaviour(SimulatedKit& kit, const SimBehaviour& behaviour) {
    // The speed first: the faults below are scheduled in the kit's time.
    if (behaviour.speed) {
        // A kit on another kind of clock refuses the request instead of quietly running at its
        // usual pace.
        auto* clock = dynamic_cast<SpeedClock*>(&kit.clock());
        if (!clock) throw SimBehaviourError("--simulate: this kit's time cannot run faster");
        clock->set_speed(*behaviour.speed);
    }
    if (behaviour.source || behaviour.replay) {
        if (auto* monitor = dynamic_cast<PowerMonitorChip*>(&kit.chip())) {
            // Changes are made on a copy and set in one go, so the other fields keep their values,
            // and a replay file that fails to load leaves the chip's scenario as it was.
            PowerMonitorScenario scenario = monitor->scenario();
            if (behaviour.source) scenario.source = parse_source_kind(*behaviour.source);
            if (behaviour.replay) {
                // The recording has its own window-to-window spread.
                scenario.replay = ReplaySource::from_file(*behaviour.replay);
                scenario.ripple = 0;
            }
            monitor->set_scenario(scenario);
        }
    }
    // Delays count from this call, not from the kit's start: unplug-after:60 takes effect when the
    // kit's clock has moved on 60 s from now.
    const auto at = [&](double seconds) { return kit.clock().now() + nanos_from_seconds(seconds); };
    kit.set_silent(behaviour.silent);
    // The test is for presence, not for a value above zero, so silent-after:0 silences the kit
    // from this moment.
    if (behaviour.silent_after_s) kit.set_silent_from(at(*behaviour.silent_after_s));
    if (behaviour.unplug_after_s) kit.set_unplug_at(at(*behaviour.unplug_after_s));
    if (behaviour.reply_limit) kit.set_reply_limit(behaviour.reply_limit);
    for (const auto& [addr, value] : behaviour.stuck) kit.chip().set_stuck(addr, value);
    if (behaviour.ctrl_fallback_after || behaviour.storage_farad) {
        if (auto* monitor = dynamic_cast<PowerMonitorChip*>(&kit.chip())) {
            // The scenario is fetched afresh, so a source or replay set above is carried over and
            // not overwritten.
            PowerMonitorScenario scenario = monitor->scenario();
            if (behaviour.ctrl_fallback_after)
                scenario.ctrl_fallback_after = behaviour.ctrl_fallback_after;
            if (behaviour.storage_farad) scenario.storage_farad = *behaviour.storage_farad;
            monitor->set_scenario(scenario);
        }
    }
}

std::shared_ptr<SimulatedKit> offer_simulated_kit_for(const SimBehaviour& behaviour) {
    std::shared_ptr<SimulatedKit> kit =
        behaviour.profile || behaviour.seed
            ? offer_simulated_kit(harvest_profile_from(behaviour.profile, behaviour.seed))
            : offer_simulated_kit();
    apply_sim_behaviour(*kit, behaviour);
    return kit;
}

}  // namespace qvr::sim
