// Time as the core sees it. Everything that waits (the bridge's byte time-out in the simulated
// kit, the monitoring poll, the instrument back-end) asks a Clock, so that tests can run hours
// of simulated time in milliseconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace qvr {

using Nanos = std::chrono::nanoseconds;

// The longest wait the programs ever keep: about 73 years. A deadline of now() plus this still
// fits the clock's count, whatever its origin.
inline constexpr Nanos FOREVER = Nanos::max() / 4;

// A number of seconds a user typed (a run's duration, a simulated fault's delay) as the clock's
// count: past FOREVER it is FOREVER, so that 1e10 s means "never" instead of an overflow that
// ends the run at once; a negative number or NaN is 0.
Nanos nanos_from_seconds(double seconds);

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time since an arbitrary origin.
    virtual Nanos now() const = 0;
    virtual void sleep(Nanos d) = 0;
};

// The real clock of the machine.
class SystemClock final : public Clock {
public:
    Nanos now() const override;
    void sleep(Nanos d) override;
    static SystemClock& instance();
};

// A clock that only moves when told to: sleep() advances it at once.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Nanos start = Nanos{0}) : now_(start) {}
    Nanos now() const override { return now_; }
    void sleep(Nanos d) override {
        now_ += d;
        if (on_sleep) on_sleep(d);
    }
    void advance(Nanos d) { now_ += d; }

    // Runs after each sleep: something that happens while the code waits, such as an adapter
    // plugged back or a signal arriving.
    std::function<void(Nanos)> on_sleep;

private:
    Nanos now_;
};

}  // namespace qvr
