// The chip's average power monitor in the simulated kit. Once the chip is set up for it (a
// monitor enabled in APM, CTRL = 1) it completes a window every 233 ms (116 ms when APM asks for
// it or the MPPT period is 116 ms; times APMACC + 1), writes plausible results for the
// low-power boost, the high-power boost, the load and the 5 V charger, sets APMDONE in IRQFLG1
// and raises the interrupt line until IRQFLG1 is read. Results of a window nobody acknowledged
// are overwritten by the next, as on the chip.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "sim/harvest_profile.h"
#include "sim/replay_source.h"
#include "sim/sim_chip.h"
#include "sim/source_model.h"
#include "sim/source_regulation.h"
#include "sim/simulated_kit.h"

namespace qvr::sim {

// What the harvester, the load and the kit's sensors do; settable at any time. A converter that
// the chip's configuration disables reports no power.
struct PowerMonitorScenario {
    // Power through each converter in watts, turned into counts with the calibration factors
    // the tool offers by default, so that the Monitoring tab shows these watts.
    double srclp_w = 5e-3;
    double srchp_w = 20e-3;
    double load_w = 2e-3;
    // Share of a window the 5 V charger conducts, 0 to 1 (0 when nothing is plugged in).
    double chg5v_duty = 0.25;
    // Relative spread of the results from window to window (deterministic), 0 for exact ones.
    double ripple = 0.02;
    std::uint8_t temp_code = 80;  // 25 degC with the kit's thermistor
    std::uint8_t sto_code = 192;  // 3.6 V
    std::uint8_t src_code = 30;   // 0.645 V regulation target

    // With a profile the harvest changes over time: the boosts deliver their watts above times
    // the profile's share, the storage voltage (from sto_code on) follows the energy balance of
    // harvest, 5 V charger and load in a storage of `storage_farad`, between the storage
    // thresholds (the boosts stop at VOVCH, the load is cut at VOVDIS until VCHRDY), and the
    // temperature drifts slowly. Without one every window reports the same watts.
    std::optional<HarvestProfile> harvest;
    double storage_farad = 1.0;

    // The physical twin. With a pv or teg source the boosts deliver what the source gives at
    // the point the chip regulates it to (the profile sets the light or the temperature
    // difference), times the boosts' efficiency, split between them as srclp_w and srchp_w
    // are; SRC reads the regulation voltage. The flat source is the plain scenario above.
    SourceKind source = SourceKind::Flat;
    // A recorded harvest replayed in place of any source, from the kit's time 0.
    std::shared_ptr<const ReplaySource> replay;

    // Faults, counted in windows since the monitor was started (CTRL = 1). The window that
    // triggers them still completes.
    std::optional<int> ctrl_fallback_after;  // the chip returns to its pin configuration
    std::optional<int> unplug_after;         // the adapter is pulled out
    std::optional<int> silent_after;         // the bridge stops answering
};

class PowerMonitorChip : public SimChip {
public:
    // Watts per count that turn the scenario's watts into counts.
    static constexpr double ALPHA_SRCLP = 1.24e-08;
    static constexpr double ALPHA_SRCHP = 1.07e-05;
    static constexpr double ALPHA_LOAD = 2.19e-09;

    explicit PowerMonitorChip(PowerMonitorScenario scenario = {});

    const PowerMonitorScenario& scenario() const { return scenario_; }
    // Takes effect at the next window; TEMP, STO and SRC change at once.
    void set_scenario(const PowerMonitorScenario& scenario);

    // Windows completed since power-on, and those whose result was overwritten before IRQFLG1
    // was read.
    int windows() const { return windows_; }
    int missed_windows() const { return missed_; }
    bool monitoring() const { return running_; }
    bool irq_line() const;
    // The storage's true voltage (STO reads it rounded to its steps).
    double storage_voltage() const { return sto_v_; }

    // Result encodings as the chip's registers hold them, least significant byte first: power
    // mode as a 19-bit mantissa with a 5-bit exponent, counters as 23 bits.
    static std::array<std::uint8_t, 3> encode_power(std::int64_t raw);
    static std::array<std::uint8_t, 3> encode_counter(std::int64_t raw);

    enum class Fault { Unplug, Silent };
    // How a fault reaches the kit around the chip (make_power_monitor_kit connects it).
    std::function<void(Fault)> on_fault;

    std::uint8_t on_register_read(int addr) override;
    void on_register_write(int addr, std::uint8_t value) override;
    void advance_to(Nanos now) override;
    std::uint8_t gpio_state() override;

private:
    Nanos window_length() const;
    void update_running();
    void complete_window(Nanos done);
    double ripple_factor();
    // The watts of this window through the low-power boost, the high-power boost and the load.
    struct Flows {
        double srclp_w, srchp_w, load_w;
    };
    Flows flows_at(Nanos done);
    double threshold(int address, double fallback) const;
    // Whether the energy balance of the storage is kept (a profile, a twin or a replay).
    bool storage_live() const;
    // What the twin's source delivers through the boosts this window, watts.
    double twin_harvest(Nanos done, double light);
    // Stops charging and discharging as thermal protection and the storage thresholds say.
    void apply_storage_limits(Flows& f);

    PowerMonitorScenario scenario_;
    Nanos now_{0};
    bool running_ = false;
    Nanos next_done_{0};
    int windows_ = 0;
    int windows_since_start_ = 0;
    int missed_ = 0;
    std::uint32_t noise_ = 12345;

    std::optional<HarvestSource> source_;
    std::optional<Nanos> origin_;  // the kit's time 0 for the profile
    double sto_v_ = 0;
    bool storage_full_ = false, load_cut_ = false;
    bool charge_blocked_ = false;  // no charging this window: storage full or too cold or hot
    SourceModel model_{SourceKind::Flat};
    SourceRegulator regulator_;
};

// A kit whose chip has the power monitor, with its faults wired to the kit.
std::shared_ptr<SimulatedKit> make_power_monitor_kit(Clock& clock,
                                                     PowerMonitorScenario scenario = {},
                                                     bool real_time = false);
// The power monitor of such a kit; InvalidArgument for a kit without one.
PowerMonitorChip& power_monitor(SimulatedKit& kit);

}  // namespace qvr::sim
