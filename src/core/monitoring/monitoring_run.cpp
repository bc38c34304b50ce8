#include "core/monitoring/monitoring_run.h"

#include <ctime>
#include <filesystem>

#include "core/chip/qvr62471b.h"
#include "core/controller/qvr62471b_controller.h"
#include "core/errors.h"
#include "core/messages.h"
#include "core/number_text.h"
#include "core/transport/confirmed_read.h"
#include "core/transport/connection_failure.h"

namespace qvr {

namespace {

using Chip = QVR62471B;
const auto& REG = Chip::REG;

// The register traffic of a monitoring run, in one place.
constexpr std::uint8_t APM_ALL_POWER_233 = 31;  // all four monitors, power mode, 233 ms
constexpr int TEMP_COLDEST = 255;               // cold thresholds at their lowest temperature
constexpr int TEMP_HOTTEST = 2;                 // hot thresholds at their highest
constexpr int MPPT_RATIO_FOR_RESERVED = 50;

// The entries the run needs as numbers, in the order they are checked.
constexpr std::array<const char*, 5> CHECKED_ENTRIES = {"RTH0_MEAS", "RDIV_MEAS", "T0_MEAS",
                                                        "BETA_MEAS", "I5V_CC"};

bool is_bridge_failure(const std::exception& e) {
    return dynamic_cast<const BridgePortError*>(&e) || dynamic_cast<const BridgeTimeout*>(&e);
}

// Registers whose value the chip keeps, so a restore can be confirmed by reading them back.
bool chip_keeps(const Register& r) {
    return r.stores_writes();
}

// Whether `image` holds every register the way a run's set-up leaves it.
bool holds_monitoring_set_up(const std::vector<std::uint8_t>& image) {
    const auto irq = Chip::IRQENx_setter({"APMDONE"});
    const std::pair<int, int> set_up[] = {
        {REG.APM, APM_ALL_POWER_233},   {REG.APMACC, Chip::APMACC_setter(1)},
        {REG.TEMPPROTECT, Chip::TEMPPROTECT_setter(true)},
        {REG.TEMPCOLDCH, TEMP_COLDEST}, {REG.TEMPHOTCH, TEMP_HOTTEST},
        {REG.TEMPCOLDDIS, TEMP_COLDEST}, {REG.TEMPHOTDIS, TEMP_HOTTEST},
        {REG.IRQEN0, irq[0]},           {REG.IRQEN1, irq[1]},
        {REG.CTRL, 1}};
    for (const auto& [address, value] : set_up)
        if (static_cast<std::size_t>(address) >= image.size() || image[address] != value)
            return false;
    return true;
}

std::string hex_byte(int v) {
    static const char* digits = "0123456789ABCDEF";
    return std::string("0x") + digits[(v >> 4) & 0xF] + digits[v & 0xF];
}

}  // namespace

std::optional<std::array<int, 2>> monitoring_source_pair(int srcregu0, int srcregu1) {
    if (Chip::SRCREGU0_to_vreg_mode(srcregu0) != Value("MPPT") ||
        Chip::SRCREGU1_to_mppt_period(srcregu1) != Value(116))
        return std::nullopt;
    Value ratio = Chip::SRCREGU0_to_mppt_ratio(srcregu0);
    if (ratio == Value("Reserved")) ratio = MPPT_RATIO_FOR_RESERVED;
    return Chip::SRCREGUx_MPPT_setter(ratio, MONITORING_APM_WINDOW,
                                      Chip::SRCREGU1_to_mppt_wait(srcregu1));
}

std::string monitoring_no_window_message() {
    const double seconds = std::chrono::duration<double>(MonitoringRun::NO_WINDOW_LIMIT).count();
    return "Monitoring stopped: no monitor window for " + fixed_text(seconds, 3) +
           " s; the chip no longer signals its results. Check its supply and write its "
           "configuration again.";
}

std::string local_timestamp_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
}

MonitoringRun::MonitoringRun(Clock& clock, UserDialogs& dialogs, Environment environment)
    : clock_(clock), dialogs_(dialogs), env_(std::move(environment)) {
    if (!env_.open_bridge) {
        env_.open_bridge = [](const std::string& port) {
            return std::make_unique<SC18IM704PWJ>(Chip::I2C_ADDR, port);
        };
    }
    if (!env_.local_timestamp) env_.local_timestamp = local_timestamp_now;
    if (env_.while_waiting) {
        env_.open_bridge = [open = env_.open_bridge, hook = env_.while_waiting](const std::string& port) {
            auto bridge = open(port);
            if (bridge) bridge->set_wait_hook(hook);
            return bridge;
        };
    }
}

MonitoringRun::~MonitoringRun() {
    try {
        finish();
    } catch (...) {
    }
}

std::optional<DataLogFiles> MonitoringRun::log_files() const {
    if (!log_) return std::nullopt;
    return log_->files();
}

MonitoringRun::StartResult MonitoringRun::check_start(const std::string& port,
                                                      const MonitoringEntries& entries) {
    if (active()) return StartResult::AlreadyRunning;
    bad_entry_.clear();
    if (port.empty()) {
        dialogs_.show_error("Error", MONITORING_NO_PORT);
        return StartResult::NoPort;
    }
    for (const char* id : CHECKED_ENTRIES) {
        if (!entry_number(entries[id])) {
            bad_entry_ = id;
            dialogs_.show_error("Error", monitoring_entry_name(id) + MONITORING_BAD_ENTRY_SUFFIX);
            return StartResult::BadEntry;
        }
    }
    return StartResult::Started;
}

MonitoringRun::StartResult MonitoringRun::start(const std::string& port,
                                                const MonitoringEntries& entries,
                                                const Logging& logging) {
    if (const StartResult checked = check_start(port, entries); checked != StartResult::Started)
        return checked;
    // The four thermistor numbers and the charging current hold for the whole run. A factor
    // that is not a number counts as 0: that converter then shows 0 W.
    settings_ = SampleSettings{};
    settings_.rth0 = *entry_number(entries.RTH0_MEAS);
    settings_.rdiv = *entry_number(entries.RDIV_MEAS);
    settings_.t0 = *entry_number(entries.T0_MEAS);
    settings_.beta = *entry_number(entries.BETA_MEAS);
    settings_.i5v_cc_mA = *entry_number(entries.I5V_CC);
    settings_.alphas = {entry_number(entries.ALPHA_SRCLP).value_or(0.0),
                        entry_number(entries.ALPHA_SRCHP).value_or(0.0),
                        entry_number(entries.ALPHA_LOAD).value_or(0.0)};

    state_ = State::Running;
    end_reason_ = EndReason::None;
    port_ = port;
    backup_.clear();
    restore_ = false;
    restore_result_ = Restore::None;
    unrestored_.clear();
    passes_ = 0;
    restore_sent_ = false;
    samples_ = 0;
    last_sample_.reset();
    log_.reset();
    logging_switched_off_ = false;
    stop_on_log_failure_ = logging.stop_on_failure;
    log_failure_.clear();
    try {
        bridge_ = env_.open_bridge(port);
        prepare();
    } catch (const Error& e) {
        if (is_bridge_failure(e)) {
            bridge_failure(e);
        } else {
            state_ = State::Stopping;
            end_reason_ = EndReason::Failure;
            dialogs_.show_error("Error", std::string("Monitoring could not start: ") + e.what());
        }
        finish();
        return StartResult::Failed;
    }
    // The charger's overdischarge threshold as the user had it before monitoring.
    try {
        settings_.vovdis = Chip::VOVDIS_to_voltage(backup_.at(REG.VOVDIS.address)).as_double();
    } catch (const std::exception&) {
    }

    processor_.start();
    record_.init();
    log_context_ = DataLogContext{};
    try {
        start_data_log(logging);
    } catch (const BridgeFailure& e) {
        bridge_failure(e);
        finish();
        return StartResult::Failed;
    }
    // The run's start as the log records it: after the user has chosen the file.
    log_context_.timestamp_at_start = env_.local_timestamp();
    return StartResult::Started;
}

void MonitoringRun::prepare() {
    // The bridge's GPIO must be configured before the chip's interrupt line can be read.
    bridge_->gpio_port_setup();
    // Only a confirmed image may ever be written back into the chip.
    const auto found = QVR62471B_Controller::read_register_backup(*bridge_);
    // After a restore that failed, what the chip holds may be that run's set-up: it is owed the
    // image saved before that run, not its present registers.
    backup_ = owed_image_ ? *owed_image_ : found;
    if (!owed_image_ && holds_monitoring_set_up(found)) dialogs_.console(MONITORING_FOUND_SET_UP);
    restore_ = true;
    // What the chip holds before the set-up: its present registers, or the configuration measured.
    std::vector<std::uint8_t> expected = found;
    if (env_.configure) {
        const auto written = env_.configure(*bridge_);
        for (std::size_t a = 0; a < written.size() && a < expected.size(); ++a)
            expected[a] = written[a];
    }

    set_up_ = expected;
    const auto write = [this](int address, int value) {
        bridge_->write_register(address, value);
        set_up_.at(static_cast<std::size_t>(address)) = static_cast<std::uint8_t>(value);
    };
    write(REG.APM.address, APM_ALL_POWER_233);
    write(REG.APMACC.address, Chip::APMACC_setter(1));
    write(REG.TEMPPROTECT.address, Chip::TEMPPROTECT_setter(true));
    // Thermal protection must not stop the converters while the user measures them.
    write(REG.TEMPCOLDCH.address, TEMP_COLDEST);
    write(REG.TEMPHOTCH.address, TEMP_HOTTEST);
    write(REG.TEMPCOLDDIS.address, TEMP_COLDEST);
    write(REG.TEMPHOTDIS.address, TEMP_HOTTEST);

    // The source pair is acted on, so it must match what the chip was confirmed to hold.
    const int srcregu0 = REG.SRCREGU0.address;
    const auto src = read_confirmed(*bridge_, [&]() -> std::optional<RegisterImage> {
        auto pair = bridge_->read_image(srcregu0, 2);
        if (pair[0] != expected.at(srcregu0) || pair[1] != expected.at(srcregu0 + 1))
            return std::nullopt;
        return pair;
    });
    if (const auto pair = monitoring_source_pair(src[0], src[1])) {
        bridge_->write_n_registers(srcregu0, {(*pair)[0], (*pair)[1]});
        set_up_.at(srcregu0) = static_cast<std::uint8_t>((*pair)[0]);
        set_up_.at(srcregu0 + 1) = static_cast<std::uint8_t>((*pair)[1]);
    }
    clock_.sleep(std::chrono::milliseconds(100));

    const auto irq = Chip::IRQENx_setter({"APMDONE"});
    write(REG.IRQEN0.address, irq[0]);
    write(REG.IRQEN1.address, irq[1]);
    bridge_->read_register(REG.IRQFLG1.address);  // clears a flag left from before
    write(REG.CTRL.address, 1);                   // the chip takes the registers' configuration
    last_window_ = clock_.now();
}

void MonitoringRun::start_data_log(const Logging& logging) {
    if (!logging.enabled) return;
    DataLogFiles files;
    if (logging.log) {
        files = logging.log->files();
    } else if (logging.files) {
        files = *logging.files;
    } else {
        std::string dir = env_.initial_dir;
        if (dir.empty()) {
            std::error_code ec;
            dir = std::filesystem::current_path(ec).string();
        }
        const auto chosen = dialogs_.ask_save_file(dir, ".csv", {{"CSV files", "*.csv"}});
        if (!chosen) {
            logging_switched_off_ = true;
            return;
        }
        files = data_log_files_for(*chosen);
    }
    // The configuration text records the chip as prepared for monitoring.
    try {
        for (const char* name : DATA_LOG_RAW_REGISTERS) {
            const int address = REG.get_by_name(name)->address;
            log_context_.raw_registers.emplace_back(name, confirmed_register(address));
        }
    } catch (const BridgeFailure& e) {
        log_context_.raw_registers.clear();
        // Unexpected bytes even on a settled line are a device problem, and so is any failure
        // in a run that must not go on without its log.
        if (e.cause() == LinkFailure::StrayBytes || logging.stop_on_failure) throw;
        logging_switched_off_ = true;
        return;
    } catch (const std::exception&) {
        // No log for this run; a bridge that stopped answering fails the next pass.
        log_context_.raw_registers.clear();
        logging_switched_off_ = true;
        return;
    }
    log_context_.alphas = settings_.alphas;
    log_context_.rth0 = settings_.rth0;
    log_context_.t0 = settings_.t0;
    log_context_.beta = settings_.beta;
    log_context_.rdiv = settings_.rdiv;
    log_context_.write_configuration = env_.write_configuration;
    if (logging.log) {
        log_ = logging.log;
        return;
    }
    try {
        auto log = std::make_shared<DataLog>(files);
        log->open();
        log_ = std::move(log);
    } catch (const Error& e) {
        logging_switched_off_ = true;
        dialogs_.show_error(
            "Error", std::string("Data logging stopped: ") + e.what() + "\nMonitoring goes on.");
    }
}

std::uint8_t MonitoringRun::confirmed_register(int address) {
    // The run knows what the chip holds after its set-up: a value that agrees is confirmed.
    // Another one (a register that does not keep what was written, or a stray byte) must read
    // the same twice on a quiet line, once more on a settled one, or it is a device problem.
    const std::uint8_t value = bridge_->read_register(address);
    const auto at = static_cast<std::size_t>(address);
    if (at < set_up_.size() && value == set_up_[at]) return value;
    return read_agreeing_image(*bridge_, address, 1, [](int) { return true; }).at(0);
}

MonitoringRun::PassResult MonitoringRun::poll_once() {
    if (state_ != State::Running) return PassResult::Ended;
    // What the user asked for during the pause between passes.
    if (passes_++ > 0) apply_pending_resets();
    try {
        if (stop_wanted_now()) return PassResult::Ended;
        if ((bridge_->gpio_state() & 1) == 0) {
            // Only an interrupt line that stays low counts: after a pause of the passes (a box
            // open in the window) the chip has kept measuring and its line is up.
            if (clock_.now() - last_window_ < NO_WINDOW_LIMIT) return PassResult::NoData;
            state_ = State::Stopping;
            end_reason_ = EndReason::NoWindow;
            dialogs_.show_error("Error", monitoring_no_window_message());
            return PassResult::Ended;
        }
        last_window_ = clock_.now();
        if (stop_wanted_now()) return PassResult::Ended;
        bridge_->read_register(REG.IRQFLG1.address);  // acknowledges the window
        if (stop_wanted_now()) return PassResult::Ended;
        if ((bridge_->read_register(REG.CTRL.address) & 1) == 0) {
            state_ = State::Stopping;
            end_reason_ = EndReason::ControlLost;
            dialogs_.show_error("Error", MONITORING_GPIO_CONTROL);
            return PassResult::Ended;
        }
        if (stop_wanted_now()) return PassResult::Ended;
        take_sample();
        return PassResult::Sample;
    } catch (const Error& e) {
        if (is_bridge_failure(e)) {
            bridge_failure(e);
        } else {
            // Nothing else is expected here; stop cleanly so that the chip is restored.
            state_ = State::Stopping;
            end_reason_ = EndReason::Failure;
            dialogs_.show_error("Error", std::string("Monitoring stopped: ") + e.what());
        }
        return PassResult::Ended;
    }
}

void MonitoringRun::take_sample() {
    const auto bytes = bridge_->read_n_registers(REG.APM0BSTLP.address, 15);
    const Nanos t_current = clock_.now();
    const std::uint8_t chg5v = bridge_->read_register(REG.CHG5V.address);
    std::array<std::uint8_t, 15> burst{};
    std::copy_n(bytes.begin(), burst.size(), burst.begin());
    last_sample_ = processor_.process(burst, chg5v, t_current, settings_, displays_, record_);
    last_record_ = record_;
    ++samples_;

    if (!log_) {
        record_.init();
        return;
    }
    if (record_["TIME"] == Value(0)) return;  // the first sample has no elapsed time yet
    try {
        log_->append(record_, log_context_);
    } catch (const Error& e) {
        const int kept = log_->rows();
        log_->close();
        log_.reset();
        if (stop_on_log_failure_) {
            log_failure_ = std::string("Data logging failed: ") + e.what() + "; " +
                           std::to_string(kept) + " rows kept.";
            logging_switched_off_ = true;
            dialogs_.show_error("Error", log_failure_);
            request_stop();
            return;
        }
        // The run goes on and the rows already written stay; the user hears of it once.
        logging_switched_off_ = true;
        dialogs_.show_error(
            "Error", std::string("Data logging stopped: ") + e.what() + "\nMonitoring goes on.");
    }
}

void MonitoringRun::apply_pending_resets() {
    if (reset_power_average_) {
        processor_.reset_power_average();
        reset_power_average_ = false;
    }
    if (reset_energy_accumulator_) {
        processor_.reset_energy_accumulator(clock_.now());
        reset_energy_accumulator_ = false;
    }
}

bool MonitoringRun::stop_wanted_now() {
    if (!stop_wanted_ || !stop_wanted_()) return false;
    request_stop();
    return true;
}

void MonitoringRun::request_stop() {
    if (state_ == State::Running) {
        state_ = State::Stopping;
        end_reason_ = EndReason::Stopped;
    }
}

bool MonitoringRun::set_source_regulation(int srcregu0, int srcregu1) {
    if (state_ != State::Running) return false;
    const auto pair = monitoring_source_pair(srcregu0, srcregu1)
                          .value_or(std::array<int, 2>{srcregu0, srcregu1});
    try {
        bridge_->write_n_registers(REG.SRCREGU0.address, {pair[0], pair[1]});
        return true;
    } catch (const Error& e) {
        if (!is_bridge_failure(e)) throw;
        bridge_failure(e);
        return false;
    }
}

void MonitoringRun::reset_power_average(bool from_run) {
    reset_power_average_ = true;
    if (!from_run)
        for (const char* id :
             {"APM_W_AVG_SRCLP", "APM_W_AVG_SRCHP", "APM_W_AVG_LOAD", "APM_W_AVG_CHG5V"})
            displays_[id] = "0";
}

void MonitoringRun::reset_energy_accumulator(bool from_run) {
    reset_energy_accumulator_ = true;
    if (!from_run)
        for (const char* id :
             {"APM_J_ACC_SRCLP", "APM_J_ACC_SRCHP", "APM_J_ACC_LOAD", "APM_J_ACC_CHG5V"})
            displays_[id] = "0";
}

void MonitoringRun::bridge_failure(const std::exception& e) {
    dialogs_.console(e.what());
    if (const auto* failure = dynamic_cast<const BridgeFailure*>(&e))
        dialogs_.show_error_details("Error", ERROR_I2C_NOT_CONNECTED,
                                    connection_failure_detail(*failure));
    else
        dialogs_.show_error("Error", ERROR_I2C_NOT_CONNECTED);
    state_ = State::Stopping;
    end_reason_ = EndReason::BridgeFailure;
    // A port that lost a reply may still deliver it late, into the next exchange: the restore
    // opens the port afresh.
    bridge_.reset();
}

bool MonitoringRun::finish() {
    if (!active()) return false;
    if (state_ == State::Running) end_reason_ = EndReason::Stopped;
    state_ = State::Stopping;
    if (restore_) {
        // Owed until the chip reads back equal to it, also when the restore ends in a throw.
        owed_image_ = backup_;
        try {
            restore_registers();
            if (restore_result_ == Restore::Restored) owed_image_.reset();
        } catch (...) {
            cleanup();
            throw;
        }
    }
    cleanup();
    return restore_result_ == Restore::Restored;
}

void MonitoringRun::restore_registers() {
    // A bridge write is never confirmed: only reading the registers back tells that the chip
    // has its own configuration again, with its thermal protection.
    const Nanos deadline = clock_.now() + RESTORE_RETRY_TIME;
    std::string failure;
    for (int attempt = 1; !try_restore(failure) && attempt < RESTORE_ATTEMPTS && clock_.now() < deadline;
         ++attempt)
        clock_.sleep(RESTORE_RETRY_PAUSE);
    report_restore(failure);
}

bool MonitoringRun::try_restore(std::string& failure) {
    failure.clear();
    unrestored_.clear();
    try {
        if (!bridge_) bridge_ = env_.open_bridge(port_);
        bridge_->write_n_registers(0, std::vector<int>(backup_.begin(), backup_.end()));
        restore_sent_ = true;
        std::vector<bool> kept(backup_.size());
        for (const Register& r : REG.get_register_list())
            if (static_cast<std::size_t>(r.address) < kept.size() && chip_keeps(r))
                kept[static_cast<std::size_t>(r.address)] = true;
        const auto back = read_back_written(*bridge_, 0, backup_, [&](int address) {
            return kept[static_cast<std::size_t>(address)];
        });
        for (const Register& r : REG.get_register_list()) {
            const auto a = static_cast<std::size_t>(r.address);
            if (a < backup_.size() && chip_keeps(r) && back.at(a) != backup_[a])
                unrestored_.push_back(r.name + " (reads " + hex_byte(back.at(a)) + ", saved " +
                                      hex_byte(backup_[a]) + ")");
        }
        restore_result_ = unrestored_.empty() ? Restore::Restored : Restore::Differs;
        if (restore_result_ == Restore::Restored) return true;
    } catch (const Error& e) {
        if (!is_bridge_failure(e)) throw;
        failure = e.what();
        const auto* link = dynamic_cast<const BridgeFailure*>(&e);
        restore_result_ = link && link->cause() == LinkFailure::StrayBytes ? Restore::Unconfirmed
                                                                          : Restore::NoAnswer;
    }
    bridge_.reset();  // the next try on a fresh port
    return false;
}

void MonitoringRun::report_restore(const std::string& failure) {
    switch (restore_result_) {
        case Restore::Restored:
            if (end_reason_ == EndReason::BridgeFailure)
                dialogs_.show_info("Info", MONITORING_RESTORED_AFTER_FAILURE);
            break;
        case Restore::Differs: {
            std::string list;
            for (const auto& r : unrestored_) list += (list.empty() ? "" : ", ") + r;
            dialogs_.show_error(
                "Error", "The chip's registers were not all restored. Not restored: " + list +
                             ".\nWrite the chip's configuration again.");
            break;
        }
        case Restore::NoAnswer:
            dialogs_.console(failure);
            dialogs_.show_error("Error",
                                restore_sent_ ? MONITORING_NOT_CONFIRMED : MONITORING_NOT_RESTORED);
            break;
        case Restore::Unconfirmed:
            dialogs_.console(failure);
            dialogs_.show_error("Error", MONITORING_RESTORE_UNCONFIRMED);
            break;
        case Restore::None:
            break;
    }
}

void MonitoringRun::cleanup() {
    reset_energy_accumulator(true);
    reset_power_average(true);
    if (log_) log_->close();
    log_.reset();
    bridge_.reset();  // closes the port
    restore_ = false;
    state_ = State::Idle;
}

}  // namespace qvr
