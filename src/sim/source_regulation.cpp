/*
 * Turns the chip's register bytes into regulation settings and tracks the voltage the source is
 * held at. The settings are passed in on each call, so the regulator itself keeps just the held
 * voltage and the number of the last measured period. A separate search maps a voltage back to a
 * register code.
 */
#include "sim/source_regulation.h"

#include <array>
#include <cmath>
#include <limits>

#include "core/chip/qvr62471b.h"
#include "core/errors.h"

namespace qvr::sim {

namespace {

using Chip = QVR62471B;

Nanos milliseconds_of(const Value& ms) {
    return std::chrono::duration_cast<Nanos>(std::chrono::duration<double, std::milli>(ms.as_double()));
}

}  // namespace

RegulationSettings RegulationSettings::from_registers(std::uint8_t srcregu0, std::uint8_t srcregu1,
                                                      std::uint8_t srclow) {
    RegulationSettings s;
    s.mppt = Chip::SRCREGU0_to_vreg_mode(Value(int{srcregu0})) == Value("MPPT");
    const Value ratio = Chip::SRCREGU0_to_mppt_ratio(Value(int{srcregu0}));
    s.ratio = ratio.is_number() ? ratio.as_double() / 100 : 0.5;
    s.period = milliseconds_of(Chip::SRCREGU1_to_mppt_period(Value(int{srcregu1})));
    s.wait = milliseconds_of(Chip::SRCREGU1_to_mppt_wait(Value(int{srcregu1})));
    s.level_v = Chip::SRCREGUx_to_src_level(Value(int{srcregu0}), Value(int{srcregu1})).as_double();
    const Value low = Chip::SRCLOW_to_srclow_threshold(Value(int{srclow}));
    if (low.is_number()) s.src_low_v = low.as_double();
    return s;
}

void SourceRegulator::advance(Nanos now, const RegulationSettings& s, double voc_v) {
    if (!s.mppt) {
        last_period_.reset();  // back in MPPT mode the chip evaluates the source at once
        regulation_v_ = s.level_v;
        return;
    }
    // With a wait of 3.6 ms and a period of 233 ms, the number becomes 0 at 3.6 ms and 1 at 236.6
    // ms. Earlier times need their own -1, because integer division would round a small negative
    // quotient to 0.
    const std::int64_t period =
        now < s.wait ? -1 : (now - s.wait) / s.period;  // the latest measurement's period
    if (!last_period_ || period > *last_period_) {
        last_period_ = period;
        regulation_v_ = s.ratio * voc_v;
    }
}

double SourceRegulator::harvesting_share(const RegulationSettings& s) {
    if (!s.mppt) return 1.0;
    // The default settings give 1 - 3.6 / 233, about 0.985.
    return 1.0 - std::chrono::duration<double>(s.wait) / std::chrono::duration<double>(s.period);
}

std::uint8_t src_code(double volts) {
    const auto& list = Chip::CST::SRC_VALUE_LIST;
    int best = 0;
    double best_error = std::numeric_limits<double>::infinity();
    for (int code = 0; code < static_cast<int>(list.size()); ++code) {
        // Codes 58 to 103 and 122 to 158 are passed over. On a tie the lower code stays, as the
        // comparison below is strict.
        const bool reported = code <= 57 || (code >= 104 && code <= 121) || code >= 159;
        if (!reported) continue;
        const double error = std::fabs(list[static_cast<std::size_t>(code)].as_double() - volts);
        if (error < best_error) best = code, best_error = error;
    }
    return static_cast<std::uint8_t>(best);
}

}  // namespace qvr::sim
