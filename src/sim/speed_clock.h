// The simulated kit's time when it runs faster than real time: `speed:N` makes a simulated day
// take minutes. The kit paces its wire and its monitor windows on this clock, and a monitoring
// run that shares it times its samples in the kit's time, so a data log reads as a day.
#pragma once

#include "core/clock.h"

namespace qvr::sim {

class SpeedClock final : public Clock {
public:
    // Follows `base` at its own pace (speed 1) until told otherwise.
    explicit SpeedClock(Clock& base);

    Nanos now() const override;
    // Waits the real time that `d` of this clock takes.
    void sleep(Nanos d) override;

    double speed() const { return speed_; }
    // From now on, time passes `speed` times faster than the base's; what has passed stays.
    // InvalidArgument unless speed is a finite number above 0.
    void set_speed(double speed);

private:
    Clock& base_;
    Nanos base_origin_, origin_;
    double speed_ = 1;
};

}  // namespace qvr::sim
