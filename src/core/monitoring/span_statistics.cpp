/*
 * Turns a stretch of a run history into averages, extremes, energies and readings, and writes them
 * as text lines or as data log rows. span_statistics() and whole_run_statistics() first settle two
 * index ranges, one for windows and one for readings, then share fill(), which derives the figures
 * from them. The CSV writer needs the finished statistics together with the history they were made
 * from, since the indices mean nothing for another one. The SI helpers word the powers and
 * energies of the text lines.
 */
#include "core/monitoring/span_statistics.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "core/monitoring/data_log.h"
#include "core/monitoring/sample_processing.h"
#include "core/number_text.h"

namespace qvr {

namespace {

// The index of the first sample after t_s.
std::size_t upper_bound_of(const RunHistory& h, double t_s) {
    // Samples at exactly t_s are stepped over here, which makes a span's start exclusive and its
    // end inclusive.
    std::size_t i = h.lower_bound(t_s);
    while (i < h.size() && h.time_s(i) <= t_s) ++i;
    return i;
}

// NaN marks a reading the sample did not have; it becomes an empty optional.
std::optional<double> reading(const RunHistory& h, std::size_t i, Series s) {
    const float v = h[i].value(s);
    return std::isnan(v) ? std::nullopt : std::optional<double>(v);
}

// Needs the four index fields of `out` set beforehand. Does not touch t0_s, t1_s or duration_s,
// which the two callers define differently.
void fill(SpanStatistics& out, const RunHistory& h) {
    const WindowTotals totals = h.totals(out.first, out.last);
    out.window_time_s = totals.duration_s;
    out.samples = static_cast<int>(out.last - out.first);
    out.missed_windows = static_cast<int>(totals.missed_windows);
    const auto windows = h.extremes(out.first, out.last);
    // The order must match WindowTotals::POWERS, as the loop pairs both by index. The charger goes
    // to a local first, because out.chg5v stays empty unless at least one sample knows its power.
    PowerStatistics* powers[] = {&out.srclp, &out.srchp, &out.load, nullptr};
    PowerStatistics chg5v;
    powers[3] = &chg5v;
    for (std::size_t k = 0; k < WindowTotals::POWERS.size(); ++k) {
        PowerStatistics& p = *powers[k];
        const MinMax& mm = windows[static_cast<int>(WindowTotals::POWERS[k])];
        p.samples = static_cast<int>(totals.count[k]);
        // Without samples the average would be 0/0; the zero defaults stay instead.
        if (p.samples == 0) continue;
        p.average_w = totals.sum_w[k] / static_cast<double>(totals.count[k]);
        p.min_w = mm.min;
        p.max_w = mm.max;
        p.energy_j = totals.energy_j[k];
    }
    if (chg5v.samples > 0) out.chg5v = chg5v;
    out.harvested_j = out.srclp.energy_j + out.srchp.energy_j;

    const auto readings = h.extremes(out.first_reading, out.last_reading);
    const MinMax& sto = readings[static_cast<int>(Series::STO)];
    const MinMax& temp = readings[static_cast<int>(Series::TEMP)];
    if (!sto.empty()) {
        out.sto_min = sto.min;
        out.sto_max = sto.max;
        // The first and last known readings; a storage voltage is known in nearly every sample.
        for (std::size_t i = out.first_reading; i < out.last_reading && !out.sto_first; ++i)
            out.sto_first = reading(h, i, Series::STO);
        // i is one past the sample being read, so the unsigned index cannot wrap below 0 when the
        // range starts there.
        for (std::size_t i = out.last_reading; i > out.first_reading && !out.sto_last; --i)
            out.sto_last = reading(h, i - 1, Series::STO);
    }
    if (!temp.empty()) {
        out.temp_min = temp.min;
        out.temp_max = temp.max;
    }
}

}  // namespace

SpanStatistics span_statistics(const RunHistory& history, double t0_s, double t1_s) {
    if (t1_s < t0_s) std::swap(t0_s, t1_s);
    SpanStatistics out;
    out.t0_s = t0_s;
    out.t1_s = t1_s;
    out.duration_s = t1_s - t0_s;
    // With samples at 1, 2 and 3 s, a span from 1 to 3 s gets first = 1 and last = 3, so two
    // windows, but first_reading = 0, so three readings. The window ending at 1 s belongs to the
    // span before.
    out.first = upper_bound_of(history, t0_s);
    out.last = upper_bound_of(history, t1_s);
    out.first_reading = history.lower_bound(t0_s);
    out.last_reading = out.last;
    fill(out, history);
    return out;
}

SpanStatistics whole_run_statistics(const RunHistory& history) {
    SpanStatistics out;
    out.first = out.first_reading = 0;
    out.last = out.last_reading = history.size();
    if (!history.empty()) {
        out.t0_s = history.run_starts().front().origin_s;
        out.t1_s = history.last_time_s();
    }
    fill(out, history);
    // Replaces the difference of t1_s and t0_s, which would include the gaps between runs.
    out.duration_s = out.window_time_s;
    return out;
}

std::pair<double, const char*> si_prefix_for(double magnitude) {
    static constexpr std::pair<double, const char*> PREFIXES[] = {
        {1e9, "G"}, {1e6, "M"}, {1e3, "k"}, {1, ""}, {1e-3, "m"}, {1e-6, "µ"}, {1e-9, "n"}, {1e-12, "p"}};
    magnitude = std::fabs(magnitude);
    // Written as a negated comparison so that NaN also ends up without a prefix, along with zero
    // and infinity.
    if (!(magnitude > 0) || !std::isfinite(magnitude)) return {1, ""};
    // The small tolerance lets a value that rounding left just under a factor, such as 0.001 less
    // a hair, still take that prefix.
    for (const auto& p : PREFIXES)
        if (magnitude >= p.first * (1 - 1e-9)) return p;
    return PREFIXES[std::size(PREFIXES) - 1];
}

std::string si_text_in(double value, double magnitude, const char* unit, int significant) {
    if (!std::isfinite(value)) return "n/a";
    const auto [factor, prefix] = si_prefix_for(magnitude);
    const double scaled = value / factor;
    // Digits after the point so that the magnitude shows `significant` digits; trailing zeros go.
    const double m = std::fabs(magnitude / factor);
    // For 0.00125 and 3 significant digits the factor is 1e-3 and m is 1.25, so one digit stands
    // before the point and two after it: "1.25 m" plus the unit.
    const int before = m >= 100 ? 3 : m >= 10 ? 2 : 1;
    std::string text = fixed_text(scaled, std::max(0, significant - before));
    // Zeros are stripped only behind a decimal point; without this test "500" would shrink to "5".
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    // A small negative value can round to "-0.00", which the stripping turns into "-0".
    if (text == "-0") text = "0";
    return text + " " + prefix + unit;
}

std::string si_text(double value, const char* unit, int significant) {
    return si_text_in(value, value, unit, significant);
}

std::string span_csv_text(const RunHistory& history, const SpanStatistics& span) {
    std::string out = "\xEF\xBB\xBF";
    for (std::size_t i = 0; i < DataLogRecord::FIELDS.size(); ++i)
        out += (i ? "," : "") + std::string(DataLogRecord::FIELDS[i]);
    out += "\r\n";
    // An exact zero is written as plain "0", the same rule the data log's own products follow.
    auto number = [](double v) { return v == 0 ? std::string("0") : sci4_text(v); };
    auto reading = [](float v, int decimals) {
        return std::isnan(v) ? std::string() : fixed_text(v, decimals);
    };
    // Running sums that start at 0 with the span, so each row holds the energy up to and including
    // its own window.
    double lp_j = 0, hp_j = 0, load_j = 0;
    for (std::size_t i = span.first; i < span.last; ++i) {
        const HistorySample& s = history[i];
        const double dt = history.window_time_s(i);
        const double lp = s.value(Series::SRCLP), hp = s.value(Series::SRCHP),
                     load = s.value(Series::LOAD);
        lp_j += lp * dt;
        hp_j += hp * dt;
        load_j += load * dt;
        // Cells are matched to the header by position alone: their number and order must follow
        // DataLogRecord::FIELDS. A reading that is NaN leaves its cell empty.
        const std::string cells[] = {
            fixed_text(history.time_s(i) - span.t0_s, 3),
            "0", number(lp), number(lp_j),
            "0", number(hp), number(hp_j),
            number(lp + hp), number(lp_j + hp_j),
            "0", number(load), number(load_j),
            reading(s.value(Series::SRC), 3), reading(s.value(Series::STO), 3),
            reading(s.value(Series::TEMP), 2)};
        for (std::size_t k = 0; k < std::size(cells); ++k) out += (k ? "," : "") + cells[k];
        out += "\r\n";
    }
    return out;
}

std::vector<std::string> span_statistics_lines(const SpanStatistics& s) {
    std::vector<std::string> lines;
    lines.push_back("Δt: " + fixed_text(s.duration_s, 3) + " s, " + std::to_string(s.samples) +
                    " samples, " + std::to_string(s.missed_windows) + " missed windows");
    // A power without samples gets a line saying so, since its zero defaults would read like
    // measured values.
    auto power = [&](const char* name, const PowerStatistics& p) {
        if (p.samples == 0) {
            lines.push_back(std::string(name) + ": no samples");
            return;
        }
        lines.push_back(std::string(name) + ": average " + si_text(p.average_w, "W") + ", min " +
                        si_text(p.min_w, "W") + ", max " + si_text(p.max_w, "W") + ", energy " +
                        si_text(p.energy_j, "J"));
    };
    power("Low-power boost", s.srclp);
    power("High-power boost", s.srchp);
    power("Load", s.load);
    if (s.chg5v) power("5 V charger", *s.chg5v);
    auto v = [](const std::optional<double>& x) {
        return x ? fixed_text(*x, 3) + " V" : std::string("n/a");
    };
    lines.push_back("Storage: first " + v(s.sto_first) + ", last " + v(s.sto_last) + ", min " +
                    v(s.sto_min) + ", max " + v(s.sto_max));
    auto c = [](const std::optional<double>& x) {
        return x ? fixed_text(*x, 2) + " °C" : std::string("n/a");
    };
    lines.push_back("Temperature: min " + c(s.temp_min) + ", max " + c(s.temp_max));
    return lines;
}

}  // namespace qvr
