/*
 * Turns elapsed time into completed monitor windows and their register contents. advance_to drives
 * it: for each window that has fallen due, complete_window asks flows_at for the watts, moves the
 * storage voltage, encodes the results into regs_ and raises APMDONE. Register writes start, stop
 * and re-time the windows, and reads of the flag registers clear them. The registers are the
 * shared state: the window length, the converter switches and the thresholds are read from them
 * when needed, so a write acts on later windows without further bookkeeping.
 */
#include "sim/sim_power_monitor.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/chip/qvr62471b.h"
#include "core/errors.h"

namespace qvr::sim {

namespace {

const auto& REG = QVR62471B::REG;
constexpr std::uint8_t APMDONE = 0x40;  // IRQFLG1 and IRQEN1
// IRQFLG0 and IRQEN0.
constexpr std::uint8_t IRQ_VOVDIS = 0x02, IRQ_VCHRDY = 0x04, IRQ_VOVCH = 0x08,
                       IRQ_SRCLOW = 0x10, IRQ_TEMPCH = 0x20, IRQ_TEMPDIS = 0x40;

// With a factor of 1, 5 mW at 1.24e-08 W per count gives 403226 counts. A negative power counts as
// 0.
std::int64_t counts(double watts, double alpha, double factor) {
    return std::max<std::int64_t>(0, std::llround(watts / alpha * factor));
}

// The kit's thermistor reading for a temperature: the code whose temperature is nearest.
std::uint8_t temperature_code(double celsius) {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int code = 0; code < 256; ++code) {
            try {
                t[code] = QVR62471B::TEMP_to_temperature(
                    Value(code), QVR62471B::DEFAULT_BETA, QVR62471B::DEFAULT_RTH0,
                    QVR62471B::DEFAULT_RDIV, QVR62471B::DEFAULT_T0);
            } catch (const Error&) {
                // A code without a temperature becomes NaN. Its error is then NaN as well, and the
                // comparison in the search below is false for it, so such a code is never chosen.
                t[code] = std::numeric_limits<double>::quiet_NaN();
            }
        }
        return t;
    }();
    int best = 0;
    double best_error = std::numeric_limits<double>::infinity();
    for (int code = 0; code < 256; ++code) {
        const double error = std::fabs(table[code] - celsius);
        if (error < best_error) best = code, best_error = error;
    }
    return static_cast<std::uint8_t>(best);
}

// The storage voltage as STO reports it: 4.8 V x code / 256.
std::uint8_t storage_code(double volts) {
    // 3.6 V gives 192. A full 4.8 V would give 256, which does not fit the byte, hence the clamp
    // to 255.
    return static_cast<std::uint8_t>(std::clamp<long>(std::lround(volts / 4.8 * 256), 0, 255));
}

}  // namespace

PowerMonitorChip::PowerMonitorChip(PowerMonitorScenario scenario) {
    set_scenario(scenario);
}

void PowerMonitorChip::set_scenario(const PowerMonitorScenario& scenario) {
    // Window counts, the window in progress and origin_ are not touched, so a profile set while
    // the kit runs is still read from the kit's time 0.
    scenario_ = scenario;
    model_ = SourceModel(scenario.source);
    regulator_ = SourceRegulator{};
    if (scenario.harvest) {
        source_.emplace(*scenario.harvest);
        // The ripple sequence depends on the seed alone from here on, so the same scenario repeats
        // the same results.
        noise_ = 12345u ^ scenario.harvest->seed;
    } else {
        source_.reset();
    }
    sto_v_ = QVR62471B::STO_to_voltage(Value(static_cast<int>(scenario.sto_code)));
    regs_[REG.TEMP.address] = scenario.temp_code;
    regs_[REG.STO.address] = scenario.sto_code;
    regs_[REG.SRC.address] = scenario.src_code;
}

std::array<std::uint8_t, 3> PowerMonitorChip::encode_power(std::int64_t raw) {
    raw = std::max<std::int64_t>(raw, 0);
    // Takes the smallest exponent that brings the mantissa into 19 bits, which loses the fewest
    // low bits. 1000000 is shifted once to 500000 (0x7A120) and becomes 0x20, 0xA1, 0x0F. At
    // exponent 31 the mantissa saturates instead.
    int exponent = 0;
    while ((raw >> exponent) > 0x7FFFF && exponent < 31) ++exponent;
    const std::int64_t mantissa = std::min<std::int64_t>(raw >> exponent, 0x7FFFF);
    return {static_cast<std::uint8_t>(mantissa & 0xFF),
            static_cast<std::uint8_t>((mantissa >> 8) & 0xFF),
            static_cast<std::uint8_t>((exponent << 3) | ((mantissa >> 16) & 0x07))};
}

std::array<std::uint8_t, 3> PowerMonitorChip::encode_counter(std::int64_t raw) {
    // Larger totals stick at 8388607 instead of wrapping round to a small count.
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
    // With APMACC = 3 a 233 ms window becomes 932 ms.
    return std::chrono::milliseconds(ms) * (regs_[REG.APMACC.address] + 1);
}

void PowerMonitorChip::update_running() {
    const bool on = (regs_[REG.CTRL.address] & 1) != 0 && (regs_[REG.APM.address] & 0x0F) != 0;
    // Acts on the change from off to on. Writing CTRL = 1 again while the monitor runs keeps the
    // current window and the count that the faults are measured by.
    if (on && !running_) {
        running_ = true;
        windows_since_start_ = 0;
        next_done_ = now_ + window_length();
    } else if (!on) {
        running_ = false;
    }
}

double PowerMonitorChip::ripple_factor() {
    // The unsigned arithmetic wraps at 2^32 by design. The upper 24 bits give u from 0 up to but
    // not including 1, so a ripple of 0.02 yields factors from 0.98 to just under 1.02. Each call
    // moves the sequence on, so the converters enabled in APM affect which factor a result gets.
    noise_ = noise_ * 1664525u + 1013904223u;
    const double u = static_cast<double>(noise_ >> 8) / static_cast<double>(1u << 24);
    return 1 + scenario_.ripple * (2 * u - 1);
}

double PowerMonitorChip::threshold(int address, double fallback) const {
    try {
        const Value reg(static_cast<int>(regs_[address]));
        if (address == REG.VOVDIS.address) return QVR62471B::VOVDIS_to_voltage(reg).as_double();
        if (address == REG.VCHRDY.address) return QVR62471B::VCHRDY_to_voltage(reg).as_double();
        return QVR62471B::VOVCH_to_voltage(reg).as_double();
    } catch (const Error&) {
        return fallback;  // a code outside the chip's list
    }
}

bool PowerMonitorChip::storage_live() const {
    return source_ || scenario_.replay || model_.kind() != SourceKind::Flat;
}

double PowerMonitorChip::twin_harvest(Nanos done, double light) {
    const auto s = RegulationSettings::from_registers(
        regs_[REG.SRCREGU0.address], regs_[REG.SRCREGU1.address], regs_[REG.SRCLOW.address]);
    // The regulator gets the time since the kit's time 0, the same origin the profile uses. It has
    // to advance before its regulation voltage is read for SRC and for the power.
    regulator_.advance(done - origin_.value_or(Nanos{0}), s, model_.open_circuit_v(light));
    const double v = regulator_.regulation_v();
    regs_[REG.SRC.address] = src_code(v);
    // Below the source-low threshold the chip keeps its boosts off rather than collapse the
    // source further.
    if (s.mppt && s.src_low_v && v < *s.src_low_v) {
        regs_[REG.IRQFLG0.address] |= IRQ_SRCLOW;
        return 0;
    }
    return TWIN.boost_efficiency * model_.power_w(v, light) * SourceRegulator::harvesting_share(s);
}

void PowerMonitorChip::apply_storage_limits(Flows& f) {
    std::uint8_t& flags = regs_[REG.IRQFLG0.address];
    // The storage between its thresholds: the boosts rest while it is full, the load is cut
    // below the overdischarge threshold until the storage is ready again.
    const double vovch = threshold(REG.VOVCH.address, 4.0);
    // The flag is raised on the transition and not while the storage stays full, so a reader that
    // cleared it does not see it again at the next window. With VOVCH at 4.0 V charging stops at
    // 4.0 V and resumes below 3.95 V; without that gap it could toggle from window to window.
    if (sto_v_ >= vovch && !storage_full_) {
        storage_full_ = true;
        flags |= IRQ_VOVCH;
    }
    if (storage_full_ && sto_v_ < vovch - 0.05) storage_full_ = false;
    // The load has the wider gap between two thresholds: with the fallback values it is cut at 2.2
    // V and returns at 2.8 V.
    if (sto_v_ <= threshold(REG.VOVDIS.address, 2.2) && !load_cut_) {
        load_cut_ = true;
        flags |= IRQ_VOVDIS;
    }
    if (load_cut_ && sto_v_ >= threshold(REG.VCHRDY.address, 2.8)) {
        load_cut_ = false;
        flags |= IRQ_VCHRDY;
    }
    // Thermal protection compares the thermistor's code with the limits' codes: a higher code
    // is a colder thermistor.
    bool charge_cold_hot = false, discharge_cold_hot = false;
    if (regs_[REG.TEMPPROTECT.address] & 1) {
        const int temp = regs_[REG.TEMP.address];
        charge_cold_hot =
            temp > regs_[REG.TEMPCOLDCH.address] || temp < regs_[REG.TEMPHOTCH.address];
        discharge_cold_hot =
            temp > regs_[REG.TEMPCOLDDIS.address] || temp < regs_[REG.TEMPHOTDIS.address];
        // Unlike the threshold flags, these are raised again in each window for as long as the
        // temperature is outside its limits.
        if (charge_cold_hot) flags |= IRQ_TEMPCH;
        if (discharge_cold_hot) flags |= IRQ_TEMPDIS;
    }
    // Kept as a member because complete_window also needs it, to stop the 5 V charger.
    charge_blocked_ = storage_full_ || charge_cold_hot;
    if (charge_blocked_) f.srclp_w = f.srchp_w = 0;
    if (load_cut_ || discharge_cold_hot) f.load_w = 0;
}

PowerMonitorChip::Flows PowerMonitorChip::flows_at(Nanos done) {
    Flows f{scenario_.srclp_w, scenario_.srchp_w, scenario_.load_w};
    const double t = std::chrono::duration<double>(done - origin_.value_or(Nanos{0})).count();
    const double light = source_ ? source_->share_at(t) : 1.0;
    // TEMP has to be up to date before apply_storage_limits compares it with the thermal limits.
    if (source_) regs_[REG.TEMP.address] = temperature_code(source_->temperature_at(t));
    if (scenario_.replay) {
        const double window_s = std::chrono::duration<double>(window_length()).count();
        // The recording is averaged over the window that ends at t, as the monitor itself reports
        // an average.
        const auto recorded = scenario_.replay->average(t - window_s, t);
        f.srclp_w = recorded.srclp_w;
        f.srchp_w = recorded.srchp_w;
    } else if (model_.kind() != SourceKind::Flat) {
        const double harvested = twin_harvest(done, light);
        const double both = scenario_.srclp_w + scenario_.srchp_w;
        // 5 mW and 20 mW give the low-power boost 0.2 of the harvest. If both are zero there is no
        // ratio to follow and each gets half.
        const double lp_share = both > 0 ? scenario_.srclp_w / both : 0.5;
        f.srclp_w = harvested * lp_share;
        f.srchp_w = harvested * (1 - lp_share);
    } else {
        f.srclp_w *= light;
        f.srchp_w *= light;
    }
    // Works from the storage voltage at the end of the previous window, since complete_window
    // updates it after this call.
    if (storage_live()) apply_storage_limits(f);
    // A boost the configuration switches off moves nothing.
    if ((regs_[REG.BSTLPCFG.address] & 1) == 0) f.srclp_w = 0;
    if ((regs_[REG.BSTHPCFG.address] & 1) == 0) f.srchp_w = 0;
    return f;
}

void PowerMonitorChip::complete_window(Nanos done) {
    ++windows_;
    ++windows_since_start_;
    const std::uint8_t apm = regs_[REG.APM.address];
    const bool power_mode = (apm & 0x10) != 0;
    // Has to come before the charger's duty is worked out, because it refreshes charge_blocked_.
    const Flows flows = flows_at(done);
    // What stops the boosts stops the 5 V charger too.
    const double duty =
        storage_live() && charge_blocked_ ? 0.0 : std::clamp(scenario_.chg5v_duty, 0.0, 1.0);
    if (storage_live()) {
        // Energy in the storage, E = C V^2 / 2, moves with what flows in and out this window.
        const double dt = std::chrono::duration<double>(window_length()).count();
        const double charger_w = 0.135 * sto_v_ * duty;
        // The floor keeps the division below defined for a capacitance of zero or less.
        const double c = std::max(scenario_.storage_farad, 1e-3);
        // With 1 F at 3.6 V the storage holds 6.48 J. A net 0.1 W over 0.233 s adds 0.0233 J,
        // which gives about 3.6065 V. Energy stops at 0, so the square root always has a valid
        // argument.
        const double energy = std::max(
            0.0, c * sto_v_ * sto_v_ / 2 +
                     (flows.srclp_w + flows.srchp_w + charger_w - flows.load_w) * dt);
        sto_v_ = std::min(std::sqrt(2 * energy / c), 4.79);
        regs_[REG.STO.address] = storage_code(sto_v_);
    }
    auto put = [this](int address, const std::array<std::uint8_t, 3>& bytes) {
        // The address is that of the least significant byte; the other two follow it.
        std::copy(bytes.begin(), bytes.end(), regs_.begin() + address);
    };
    // The mode applies to the low-power boost and the load; the high-power boost always counts.
    auto result = [&](bool enabled, double watts, double alpha) {
        const std::int64_t raw = enabled ? counts(watts, alpha, ripple_factor()) : 0;
        return power_mode ? encode_power(raw) : encode_counter(raw);
    };
    put(REG.APM0BSTLP.address, result(apm & 1, flows.srclp_w, ALPHA_SRCLP));
    put(REG.APM0BSTHP.address,
        encode_counter((apm & 2) ? counts(flows.srchp_w, ALPHA_SRCHP, ripple_factor()) : 0));
    put(REG.APM0LOAD.address, result(apm & 4, flows.load_w, ALPHA_LOAD));
    // A duty of 0.25 gives 32. Full duty gives 127, so the high byte stays 0.
    const long charger = (apm & 8) ? std::lround(duty * 127) : 0;
    regs_[REG.APM0CHG5V.address] = static_cast<std::uint8_t>(charger & 0xFF);
    regs_[REG.APM1CHG5V.address] = static_cast<std::uint8_t>(charger >> 8);
    regs_[REG.APMERR.address] = 0;

    // Test before set: a flag still up here means nobody read IRQFLG1 since the last window, whose
    // result has just been overwritten.
    if (regs_[REG.IRQFLG1.address] & APMDONE) ++missed_;
    regs_[REG.IRQFLG1.address] |= APMDONE;

    const int n = windows_since_start_;
    // An empty optional never equals a number, so an unset fault does not fire. n is 1 for the
    // first window after a start.
    if (scenario_.ctrl_fallback_after == n) {
        regs_[REG.CTRL.address] = 0;
        running_ = false;
    }
    if (scenario_.unplug_after == n && on_fault) on_fault(Fault::Unplug);
    if (scenario_.silent_after == n && on_fault) on_fault(Fault::Silent);
}

void PowerMonitorChip::advance_to(Nanos now) {
    // The first call fixes time 0 for the profile, the replay and the regulator.
    if (!origin_) origin_ = now;
    now_ = std::max(now_, now);
    // A long step completes the windows one by one, each at its own time: 1000 ms at 233 ms per
    // window gives four. running_ is tested each time because a window may trigger the CTRL
    // fallback.
    while (running_ && next_done_ <= now_) {
        const Nanos done = next_done_;
        complete_window(done);
        next_done_ = done + window_length();
    }
}

std::uint8_t PowerMonitorChip::on_register_read(int addr) {
    // The value is taken before the flags are cleared, so the reader still sees what was set.
    const std::uint8_t value = SimChip::on_register_read(addr);
    // Reading acknowledges the flags.
    if (addr == REG.IRQFLG1.address || addr == REG.IRQFLG0.address) regs_[addr] = 0;
    return value;
}

void PowerMonitorChip::on_register_write(int addr, std::uint8_t value) {
    // Storage comes first, because window_length and update_running read the new value back from
    // the registers.
    SimChip::on_register_write(addr, value);
    // A new monitor set-up starts a new accumulation, with the window it now asks for.
    if (running_ && (addr == REG.APM.address || addr == REG.APMACC.address))
        next_done_ = now_ + window_length();
    if (addr == REG.CTRL.address || addr == REG.APM.address) update_running();
}

std::uint8_t PowerMonitorChip::gpio_state() {
    return irq_line() ? 1 : 0;
}

std::shared_ptr<SimulatedKit> make_power_monitor_kit(Clock& clock, PowerMonitorScenario scenario,
                                                     bool real_time) {
    auto chip = std::make_unique<PowerMonitorChip>(scenario);
    // Taken before the chip moves into the kit, which owns it from then on.
    PowerMonitorChip* monitor = chip.get();
    auto kit = std::make_shared<SimulatedKit>(clock, std::move(chip), real_time);
    // The kit owns the chip and the chip owns this callback. A shared pointer in it would close a
    // cycle and keep the kit alive for good.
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
