// The part of `monitor` that runs once the chip is set up for monitoring: passes until a limit,
// a stop signal (StopSignals) or a write error on standard output, then the restore of the
// chip's registers and what the user is told about it.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>

#include "core/clock.h"
#include "core/monitoring/monitoring_run.h"

namespace qvr::cli {

struct MonitorLimits {
    std::optional<Nanos> duration;
    std::optional<std::int64_t> samples;
};

// Writes one sample's line to `out`.
using SamplePrinter = std::function<void(std::ostream& out, const MonitoringRun& run)>;

// Drives a started run until it ends. Every way out restores the registers and says so on
// `err`. Returns the command's exit status: 0 when the run ended as asked (a limit, or Ctrl-C on
// an open-ended run) with the chip's registers read back as saved; 3 after a device failure or a
// restore that did not succeed; 128 + the signal for a run a signal cut short (141 for a reader
// that went away); 2 when standard output or a file could not be written.
int drive_monitor_run(MonitoringRun& run, Clock& clock, const MonitorLimits& limits,
                      std::ostream& out, std::ostream& err, const SamplePrinter& print);

}  // namespace qvr::cli
