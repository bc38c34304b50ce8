#include "cli/cli_monitor.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "cli/cli_monitor_loop.h"
#include "cli/cli_signals.h"
#include "cli/command_line.h"
#include "core/json/json_writer.h"
#include "core/chip/qvr62471b.h"
#include "core/clock.h"
#include "core/messages.h"
#include "core/monitoring/data_log_files.h"
#include "core/monitoring/monitoring_run.h"
#include "core/number_text.h"
#include "core/yaml_io.h"
#include "sim/sim_power_monitor.h"
#include "sim/simulated_port.h"

namespace qvr::cli {

namespace {

// The run's boxes as lines on standard error; the command line never asks for a file.
class ConsoleDialogs : public NoFileDialogs {
public:
    explicit ConsoleDialogs(std::ostream& err) : err_(err) {}
    void show_error(const std::string&, const std::string& text) override {
        err_ << text << "\n";
        errors.push_back(text);
    }
    void show_info(const std::string&, const std::string& text) override { err_ << text << "\n"; }
    void console(const std::string& line) override { err_ << line << "\n"; }

    // The errors shown, in order: what `--json` reports once more as one object.
    std::vector<std::string> errors;

private:
    std::ostream& err_;
};

// Option name, the calibration entry it fills.
struct EntryOption {
    const char* name;
    std::optional<std::string> MonitorOptions::*value;
    const char* id;
    const char* description;
    const char* unit;
};
const EntryOption ENTRY_OPTIONS[] = {
    {"alpha-srclp", &MonitorOptions::alpha_srclp, "ALPHA_SRCLP", "low-power boost calibration",
     "W"},
    {"alpha-srchp", &MonitorOptions::alpha_srchp, "ALPHA_SRCHP", "high-power boost calibration",
     "W"},
    {"alpha-load", &MonitorOptions::alpha_load, "ALPHA_LOAD", "buck calibration", "W"},
    {"i5v-cc", &MonitorOptions::i5v_cc, "I5V_CC", "5 V charger current", "MA"},
};

double number_option(const std::string& name, const std::string& text) {
    const auto number = parse_number_text(text);
    if (!number) throw UsageError("--" + name + " needs a number, not '" + text + "'");
    return *number;
}

// "12.30E-3 " and a unit: "12.30E-3 W"; "0" gives "0 W"; "n/a" stays as it is.
std::string with_unit(std::string text, const char* unit) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text == NOT_AVAILABLE ? text : text + " " + unit;
}

void print_sample(std::ostream& out, const MonitoringRun& run) {
    auto d = [&](const char* id) { return run.display(id); };
    auto converter = [&](const char* label, const std::string& key) {
        out << "  " << label << " " << with_unit(d(("APM_W_" + key).c_str()), "W") << " avg "
            << with_unit(d(("APM_W_AVG_" + key).c_str()), "W") << " "
            << with_unit(d(("APM_J_ACC_" + key).c_str()), "J");
    };
    out << fixed_text(run.last_sample()->elapsed_s, 3) << " s";
    converter("SRCLP", "SRCLP");
    converter("SRCHP", "SRCHP");
    converter("BOOSTS", "SRC");
    converter("LOAD", "LOAD");
    out << "  CHG5V " << d("CHG5V_TIME") << " % " << with_unit(d("APM_W_CHG5V"), "W") << " avg "
        << with_unit(d("APM_W_AVG_CHG5V"), "W") << " " << with_unit(d("APM_J_ACC_CHG5V"), "J");
    out << "  TEMP " << with_unit(d("TEMP_MEAS"), "°C") << "  STO "
        << with_unit(d("STO_MEAS"), "V") << "  SRC " << with_unit(d("SRC_MEAS"), "V") << "\n";
    out.flush();
}

}  // namespace

void add_monitor_command(CommandLine& line) {
    auto o = std::make_shared<MonitorOptions>();
    auto& command = line.add(
        "monitor",
        "monitor the chip's power, one line per sample, until Ctrl-C, the duration or the number "
        "of samples, then restore its registers",
        [o](Io& io) { return cmd_monitor(*o, io.out, io.err); });
    add_device_options(command, o->device, false);
    add_text_option(command, "--csv", o->csv,
                    "log every sample into FILE and the settings into FILE's stem + _config.txt",
                    "FILE");
    add_text_option(command, "--duration", o->duration, "stop after this time", "SECONDS");
    add_text_option(command, "--samples", o->samples, "stop after N samples", "N");
    add_text_option(command, "--config", o->config,
                    "the configuration the data log's settings are taken from", "FILE.yaml");
    for (const auto& entry : ENTRY_OPTIONS)
        add_text_option(command, std::string("--") + entry.name, (*o).*entry.value,
                        entry.description, entry.unit)
            ->group("Calibration");
    add_thermistor_options(command, o->thermistor);
    command.add_flag("--json", o->json,
                     "print one JSON object per sample (JSON Lines; keys in the README)");
}

int cmd_monitor(const MonitorOptions& o, std::ostream& out, std::ostream& err) {
    // Monitoring polls the bridge's interrupt line: the kit's bridge alone can do it.
    if (o.device.backend && *o.device.backend != "bridge")
        throw UsageError("monitor needs the kit's bridge: give --port NAME or --simulate");
    const bool simulate = o.device.simulated();
    const std::string port = bridge_port_name(o.device);

    MonitoringEntries entries;
    for (const auto& entry : ENTRY_OPTIONS) {
        if (const auto& text = o.*entry.value) {
            number_option(entry.name, *text);
            entries[entry.id] = *text;
        }
    }
    o.thermistor.for_each_given(
        [&](const std::string& id, const std::string& text) { entries[id + "_MEAS"] = text; });
    std::optional<Nanos> duration;
    if (o.duration) {
        const double seconds = number_option("duration", *o.duration);
        if (!(seconds > 0)) throw UsageError("--duration needs a positive number of seconds");
        duration = nanos_from_seconds(seconds);
    }
    std::optional<std::int64_t> max_samples;
    if (const auto& text = o.samples) {
        max_samples = parse_integer_text(*text);
        if (!max_samples || *max_samples <= 0)
            throw UsageError("--samples needs a positive whole number, not '" + *text + "'");
    }

    Clock* clock = &SystemClock::instance();
    MonitoringRun::Environment env;
    if (simulate) {
        // The kit paces its windows and its bytes as the real one does, on its own time, which
        // `speed:N` runs faster: the run keeps that time, so its log reads in the kit's time.
        auto kit = sim::offer_simulated_kit();
        clock = &kit->clock();
        env.open_bridge = [kit](const std::string&) {
            return std::make_unique<SC18IM704PWJ>(QVR62471B::I2C_ADDR, kit->connect());
        };
    }
    if (const auto& config = o.config) {
        read_yaml_file(*config);  // a bad file is refused before the chip is touched
        env.write_configuration = [file = *config] { return read_yaml_file(file); };
    }
    MonitoringRun::Logging logging;
    if (const auto& csv = o.csv) {
        // Opened before the chip is touched: a path that cannot take the log is refused while
        // the chip still has the user's settings. Closing it removes a file left empty.
        logging.enabled = true;
        logging.log = std::make_shared<DataLog>(data_log_files_named(*csv));
        logging.log->open();
        logging.stop_on_failure = true;
    }

    ConsoleDialogs dialogs(err);
    StopSignals signals;
    MonitoringRun run(*clock, dialogs, env);
    // With --json a failure ends with the error object every command prints: the run's own
    // messages, the cause first.
    const auto finished = [&](int status) {
        if (o.json && (status == kDevice || status == kBadInput)) {
            std::string message;
            for (const auto& text : dialogs.errors) message += (message.empty() ? "" : "\n") + text;
            if (message.empty())
                message = status == kBadInput ? "Standard output cannot be written any more."
                                              : "Monitoring failed.";
            json::print(err, json::error(message, std::nullopt, std::nullopt, status));
        }
        return status;
    };
    const auto started = run.start(port, entries, logging);
    if (started != MonitoringRun::StartResult::Started) {
        if (run.restore_result() == MonitoringRun::Restore::Restored)
            err << "Registers restored.\n";
        return finished(kDevice);
    }
    err << "Monitoring; Ctrl-C stops and restores the chip's registers.\n";
    const MonitorLimits limits{duration, max_samples};
    const SamplePrinter json_lines = [](std::ostream& o, const MonitoringRun& r) {
        json::print(o, json::monitor_sample(r.last_record(), r.displays()));
    };
    const int status =
        drive_monitor_run(run, *clock, limits, out, err, o.json ? json_lines : print_sample);
    // A data log that could not be written ended the run; its message names the rows kept.
    if (!run.log_failure().empty() && status != kDevice) return finished(kBadInput);
    return finished(status);
}

}  // namespace qvr::cli
