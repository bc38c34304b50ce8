#include "sim/sim_power_monitor.h"

#include <algorithm>
#include <cmath>

#include "core/chip/qvr62471b.h"
#include "core/errors.h"

namespace qvr::sim {

namespace {

const auto& REG = QVR62471B::REG;
constexpr std::uint8_t APMDONE = 0x40;  // IRQFLG1 and IRQEN1

std::int64_t counts(double watts, double alpha, double factor) {
    return std::max<std::int64_t>(0, std::llround(watts / alpha * factor));
}

}  // namespace

PowerMonitorChip::PowerMonitorChip(PowerMonitorScenario scenario) {
    set_scenario(scenario);
}

void PowerMonitorChip::set_scenario(const PowerMonitorScenario& scenario) {
    scenario_ = scenario;
    regs_[REG.TEMP.address] = scenario.temp_code;
    regs_[REG.STO.address] = scenario.sto_code;
    regs_[REG.SRC.address] = scenario.src_code;
}

std::array<std::uint8_t, 3> PowerMonitorChip::encode_power(std::int64_t raw) {
    raw = std::max<std::int64_t>(raw, 0);
    int exponent = 0;
    while ((raw >> exponent) > 0x7FFFF && exponent < 31) ++exponent;
    const std::int64_t mantissa = std::min<std::int64_t>(raw >> exponent, 0x7FFFF);
    return {static_cast<std::uint8_t>(mantissa & 0xFF),
            static_cast<std::uint8_t>((mantissa >> 8) & 0xFF),
            static_cast<std::uint8_t>((exponent << 3) | ((mantissa >> 16) & 0x07))};
}

std::array<std::uint8_t, 3> PowerMonitorChip::encode_counter(std::int64_t raw) {
    raw = std::clamp<std::int64_t>(raw, 0, 0x7FFFFF);
    return {static_cast<std::uint8_t>(raw & 0xFF), static_cast<std::uint8_t>((raw >> 8) & 0xFF),
            static_cast<std::uint8_t>((raw >> 16) & 0x7F)};
}

bool PowerMonitorChip::irq_line() const {
    return (regs_[REG.IRQFLG1.address] & regs_[REG.IRQEN1.address]) != 0 ||
           (regs_[REG.IRQFLG0.address] & regs_[REG.IRQEN0.address]) != 0;
}

Nanos PowerMonitorChip::window_length() const {
    const std::uint8_t apm = regs_[REG.APM.address];
    // The chip shortens the window itself when the MPPT samples every 116 ms.
    const bool mppt_116 =
        (regs_[REG.SRCREGU0.address] & 1) != 0 && ((regs_[REG.SRCREGU1.address] >> 3) & 7) == 0;
    const int ms = (apm & 0x20) != 0 || mppt_116 ? 116 : 233;
    return std::chrono::milliseconds(ms) * (regs_[REG.APMACC.address] + 1);
}

void PowerMonitorChip::update_running() {
    const bool on = (regs_[REG.CTRL.address] & 1) != 0 && (regs_[REG.APM.address] & 0x0F) != 0;
    if (on && !running_) {
        running_ = true;
        windows_since_start_ = 0;
        next_done_ = now_ + window_length();
    } else if (!on) {
        running_ = false;
    }
}

double PowerMonitorChip::ripple_factor() {
    noise_ = noise_ * 1664525u + 1013904223u;
    const double u = static_cast<double>(noise_ >> 8) / static_cast<double>(1u << 24);
    return 1 + scenario_.ripple * (2 * u - 1);
}

void PowerMonitorChip::complete_window() {
    ++windows_;
    ++windows_since_start_;
    const std::uint8_t apm = regs_[REG.APM.address];
    const bool power_mode = (apm & 0x10) != 0;
    auto put = [this](int address, const std::array<std::uint8_t, 3>& bytes) {
        std::copy(bytes.begin(), bytes.end(), regs_.begin() + address);
    };
    // The mode applies to the low-power boost and the load; the high-power boost always counts.
    auto result = [&](bool enabled, double watts, double alpha) {
        const std::int64_t raw = enabled ? counts(watts, alpha, ripple_factor()) : 0;
        return power_mode ? encode_power(raw) : encode_counter(raw);
    };
    put(REG.APM0BSTLP.address, result(apm & 1, scenario_.srclp_w, ALPHA_SRCLP));
    put(REG.APM0BSTHP.address,
        encode_counter((apm & 2) ? counts(scenario_.srchp_w, ALPHA_SRCHP, ripple_factor()) : 0));
    put(REG.APM0LOAD.address, result(apm & 4, scenario_.load_w, ALPHA_LOAD));
    const long charger =
        (apm & 8) ? std::lround(std::clamp(scenario_.chg5v_duty, 0.0, 1.0) * 127) : 0;
    regs_[REG.APM0CHG5V.address] = static_cast<std::uint8_t>(charger & 0xFF);
    regs_[REG.APM1CHG5V.address] = static_cast<std::uint8_t>(charger >> 8);
    regs_[REG.APMERR.address] = 0;

    if (regs_[REG.IRQFLG1.address] & APMDONE) ++missed_;
    regs_[REG.IRQFLG1.address] |= APMDONE;

    const int n = windows_since_start_;
    if (scenario_.ctrl_fallback_after == n) {
        regs_[REG.CTRL.address] = 0;
        running_ = false;
    }
    if (scenario_.unplug_after == n && on_fault) on_fault(Fault::Unplug);
    if (scenario_.silent_after == n && on_fault) on_fault(Fault::Silent);
}

void PowerMonitorChip::advance_to(Nanos now) {
    now_ = std::max(now_, now);
    while (running_ && next_done_ <= now_) {
        const Nanos done = next_done_;
        complete_window();
        next_done_ = done + window_length();
    }
}

std::uint8_t PowerMonitorChip::on_register_read(int addr) {
    const std::uint8_t value = SimChip::on_register_read(addr);
    if (addr == REG.IRQFLG1.address) regs_[addr] = 0;  // reading acknowledges the flags
    return value;
}

void PowerMonitorChip::on_register_write(int addr, std::uint8_t value) {
    SimChip::on_register_write(addr, value);
    if (addr == REG.CTRL.address || addr == REG.APM.address) update_running();
}

std::uint8_t PowerMonitorChip::gpio_state() {
    return irq_line() ? 1 : 0;
}

std::shared_ptr<SimulatedKit> make_power_monitor_kit(Clock& clock, PowerMonitorScenario scenario,
                                                     bool real_time) {
    auto chip = std::make_unique<PowerMonitorChip>(scenario);
    PowerMonitorChip* monitor = chip.get();
    auto kit = std::make_shared<SimulatedKit>(clock, std::move(chip), real_time);
    std::weak_ptr<SimulatedKit> weak = kit;
    monitor->on_fault = [weak](PowerMonitorChip::Fault fault) {
        if (auto k = weak.lock()) {
            if (fault == PowerMonitorChip::Fault::Unplug)
                k->set_unplugged(true);
            else
                k->set_silent(true);
        }
    };
    return kit;
}

PowerMonitorChip& power_monitor(SimulatedKit& kit) {
    auto* monitor = dynamic_cast<PowerMonitorChip*>(&kit.chip());
    if (!monitor) throw InvalidArgument("this simulated kit has no power monitor");
    return *monitor;
}

}  // namespace qvr::sim
