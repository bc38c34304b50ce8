// What happened between two markers on a run: the time between them, each power's average,
// extremes and energy, the storage voltage and temperature readings, and the windows lost. Made
// from the run history's prefix sums and min/max blocks, so a marker moved on a day-long run
// costs the same as on a short one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/monitoring/run_history.h"

namespace qvr {

struct PowerStatistics {
    int samples = 0;  // samples that know this power
    double average_w = 0, min_w = 0, max_w = 0;
    double energy_j = 0;  // as the run counts it: each sample's power over its window's time
};

struct SpanStatistics {
    double t0_s = 0, t1_s = 0;
    double duration_s = 0;  // the span's time; for a whole run, the time its runs lasted
    double window_time_s = 0;  // the time the span's windows cover (gaps between runs left out)
    int samples = 0;           // samples whose window ends in the span
    int missed_windows = 0;
    PowerStatistics srclp, srchp, load;
    std::optional<PowerStatistics> chg5v;  // only where the history knows the charger's power
    double harvested_j = 0;                // both boosts
    // Storage voltage and temperature as read at the samples in [t0, t1]; none without one.
    std::optional<double> sto_first, sto_last, sto_min, sto_max;
    std::optional<double> temp_min, temp_max;
    // Index range of the samples whose windows are counted, and of the readings.
    std::size_t first = 0, last = 0;                  // windows: [first, last)
    std::size_t first_reading = 0, last_reading = 0;  // readings: [first_reading, last_reading)
};

// The span from t0_s to t1_s (either order). A sample counts its window when its time is in
// (t0, t1]: the window it reports ends there, so two spans that meet add up to the span they
// make. Readings (storage, temperature) count at [t0, t1].
SpanStatistics span_statistics(const RunHistory& history, double t0_s, double t1_s);
// The whole history: every window from each run's time 0, every reading.
SpanStatistics whole_run_statistics(const RunHistory& history);

// The samples of a span as a data log holds them (its header, its columns, a byte-order mark
// first, lines ended by CR LF), so that whatever reads our logs reads the span. TIME counts from
// the span's start; each energy from there as the run counts it. The history keeps watts, not
// the chip's counts: the RAW columns are 0.
std::string span_csv_text(const RunHistory& history, const SpanStatistics& span);

// The statistics as lines of text, as the chart window's panel shows them: powers and energies
// with SI prefixes, voltages in mV-exact volts.
std::vector<std::string> span_statistics_lines(const SpanStatistics& span);

// An SI prefix for numbers up to `magnitude` (its absolute value): the factor to divide by and
// the prefix ("m", "µ", ...; "" for none), from pico to giga.
std::pair<double, const char*> si_prefix_for(double magnitude);
// A value with its unit and an SI prefix picked for it, `significant` digits at most, in every
// locale the same: 2 mW, 500 µW, 1.25 J.
std::string si_text(double value, const char* unit, int significant = 3);
// The same with the prefix of another magnitude, as the labels of one axis share theirs.
std::string si_text_in(double value, double magnitude, const char* unit, int significant = 3);

}  // namespace qvr
