#include "cli/cli_monitor_loop.h"

#include <csignal>
#include <ostream>

#include "cli/cli_options.h"
#include "cli/cli_signals.h"

namespace qvr::cli {

namespace {

std::string stop_reason(int signal) {
    std::string text = "Stopping on " + StopSignals::name(signal);
#if !defined(_WIN32)
    if (signal == SIGXFSZ) text += " (a file reached the size limit)";
    if (signal == SIGXCPU) text += " (the CPU time limit was reached)";
#endif
    return text + "; restoring the chip's registers.\n";
}

}  // namespace

int drive_monitor_run(MonitoringRun& run, Clock& clock, const MonitorLimits& limits,
                      std::ostream& out, std::ostream& err, const SamplePrinter& print) {
    const Nanos t_start = clock.now();
    int stop_signal = 0;
    bool output_failed = false;
    // A signal also ends a pass between its exchanges: over a slow bridge a whole pass takes
    // several exchanges' time bounds.
    run.set_stop_check([] { return StopSignals::received() != 0; });
    const auto stop_on_signal = [&] {
        if (const int signal = StopSignals::received()) {
            stop_signal = signal;
            err << stop_reason(signal);
            return true;
        }
        return false;
    };
    while (true) {
        if (stop_on_signal()) break;
        const auto pass = run.poll_once();
        if (pass == MonitoringRun::PassResult::Ended) {
            stop_on_signal();
            break;
        }
        if (pass == MonitoringRun::PassResult::Sample) {
            print(out, run);
            // A reader that went away (SIGPIPE, caught) or a full disk.
            if (!out.good()) {
                output_failed = true;
                stop_signal = StopSignals::received();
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
        case MonitoringRun::EndReason::NoWindow:
        case MonitoringRun::EndReason::Failure:
            return kDevice;
        default:
            break;
    }
    if (!restored) return kDevice;
#if !defined(_WIN32)
    // `monitor | head`: the status a shell expects of a program whose reader went away.
    if (output_failed && stop_signal == SIGPIPE) return 128 + SIGPIPE;
    // A size limit shows as the write error it caused.
    if (stop_signal == SIGXFSZ) return kBadInput;
#endif
    if (output_failed) return kBadInput;
    // Ctrl-C is how an open-ended run is meant to end; any other stop, and a stop before the
    // duration or the number of samples asked for, is a run cut short.
    const bool open_ended = !limits.duration && !limits.samples;
    if (stop_signal == SIGINT && open_ended) return kOk;
    if (stop_signal) return 128 + stop_signal;
    return kOk;
}

}  // namespace qvr::cli
