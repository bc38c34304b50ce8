/*
 * Turns the device options of a command line into an open I2C driver. open_device picks the
 * back-end by name, and that back-end's opener refuses misplaced options, parses the numbers and
 * only then constructs the driver. The options stay text until an opener needs them, so a bad
 * number surfaces here as a UsageError and not while the command line is being read. The bridge
 * path settles on a port name first, and for a simulated run it sets the kit up before that name
 * is handed out. That set-up is the one piece of state kept between calls.
 */
#include "cli/cli_device.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <initializer_list>
#include <string>
#include <utility>

#include "core/chip/qvr62471b.h"
#include "core/errors.h"
#include "core/messages.h"
#include "core/transport/digilent_ad2.h"
#include "core/transport/raspberry_pi4.h"
#include "core/transport/sc18im704pwj.h"
#include "sim/sim_behaviour.h"
#include "sim/simulated_port.h"

namespace qvr::cli {

namespace {

const char* const kGroup = "Device";

// An option meant for another back-end is refused rather than silently ignored.
void refuse(std::initializer_list<std::pair<const char*, bool>> given, const std::string& backend) {
    // Pairs are checked in the caller's order and the first one given ends the check: with both
    // --port and --simulate on ad2, the message names --port.
    for (const auto& [name, is_given] : given) {
        if (is_given)
            throw UsageError(std::string("--") + name + " does not apply to --backend " + backend);
    }
}

// Used with int for pins and double for the supply. from_chars ignores the locale and skips no
// leading blanks, so " 3" is refused.
template <class T>
T parse_number(const std::string& name, const std::string& text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: "3x" converts to 3 without an error but stops at the x, while
    // "99999999999" is consumed whole and fails only through ec, as too large for an int.
    if (ec != std::errc() || end != text.data() + text.size()) {
        throw UsageError("--" + name + " needs a number, not '" + text + "'");
    }
    return value;
}

int parse_pin(const std::optional<std::string>& text, const std::string& name, int fallback) {
    if (!text) return fallback;
    const int pin = parse_number<int>(name, *text);
    // "-1" is a valid int, so parse_number lets it through and the sign has to be tested here. No
    // upper limit is applied at this point.
    if (pin < 0) throw UsageError("--" + name + " needs a pin number from 0, not " + *text);
    return pin;
}

std::unique_ptr<I2cDriver> open_bridge(const DeviceOptions& d) {
    // The port name is worked out before the driver is constructed, so a usage error is thrown
    // with no port opened.
    return std::make_unique<SC18IM704PWJ>(QVR62471B::I2C_ADDR, bridge_port_name(d));
}

std::unique_ptr<I2cDriver> open_ad2(const DeviceOptions& d) {
    refuse({{"port", d.port.has_value()}, {"simulate", d.simulated()}}, "ad2");
    DigilentAD2::Settings settings;
    // The settings' own default serves as the fallback, so a pin that was not given keeps it.
    settings.scl_pin = parse_pin(d.scl, "scl", settings.scl_pin);
    settings.sda_pin = parse_pin(d.sda, "sda", settings.sda_pin);
    // Parsed outside the try: a text that is no number already has its own message, and the catch
    // below adds its prefix only to what the constructor rejects.
    if (d.psu) settings.psu = parse_number<double>("psu", *d.psu);
    try {
        return std::make_unique<DigilentAD2>(QVR62471B::I2C_ADDR, settings);
    } catch (const InvalidArgument& e) {
        // A supply out of range is the user's entry, refused before the instrument is touched.
        throw UsageError(std::string("--psu: ") + e.what());
    }
}

std::unique_ptr<I2cDriver> open_rpi4(const DeviceOptions& d) {
    refuse({{"port", d.port.has_value()},
            {"simulate", d.simulated()},
            {"psu", d.psu.has_value()},
            {"scl", d.scl.has_value()},
            {"sda", d.sda.has_value()}},
           "rpi4");
    return std::make_unique<RaspberryPi4>(QVR62471B::I2C_ADDR);
}

}  // namespace

void prepare_simulated_kit(const DeviceOptions& device) {
    // One kit per run of the program: its faults are scheduled once, from the first use.
    static bool prepared = false;
    // Later calls return before reading their options, so the first successful call decides the
    // behaviour for the whole run.
    if (prepared) return;
    sim::SimBehaviour behaviour;
    try {
        // A bare --simulate arrives as "true", which is the flag's value and not a behaviour, so
        // it is replaced before parsing.
        behaviour = sim::parse_sim_behaviour(device.simulate == "true" ? "" : device.simulate);
        // Applied after the parse so that the separate options win: --simulate=seed:5 with --seed
        // 7 runs with seed 7.
        if (device.profile) behaviour.profile = device.profile;
        if (device.seed) behaviour.seed = device.seed;
        sim::offer_simulated_kit_for(behaviour);
    } catch (const sim::SimBehaviourError& e) {
        throw UsageError(e.what());
    } catch (const InvalidArgument& e) {
        throw UsageError(e.what());
    }
    // Set only once the kit has been offered; a call that throws leaves it false, and the next
    // call starts afresh.
    prepared = true;
}

// The options write into `device` when the command line is parsed, so it must outlive `command`'s
// parsing.
void add_device_options(CLI::App& command, DeviceOptions& device, bool other_backends) {
    add_text_option(command, "--port", device.port,
                    "the kit's serial port: a name as 'ports' prints it, or a full path", "NAME")
        ->group(kGroup);
    // A flag never takes the next word as its value; a behaviour comes as "--simulate=BEHAVIOUR".
    command
        .add_flag("--simulate", device.simulate,
                  "the simulated kit, in place of --port; --simulate=BEHAVIOUR chooses what it "
                  "does: "
                  "comma-separated silent, silent-after:SECONDS, unplug-after:SECONDS, "
                  "reply-limit:BYTES, ctrl-fallback-after:WINDOWS, stuck:REGISTER=VALUE, seed:N, "
                  "profile:day|constant|step, source:pv|teg|flat, speed:N, replay:RUN_data.csv")
        ->group(kGroup);
    add_text_option(command, "--profile", device.profile,
                    "with --simulate: how the kit's harvest changes, day (a compressed day with "
                    "passing clouds, the default), constant or step",
                    "day|constant|step")
        ->group(kGroup);
    add_text_option(command, "--seed", device.seed,
                    "with --simulate: another, repeatable harvest (0 to 4294967295)", "N")
        ->group(kGroup);
    // Without these options `backend` stays empty, which open_device reads as the bridge.
    if (!other_backends) return;
    add_text_option(command, "--backend", device.backend,
                    "bridge (the kit's, the default), ad2 (a Digilent AD2 instrument, needs its "
                    "WaveForms runtime) or rpi4 (I2C bus 1 of a Raspberry Pi 4, Linux only)",
                    "NAME")
        ->group(kGroup);
    add_text_option(command, "--psu", device.psu,
                    "ad2: power the chip from the instrument's supply, 0.5 to 5.0 V", "VOLTS")
        ->group(kGroup);
    add_text_option(command, "--scl", device.scl, "ad2: the SCL pin (0 unless given)", "PIN")
        ->group(kGroup);
    add_text_option(command, "--sda", device.sda, "ad2: the SDA pin (1 unless given)", "PIN")
        ->group(kGroup);
}

std::string bridge_port_name(const DeviceOptions& d) {
    refuse({{"psu", d.psu.has_value()}, {"scl", d.scl.has_value()}, {"sda", d.sda.has_value()}},
           "bridge");
    // Equal means both or neither: --port with --simulate compares true with true, no option at
    // all false with false, and both cases are refused.
    if (d.port.has_value() == d.simulated())
        throw UsageError("give either --port NAME or --simulate");
    if ((d.profile || d.seed) && !d.simulated())
        throw UsageError("--profile and --seed go with --simulate");
    // Runs after all the checks above, so a refused command line never creates a kit.
    if (d.simulated()) prepare_simulated_kit(d);
    return d.port ? *d.port : SIMULATED_PORT_NAME;
}

std::unique_ptr<I2cDriver> open_device(const DeviceOptions& d) {
    // Names are matched exactly, so "AD2" ends in the error below.
    const std::string backend = d.backend.value_or("bridge");
    if (backend == "bridge") return open_bridge(d);
    if (backend == "ad2") return open_ad2(d);
    if (backend == "rpi4") return open_rpi4(d);
    throw UsageError("unknown --backend '" + backend + "' (bridge, ad2 or rpi4)");
}

}  // namespace qvr::cli
