/*
 * Turns the energies and storage readings of a span into average powers, a capacitance and time
 * forecasts for the storage. The chip's thresholds come in first, either from register bytes or
 * from configuration text, and both routes end in one conversion from codes to volts.
 * energy_budget then averages the span's energies over its time, walks the history once to
 * estimate the capacitance, and combines both with the thresholds. A figure that cannot be
 * computed keeps an empty value and a reason, which energy_budget_lines prints in place of a
 * number. Nothing is kept between calls; the budget struct carries everything.
 */
#include "core/monitoring/energy_budget.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>

#include "core/chip/qvr62471b.h"
#include "core/errors.h"
#include "core/monitoring/run_summary.h"
#include "core/number_text.h"

namespace qvr {

namespace {

// All three codes must convert: one bad code gives up the whole set, so a caller never sees
// thresholds that are only partly filled.
std::optional<StorageThresholds> thresholds_of(int vovdis, int vchrdy, int vovch) {
    try {
        return StorageThresholds{QVR62471B::VOVDIS_to_voltage(Value(vovdis)).as_double(),
                                 QVR62471B::VCHRDY_to_voltage(Value(vchrdy)).as_double(),
                                 QVR62471B::VOVCH_to_voltage(Value(vovch)).as_double()};
    } catch (const Error&) {
        return std::nullopt;  // a code outside the chip's lists
    }
}

// "NAME: 0xHH" on a line of its own.
std::optional<int> raw_register(std::string_view text, std::string_view name) {
    // Scans line by line; the last line may lack a newline, as the end is then the text's size and
    // the next start falls past it. A line that names the register but does not parse is passed
    // over, and the search goes on.
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The length test comes first: it guarantees at least one character after "0x" and keeps
        // the second substr inside the line. The name must start in the first column, so an
        // indented line does not match.
        if (line.size() <= name.size() + 4 || line.substr(0, name.size()) != name ||
            line.substr(name.size(), 4) != ": 0x")
            continue;
        const std::string_view digits = line.substr(name.size() + 4);
        int value = 0;
        // from_chars takes hex digits without a prefix, which is why "0x" was cut off above. The
        // whole rest of the line must be consumed: "VOVDIS: 0x06" gives 6, while "VOVDIS: 0x06 V"
        // is passed over.
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        if (ec == std::errc() && ptr == digits.data() + digits.size() && value <= 0xFF) return value;
    }
    return std::nullopt;
}

std::string volts(double v) {
    return fixed_text(v, 3) + " V";
}

std::string number(double v, const char* unit, bool plus = false) {
    return summary_number_text(v, unit, plus);
}

// Walks the span's windows from one change of the storage reading to another, closing a
// stretch each time the storage has moved by the minimum from where the stretch began. Where
// the reading changes, the storage is passing the edge between the two readings: that edge, not
// the rounded reading, is the voltage of the stretch's end, so the rounding does not pile up at
// the turns of a storage that goes up and down. Over any stretch the net energy is
// C/2 (V_end^2 - V_start^2), whichever way the storage went on the way.
CapacitanceEstimate estimate_capacitance(const RunHistory& h, const SpanStatistics& span) {
    CapacitanceEstimate e;
    const double min_move = CAPACITANCE_MIN_STEPS * STORAGE_STEP_V;
    const auto& runs = h.run_starts();
    // Starts one sample early where an earlier reading exists, so that a change of reading right
    // at the span's first sample is seen as an edge. That sample's own energy is not counted.
    std::size_t i = span.first > span.first_reading ? span.first - 1 : span.first;
    // The first run that starts after i. A run starting exactly at i needs no reset, since nothing
    // has been gathered yet.
    auto run = std::upper_bound(runs.begin(), runs.end(), i,
                                [](std::size_t k, const RunHistory::RunStart& r) {
                                    return k < r.index;
                                });
    // NaN until known.
    constexpr double NONE = std::numeric_limits<double>::quiet_NaN();
    // first_v is the first reading met, previous_v the latest one, and edge_v the edge where the
    // open stretch began. While edge_v is NaN no stretch is open and no energy is summed.
    double first_v = NONE, previous_v = NONE, edge_v = NONE;
    double net = 0;
    for (; i < span.last; ++i) {
        // Between two runs the storage moved while nobody watched: a stretch never spans them.
        if (run != runs.end() && run->index == i) {
            // net need not be cleared here: it is zeroed when the next edge opens a stretch.
            // first_v stays, so moved_v is measured across runs.
            previous_v = edge_v = NONE;
            ++run;
        }
        const HistorySample& s = h[i];
        // A window's energy is added before its reading is looked at, so the window in which the
        // edge is seen belongs to the stretch that ends there, not to the one that begins.
        if (!std::isnan(edge_v) && i >= span.first) {
            float chg5v = s.value(Series::CHG5V);
            // A missing charger value counts as no charger power, but a missing SUM or LOAD makes
            // w NaN and leaves the window out of the sum.
            if (std::isnan(chg5v)) chg5v = 0;
            const double w = double(s.value(Series::SUM)) + chg5v - s.value(Series::LOAD);
            if (!std::isnan(w)) net += w * h.window_time_s(i);
        }
        const float reading = s.value(Series::STO);
        // Only the voltage is skipped: the window's energy is already in net, and the next reading
        // is compared with the last known one.
        if (std::isnan(reading)) continue;
        const double v = reading;
        if (std::isnan(first_v)) first_v = v;
        e.moved_v = std::max(e.moved_v, std::fabs(v - first_v));
        if (std::isnan(previous_v) || v == previous_v) {
            previous_v = v;
            continue;
        }
        // For example, readings of 3.00000 V and then 3.01875 V put the edge at 3.009375 V.
        const double edge = (v + previous_v) / 2;
        previous_v = v;
        if (std::isnan(edge_v)) {
            edge_v = edge;
            net = 0;
            continue;
        }
        // The tolerance lets a move of exactly four steps (0.075 V) pass when floating point
        // leaves it a hair short. A shorter move keeps edge_v and net, so the stretch simply grows
        // until it is long enough.
        if (std::fabs(edge - edge_v) + 1e-9 < min_move) continue;
        const double squares = edge * edge - edge_v * edge_v;
        // Falling stretches have both signs turned, so they add to rising ones instead of
        // cancelling them. From 3.0 V to 2.9 V with net -0.0295 J, this adds 0.0295 J and 0.59 V²,
        // which alone gives 2 * 0.0295 / 0.59 = 0.1 F.
        e.net_j += squares > 0 ? net : -net;
        e.volts_squared += std::fabs(squares);
        ++e.stretches;
        edge_v = edge;
        net = 0;
    }
    if (e.stretches > 0 && e.net_j > 0) {
        // A ratio of sums rather than a mean of ratios, so stretches with a larger change in V²
        // weigh more.
        e.farads = 2 * e.net_j / e.volts_squared;
    } else if (e.stretches > 0) {
        e.missing = "the energy balance gives no positive capacitance (net " +
                    number(e.net_j, "J", true) + " over " + number(e.volts_squared, "V²") + ")";
    } else {
        // A stretch runs between two changes of the reading: a reading's step more than the move.
        const double needed = min_move + STORAGE_STEP_V;
        // With a 0.01875 V step this asks for 0.09375 V: readings five steps apart give first and
        // last edges four steps apart. The shortfall is held at zero because moved_v also spans
        // run starts, which a stretch may not.
        e.missing = "the storage voltage moved at most " + volts(e.moved_v) +
                    "; the estimate needs " + volts(needed) + " (" +
                    std::to_string(CAPACITANCE_MIN_STEPS + 1) + " of its " +
                    fixed_text(STORAGE_STEP_V * 1000, 2) + " mV steps), " +
                    volts(std::max(0.0, needed - e.moved_v)) + " more";
    }
    return e;
}

// Needs a given or an estimated capacitance; energy_budget returns before any call when it has
// neither.
std::string capacitance_text(const EnergyBudget& b) {
    return b.given_farads ? number(*b.given_farads, "F") + " (given)"
                          : number(*b.estimate.farads, "F") + " (estimated)";
}

// Time for the storage to go from the present voltage to `target` at `power` (charging when
// positive).
BudgetFigure charge_time(const EnergyBudget& b, const char* name, double target) {
    // Needs present_v and farads() to be set. The time is the energy still to store, C/2 (target²
    // - v²), divided by the net power: 0.1 F from 3 V to 4 V at 1 mW takes 0.1 * 7 / 0.002 = 350
    // s.
    BudgetFigure f;
    const double v = *b.present_v;
    if (v >= target) {
        f.basis = "the storage is already at " + volts(v) + ", at or above " + name + " (" +
                  volts(target) + ")";
    } else if (!(b.net_w > 0)) {
        f.basis = "the net power is " + number(b.net_w, "W", true) +
                  ": the storage does not charge";
    } else {
        const double c = *b.farads();
        f.value = c * (target * target - v * v) / (2 * b.net_w);
        f.basis = "from " + volts(v) + " to " + volts(target) + " with " + capacitance_text(b) +
                  " at net " + number(b.net_w, "W", true);
    }
    return f;
}

}  // namespace

std::optional<StorageThresholds> storage_thresholds_from_registers(
    const std::vector<std::uint8_t>& registers) {
    const auto& reg = QVR62471B::REG;
    const auto need = static_cast<std::size_t>(
        std::max({reg.VOVDIS.address, reg.VCHRDY.address, reg.VOVCH.address}));
    // The size must exceed the highest of the three addresses, as each is used as an index below.
    if (registers.size() <= need) return std::nullopt;
    return thresholds_of(registers[reg.VOVDIS.address], registers[reg.VCHRDY.address],
                         registers[reg.VOVCH.address]);
}

std::optional<StorageThresholds> storage_thresholds_from_config_text(std::string_view text) {
    const auto vovdis = raw_register(text, "VOVDIS");
    const auto vchrdy = raw_register(text, "VCHRDY");
    const auto vovch = raw_register(text, "VOVCH");
    if (!vovdis || !vchrdy || !vovch) return std::nullopt;
    return thresholds_of(*vovdis, *vchrdy, *vovch);
}

std::optional<StorageThresholds> storage_thresholds_beside_log(const std::string& csv_path,
                                                              std::string& why) {
    const std::string suffix = "_data.csv";
    // A path that is nothing but the suffix is refused too. "out/a_data.csv" leads to
    // "out/a_config.txt".
    if (csv_path.size() <= suffix.size() ||
        csv_path.compare(csv_path.size() - suffix.size(), suffix.size(), suffix) != 0) {
        why = "the log is not named RUN_data.csv, so its configuration text is not known";
        return std::nullopt;
    }
    const std::string config = csv_path.substr(0, csv_path.size() - suffix.size()) + "_config.txt";
    std::ifstream in(config, std::ios::binary);
    if (!in) {
        why = config + " cannot be opened";
        return std::nullopt;
    }
    // The text is a page or two; more is not ours.
    constexpr std::size_t MAX = 1 << 20;
    std::string text(MAX, '\0');
    in.read(text.data(), static_cast<std::streamsize>(MAX));
    // A file shorter than the buffer ends the read early, so gcount, not the stream's state, tells
    // how much text there is.
    text.resize(static_cast<std::size_t>(in.gcount()));
    auto thresholds = storage_thresholds_from_config_text(text);
    if (!thresholds) why = config + " does not give VOVDIS, VCHRDY and VOVCH";
    return thresholds;
}

EnergyBudget energy_budget(const RunHistory& history, const SpanStatistics& span,
                           const std::optional<StorageThresholds>& thresholds,
                           std::optional<double> given_farads) {
    EnergyBudget b;
    b.time_s = span.window_time_s;
    b.thresholds = thresholds;
    b.present_v = span.sto_last;
    // A given capacitance of zero or less is ignored, and the estimate is used in its place.
    if (given_farads && *given_farads > 0) b.given_farads = given_farads;
    // Without any time the powers stay at zero rather than being divided by it.
    if (b.time_s > 0) {
        b.harvested_w = span.harvested_j / b.time_s;
        b.load_w = span.load.energy_j / b.time_s;
        if (span.chg5v) b.charger_w = span.chg5v->energy_j / b.time_s;
        b.net_w = b.harvested_w + b.charger_w.value_or(0) - b.load_w;
    }
    // Estimated even when a capacitance is given, so that the report can show the two side by
    // side.
    b.estimate = estimate_capacitance(history, span);

    const std::string charger =
        b.charger_w ? " less the 5 V charger's " + number(*b.charger_w, "W") : std::string();
    if (b.time_s > 0) {
        b.harvest_needed.value = b.load_w - b.charger_w.value_or(0);
        b.harvest_needed.basis = "the load's " + number(b.load_w, "W") + charger;
    } else {
        b.harvest_needed.basis = "no samples";
    }

    // What the storage figures need before any of them can be had.
    std::string missing;
    // The first thing lacking is the one reported. estimate.missing is filled whenever the
    // estimate is empty, so the last case has a reason to quote. Past this check the reading,
    // thresholds and capacitance can all be dereferenced.
    if (b.time_s <= 0)
        missing = "no samples";
    else if (!b.present_v)
        missing = "no storage voltage reading";
    else if (!thresholds)
        missing = "the storage thresholds are not known";
    else if (!b.farads())
        missing = "the storage capacitance is not known: " + b.estimate.missing;
    if (!missing.empty()) {
        b.to_vchrdy.basis = b.to_vovch.basis = b.autonomy.basis = missing;
        return b;
    }
    b.to_vchrdy = charge_time(b, "VCHRDY", thresholds->vchrdy_v);
    b.to_vovch = charge_time(b, "VOVCH", thresholds->vovch_v);
    const double v = *b.present_v, floor = thresholds->vovdis_v;
    if (v <= floor) {
        b.autonomy.basis = "the storage is already at " + volts(v) + ", at or below VOVDIS (" +
                           volts(floor) + ")";
    } else if (!(b.load_w > 0)) {
        b.autonomy.basis = "the load draws no power";
    } else {
        // Uses the load power alone, not the net, since it assumes no harvest and no charger: 0.1
        // F from 3.5 V down to 3.0 V at 1 mW lasts 0.1 * 3.25 / 0.002 = 162.5 s.
        b.autonomy.value = *b.farads() * (v * v - floor * floor) / (2 * b.load_w);
        b.autonomy.basis = "from " + volts(v) + " to " + volts(floor) + " with " +
                           capacitance_text(b) + " at the load's " + number(b.load_w, "W");
    }
    return b;
}

std::vector<std::string> energy_budget_lines(const EnergyBudget& b) {
    std::vector<std::string> lines;
    lines.push_back("Harvested power: " + number(b.harvested_w, "W") + ", load power: " +
                    number(b.load_w, "W") +
                    (b.charger_w ? ", 5 V charger: " + number(*b.charger_w, "W") : std::string()) +
                    ", net power: " + number(b.net_w, "W", true));
    // The estimate is shown even when a given value overrides it, and the line then says which one
    // is used.
    if (b.estimate.farads)
        lines.push_back("Storage capacitance: " + number(*b.estimate.farads, "F") +
                        " estimated from " + number(b.estimate.net_j, "J", true) + " over " +
                        number(b.estimate.volts_squared, "V²") + " in " +
                        std::to_string(b.estimate.stretches) + " stretches" +
                        (b.given_farads ? "; " + number(*b.given_farads, "F") + " given is used"
                                        : std::string()));
    else
        lines.push_back("Storage capacitance: " +
                        (b.given_farads ? number(*b.given_farads, "F") + " given; no estimate: "
                                        : std::string("no estimate: ")) +
                        b.estimate.missing);
    if (b.thresholds)
        lines.push_back("Thresholds: VOVDIS " + volts(b.thresholds->vovdis_v) + ", VCHRDY " +
                        volts(b.thresholds->vchrdy_v) + ", VOVCH " + volts(b.thresholds->vovch_v));
    // The basis is printed either way: after a value it tells where the number came from, after
    // "n/a" why there is none.
    auto figure = [&](const char* name, const BudgetFigure& f, const char* unit) {
        lines.push_back(std::string(name) + ": " +
                        (f.value ? number(*f.value, unit) + " (" + f.basis + ")"
                                 : "n/a (" + f.basis + ")"));
    };
    figure("Time to VCHRDY", b.to_vchrdy, "s");
    figure("Time to VOVCH", b.to_vovch, "s");
    figure("Autonomy to VOVDIS", b.autonomy, "s");
    figure("Harvest needed", b.harvest_needed, "W");
    return lines;
}

}  // namespace qvr
