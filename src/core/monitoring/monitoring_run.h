// One monitoring run of the chip's average power monitor, without widgets: the chip's
// preparation, the passes that poll its interrupt line and take samples, the resets, and the
// restore of the registers it saved. A front end drives it one pass at a time:
//
//   start(port, entries, logging)      saves the registers and prepares the chip
//   poll_once(), then PASS_INTERVAL    repeated while it returns something other than Ended;
//                                      the window runs passes from a timer, so it stays
//                                      responsive; the command line sleeps between them
//   request_stop()                     the user's click: the run ends after its current pass
//   finish()                           writes the saved registers back, reads them back to be
//                                      sure, and cleans up; always safe, also after a failure
//                                      or from a window being closed
//
// The object lives as long as the Monitoring tab: reset requests made between runs stay
// pending for the next one, and the labels keep their last texts.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/form/user_dialogs.h"
#include "core/monitoring/data_log.h"
#include "core/monitoring/monitoring_entries.h"
#include "core/monitoring/sample_processing.h"
#include "core/transport/sc18im704pwj.h"

namespace qvr {

// Texts the run shows in its boxes.
inline constexpr const char* MONITORING_NO_PORT = "Please select a COM port.";
inline constexpr const char* MONITORING_BAD_ENTRY_SUFFIX =
    " must be a value that can be converted to float.\nResetting to default value.";
inline constexpr const char* MONITORING_GPIO_CONTROL =
    "I2C monitoring failed. The QVR reverted to GPIO control. Please check the I2C write "
    "sequence.";
// After a lost connection the run still puts the chip back when the kit answers again.
inline constexpr const char* MONITORING_RESTORED_AFTER_FAILURE =
    "The kit answered again: the chip's registers were restored.";
// When it does not, the user must know that the thermal protection may be off. Whether the
// saved registers were ever sent is known; whether they reached the chip is not.
inline constexpr const char* MONITORING_NOT_RESTORED =
    "The chip's registers could not be restored: the kit does not answer.\nThe saved registers "
    "could not be sent in full. The chip may still hold its monitoring set-up, with the "
    "temperature "
    "thresholds at their extremes (thermal protection off), until it is written again.";
inline constexpr const char* MONITORING_NOT_CONFIRMED =
    "The chip's registers could not be restored: the kit does not answer.\nThe saved registers "
    "were sent, but could not be read back. The chip may still hold its monitoring set-up, with "
    "the temperature thresholds at their extremes (thermal protection off), until it is written "
    "again.";

// The saved registers were written back, but reading them back was disturbed every time.
inline constexpr const char* MONITORING_RESTORE_UNCONFIRMED =
    "The chip's saved registers were written back, but reading them back was disturbed by "
    "unexpected bytes on the line, so the restore is not confirmed.\nRead the chip's registers "
    "again, or write its configuration again.";

// On the console when a run finds the chip set up for monitoring already, with no image owed
// from an earlier run of this program: a restore failed elsewhere (another process of the
// command line, or a window closed since), and what this run can restore is only that set-up.
inline constexpr const char* MONITORING_FOUND_SET_UP =
    "The chip already holds the monitoring set-up (thermal protection off): an earlier run's "
    "restore may have failed. This run can only restore the registers as it found them; write "
    "the chip's configuration to give it its own settings back.";

class MonitoringRun {
public:
    // The pause between two passes: the interrupt line is polled several times per window.
    static constexpr Nanos PASS_INTERVAL = std::chrono::milliseconds(50);

    enum class State { Idle, Running, Stopping };
    enum class StartResult { Started, AlreadyRunning, NoPort, BadEntry, Failed };
    enum class PassResult { NoData, Sample, Ended };
    // NoWindow: the chip stopped signalling completed monitor windows (NO_WINDOW_LIMIT).
    enum class EndReason { None, Stopped, ControlLost, NoWindow, BridgeFailure, Failure };
    // What the end of a run did with the registers saved at its start. Restored means written
    // and read back equal; Differs: the chip answered but some registers hold other values;
    // NoAnswer: the kit could not be reached, the chip keeps its monitoring set-up;
    // Unconfirmed: written, but no read-back could be trusted (unexpected bytes on the line).
    enum class Restore { None, Restored, Differs, NoAnswer, Unconfirmed };

    // A restore that fails is tried again, at most RESTORE_ATTEMPTS times in all and none
    // started after RESTORE_RETRY_TIME, with this pause between the tries: a reply lost once,
    // or an adapter plugged back at once, still gets the chip protected.
    static constexpr int RESTORE_ATTEMPTS = 3;
    static constexpr Nanos RESTORE_RETRY_TIME = std::chrono::seconds(3);
    static constexpr Nanos RESTORE_RETRY_PAUSE = std::chrono::milliseconds(500);

    // A chip that signals no monitor window for this long has stopped measuring (its monitor
    // off, or the chip back on its pins with CTRL misreading): the run ends as a device problem
    // instead of waiting for ever. Five windows leave room for a late one.
    static constexpr Nanos NO_WINDOW_LIMIT = 5 * std::chrono::milliseconds(MONITORING_APM_WINDOW);

    // What the run needs from its surroundings; every member has a sound default.
    struct Environment {
        // Opens the bridge on a port (the real adapter or a registered simulated kit).
        std::function<std::unique_ptr<SC18IM704PWJ>(const std::string& port)> open_bridge;
        // The Write tab's configuration for the data log's text file, as "config.yaml" holds it
        // after the tab has saved it. Empty: that section has no settings.
        std::function<ConfigMap()> write_configuration;
        // Local date and time, "YYYY-MM-DD HH:MM:SS".
        std::function<std::string()> local_timestamp;
        // Where the save dialog of the data log starts; the working folder when empty.
        std::string initial_dir;
        // Called while a reply of the bridge is awaited (see SC18IM704PWJ::set_wait_hook).
        std::function<void(std::chrono::milliseconds waited)> while_waiting;
        // A configuration to measure: written once the registers are saved and before the
        // chip is set up for monitoring, so the restore still gives the chip back its own.
        // Returns the register values written, by address from 0. Empty: none.
        std::function<std::vector<std::uint8_t>(SC18IM704PWJ& bridge)> configure;
    };

    // Logging wanted for a run: off, on with the save dialog, or on into given files.
    struct Logging {
        Logging() = default;
        Logging(bool on, std::optional<DataLogFiles> named = std::nullopt)
            : enabled(on), files(std::move(named)) {}
        bool enabled = false;
        std::optional<DataLogFiles> files;  // skips the dialog (the command line names its file)
        // A log the front end opened before the chip was touched (files is then ignored).
        std::shared_ptr<DataLog> log;
        // A write failure stops the run (with the restore) instead of the logging alone: a
        // script must not believe in hours of data that were never kept.
        bool stop_on_failure = false;
    };

    // `clock` times the samples and the 0.1 s pause of the preparation; `dialogs` must outlive
    // the run.
    MonitoringRun(Clock& clock, UserDialogs& dialogs, Environment environment = {});
    // Finishes a run still active, swallowing its failures: the chip gets its registers back.
    ~MonitoringRun();
    MonitoringRun(const MonitoringRun&) = delete;
    MonitoringRun& operator=(const MonitoringRun&) = delete;

    // The checks that come before anything else: a port is selected and the entries hold
    // numbers. Shows an error box at the first problem (the bad entry's id is in bad_entry())
    // and returns NoPort or BadEntry; Started when all is well. Nothing else changes, so a
    // front end locks its window only once they passed.
    StartResult check_start(const std::string& port, const MonitoringEntries& entries);
    // Checks as check_start() does, saves the chip's 48 registers, prepares the chip for
    // monitoring and starts the data log. Failed: the run is already cleaned up; after a bridge
    // failure (end_reason()) the connection message was shown, and when the registers had been
    // saved the restore was tried as finish() does (restore_result()).
    StartResult start(const std::string& port, const MonitoringEntries& entries,
                      const Logging& logging);
    StartResult start(const std::string& port, const MonitoringEntries& entries) {
        return start(port, entries, Logging{});
    }
    // One pass: carries out the resets requested during the previous pause, asks the bridge for
    // the interrupt line and takes a sample when it is set. Ended when the run is over: stopped,
    // the chip back on its pins (error box), or a bridge failure (error box; the port is closed
    // at once); call finish().
    PassResult poll_once();
    // The run ends after its current pass.
    void request_stop();
    // Asked before each exchange of a pass: true ends the pass there, as request_stop() would
    // have done before it. A signal on the command line must not wait for the rest of a pass
    // over a slow bridge, where each exchange may take up to its whole time bound.
    void set_stop_check(std::function<bool()> stop_wanted) { stop_wanted_ = std::move(stop_wanted); }
    // Moves the chip's source regulation to another setting during a run, as the preparation
    // leaves it (a 116 ms MPPT period goes to 233 ms). False when a bridge failure ended the run
    // (error box, as in a pass); call finish().
    bool set_source_regulation(int srcregu0, int srcregu1);
    // Writes the saved registers back and reads them back to compare, also after a bridge
    // failure (on a freshly opened port), trying again for RESTORE_RETRY_TIME when that fails;
    // then cleans up: both reset requests are left pending, the bridge is closed. A restore that
    // does not succeed is reported in an error box naming the registers that are not restored,
    // or saying that the chip keeps its monitoring set-up. True when the registers were
    // restored (read back equal).
    bool finish();

    // The reset buttons. From a button (the default) the four averages, or the four energies,
    // show "0" at once; the run carries the reset out at its next pass, or the next run at its
    // first. The run itself calls them with `from_run` at its end.
    void reset_power_average(bool from_run = false);
    void reset_energy_accumulator(bool from_run = false);

    State state() const { return state_; }
    bool active() const { return state_ != State::Idle; }
    EndReason end_reason() const { return end_reason_; }
    const std::string& bad_entry() const { return bad_entry_; }
    // Whether the current run logs its samples.
    bool logging() const { return log_ != nullptr; }
    // The run turned logging off although it was asked for: the dialog was cancelled, a
    // configuration register could not be read or a log file failed. The front end unticks its
    // check button.
    bool logging_switched_off() const { return logging_switched_off_; }
    std::optional<DataLogFiles> log_files() const;
    // "Data logging failed: FILE: cause; N rows kept." when a log that stops the run on failure
    // could not be written; empty otherwise.
    const std::string& log_failure() const { return log_failure_; }

    // Label texts by YAML id, the latest sample in numbers, and the data-log record.
    const MonitoringDisplays& displays() const { return displays_; }
    const std::string& display(const std::string& yaml_id) const { return displays_.at(yaml_id); }
    const std::optional<MonitoringSample>& last_sample() const { return last_sample_; }
    const DataLogRecord& record() const { return record_; }
    // The data-log record of the latest sample, kept whether or not the run logs.
    const DataLogRecord& last_record() const { return last_record_; }
    int samples() const { return samples_; }  // samples taken in the current or last run
    // The image the run writes back at its end: the registers saved at its start, or the image
    // an earlier restore still owes the chip.
    const std::vector<std::uint8_t>& registers_backup() const { return backup_; }
    // After a restore that did not succeed the chip may still hold that run's monitoring set-up,
    // so a later run must not take what it finds for the user's registers: it restores this
    // image, the one saved before the run that failed, until a restore reads back equal to it
    // or the user's own configuration has been written (chip_written()).
    const std::optional<std::vector<std::uint8_t>>& owed_image() const { return owed_image_; }
    // The user's configuration reached the chip: no earlier run's image is owed any more.
    void chip_written() { owed_image_.reset(); }
    // Hands over what another run on the same chip still owes it (or that nothing is owed), so
    // that two runs taking turns on one kit never take a set-up left behind for the user's
    // registers.
    void owe(std::optional<std::vector<std::uint8_t>> image) { owed_image_ = std::move(image); }
    // The outcome of the last restore, and the names of the registers that read back other
    // values than the ones saved (Differs).
    Restore restore_result() const { return restore_result_; }
    const std::vector<std::string>& unrestored_registers() const { return unrestored_; }
    const SampleSettings& settings() const { return settings_; }

private:
    bool stop_wanted_now();
    void prepare();
    void start_data_log(const Logging& logging);
    std::uint8_t confirmed_register(int address);
    void take_sample();
    void apply_pending_resets();
    void bridge_failure(const std::exception& e);
    void restore_registers();
    bool try_restore(std::string& failure);
    void report_restore(const std::string& failure);
    void cleanup();

    Clock& clock_;
    UserDialogs& dialogs_;
    Environment env_;

    State state_ = State::Idle;
    EndReason end_reason_ = EndReason::None;
    std::string bad_entry_;
    std::string port_;
    std::unique_ptr<SC18IM704PWJ> bridge_;
    std::vector<std::uint8_t> backup_;
    std::optional<std::vector<std::uint8_t>> owed_image_;
    std::vector<std::uint8_t> set_up_;  // what the chip holds once prepared for monitoring
    bool restore_ = false;
    Restore restore_result_ = Restore::None;
    std::vector<std::string> unrestored_;
    int passes_ = 0;
    Nanos last_window_{0};       // when the chip last signalled a window (or was set up)
    bool restore_sent_ = false;  // a restore's write went out in full at least once
    int samples_ = 0;

    bool reset_power_average_ = false;
    bool reset_energy_accumulator_ = false;

    SampleSettings settings_;
    SampleProcessor processor_;
    MonitoringDisplays displays_ = initial_monitoring_displays();
    DataLogRecord record_;
    DataLogRecord last_record_;
    std::optional<MonitoringSample> last_sample_;

    std::shared_ptr<DataLog> log_;
    DataLogContext log_context_;
    bool logging_switched_off_ = false;
    bool stop_on_log_failure_ = false;
    std::string log_failure_;
    std::function<bool()> stop_wanted_;
};

// The source regulation pair a monitoring run writes in place of `srcregu0`, `srcregu1`: a
// 116 ms MPPT period would force the monitor's window to 116 ms, so it goes to 233 ms with the
// ratio (50 % for a reserved one) and the wait kept. Nothing when the pair can stay.
std::optional<std::array<int, 2>> monitoring_source_pair(int srcregu0, int srcregu1);

// "Monitoring stopped: no monitor window for 1.165 s; ..." for a run that ends on NO_WINDOW_LIMIT.
std::string monitoring_no_window_message();

// The local date and time now, "YYYY-MM-DD HH:MM:SS".
std::string local_timestamp_now();

}  // namespace qvr
