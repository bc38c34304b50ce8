/*
 * Scales the time passed on a base clock since the last speed change, and divides sleeps by the
 * same factor.
 */
#include "sim/speed_clock.h"

#include <cmath>

#include "core/errors.h"

namespace qvr::sim {

SpeedClock::SpeedClock(Clock& base) : base_(base), base_origin_(base.now()), origin_(base_origin_) {}

Nanos SpeedClock::now() const {
    const double passed = static_cast<double>((base_.now() - base_origin_).count()) * speed_;
    return origin_ + Nanos(std::llround(passed));
}

void SpeedClock::sleep(Nanos d) {
    if (d <= Nanos{0}) return;
    // Never less than a nanosecond: a wait is still a wait.
    base_.sleep(Nanos(std::max<long long>(1, std::llround(static_cast<double>(d.count()) / speed_))));
}

void SpeedClock::set_speed(double speed) {
    if (!std::isfinite(speed) || speed <= 0)
        throw InvalidArgument("a speed is a number above 0");
    // now() still needs the old speed and base origin, so it comes first: 10 s at speed 1, then 1
    // s at speed 60, reads 70 s.
    origin_ = now();
    base_origin_ = base_.now();
    speed_ = speed;
}

}  // namespace qvr::sim
