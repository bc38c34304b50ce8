// How the chip holds its source: at a fixed level in constant-voltage mode, or in MPPT mode at
// a ratio of the open-circuit voltage it measures once per MPPT period, after the wait. The
// chip's registers say which; the regulator keeps the point between two measurements.
#pragma once

#include <cstdint>
#include <optional>

#include "core/clock.h"

namespace qvr::sim {

struct RegulationSettings {
    bool mppt = false;
    double ratio = 0.5;  // share of the open-circuit voltage, MPPT mode
    Nanos period{std::chrono::milliseconds(233)};
    Nanos wait{std::chrono::microseconds(3600)};
    double level_v = 0;               // constant-voltage mode
    std::optional<double> src_low_v;  // harvesting stops below it (MPPT mode); none: "Reserved"

    // From the SRCREGU0, SRCREGU1 and SRCLOW registers. A reserved ratio code holds the source
    // at half its open-circuit voltage.
    static RegulationSettings from_registers(std::uint8_t srcregu0, std::uint8_t srcregu1,
                                             std::uint8_t srclow);
};

class SourceRegulator {
public:
    // Brings the regulation up to `now` (times never go back): in MPPT mode it measures the
    // open-circuit voltage `voc_v` when a measurement fell due since the last one (the periods
    // count from the chip's time 0, each measurement `wait` into its period), and at once the
    // first time. A new ratio takes effect at the next measurement, as on the chip.
    void advance(Nanos now, const RegulationSettings& s, double voc_v);
    // The voltage the source is held at.
    double regulation_v() const { return regulation_v_; }
    // The share of the time the source is harvested: the chip opens it during each wait.
    static double harvesting_share(const RegulationSettings& s);

private:
    std::optional<std::int64_t> last_period_;  // the period of the latest measurement
    double regulation_v_ = 0;
};

// The SRC code whose voltage is nearest to `volts`, among the codes the chip reports.
std::uint8_t src_code(double volts);

}  // namespace qvr::sim
