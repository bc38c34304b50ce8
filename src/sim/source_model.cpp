/*
 * Computes the current-voltage curve of a harvester and finds its best operating point. The
 * constructor derives the two diode constants that the photovoltaic formulas share. The
 * open-circuit voltage bounds the search for maximum power, which evaluates the current at trial
 * voltages. Negative light counts as darkness, and the flat source yields zero throughout.
 */
#include "sim/source_model.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/errors.h"

namespace qvr::sim {

SourceKind parse_source_kind(std::string_view name) {
    if (name == "pv") return SourceKind::Pv;
    if (name == "teg") return SourceKind::Teg;
    if (name == "flat") return SourceKind::Flat;
    throw InvalidArgument("unknown source '" + std::string(name) + "' (one of " +
                          SOURCE_KIND_NAMES + ")");
}

SourceModel::SourceModel(SourceKind kind, const TwinParameters& p) : kind_(kind), p_(p) {
    diode_v_ = p.pv_ideality * p.pv_cells * p.thermal_voltage_v;
    // At full light the diode takes the whole photocurrent at the open-circuit voltage.
    saturation_a_ = p.pv_isc_a / std::expm1(p.pv_voc_v / diode_v_);
}

double SourceModel::open_circuit_v(double light) const {
    light = std::max(light, 0.0);
    switch (kind_) {
        case SourceKind::Pv:
            // This is the zero of the photovoltaic current in current_a: log1p undoes its expm1,
            // so full light gives back pv_voc_v.
            return diode_v_ * std::log1p(light * p_.pv_isc_a / saturation_a_);
        case SourceKind::Teg:
            return p_.teg_seebeck_v_per_k * p_.teg_delta_t_k * light;
        case SourceKind::Flat:
            break;
    }
    return 0;
}

double SourceModel::current_a(double v, double light) const {
    light = std::max(light, 0.0);
    if (v < 0) return 0;
    double i = 0;
    switch (kind_) {
        case SourceKind::Pv:
            i = light * p_.pv_isc_a - saturation_a_ * std::expm1(v / diode_v_);
            break;
        case SourceKind::Teg:
            i = (open_circuit_v(light) - v) / p_.teg_resistance_ohm;
            break;
        case SourceKind::Flat:
            break;
    }
    return std::max(i, 0.0);
}

MaximumPower SourceModel::maximum_power(double light) const {
    // The power is unimodal between 0 V and the open-circuit voltage: a golden-section search.
    double lo = 0, hi = open_circuit_v(light);
    // Darkness and the flat source end here, with zero volts and watts.
    if (hi <= 0) return {};
    const double g = (std::sqrt(5.0) - 1) / 2;
    // Each pass keeps about 0.618 of the interval, so 2 V shrinks below 1e-9 V in about 45 passes,
    // well under the cap.
    for (int i = 0; i < 100 && hi - lo > 1e-9; ++i) {
        const double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
        if (power_w(a, light) < power_w(b, light))
            lo = a;
        else
            hi = b;
    }
    const double v = (lo + hi) / 2;
    return {v, power_w(v, light)};
}

}  // namespace qvr::sim
