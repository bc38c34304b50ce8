// Finding the source setting that harvests the most: each candidate (an MPPT ratio, or a
// constant-voltage level) is put on the chip in turn, given time to settle, then measured over
// a number of monitor windows as the sum of the two boosts. It is one monitoring run: the run's
// own backup, set-up, samples and restore, with the user's configuration written after the
// backup and the source regulation moved between candidates. A front end drives it one pass
// at a time, as it drives a monitoring run:
//
//   start(port, entries)           saves the registers, writes the configuration, sets up
//   step(), then PASS_INTERVAL     repeated while it returns Pass
//   request_stop()                 ends it after the current pass
//   finish()                       restores the registers; always safe
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/config_map.h"
#include "core/monitoring/monitoring_run.h"

namespace qvr {

struct TuneCandidate {
    bool mppt = true;
    int ratio = 0;       // percent of the open-circuit voltage, MPPT mode
    double level_v = 0;  // constant-voltage mode

    // "MPPT 75 %" or "CV 1.500 V".
    std::string label() const;
    // The setting's keys in a configuration: SRC_MODE and SRC_MPPT_RATIO or SRC_LVL.
    void apply_to(ConfigMap& config) const;
};

// "50,65,80" as MPPT candidates; InvalidArgument naming a ratio the chip does not have.
std::vector<TuneCandidate> mppt_candidates(const std::string& ratios);
// Every ratio the chip offers.
std::vector<TuneCandidate> all_mppt_candidates();

// How long a candidate settles when the user gives no time: 2 s, and for MPPT ratios at least
// two of the configuration's MPPT periods, since the chip takes a new ratio at its next MPPT
// measurement.
Nanos default_tune_settle(const ConfigMap& config, bool mppt);
// "FROM:TO:STEP" in volts as constant-voltage candidates, FROM and TO included; levels the
// chip holds at the same code count once. InvalidArgument for a bad range.
std::vector<TuneCandidate> level_candidates(const std::string& range);

struct TuneMeasurement {
    TuneCandidate candidate;
    double average_w = 0;  // the boosts together, over the measured windows
    double spread_w = 0;   // standard deviation of the windows' values
    int windows = 0;
};

// The text of the user's configuration file `file` with the candidate's setting in place of its
// own, every other line as it was. FileError naming the file when its layout keeps the keys
// from being placed (a key missing, or not on a line of its own).
std::string config_text_with(const std::string& text, const std::string& file,
                             const TuneCandidate& candidate);

class SourceTune {
public:
    struct Plan {
        ConfigMap config;  // the user's configuration, every key the chip needs
        std::vector<TuneCandidate> candidates;
        Nanos settle{std::chrono::seconds(2)};
        int windows = 10;
    };
    enum class StepResult { Pass, Done, Ended };

    // The candidates' images are checked here: InvalidArgument / ConfigValueError before the
    // chip is touched.
    SourceTune(Clock& clock, UserDialogs& dialogs, MonitoringRun::Environment environment,
               Plan plan);

    MonitoringRun::StartResult start(const std::string& port, const MonitoringEntries& entries);
    // One pass of the monitoring run: settles or measures the current candidate and moves on
    // to the next when it is measured. Done after the last one; Ended when the run ended
    // otherwise (stopped, or a device problem: the run's end_reason()). Then call finish().
    StepResult step();
    void request_stop() { run_.request_stop(); }
    // The run's restore: true when the chip's registers read back as saved.
    bool finish() { return run_.finish(); }

    const MonitoringRun& run() const { return run_; }
    // What an earlier run's failed restore still owes the chip: the tune restores that image,
    // not what it finds (MonitoringRun::owe). Set before start().
    void owe(std::optional<std::vector<std::uint8_t>> image) { run_.owe(std::move(image)); }
    const Plan& plan() const { return plan_; }
    // The candidates measured so far, in order.
    const std::vector<TuneMeasurement>& results() const { return results_; }
    // The one with the highest average, once one is measured.
    std::optional<TuneMeasurement> best() const;
    // The candidate being settled or measured (index into the plan), and how far the whole
    // tune has come, 0 to 1.
    std::size_t current() const { return current_; }
    bool settling() const { return settling_; }
    double progress() const;

private:
    void next_candidate();

    Clock& clock_;
    Plan plan_;
    std::vector<std::array<int, 2>> pairs_;  // SRCREGU0, SRCREGU1 of each candidate
    MonitoringRun run_;
    std::size_t current_ = 0;
    bool settling_ = true;
    Nanos candidate_start_{0};
    std::vector<double> windows_w_;
    std::vector<TuneMeasurement> results_;
};

}  // namespace qvr
