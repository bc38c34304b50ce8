// Time as the core sees it. Everything that waits (the bridge's byte time-out in the simulated
// kit, the monitoring poll, the instrument back-end) asks a Clock, so that tests can run hours
// of simulated time in milliseconds.
#pragma once

#include <chrono>
#include <cstdint>

namespace qvr {

using Nanos = std::chrono::nanoseconds;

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
    void sleep(Nanos d) override { now_ += d; }
    void advance(Nanos d) { now_ += d; }

private:
    Nanos now_;
};

}  // namespace qvr
