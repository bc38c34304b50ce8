/*
 * Measures the power both boosts harvest at several source regulation settings and finds the best
 * one. Candidates come from a list of MPPT ratios or a range of constant voltage levels.
 * SourceTune puts the first one on the chip as part of the run's configuration and the later ones
 * by their two source regulation registers. After start(), repeated calls of step() drive the run:
 * each setting is given time to settle, then a number of windows is averaged. best() picks the
 * highest average, and config_text_with() writes a candidate into the text of a configuration
 * file.
 */
#include "core/monitoring/tune.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <set>
#include <sstream>

#include "core/chip/qvr62471b.h"
#include "core/controller/qvr62471b_controller.h"
#include "core/errors.h"
#include "core/number_text.h"
#include "core/yaml_io.h"

namespace qvr {

namespace {

using Chip = QVR62471B;

// The configuration's image with a candidate's setting.
std::vector<int> candidate_image(const ConfigMap& config, const TuneCandidate& candidate) {
    // Works on a copy, so the caller's configuration keeps its own source setting. The controller
    // is made without a bridge: only its register image is wanted.
    ConfigMap with = config;
    candidate.apply_to(with);
    QVR62471B_Controller ctrl;
    ctrl.apply_yaml_config(with);
    return ctrl.cfg().register_values_to_list();
}

// The casts matter: std::isspace is undefined for a negative char, which a non-ASCII byte can be.
std::string trimmed(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(s.begin());
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

}  // namespace

std::string TuneCandidate::label() const {
    return mppt ? "MPPT " + std::to_string(ratio) + " %" : "CV " + fixed_text(level_v, 3) + " V";
}

// The key of the other mode is left as it was, so a configuration switched to MPPT keeps its
// SRC_LVL.
void TuneCandidate::apply_to(ConfigMap& config) const {
    if (mppt) {
        config.set("SRC_MODE", Value("MPPT"));
        config.set("SRC_MPPT_RATIO", Value(ratio));
    } else {
        config.set("SRC_MODE", Value("Constant Voltage"));
        config.set("SRC_LVL", Value(level_v));
    }
}

std::vector<TuneCandidate> all_mppt_candidates() {
    std::vector<TuneCandidate> all;
    for (const Value& r : Chip::CST::SRCREGUx_MPPT_RATIO_LIST)
        all.push_back({true, static_cast<int>(r.as_int()), 0});
    return all;
}

// Two seconds at least, and for MPPT two whole periods if that is longer. The period is in
// milliseconds: 5000 gives 10 s, while 500 would give 1 s and so stays at 2 s. A missing or
// non-numeric period falls back to the 2 s.
Nanos default_tune_settle(const ConfigMap& config, bool mppt) {
    Nanos settle = std::chrono::seconds(2);
    if (!mppt) return settle;
    if (const Value* period = config.find("SRC_MPPT_PERIOD"); period && period->is_number())
        settle = std::max(settle, nanos_from_seconds(2 * period->as_double() / 1000));
    return settle;
}

// Keeps the order given and drops repeats: "80, 50,80" gives 80 and then 50. A trailing comma adds
// no item, because getline finds nothing after it; an empty text gives no items at all and is
// refused at the end.
std::vector<TuneCandidate> mppt_candidates(const std::string& ratios) {
    std::vector<TuneCandidate> list;
    std::stringstream in(ratios);
    std::string item;
    std::set<int> seen;
    while (std::getline(in, item, ',')) {
        item = trimmed(item);
        const auto ratio = parse_integer_text(item);
        bool offered = false;
        for (const Value& r : Chip::CST::SRCREGUx_MPPT_RATIO_LIST)
            offered = offered || (ratio && r.as_int() == *ratio);
        if (!offered)
            throw InvalidArgument("'" + item +
                                  "' is not an MPPT ratio of the chip (50, 65, 70, 75, 80, 85)");
        // Dereferencing is allowed here because `offered` can be true only when the item parsed as
        // an integer.
        if (seen.insert(static_cast<int>(*ratio)).second)
            list.push_back({true, static_cast<int>(*ratio), 0});
    }
    if (list.empty()) throw InvalidArgument("no MPPT ratio given");
    return list;
}

std::vector<TuneCandidate> level_candidates(const std::string& range) {
    // Without any colon, first + 1 wraps to 0 and the second search also finds nothing, so the
    // check below catches both cases. Exactly two colons are accepted.
    const auto first = range.find(':'), second = range.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos ||
        range.find(':', second + 1) != std::string::npos)
        throw InvalidArgument("levels are FROM:TO:STEP in volts, such as 0.8:1.8:0.1, not '" +
                              range + "'");
    const auto from = parse_number_text(trimmed(range.substr(0, first)));
    const auto to = parse_number_text(trimmed(range.substr(first + 1, second - first - 1)));
    const auto step = parse_number_text(trimmed(range.substr(second + 1)));
    if (!from || !to || !step || !std::isfinite(*from) || !std::isfinite(*to) ||
        !std::isfinite(*step))
        throw InvalidArgument("levels are FROM:TO:STEP in volts, such as 0.8:1.8:0.1, not '" +
                              range + "'");
    // Front and back serve as the limits, which relies on the list being in rising order.
    const double lowest = Chip::CST::SRCREGUx_LVL_LIST.front().as_double();
    const double highest = Chip::CST::SRCREGUx_LVL_LIST.back().as_double();
    if (*from < lowest || *to > highest || *from > *to)
        throw InvalidArgument("levels go from " + fixed_text(lowest, 3) + " to " +
                              fixed_text(highest, 3) + " V, FROM not above TO");
    // Checked before the count is converted to an integer and looped over, so a tiny step cannot
    // produce an enormous list.
    if (!(*step > 0) || (*to - *from) / *step > 1000)
        throw InvalidArgument("the level STEP must be above 0 and give at most 1000 levels");
    std::vector<TuneCandidate> list;
    std::set<std::array<int, 2>> seen;
    // Counted in steps, so that 0.1 added ten times still reaches TO.
    const auto count = static_cast<long>(std::floor((*to - *from) / *step + 1e-9));
    for (long i = 0; i <= count; ++i) {
        // Computed from the index and rounded to the millivolt, so errors do not add up from level
        // to level. 0.8:1.8:0.1 gives a count of 10 and, with both ends included, eleven levels;
        // 0.8:1.0:0.15 stops at 0.95.
        const double level = std::round((*from + i * *step) * 1000) / 1000;
        // Levels that lead to the same register codes are one setting to the chip, so only the
        // first of them is measured.
        if (seen.insert(Chip::SRCREGUx_LVL_setter(level)).second) list.push_back({false, 0, level});
    }
    return list;
}

// Edits the text in place instead of writing the YAML anew, which keeps comments, order and line
// endings. With a level of 1.5, "SRC_LVL: 1.2  # volts" becomes "SRC_LVL: 1.500  # volts". Throws
// FileError when a key has no line of its own; the caller's text is not changed in any case.
std::string config_text_with(const std::string& text, const std::string& file,
                             const TuneCandidate& candidate) {
    std::vector<std::pair<std::string, std::string>> values = {
        {"SRC_MODE", candidate.mppt ? "\"MPPT\"" : "\"Constant Voltage\""}};
    if (candidate.mppt)
        values.emplace_back("SRC_MPPT_RATIO", std::to_string(candidate.ratio));
    else
        values.emplace_back("SRC_LVL", fixed_text(candidate.level_v, 3));
    std::string out = text;
    for (const auto& [key, value] : values) {
        // The key's own line, at the start of a line: its value up to a comment is replaced.
        std::size_t at = std::string::npos;
        // A match inside a line is passed over, such as a commented-out key or a longer name that
        // ends in this one.
        for (std::size_t pos = 0; (pos = out.find(key + ":", pos)) != std::string::npos; ++pos) {
            if (pos == 0 || out[pos - 1] == '\n') {
                at = pos;
                break;
            }
        }
        if (at == std::string::npos)
            throw FileError(file, 0,
                            "the best setting cannot be written: no line begins with " + key + ":");
        // Only the value itself changes: the blanks around it and a comment stay.
        std::size_t value_start = at + key.size() + 1;
        // Stopping at CR as well as LF keeps a CR LF ending whole. On a last line without an
        // ending the search gives npos, and min() turns that into the text's size.
        const std::size_t line_end = std::min(out.find_first_of("\r\n", value_start), out.size());
        // The search may run on into a later line, so a hit beyond this line's end is discarded.
        std::size_t value_end = out.find(" #", value_start);
        if (value_end == std::string::npos || value_end > line_end) value_end = line_end;
        while (value_start < value_end && (out[value_start] == ' ' || out[value_start] == '\t'))
            ++value_start;
        while (value_end > value_start && (out[value_end - 1] == ' ' || out[value_end - 1] == '\t'))
            --value_end;
        // No blank followed the colon, or the blank belongs to a comment right behind it. YAML
        // needs one between key and value, so it is inserted and both positions move along.
        if (value_start == at + key.size() + 1) {
            out.insert(value_start, " ");
            ++value_start, ++value_end;
        }
        out.replace(value_start, value_end - value_start, value);
    }
    // The result must say what was meant, whatever the file's layout.
    const ConfigMap back = parse_yaml_map(out, file);
    // Applying the candidate to what was read back must change nothing. If it does, the edited
    // line was not the one that counts, and the text is refused. The key of the unused mode is
    // equal on both sides by construction.
    ConfigMap meant = back;
    candidate.apply_to(meant);
    for (const char* key : {"SRC_MODE", "SRC_MPPT_RATIO", "SRC_LVL"}) {
        const Value* a = back.find(key);
        const Value* b = meant.find(key);
        if ((a == nullptr) != (b == nullptr) || (a && !(*a == *b)))
            throw FileError(file, 0, std::string("the best setting cannot be written: ") + key +
                                         " is not on a line of its own");
    }
    return out;
}

// The register pairs are worked out for every candidate here, so an exception from building an
// image comes out of the constructor and not in the middle of a measurement. The initializer of
// pairs_ reads plan_, which therefore has to be initialized before it.
SourceTune::SourceTune(Clock& clock, UserDialogs& dialogs, MonitoringRun::Environment environment,
                       Plan plan)
    : clock_(clock),
      plan_(std::move(plan)),
      pairs_([this] {
          // Later code relies on both checks: front() needs a candidate, and the average divides
          // by the number of windows.
          if (plan_.candidates.empty()) throw InvalidArgument("no source setting to measure");
          if (plan_.windows < 1) throw InvalidArgument("at least one window per setting");
          std::vector<std::array<int, 2>> pairs;
          for (const auto& c : plan_.candidates) {
              const auto image = candidate_image(plan_.config, c);
              pairs.push_back({image.at(QVR62471B::REG.SRCREGU0.address),
                               image.at(QVR62471B::REG.SRCREGU1.address)});
          }
          return pairs;
      }()),
      run_(clock, dialogs, [&] {
          // The configuration with the first candidate goes on the chip after the backup.
          environment.configure = [this](SC18IM704PWJ& bridge) {
              // Runs when the monitoring run calls it, not during construction, and reads plan_
              // through `this`: the SourceTune must stay at its address as long as run_ holds the
              // callback. It returns the register image as bytes.
              QVR62471B_Controller ctrl(&bridge);
              ConfigMap first = plan_.config;
              plan_.candidates.front().apply_to(first);
              ctrl.apply_yaml_config(first);
              ctrl.i2c_write_config();
              std::vector<std::uint8_t> written;
              for (int v : ctrl.cfg().register_values_to_list())
                  written.push_back(static_cast<std::uint8_t>(v));
              return written;
          };
          return std::move(environment);
      }()) {}

MonitoringRun::StartResult SourceTune::start(const std::string& port,
                                             const MonitoringEntries& entries) {
    current_ = 0;
    settling_ = true;
    results_.clear();
    windows_w_.clear();
    const auto started = run_.start(port, entries);
    // Read after run_.start() has returned, so the time spent starting does not count as settling.
    candidate_start_ = clock_.now();
    return started;
}

// Call repeatedly until it returns Done or Ended. Each call polls the run once, also while
// settling, and at most one window is added per call.
SourceTune::StepResult SourceTune::step() {
    const auto pass = run_.poll_once();
    if (pass == MonitoringRun::PassResult::Ended) return StepResult::Ended;
    if (settling_) {
        // The pass that ends the settling is dropped even if it brought a sample, since that
        // sample's window reaches back into the settling time.
        if (clock_.now() - candidate_start_ >= plan_.settle) settling_ = false;
        return StepResult::Pass;
    }
    if (pass != MonitoringRun::PassResult::Sample) return StepResult::Pass;
    const auto& sample = *run_.last_sample();
    // Only the two boosts count as harvest; load and charger play no part in the comparison.
    windows_w_.push_back(sample.w_srclp + sample.w_srchp);
    if (static_cast<int>(windows_w_.size()) < plan_.windows) return StepResult::Pass;

    TuneMeasurement m;
    m.candidate = plan_.candidates[current_];
    m.windows = static_cast<int>(windows_w_.size());
    double sum = 0;
    for (double w : windows_w_) sum += w;
    m.average_w = sum / m.windows;
    double squares = 0;
    for (double w : windows_w_) squares += (w - m.average_w) * (w - m.average_w);
    // Sample standard deviation, dividing by one less than the number of windows: 1, 2 and 3 mW
    // average 2 mW, the squares sum to 2, and the spread is 1 mW. A single window would divide by
    // zero and gets 0.
    m.spread_w = m.windows > 1 ? std::sqrt(squares / (m.windows - 1)) : 0;
    results_.push_back(m);
    // current_ stays on the last candidate, so it remains a valid index after the measurement is
    // done.
    if (current_ + 1 == plan_.candidates.size()) {
        run_.request_stop();
        return StepResult::Done;
    }
    next_candidate();
    // The run may have left its Running state while the registers were being set; the caller then
    // learns it now instead of at the next poll.
    return run_.state() == MonitoringRun::State::Running ? StepResult::Pass : StepResult::Ended;
}

// The caller makes sure that another candidate exists. The settling time starts only once the new
// registers have been handed to the run.
void SourceTune::next_candidate() {
    ++current_;
    settling_ = true;
    windows_w_.clear();
    const auto& pair = pairs_[current_];
    run_.set_source_regulation(pair[0], pair[1]);
    candidate_start_ = clock_.now();
}

// Also usable before the end, for the best so far. On equal averages max_element keeps the first,
// so the earlier candidate wins.
std::optional<TuneMeasurement> SourceTune::best() const {
    if (results_.empty()) return std::nullopt;
    return *std::max_element(results_.begin(), results_.end(),
                             [](const auto& a, const auto& b) { return a.average_w < b.average_w; });
}

// Share of the planned time, from 0 to 1. With 6 candidates, 2 s of settling and 10 windows, each
// takes 2 + 10 * 0.233 = 4.33 s; five windows into the second one, done_s is 3.165 and the result
// (1 + 0.731) / 6, about 0.29.
double SourceTune::progress() const {
    const double n = static_cast<double>(plan_.candidates.size());
    if (results_.size() == plan_.candidates.size()) return 1.0;
    const double settle_s = std::chrono::duration<double>(plan_.settle).count();
    const double window_s = MONITORING_APM_WINDOW / 1000.0;
    const double each_s = settle_s + plan_.windows * window_s;
    // Capped at the settling time, because a slow poll can let more time pass before step() ends
    // the settling.
    double done_s = settling_ ? std::min(settle_s, std::chrono::duration<double>(
                                                       clock_.now() - candidate_start_)
                                                       .count())
                              : settle_s + static_cast<double>(windows_w_.size()) * window_s;
    return std::clamp((static_cast<double>(current_) + done_s / each_s) / n, 0.0, 1.0);
}

}  // namespace qvr
