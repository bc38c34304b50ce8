// Will the harvester keep the load alive? From the samples of a run (or of a marked span) and
// the chip's storage thresholds: the power harvested, used and left over, the storage's
// capacitance as the energy balance shows it, and from these the times to charge-ready (VCHRDY)
// and full (VOVCH), the autonomy in the dark down to VOVDIS, and the harvest the load needs.
// Each figure carries the numbers it came from, or the reason it cannot be had.
//
// The storage is taken as a capacitor, E = C V^2 / 2. A battery's voltage is not its charge:
// for a battery these figures do not hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/monitoring/span_statistics.h"

namespace qvr {

// The chip's storage thresholds, volts.
struct StorageThresholds {
    double vovdis_v = 0, vchrdy_v = 0, vovch_v = 0;
};

// From the chip's registers as a run saves them at its start (address order, 48 values);
// none when they are too few or a threshold's code is outside its list.
std::optional<StorageThresholds> storage_thresholds_from_registers(
    const std::vector<std::uint8_t>& registers);
// From a data log's configuration text, where the run writes each register raw as
// "VOVDIS: 0x06"; none when a threshold is missing or unreadable.
std::optional<StorageThresholds> storage_thresholds_from_config_text(std::string_view text);

// From the configuration text beside a data log (RUN_config.txt beside RUN_data.csv); none,
// with the reason in `why`, when there is none or it does not name the thresholds.
std::optional<StorageThresholds> storage_thresholds_beside_log(const std::string& csv_path,
                                                              std::string& why);

// The storage voltage's step as the chip reads it (STO), and the move over which the
// capacitance is estimated: a few steps, so that the reading's rounding does not decide it.
inline constexpr double STORAGE_STEP_V = 4.8 / 256;
inline constexpr int CAPACITANCE_MIN_STEPS = 4;

struct CapacitanceEstimate {
    std::optional<double> farads;  // C = 2 * net energy / (V_end^2 - V_start^2)
    double net_j = 0;              // net energy over the stretches used, signed as V^2 moved
    double volts_squared = 0;      // sum of |V_end^2 - V_start^2| over them
    int stretches = 0;
    double moved_v = 0;  // the largest move seen when no stretch was long enough
    // Why there is no estimate, and how much more change it needs.
    std::string missing;
};

// A forecast figure: its value, and the numbers it came from or why it cannot be had.
struct BudgetFigure {
    std::optional<double> value;
    std::string basis;
};

struct EnergyBudget {
    double time_s = 0;  // the time the windows cover
    double harvested_w = 0, load_w = 0, net_w = 0;
    std::optional<double> charger_w;  // the 5 V charger, where the history knows it
    std::optional<double> present_v;  // the last storage reading
    std::optional<StorageThresholds> thresholds;
    CapacitanceEstimate estimate;
    std::optional<double> given_farads;  // the user's storage, preferred to the estimate
    std::optional<double> farads() const { return given_farads ? given_farads : estimate.farads; }

    BudgetFigure to_vchrdy, to_vovch;  // seconds, at the net power
    BudgetFigure autonomy;             // seconds down to VOVDIS at the load power, no harvest
    BudgetFigure harvest_needed;       // watts of harvest at which the net is zero
};

EnergyBudget energy_budget(const RunHistory& history, const SpanStatistics& span,
                           const std::optional<StorageThresholds>& thresholds,
                           std::optional<double> given_farads = std::nullopt);

// The budget as lines of text, the same in the window and on the command line.
std::vector<std::string> energy_budget_lines(const EnergyBudget& budget);

}  // namespace qvr
