#include "cli/cli_monitor_loop.h"

#include <ostream>

#include "cli/cli_signals.h"

namespace qvr::cli {

bool drive_monitor_run(MonitoringRun& run, Clock& clock, const MonitorLimits& limits,
                       std::ostream& out, std::ostream& err, const SamplePrinter& print) {
    const Nanos t_start = clock.now();
    while (true) {
        if (const int signal = StopSignals::received()) {
            err << "Stopping on " << StopSignals::name(signal)
                << "; restoring the chip's registers.\n";
            break;
        }
        const auto pass = run.poll_once();
        if (pass == MonitoringRun::PassResult::Ended) break;
        if (pass == MonitoringRun::PassResult::Sample) {
            print(out, run);
            // A reader that went away (SIGPIPE is ignored) or a full disk.
            if (!out.good()) {
                err << "Standard output cannot be written any more; restoring the chip's "
                       "registers.\n";
                break;
            }
            if (limits.samples && run.samples() >= *limits.samples) break;
        }
        if (limits.duration && clock.now() - t_start >= *limits.duration) break;
        clock.sleep(MonitoringRun::PASS_INTERVAL);
    }
    run.request_stop();
    const bool restored = run.finish();
    if (restored) err << "Registers restored.\n";
    err.flush();
    switch (run.end_reason()) {
        case MonitoringRun::EndReason::BridgeFailure:
        case MonitoringRun::EndReason::ControlLost:
        case MonitoringRun::EndReason::Failure:
            return false;
        default:
            return restored;
    }
}

}  // namespace qvr::cli
