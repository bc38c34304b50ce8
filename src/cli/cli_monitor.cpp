#include "cli/cli_monitor.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "cli/cli_monitor_loop.h"
#include "cli/cli_signals.h"
#include "core/chip/qvr62471b.h"
#include "core/clock.h"
#include "core/messages.h"
#include "core/monitoring/monitoring_run.h"
#include "core/number_text.h"
#include "core/yaml_io.h"
#include "sim/sim_power_monitor.h"
#include "sim/simulated_port.h"

namespace qvr::cli {

namespace {

// The run's boxes as lines on standard error; the command line never asks for a file.
class ConsoleDialogs : public UserDialogs {
public:
    explicit ConsoleDialogs(std::ostream& err) : err_(err) {}
    void show_error(const std::string&, const std::string& text) override { err_ << text << "\n"; }
    void show_info(const std::string&, const std::string& text) override { err_ << text << "\n"; }
    std::optional<std::string> ask_save_file(const std::string&, const std::string&,
                                             const std::vector<FileType>&) override {
        return std::nullopt;
    }
    std::optional<std::string> ask_open_file(const std::vector<FileType>&) override {
        return std::nullopt;
    }
    void set_clipboard(const std::string&) override {}
    void console(const std::string& line) override { err_ << line << "\n"; }

private:
    std::ostream& err_;
};

// Option name, the entry it fills.
const std::pair<const char*, const char*> ENTRY_OPTIONS[] = {
    {"alpha-srclp", "ALPHA_SRCLP"}, {"alpha-srchp", "ALPHA_SRCHP"},
    {"alpha-load", "ALPHA_LOAD"},   {"i5v-cc", "I5V_CC"},
    {"rth0", "RTH0_MEAS"},          {"beta", "BETA_MEAS"},
    {"rdiv", "RDIV_MEAS"},          {"t0", "T0_MEAS"},
};

double number_option(const Options& o, const std::string& name) {
    const auto number = parse_number_text(*o.value(name));
    if (!number) throw UsageError("--" + name + " needs a number, not '" + *o.value(name) + "'");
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
    out << "  TEMP " << with_unit(d("TEMP_MEAS"), "degC") << "  STO "
        << with_unit(d("STO_MEAS"), "V") << "  SRC " << with_unit(d("SRC_MEAS"), "V") << "\n";
    out.flush();
}

}  // namespace

const std::vector<std::string>& monitor_valued_options() {
    static const std::vector<std::string> names = {
        "csv",        "duration", "samples", "config", "alpha-srclp", "alpha-srchp",
        "alpha-load", "i5v-cc",   "rth0",    "beta",   "rdiv",        "t0"};
    return names;
}

int cmd_monitor(const Options& o, std::ostream& out, std::ostream& err) {
    if (!o.positional.empty()) throw UsageError("monitor takes no arguments");
    if (auto backend = o.value("backend"); backend && *backend != "bridge")
        throw UsageError("monitor needs the kit's bridge: give --port NAME or --simulate");
    const auto port = o.value("port");
    const bool simulate = o.flag("simulate");
    if (port.has_value() == simulate) throw UsageError("give either --port NAME or --simulate");

    MonitoringEntries entries;
    for (const auto& [option, id] : ENTRY_OPTIONS) {
        if (o.value(option)) {
            number_option(o, option);
            entries[id] = *o.value(option);
        }
    }
    std::optional<Nanos> duration;
    if (o.value("duration")) {
        const double seconds = number_option(o, "duration");
        if (seconds <= 0) throw UsageError("--duration needs a positive number of seconds");
        duration = std::chrono::duration_cast<Nanos>(std::chrono::duration<double>(seconds));
    }
    std::optional<std::int64_t> max_samples;
    if (auto text = o.value("samples")) {
        max_samples = parse_integer_text(*text);
        if (!max_samples || *max_samples <= 0)
            throw UsageError("--samples needs a positive whole number, not '" + *text + "'");
    }

    Clock& clock = SystemClock::instance();
    MonitoringRun::Environment env;
    if (simulate) {
        // The kit paces its windows and its bytes as the real one does.
        auto kit = sim::offer_simulated_kit();
        env.open_bridge = [kit](const std::string&) {
            return std::make_unique<SC18IM704PWJ>(QVR62471B::I2C_ADDR, kit->connect());
        };
    }
    if (auto config = o.value("config")) {
        read_yaml_file(*config);  // a bad file is refused before the chip is touched
        env.write_configuration = [file = *config] { return read_yaml_file(file); };
    }
    MonitoringRun::Logging logging;
    if (auto csv = o.value("csv")) {
        std::filesystem::path stem(*csv);
        stem.replace_extension();
        logging = {true, DataLogFiles{*csv, stem.string() + "_config.txt"}};
    }

    ConsoleDialogs dialogs(err);
    StopSignals signals;
    MonitoringRun run(clock, dialogs, env);
    const auto started = run.start(simulate ? SIMULATED_PORT_NAME : *port, entries, logging);
    if (started != MonitoringRun::StartResult::Started) {
        if (run.restore_result() == MonitoringRun::Restore::Restored)
            err << "Registers restored.\n";
        return kDevice;
    }
    err << "Monitoring; Ctrl-C stops and restores the chip's registers.\n";
    const MonitorLimits limits{duration, max_samples};
    return drive_monitor_run(run, clock, limits, out, err, print_sample) ? kOk : kDevice;
}

}  // namespace qvr::cli
