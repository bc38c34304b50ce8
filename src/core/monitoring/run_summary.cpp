#include "core/monitoring/run_summary.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/number_text.h"

namespace qvr {

namespace {

struct Accumulator {
    double sum_w = 0, peak_w = 0, energy_j = 0;
    int count = 0;
    void add(float w, double dt) {
        if (std::isnan(w)) return;
        sum_w += w;
        peak_w = count == 0 ? w : std::max<double>(peak_w, w);
        energy_j += w * dt;
        ++count;
    }
    ConverterSummary result() const {
        return {count ? sum_w / count : 0.0, peak_w, energy_j};
    }
};

void extend(std::optional<double>& lo, std::optional<double>& hi, float x) {
    if (std::isnan(x)) return;
    lo = lo ? std::min<double>(*lo, x) : x;
    hi = hi ? std::max<double>(*hi, x) : x;
}

// printf's %.4e (%+.4e with `plus`) as the C locale writes it, whatever the user's locale: a
// German desktop must not turn the summary's points into commas.
std::string e4(double v, const char* unit, bool plus = false) {
    std::string text;
    if (std::isnan(v)) {
        text = "nan";
    } else if (std::isinf(v)) {
        text = v > 0 ? "inf" : "-inf";
    } else {
        char buf[64];
        const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 4);
        text.assign(buf, res.ptr);
    }
    if (plus && !std::signbit(v)) text.insert(0, "+");
    return text + " " + unit;
}

// A power or an energy with its unit: "9.6493e-04 W" for scripts, or the window's displays'
// engineering form "964.93E-6 W" so that the summary reads like the values above it.
std::string amount(double v, const char* unit, SummaryStyle style, bool sign = false) {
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

}  // namespace

RunSummary summarize(const RunHistory& history, double window_s) {
    RunSummary s;
    s.samples = static_cast<int>(history.size());
    s.runs = static_cast<int>(history.run_starts().size());
    Accumulator srclp, srchp, load, chg5v;
    const auto& runs = history.run_starts();
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::size_t end = r + 1 < runs.size() ? runs[r + 1].index : history.size();
        double previous = runs[r].origin_s;
        for (std::size_t i = runs[r].index; i < end; ++i) {
            const HistorySample& h = history[i];
            const double t = history.time_s(i);
            const double dt = t - previous;
            if (dt > 1.5 * window_s)
                s.missed_windows += static_cast<int>(std::lround(dt / window_s)) - 1;
            srclp.add(h.value(Series::SRCLP), dt);
            srchp.add(h.value(Series::SRCHP), dt);
            load.add(h.value(Series::LOAD), dt);
            chg5v.add(h.value(Series::CHG5V), dt);
            const float sto = h.value(Series::STO);
            if (!std::isnan(sto)) {
                if (!s.sto_first) s.sto_first = sto;
                s.sto_last = sto;
            }
            extend(s.sto_min, s.sto_max, sto);
            extend(s.temp_min, s.temp_max, h.value(Series::TEMP));
            previous = t;
        }
        if (end > runs[r].index) s.duration_s += history.time_s(end - 1) - runs[r].origin_s;
    }
    s.srclp = srclp.result();
    s.srchp = srchp.result();
    s.load = load.result();
    if (chg5v.count) s.chg5v = chg5v.result();
    s.harvested_j = s.srclp.energy_j + s.srchp.energy_j;
    s.load_j = s.load.energy_j;
    s.balance_j = s.harvested_j - s.load_j;
    return s;
}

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
    lines.push_back("Balance: " + amount(s.balance_j, "J", style, true));
    lines.push_back("Storage voltage: first " + optional_text(s.sto_first, 3, "V") + ", min " +
                    optional_text(s.sto_min, 3, "V") + ", max " + optional_text(s.sto_max, 3, "V") +
                    ", last " + optional_text(s.sto_last, 3, "V"));
    lines.push_back("Temperature: min " + optional_text(s.temp_min, 2, "°C") + ", max " +
                    optional_text(s.temp_max, 2, "°C"));
    return lines;
}

}  // namespace qvr
