/*
 * Measures the harvested power at a list of source settings and reports the best one. Options and
 * the configuration are checked first; then a SourceTune is started and stepped in a loop that
 * ends when it is done or has ended, when a stop signal arrives or when standard output fails.
 * Those ways out all pass through the same request_stop() and finish() calls before an exit status
 * is chosen. Result rows go to out, progress and notes to err.
 */
#include "cli/cli_tune.h"

#include <CLI/CLI.hpp>
#include <csignal>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "cli/cli_signals.h"
#include "cli/command_line.h"
#include "core/json/json_writer.h"
#include "cli/stderr_dialogs.h"
#include "core/chip/qvr62471b.h"
#include "core/clock.h"
#include "core/monitoring/tune.h"
#include "core/number_text.h"
#include "core/output_file.h"
#include "core/yaml_io.h"
#include "sim/simulated_port.h"

namespace qvr::cli {

namespace {

// Milliwatts with three decimals: the table's unit.
std::string mw(double watts) {
    return fixed_text(watts * 1e3, 3) + " mW";
}

// The last column compares with the best: 0.015 W against 0.020 W shows 75.0 %. A best of zero or
// less gives no usable ratio, so the row says n/a.
std::string row_text(const TuneMeasurement& m, double best_w) {
    std::ostringstream row;
    row << std::left << std::setw(14) << m.candidate.label() << std::right << std::setw(12)
        << mw(m.average_w) << std::setw(14) << "+/- " + mw(m.spread_w) << std::setw(9)
        << (best_w > 0 ? fixed_text(100 * m.average_w / best_w, 1) + " %" : std::string("n/a"));
    return row.str();
}

double seconds_option(const std::string& name, const std::string& text) {
    const auto v = parse_number_text(text);
    if (!v || !std::isfinite(*v) || *v < 0)
        throw UsageError("--" + name + " needs a number of seconds, 0 or more, not '" + text + "'");
    return *v;
}

bool is_terminal(std::ostream& err) {
#if defined(_WIN32)
    (void)err;
    return false;
#else
    // A general ostream has no file descriptor to ask, so only the real std::cerr is matched with
    // descriptor 2; a string stream in its place gets no progress line.
    return &err == &std::cerr && isatty(2);
#endif
}

}  // namespace

void add_tune_command(CommandLine& line) {
    // The parser writes into this object after this function has returned; the copy of the pointer
    // held by the action keeps it alive until then.
    auto o = std::make_shared<TuneOptions>();
    auto& command = line.add(
        "tune",
        "measure the harvested power at each source setting (every MPPT ratio, or constant-"
        "voltage levels) and pick the best; the chip's registers are restored at the end",
        [o](Io& io) {
            TuneOptions options = *o;
            options.json = io.json;
            return cmd_tune(options, io.out, io.err);
        });
    command.add_option("CONFIG.yaml", o->config,
                       "the configuration measured, with each setting in turn (- for standard "
                       "input)")
        ->required();
    add_device_options(command, o->device, false);
    add_text_option(command, "--ratios", o->ratios,
                    "the MPPT ratios to measure, comma-separated (all the chip's when not given)",
                    "50,65,...");
    add_text_option(command, "--levels", o->levels,
                    "measure constant-voltage levels from FROM to TO volts in steps of STEP "
                    "instead of MPPT ratios",
                    "FROM:TO:STEP");
    add_text_option(command, "--settle", o->settle,
                    "wait this long after each change before measuring (2 s, and at least two "
                    "MPPT periods, when not given)",
                    "SECONDS");
    add_text_option(command, "--windows", o->windows,
                    "measure each setting over N monitor windows (10 when not given)", "N");
    add_text_option(command, "--output", o->output,
                    "write CONFIG with the best setting into this file", "BEST.yaml");
    add_json_flag(command);
}

int cmd_tune(const TuneOptions& o, std::ostream& out, std::ostream& err) {
    if (o.device.backend && *o.device.backend != "bridge")
        throw UsageError("tune needs the kit's bridge: give --port NAME or --simulate");
    if (o.ratios && o.levels) throw UsageError("give either --ratios or --levels, not both");
    SourceTune::Plan plan;
    try {
        plan.candidates = o.levels   ? level_candidates(*o.levels)
                          : o.ratios ? mppt_candidates(*o.ratios)
                                     : all_mppt_candidates();
    } catch (const InvalidArgument& e) {
        throw UsageError(std::string(o.levels ? "--levels: " : "--ratios: ") + e.what());
    }
    if (o.windows) {
        const auto n = parse_integer_text(*o.windows);
        if (!n || *n < 1 || *n > 10000)
            throw UsageError("--windows needs a whole number from 1 to 10000, not '" +
                             *o.windows + "'");
        plan.windows = static_cast<int>(*n);
    }
    // The whole file is checked, with every candidate, before the chip is touched.
    std::string text;
    about_file(o.config, [&] {
        text = read_config_file_text(o.config);
        plan.config = parse_yaml_map(text, o.config);
        // The result is dropped: this is a trial run, so that a configuration that cannot take a
        // setting fails now and not after the whole measurement.
        if (o.output) config_text_with(text, o.config, plan.candidates.front());
    });
    if (o.settle) {
        plan.settle = nanos_from_seconds(seconds_option("settle", *o.settle));
    } else {
        // The flag is true for MPPT ratios and false for constant-voltage levels.
        plan.settle = default_tune_settle(plan.config, !o.levels);
    }
    const std::string port = bridge_port_name(o.device);

    Clock* clock = &SystemClock::instance();
    MonitoringRun::Environment env;
    if (o.device.simulated()) {
        auto kit = sim::offer_simulated_kit();
        // The simulated kit brings its own clock, and the loop's sleeps must run on that one. The
        // local kit ends with this block, but the copy in the lambda stays in env while clock
        // points into the kit.
        clock = &kit->clock();
        env.open_bridge = [kit](const std::string&) {
            return std::make_unique<SC18IM704PWJ>(QVR62471B::I2C_ADDR, kit->connect());
        };
    }
    StderrDialogs dialogs(err);
    std::optional<SourceTune> tune;
    // Built inside about_file so that a refused plan names the configuration file; the optional
    // lets the object outlive the lambda.
    about_file(o.config, [&] { tune.emplace(*clock, dialogs, env, plan); });

    // Installed before start() and kept until the function returns, so that a Ctrl-C in between
    // only raises a flag and cannot skip the restore.
    StopSignals signals;
    if (tune->start(port, MonitoringEntries{}) != MonitoringRun::StartResult::Started) {
        if (tune->run().restore_result() == MonitoringRun::Restore::Restored)
            err << "Registers restored.\n";
        return kDevice;
    }
    err << "Tuning " << plan.candidates.size()
        << " settings; Ctrl-C stops and restores the chip's registers.\n";
    if (!o.json) out << "SETTING            AVERAGE          SPREAD  RELATIVE\n";
    const bool progress_line = is_terminal(err);
    int stop_signal = 0;
    bool output_failed = false, done = false;
    // Index of the first result not printed yet. A row is printed once, against the best known at
    // that moment, and is not redrawn when a later setting wins.
    std::size_t shown = 0;
    while (true) {
        if (const int signal = StopSignals::received()) {
            stop_signal = signal;
            err << (progress_line ? "\n" : "") << "Stopping on " << StopSignals::name(signal)
                << "; restoring the chip's registers.\n";
            break;
        }
        const auto step = tune->step();
        for (; shown < tune->results().size(); ++shown) {
            if (!o.json) out << row_text(tune->results()[shown], tune->best()->average_w) << "\n";
            // Flushing row by row makes a closed pipe or a full disk show in out.good() just
            // below, while the measurement can still be cut short.
            out.flush();
        }
        if (!out.good()) {
            output_failed = true;
            err << "Standard output cannot be written any more; restoring the chip's registers.\n";
            break;
        }
        if (step == SourceTune::StepResult::Done) {
            done = true;
            break;
        }
        // The run ended by itself before the last setting: done stays false, which leads to
        // kDevice below unless an earlier return applies.
        if (step == SourceTune::StepResult::Ended) break;
        if (progress_line) {
            const auto& c = plan.candidates[tune->current()];
            // The carriage return rewrites the same line, and the trailing blanks cover what a
            // longer label left behind.
            err << "\r" << fixed_text(100 * tune->progress(), 0) << " %  "
                << (tune->settling() ? "settling at " : "measuring ") << c.label() << "      "
                << std::flush;
        }
        clock->sleep(MonitoringRun::PASS_INTERVAL);
    }
    if (progress_line && !stop_signal) err << "\r" << std::string(40, ' ') << "\r";
    tune->request_stop();
    const bool restored = tune->finish();
    if (restored) err << "Registers restored.\n";
    const auto end = tune->run().end_reason();
    // The order of the returns below is a ranking: a device problem hides an output failure, which
    // hides a stop signal. Ctrl-C (signal 2) therefore gives 130 when the registers were restored,
    // but 3 when they were not.
    const bool device_problem = !restored || end == MonitoringRun::EndReason::BridgeFailure ||
                                end == MonitoringRun::EndReason::ControlLost ||
                                end == MonitoringRun::EndReason::NoWindow ||
                                end == MonitoringRun::EndReason::Failure;
    if (device_problem) return kDevice;
    if (output_failed) {
#if !defined(_WIN32)
        // The handler only noted SIGPIPE, so the write failed instead of ending the process; 128 +
        // SIGPIPE is the status a shell shows for a program that this signal killed.
        if (StopSignals::received() == SIGPIPE) return 128 + SIGPIPE;
#endif
        return kBadInput;
    }
    if (stop_signal) return 128 + stop_signal;
    if (!done) return kDevice;

    // Only a completed run gets here, so a partial comparison neither names a winner nor writes
    // the output file.
    const auto best = *tune->best();
    if (o.output) {
        std::string best_text;
        // Uses the text read at the start: standard input could not be read again, and edits made
        // to the file during the measurement do not slip in.
        about_file(o.config, [&] { best_text = config_text_with(text, o.config, best.candidate); });
        write_file_atomically(*o.output, best_text);
    }
    if (o.json) {
        json::Json list = json::Json::array();
        for (const auto& m : tune->results()) list.push_back(json::tune_measurement(m, best.average_w));
        json::Json doc = {{"config", o.config}, {"settings", list},
                          {"best", json::tune_measurement(best, best.average_w)}};
        doc["output"] = o.output ? json::Json(*o.output) : json::Json(nullptr);
        json::print(out, doc);
    } else {
        out << "Best: " << best.candidate.label() << ", " << mw(best.average_w) << "\n";
        if (o.output) out << "Wrote " << *o.output << " with " << best.candidate.label() << ".\n";
    }
    // Without the flush a failed write could stay hidden in the buffer and the command would
    // report success.
    out.flush();
    return out.good() ? int{kOk} : int{kBadInput};
}

}  // namespace qvr::cli
