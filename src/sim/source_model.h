// The harvester behind the simulated kit's source input, as a physical twin: a small
// photovoltaic string, a thermoelectric generator, or the flat source whose power ignores the
// chip's regulation. The numbers live in one table, TWIN, which the README quotes.
#pragma once

#include <string_view>

namespace qvr::sim {

enum class SourceKind { Flat, Pv, Teg };

// The names the programs accept after "source:".
inline constexpr const char* SOURCE_KIND_NAMES = "pv|teg|flat";
// "pv", "teg" or "flat"; InvalidArgument for any other name.
SourceKind parse_source_kind(std::string_view name);

// The twin's numbers: the harvesters at full light (or full temperature difference) and the
// boosts that move their power into the storage.
struct TwinParameters {
    // Photovoltaic string, single-diode model without series or shunt resistance, 25 °C.
    double pv_voc_v;          // open-circuit voltage at full light
    double pv_isc_a;          // short-circuit current at full light
    double pv_ideality;       // diode ideality factor of each cell
    int pv_cells;             // cells in series
    double thermal_voltage_v; // kT/q at 25 °C
    // Thermoelectric generator: open-circuit voltage proportional to the temperature
    // difference, behind a fixed internal resistance.
    double teg_seebeck_v_per_k;
    double teg_delta_t_k;     // temperature difference at the profile's full share
    double teg_resistance_ohm;
    // Share of the source's power that the boosts deliver into the storage.
    double boost_efficiency;
};

inline constexpr TwinParameters TWIN{
    .pv_voc_v = 2.0,
    .pv_isc_a = 10e-3,
    .pv_ideality = 2.0,
    .pv_cells = 4,
    .thermal_voltage_v = 0.025693,
    .teg_seebeck_v_per_k = 0.05,
    .teg_delta_t_k = 20,
    .teg_resistance_ohm = 10,
    .boost_efficiency = 0.8,
};

// The best point of a source at a light: its voltage and its power.
struct MaximumPower {
    double v = 0, w = 0;
};

// The current a source gives at a terminal voltage, for a light (or temperature difference)
// as a share of its full one, 0 to 1. The flat source has no curve: it gives no current.
class SourceModel {
public:
    explicit SourceModel(SourceKind kind, const TwinParameters& p = TWIN);

    SourceKind kind() const { return kind_; }
    double open_circuit_v(double light) const;
    // 0 at and above the open-circuit voltage and below 0 V.
    double current_a(double v, double light) const;
    double power_w(double v, double light) const { return v * current_a(v, light); }
    // The maximum power point, found on the curve itself.
    MaximumPower maximum_power(double light) const;

private:
    SourceKind kind_;
    TwinParameters p_;
    double diode_v_;     // ideality x cells x thermal voltage
    double saturation_a_;  // the diode's saturation current
};

}  // namespace qvr::sim
