/*
 * Converts seconds to a bounded nanosecond count and runs the real clock on the steady clock,
 * which changes to the system time do not move.
 */
#include "core/clock.h"

#include <thread>

namespace qvr {

Nanos nanos_from_seconds(double seconds) {
    // The negated test catches NaN as well.
    if (!(seconds > 0)) return Nanos{0};
    const double limit = std::chrono::duration<double>(FOREVER).count();
    // Clamped before the cast, whose integer count could overflow.
    if (seconds >= limit) return FOREVER;
    return std::chrono::duration_cast<Nanos>(std::chrono::duration<double>(seconds));
}

Nanos SystemClock::now() const {
    return std::chrono::duration_cast<Nanos>(std::chrono::steady_clock::now().time_since_epoch());
}

void SystemClock::sleep(Nanos d) {
    if (d.count() > 0) std::this_thread::sleep_for(d);
}

SystemClock& SystemClock::instance() {
    static SystemClock clock;
    return clock;
}

}  // namespace qvr
