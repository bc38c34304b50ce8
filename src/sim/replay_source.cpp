#include "sim/replay_source.h"

#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "core/monitoring/data_log_reader.h"

namespace qvr::sim {

std::shared_ptr<const ReplaySource> ReplaySource::from_file(const std::string& path) {
    // A log cut short by a run that was killed still replays up to its last whole row.
    DataLogReadOptions options;
    options.allow_truncated = true;
    const DataLogContents log = read_data_log(path, options);
    const RunHistory& h = log.history;
    if (h.empty()) throw InvalidArgument(path + ": the data log has no rows to replay");
    std::vector<double> t, lp, hp;
    // The recording's time 0 is its first run's start, one window before its first row.
    const double origin = h.run_starts().empty() ? 0.0 : h.run_starts().front().origin_s;
    for (std::size_t i = 0; i < h.size(); ++i) {
        t.push_back(std::max(0.0, h.time_s(i) - origin));
        lp.push_back(std::max(0.0, static_cast<double>(h[i].value(Series::SRCLP))));
        hp.push_back(std::max(0.0, static_cast<double>(h[i].value(Series::SRCHP))));
    }
    return std::make_shared<const ReplaySource>(std::move(t), std::move(lp), std::move(hp));
}

ReplaySource::ReplaySource(std::vector<double> t_s, std::vector<double> srclp_w,
                           std::vector<double> srchp_w)
    : t_(std::move(t_s)), lp_w_(std::move(srclp_w)), hp_w_(std::move(srchp_w)) {
    if (t_.empty() || lp_w_.size() != t_.size() || hp_w_.size() != t_.size())
        throw InvalidArgument("a replay needs rows of time and both boosts' watts");
    double previous = 0, lp = 0, hp = 0;
    for (std::size_t i = 0; i < t_.size(); ++i) {
        const double dt = std::max(0.0, t_[i] - previous);
        // NaN (a value the log did not hold) counts as no power.
        lp += std::isfinite(lp_w_[i]) ? lp_w_[i] * dt : 0;
        hp += std::isfinite(hp_w_[i]) ? hp_w_[i] * dt : 0;
        lp_j_.push_back(lp);
        hp_j_.push_back(hp);
        previous = std::max(previous, t_[i]);
    }
}

double ReplaySource::energy_until(const std::vector<double>& prefix, const std::vector<double>& w,
                                  double t_s) const {
    if (t_s <= 0) return 0;
    if (t_s >= t_.back()) return prefix.back();
    // The row whose span holds t_s: the first row at or after it.
    const auto i = static_cast<std::size_t>(std::lower_bound(t_.begin(), t_.end(), t_s) - t_.begin());
    const double before = i == 0 ? 0 : prefix[i - 1];
    const double start = i == 0 ? 0 : t_[i - 1];
    const double watts = std::isfinite(w[i]) ? w[i] : 0;
    return before + watts * (t_s - start);
}

ReplaySource::Average ReplaySource::average(double t0_s, double t1_s) const {
    if (!(t1_s > t0_s)) return {};
    const double dt = t1_s - t0_s;
    return {(energy_until(lp_j_, lp_w_, t1_s) - energy_until(lp_j_, lp_w_, t0_s)) / dt,
            (energy_until(hp_j_, hp_w_, t1_s) - energy_until(hp_j_, hp_w_, t0_s)) / dt};
}

}  // namespace qvr::sim
