/*
 * Turns the statistics of a monitoring run into a summary, and the summary into labelled lines of
 * text. summarize copies the figures out of the span statistics, counts the runs the span touches
 * and works out the energy balance. run_summary_lines then formats that result without going back
 * to the history. The style chooses between scientific and engineering notation for powers and
 * energies only; durations, voltages and temperatures have fixed decimals in both.
 */
#include "core/monitoring/run_summary.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/monitoring/span_statistics.h"
#include "core/number_text.h"

namespace qvr {

// printf's %.4e (%+.4e with `plus`) as the C locale writes it, whatever the user's locale: a
// German desktop must not turn the summary's points into commas.
std::string summary_number_text(double v, const char* unit, bool plus) {
    std::string text;
    if (std::isnan(v)) {
        text = "nan";
    } else if (std::isinf(v)) {
        text = v > 0 ? "inf" : "-inf";
    } else {
        // to_chars writes no terminating zero, so the text is taken up to res.ptr. Four decimals
        // in scientific form need far fewer than 64 characters, even for the largest double.
        char buf[64];
        const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 4);
        text.assign(buf, res.ptr);
    }
    // signbit, not v >= 0: negative zero already reads "-0.0000e+00" and must not get a plus in
    // front of its minus.
    if (plus && !std::signbit(v)) text.insert(0, "+");
    return text + " " + unit;
}

namespace {

std::string e4(double v, const char* unit, bool plus = false) {
    return summary_number_text(v, unit, plus);
}

// A power or an energy with its unit: "9.6493e-04 W" for scripts, or the window's displays'
// engineering form "964.93E-6 W" so that the summary reads like the values above it.
std::string amount(double v, const char* unit, SummaryStyle style, bool sign = false) {
    // NaN, infinities and magnitudes from 1e15 up take the scientific form even in engineering
    // style.
    if (style == SummaryStyle::Engineering && std::isfinite(v) && std::fabs(v) < 1e15) {
        std::string text = engineering_format(v, 2);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (sign && v >= 0) text.insert(0, "+");
        return text + " " + unit;
    }
    return e4(v, unit, sign);
}

std::string watts_and_joules(const char* name, const ConverterSummary& c, SummaryStyle style) {
    return std::string(name) + ": average " + amount(c.average_w, "W", style) + ", peak " +
           amount(c.peak_w, "W", style) + ", energy " + amount(c.energy_j, "J", style);
}

std::string optional_text(const std::optional<double>& v, int decimals, const char* unit) {
    return v ? fixed_text(*v, decimals) + " " + unit : std::string("n/a");
}

ConverterSummary converter(const PowerStatistics& p) {
    // Filled by position, so the order here must follow the order of ConverterSummary's fields.
    return {p.average_w, p.max_w, p.energy_j};
}

}  // namespace

RunSummary summarize(const RunHistory& history) {
    return summarize(history, whole_run_statistics(history));
}

// `whole` must come from this same history: its first and last are compared with the history's
// sample indexes to count runs.
RunSummary summarize(const RunHistory& history, const SpanStatistics& whole) {
    RunSummary s;
    s.samples = whole.samples;
    // The runs that have a window in the span.
    const auto& runs = history.run_starts();
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::size_t end = r + 1 < runs.size() ? runs[r + 1].index : history.size();
        // Two half-open ranges overlap when each starts before the other ends. With runs starting
        // at 0, 100 and 250 and a span of [100, 250), only the second run counts: the first ends
        // at 100, and the third starts at 250.
        if (runs[r].index < whole.last && end > whole.first) ++s.runs;
    }
    s.duration_s = whole.duration_s;
    s.missed_windows = whole.missed_windows;
    s.srclp = converter(whole.srclp);
    s.srchp = converter(whole.srchp);
    s.load = converter(whole.load);
    if (whole.chg5v) s.chg5v = converter(*whole.chg5v);
    s.harvested_j = whole.harvested_j;
    s.load_j = s.load.energy_j;
    // Negative when the load used more than was harvested: 3 J in and 5 J out give -2 J.
    s.balance_j = s.harvested_j - s.load_j;
    s.sto_first = whole.sto_first;
    s.sto_last = whole.sto_last;
    s.sto_min = whole.sto_min;
    s.sto_max = whole.sto_max;
    s.temp_min = whole.temp_min;
    s.temp_max = whole.temp_max;
    return s;
}

// Gives 11 lines, or 12 when the 5 V charger has figures, so the lines after "Load" have no fixed
// position.
std::vector<std::string> run_summary_lines(const RunSummary& s, SummaryStyle style) {
    std::vector<std::string> lines;
    lines.push_back("Duration: " + fixed_text(s.duration_s, 3) + " s" +
                    (s.runs > 1 ? " in " + std::to_string(s.runs) + " runs" : std::string()));
    lines.push_back("Samples: " + std::to_string(s.samples));
    lines.push_back("Missed windows: " + std::to_string(s.missed_windows));
    lines.push_back(watts_and_joules("Low-power boost", s.srclp, style));
    lines.push_back(watts_and_joules("High-power boost", s.srchp, style));
    lines.push_back(watts_and_joules("Load", s.load, style));
    if (s.chg5v) lines.push_back(watts_and_joules("5 V charger", *s.chg5v, style));
    lines.push_back("Harvested energy: " + amount(s.harvested_j, "J", style));
    lines.push_back("Load energy: " + amount(s.load_j, "J", style));
    // The plus sign is asked for here alone, as the balance is a difference and can go either way.
    lines.push_back("Balance: " + amount(s.balance_j, "J", style, true));
    lines.push_back("Storage voltage: first " + optional_text(s.sto_first, 3, "V") + ", min " +
                    optional_text(s.sto_min, 3, "V") + ", max " + optional_text(s.sto_max, 3, "V") +
                    ", last " + optional_text(s.sto_last, 3, "V"));
    lines.push_back("Temperature: min " + optional_text(s.temp_min, 2, "°C") + ", max " +
                    optional_text(s.temp_max, 2, "°C"));
    return lines;
}

}  // namespace qvr
