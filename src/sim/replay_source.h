// A harvest replayed from a recorded monitoring data log: the boosts deliver what they delivered
// in the field, window by window, whatever the kit is now set to. The source counts as ideal:
// the recorded power is what was available at the recorded setting.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qvr::sim {

class ReplaySource {
public:
    // Reads the log's CSV data file through the monitoring data-log reader; throws FileError
    // naming the file and line, or InvalidArgument for a log without rows.
    static std::shared_ptr<const ReplaySource> from_file(const std::string& path);
    // Rows at times `t_s` (seconds from the recording's start, ascending) of the two boosts'
    // watts; each row's power holds over the time since the row before (the first row's since 0).
    ReplaySource(std::vector<double> t_s, std::vector<double> srclp_w, std::vector<double> srchp_w);

    // The average watts of each boost over [t0_s, t1_s] of the recording; 0 past its end.
    struct Average {
        double srclp_w = 0, srchp_w = 0;
    };
    Average average(double t0_s, double t1_s) const;
    double duration_s() const { return t_.empty() ? 0 : t_.back(); }
    // The energy the recording's boosts delivered in all, joules.
    double energy_j() const { return lp_j_.back() + hp_j_.back(); }

private:
    double energy_until(const std::vector<double>& prefix, const std::vector<double>& w,
                        double t_s) const;

    std::vector<double> t_, lp_w_, hp_w_;
    std::vector<double> lp_j_, hp_j_;  // energy up to each row's time, from 0 at time 0
};

}  // namespace qvr::sim
