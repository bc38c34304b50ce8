// What a run came to, from its history: the window shows it at the end of a run and the
// command line prints it for a data log.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/monitoring/run_history.h"

namespace qvr {

struct ConverterSummary {
    double average_w = 0;  // over the samples
    double peak_w = 0;
    double energy_j = 0;  // each sample's power over the time since the run's previous sample
};

struct RunSummary {
    double duration_s = 0;  // from each run's first sample (time 0) to its last, summed
    int samples = 0;
    int runs = 0;
    int missed_windows = 0;  // windows lost in gaps of over 1.5 windows
    ConverterSummary srclp, srchp, load;
    std::optional<ConverterSummary> chg5v;  // only when the history knows the charger's power
    double harvested_j = 0;                 // both boosts
    double load_j = 0;
    double balance_j = 0;  // harvested minus load
    // Storage voltage and temperature; none when no sample had one.
    std::optional<double> sto_first, sto_min, sto_max, sto_last;
    std::optional<double> temp_min, temp_max;
};

struct SpanStatistics;

// The whole history; missed windows by the history's window length.
RunSummary summarize(const RunHistory& history);
// A span of it: `span` comes from span_statistics() on the same history.
RunSummary summarize(const RunHistory& history, const SpanStatistics& span);

// A number as the summary writes it, %.4e in every locale (%+.4e with `plus`), then its unit.
std::string summary_number_text(double v, const char* unit, bool plus = false);

// How powers and energies are written: "9.6493e-04 W" (the command line, for scripts) or the
// monitoring displays' engineering form "964.93E-6 W" (the window).
enum class SummaryStyle { Exponent, Engineering };

// The summary as lines of text, the same in the window and on the command line.
std::vector<std::string> run_summary_lines(const RunSummary& summary,
                                           SummaryStyle style = SummaryStyle::Exponent);

}  // namespace qvr
