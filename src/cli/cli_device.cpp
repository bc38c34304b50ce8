#include "cli/cli_device.h"

#include <charconv>
#include <initializer_list>
#include <string>

#include "core/chip/qvr62471b.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/messages.h"
#include "core/transport/digilent_ad2.h"
#include "core/transport/raspberry_pi4.h"
#include "core/transport/sc18im704pwj.h"
#include "core/transport/serial_link_factory.h"
#include "sim/simulated_port.h"

namespace qvr::cli {

namespace {

// An option meant for another back-end is refused rather than silently ignored.
void refuse(const Options& o, std::initializer_list<const char*> names,
            const std::string& backend) {
    for (const char* name : names) {
        if (o.value(name) || o.flag(name)) {
            throw UsageError(std::string("--") + name + " does not apply to --backend " + backend);
        }
    }
}

template <class T>
T parse_number(const std::string& name, const std::string& text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        throw UsageError("--" + name + " needs a number, not '" + text + "'");
    }
    return value;
}

int parse_pin(const Options& o, const std::string& name, int fallback) {
    const auto text = o.value(name);
    if (!text) return fallback;
    const int pin = parse_number<int>(name, *text);
    if (pin < 0) throw UsageError("--" + name + " needs a pin number from 0, not " + *text);
    return pin;
}

std::unique_ptr<I2cDriver> open_bridge(const Options& o) {
    refuse(o, {"psu", "scl", "sda"}, "bridge");
    auto port = o.value("port");
    bool simulate = o.flag("simulate");
    if (port.has_value() == simulate) throw UsageError("give either --port NAME or --simulate");
    if (simulate) {
        sim::offer_simulated_kit();
        port = SIMULATED_PORT_NAME;
    }
    return std::make_unique<SC18IM704PWJ>(QVR62471B::I2C_ADDR, *port);
}

std::unique_ptr<I2cDriver> open_ad2(const Options& o) {
    refuse(o, {"port", "simulate"}, "ad2");
    DigilentAD2::Settings settings;
    settings.scl_pin = parse_pin(o, "scl", settings.scl_pin);
    settings.sda_pin = parse_pin(o, "sda", settings.sda_pin);
    if (auto psu = o.value("psu")) settings.psu = parse_number<double>("psu", *psu);
    try {
        return std::make_unique<DigilentAD2>(QVR62471B::I2C_ADDR, settings);
    } catch (const InvalidArgument& e) {
        // A supply out of range is the user's entry, refused before the instrument is touched.
        throw UsageError(std::string("--psu: ") + e.what());
    }
}

std::unique_ptr<I2cDriver> open_rpi4(const Options& o) {
    refuse(o, {"port", "simulate", "psu", "scl", "sda"}, "rpi4");
    return std::make_unique<RaspberryPi4>(QVR62471B::I2C_ADDR);
}

}  // namespace

std::unique_ptr<I2cDriver> open_device(const Options& o) {
    const std::string backend = o.value("backend").value_or("bridge");
    if (backend == "bridge") return open_bridge(o);
    if (backend == "ad2") return open_ad2(o);
    if (backend == "rpi4") return open_rpi4(o);
    throw UsageError("unknown --backend '" + backend + "' (bridge, ad2 or rpi4)");
}

}  // namespace qvr::cli
