// The evaluation kit from Python: a connection to the kit's bridge (a real adapter or a
// simulated kit of its own), the register commands of the command line, and monitoring runs as
// iterators that restore the chip's registers however the loop is left.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <memory>
#include <mutex>

#include "core/chip/qvr62471b.h"
#include "core/clock.h"
#include "core/controller/qvr62471b_controller.h"
#include "core/form/config_compare.h"
#include "core/json/json_writer.h"
#include "core/messages.h"
#include "core/monitoring/data_log_files.h"
#include "core/monitoring/monitoring_run.h"
#include "core/monitoring/tune.h"
#include "core/transport/sc18im704pwj.h"
#include "python/py_common.h"
#include "python/py_kit.h"
#include "sim/harvest_profile.h"
#include "sim/sim_behaviour.h"
#include "sim/sim_power_monitor.h"
#include "sim/simulated_port.h"
#include "sim/speed_clock.h"

namespace qvr::python {

namespace {

// Reads the type's `__name__`, so for a passed 3 it gives "int". The constructor below puts this
// into its TypeError text.
std::string type_name(py::handle object) {
    return py::str(py::type::of(object).attr("__name__")).cast<std::string>();
}

// Holds at most one open bridge, opened on demand by on_bridge() and dropped by close() or after a
// bridge failure. Register commands go through on_bridge(); Monitor and tune() instead close that
// bridge, open their own with open_bridge(), and take mutex() around each step. Lock order matters
// throughout: the interpreter lock is released first and mutex_ taken second, and scope exit
// undoes them in reverse. A thread that kept mutex_ while waiting for the interpreter lock could
// deadlock with close(), which waits for mutex_ while holding that lock.
class Kit {
public:
    // Exactly one of port and simulate must be given. A real port is only stored here and not
    // opened, so a wrong name shows up at the first use; a simulated kit is built at once, and bad
    // behaviour text is met here. `realtime` has no effect together with a port.
    Kit(std::optional<std::string> port, py::object simulate, bool realtime) {
        std::optional<std::string> behaviour_text;
        // Booleans choose whether there is a simulated kit at all: False leaves behaviour_text
        // unset, just as None does, so Kit(port=NAME, simulate=False) is accepted.
        if (py::isinstance<py::bool_>(simulate)) {
            if (simulate.cast<bool>()) behaviour_text = "";
        } else if (py::isinstance<py::str>(simulate)) {
            behaviour_text = simulate.cast<std::string>();
        } else if (!simulate.is_none()) {
            throw py::type_error("simulate must be True or a behaviour text such as "
                                 "\"profile:constant\", not " + type_name(simulate));
        }
        // Equal flags mean both or neither were given. Kit(simulate=False) alone ends here, since
        // it sets neither.
        if (port.has_value() == behaviour_text.has_value())
            throw py::value_error("give either port=NAME or simulate=True (or a behaviour text)");
        // The real kit keeps clock_ on the system clock and sim_ null; simulated() and
        // open_bridge() tell the two kinds apart by sim_.
        if (port) {
            port_ = *port;
            return;
        }
        // A kit of its own, so that scripts and tests do not share its registers; on a clock of
        // its own when not in real time, so that an hour of monitoring takes moments.
        const sim::SimBehaviour behaviour = sim::parse_sim_behaviour(*behaviour_text);
        // clock_ must point at its final clock before the simulated kit is built, because the kit
        // is handed *clock_ and has to share its time with the monitoring runs.
        if (realtime) {
            // The kit's own time, which `speed:N` may make run faster than the wall clock's.
            speed_clock_ = std::make_unique<sim::SpeedClock>(SystemClock::instance());
            clock_ = speed_clock_.get();
        } else {
            manual_clock_ = std::make_unique<ManualClock>();
            clock_ = manual_clock_.get();
        }
        sim_ = sim::make_power_monitor_kit(
            *clock_,
            sim::simulated_kit_scenario(sim::harvest_profile_from(behaviour.profile, behaviour.seed)),
            realtime);
        // The profile and seed already went into the scenario above; this call applies the parsed
        // behaviour to the finished kit.
        sim::apply_sim_behaviour(*sim_, behaviour);
        port_ = SIMULATED_PORT_NAME;
    }

    ~Kit() { close(); }

    // A fresh bridge; BridgePortError when the port cannot be opened.
    std::unique_ptr<SC18IM704PWJ> open_bridge() {
        // Each bridge to a simulated kit is a new connection to the same sim_ object, so closing
        // and reopening does not create another kit.
        if (sim_) return std::make_unique<SC18IM704PWJ>(QVR62471B::I2C_ADDR, sim_->connect());
        return std::make_unique<SC18IM704PWJ>(QVR62471B::I2C_ADDR, port_);
    }

    // Runs `body` on the kit's bridge without the interpreter lock, one call at a time. A bridge
    // that failed is closed, so that the next call opens the port afresh (an adapter plugged
    // back in).
    template <class Body>
    auto on_bridge(Body body) {
        // Checked while the interpreter lock is still held, the same lock under which monitoring_
        // is changed. Without it a register command would open a second connection beside the one
        // the run is using.
        if (monitoring_)
            throw DeviceFailure("The kit is monitoring: leave the monitor loop (or close it) first.");
        // Declared before the mutex guard so that it is destroyed after it: mutex_ is free again
        // before this thread waits for the interpreter lock. `body` runs without that lock and
        // must not touch Python objects.
        py::gil_scoped_release unlocked;
        std::lock_guard lock(mutex_);
        try {
            // The bridge is opened lazily and kept for later calls. Opening sits inside the try,
            // so a BridgeFailure from it also leaves bridge_ empty.
            if (!bridge_) bridge_ = open_bridge();
            return body(static_cast<I2cDriver&>(*bridge_));
        } catch (const BridgeFailure&) {
            // Only a BridgeFailure drops the connection; other exceptions pass through and leave
            // the bridge open for the next call. The rethrow keeps the original error for the
            // caller.
            bridge_.reset();
            throw;
        }
    }

    // Copies the values into a plain vector of ints inside the body, so nothing refers to the
    // bridge once the lock is released; pybind11 turns the vector into a list.
    std::vector<int> dump() {
        return on_bridge([](I2cDriver& dev) {
            const auto values = QVR62471B_Controller::read_register_dump(dev);
            return std::vector<int>(values.begin(), values.end());
        });
    }

    // Three steps: parse and check the configuration with the interpreter lock held, write and
    // read back inside on_bridge(), then report. The Python argument is fully converted to `map`
    // first because the bridge step may not touch Python.
    py::list write(py::handle config, bool check) {
        std::optional<std::string> file;
        const ConfigMap map = config_argument(config, file);
        // The whole configuration is checked before the port is touched.
        about_config(file, [&] { image_of(map); });
        // The controller lives only for this call and works on the borrowed driver. The
        // differences are returned by value, so they outlast both.
        const auto differences = on_bridge([&](I2cDriver& dev) {
            QVR62471B_Controller controller(&dev);
            controller.apply_yaml_config(map);
            return controller.i2c_write_and_check();
        });
        // With one register reading back differently, check=True raises and check=False returns a
        // list describing it. In both cases the write has already taken place; nothing here undoes
        // it.
        if (check && !differences.empty()) throw ReadbackMismatch(differences);
        return readback_differences(differences);
    }

    // Compares without writing anything to the configuration's registers on purpose: the chip is
    // read once through dump(), and the comparison works on that snapshot.
    py::list verify(py::handle config) {
        std::optional<std::string> file;
        const ConfigMap map = config_argument(config, file);
        about_config(file, [&] { image_of(map); });
        // dump() takes and releases the mutex itself, so the decoding that follows does not hold
        // up other users of the bridge. It comes after the image check, so a bad configuration is
        // refused without opening the port.
        const std::vector<int> chip = dump();
        RecordingDialogs dialogs;
        std::vector<KeyDifference> differences;
        about_config(file, [&] { differences = verify_against_chip(map, chip, dialogs); });
        // The two labels name the sides of each difference in the resulting dicts; they match the
        // order of the arguments to verify_against_chip(), configuration first and chip second.
        return json_to_python(json::key_differences(differences, "file", "chip")).cast<py::list>();
    }

    // Harmless when no bridge is open, and not final: the next on_bridge() call opens a new one.
    // It waits for a bridge call in progress on another thread to finish before dropping the
    // connection.
    void close() {
        std::lock_guard lock(mutex_);
        bridge_.reset();
    }

    // The clock that both the simulated kit and the monitoring runs go by. Time limits and waits
    // must use it, not the system clock, or a simulated run with its own clock would not advance.
    Clock& clock() { return *clock_; }
    const std::string& port() const { return port_; }
    bool simulated() const { return sim_ != nullptr; }
    std::mutex& mutex() { return mutex_; }
    // True from just before a Monitor starts its run until the run is finished. It is read and
    // changed with the interpreter lock held, not under mutex_, and keeps on_bridge(), tune() and
    // a second Monitor away meanwhile.
    bool monitoring_ = false;

private:
    std::string port_;
    // At most one of the two clocks is created, and clock_ points into it. Both are declared
    // before sim_ and bridge_, so they are destroyed after the objects that may still use them.
    std::unique_ptr<ManualClock> manual_clock_;
    std::unique_ptr<sim::SpeedClock> speed_clock_;
    Clock* clock_ = &SystemClock::instance();
    std::shared_ptr<sim::SimulatedKit> sim_;
    std::unique_ptr<SC18IM704PWJ> bridge_;
    std::mutex mutex_;
};

// One monitoring sample: the fields of `monitor --json`, as attributes and as a mapping.
struct Sample {
    // Filled once from the run's last record. The Python class reads this dict for attributes,
    // items and iteration alike, so the views cannot disagree.
    py::dict fields;
};

// A monitoring run as an iterator of samples. It starts with the first next(); it ends, and
// writes the chip's saved registers back, at its limit, at a device failure, with close(), when
// the loop over it is left (break, an exception, KeyboardInterrupt) or when it is dropped.
class Monitor {
public:
    Monitor(py::object owner, std::optional<double> duration, std::optional<long long> samples,
            std::optional<std::string> csv, MonitoringEntries entries)
        : owner_(std::move(owner)),
          kit_(owner_.cast<Kit&>()),
          samples_(samples),
          csv_(std::move(csv)),
          entries_(std::move(entries)) {
        if (duration) {
            // Written as a negated comparison so that NaN is refused too; `*duration <= 0` would
            // let it pass.
            if (!(*duration > 0))
                throw BadInputError("duration needs a positive number of seconds");
            duration_ = nanos_from_seconds(*duration);
        }
        if (samples && *samples <= 0)
            throw BadInputError("samples needs a positive whole number, not " +
                                std::to_string(*samples));
    }

    ~Monitor() {
        // Dropped while running (the loop left by break or an exception): the chip gets its
        // registers back, failures swallowed as the run's destructor does.
        try {
            // finish_run() is used in place of end(), which would turn a failed run into an
            // exception; a destructor must not let one out.
            finish_run();
        } catch (...) {
        }
    }

    // Each call runs passes until one yields a sample, the run ends or a signal arrives. With
    // samples=2, the first call starts the run and returns sample 1, the second waits, polls,
    // restores the registers and returns sample 2, and the third finds ended_ set and stops the
    // iteration.
    py::object next() {
        if (ended_) throw py::stop_iteration();
        if (!run_) start();
        for (;;) {
            // The wait belongs to the pass before it but is put off until more is wanted, so a
            // sample reaches the script without delay. The first pass after the start has no wait.
            if (resume_) {
                resume_ = false;
                // The limit is tested between passes, before the wait, so at least one pass is
                // made however short the duration. end() may raise a failure, which then replaces
                // the normal stop.
                if (duration_ && kit_.clock().now() - t_start_ >= *duration_) {
                    end();
                    throw py::stop_iteration();
                }
                {
                    // Neither the interpreter lock nor the kit's mutex is held during the wait, so
                    // other Python threads keep running.
                    py::gil_scoped_release unlocked;
                    kit_.clock().sleep(MonitoringRun::PASS_INTERVAL);
                }
                // Ctrl-C and other signals while the run waited: restore, then raise them.
                if (PyErr_CheckSignals() != 0) {
                    // Takes the pending KeyboardInterrupt (or other error) out of the
                    // interpreter's error state, so that the restore can run without an error
                    // pending; it is thrown again afterwards.
                    py::error_already_set interrupted;
                    finish_run();
                    throw interrupted;
                }
            }
            MonitoringRun::PassResult pass;
            {
                py::gil_scoped_release unlocked;
                std::lock_guard lock(kit_.mutex());
                pass = run_->poll_once();
            }
            resume_ = true;
            // The run ended by itself. end() raises if that was a failure; otherwise the loop over
            // the iterator just finishes.
            if (pass == MonitoringRun::PassResult::Ended) {
                end();
                throw py::stop_iteration();
            }
            if (pass == MonitoringRun::PassResult::Sample) {
                // Built before the possible end() below, while the run's last record is still this
                // sample, and with the interpreter lock held because it creates Python objects.
                Sample sample{json_to_python(json::monitor_sample(run_->last_record(),
                                                                  run_->displays()))
                                  .cast<py::dict>()};
                // The last sample asked for: the chip gets its registers back before the
                // script sees it, whether or not it asks for more.
                if (samples_ && run_->samples() >= *samples_) end();
                return py::cast(std::move(sample));
            }
        }
    }

    // Ends the run and restores the registers; raises DeviceError when the run failed or the
    // restore did not succeed.
    void close() {
        // Closed before the first sample was asked for: the chip was not touched, so there is
        // nothing to restore. Setting ended_ keeps a later next() from starting the run.
        if (!run_) {
            ended_ = true;
            return;
        }
        end();
    }

    int samples_taken() const { return run_ ? run_->samples() : 0; }

private:
    // Called by the first next(), not by the constructor, so creating a Monitor leaves the chip
    // and the log path alone. If opening the log or the check for another run throws, run_ is
    // still null and a later next() tries again.
    void start() {
        MonitoringRun::Environment env;
        // The port name passed in is ignored: the kit knows its own port, and a simulated kit has
        // to be reached through its own object.
        env.open_bridge = [this](const std::string&) { return kit_.open_bridge(); };
        MonitoringRun::Logging logging;
        if (csv_) {
            // Opened before the chip is touched: a path that cannot take the log is refused
            // while the chip still has the user's settings.
            logging.enabled = true;
            logging.log = std::make_shared<DataLog>(data_log_files_named(*csv_));
            logging.log->open();
            logging.stop_on_failure = true;
        }
        if (kit_.monitoring_)
            throw DeviceFailure("The kit is monitoring already: one run at a time.");
        kit_.close();  // the run opens its own connection to the bridge
        run_ = std::make_unique<MonitoringRun>(kit_.clock(), dialogs_, env);
        // Set before the interpreter lock is released below, so that a thread entering on_bridge()
        // during the start is turned away.
        kit_.monitoring_ = true;
        MonitoringRun::StartResult started;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard lock(kit_.mutex());
            started = run_->start(kit_.port(), entries_, logging);
        }
        // A run that did not start counts as ended: finish_run() then does nothing, next() stops
        // the iteration, and the kit is free for other commands.
        if (started != MonitoringRun::StartResult::Started) {
            ended_ = true;
            kit_.monitoring_ = false;
            // A bad entry is the caller's input, so it is raised as an input error naming the
            // entry; other reasons count as device failures.
            if (started == MonitoringRun::StartResult::BadEntry)
                throw BadInputError(dialogs_.joined_errors(), std::nullopt, 0, run_->bad_entry());
            throw DeviceFailure(dialogs_.joined_errors().empty() ? "Monitoring could not start."
                                                                 : dialogs_.joined_errors());
        }
        // Taken after the start has returned, so the time spent on setting up does not count
        // against the duration.
        t_start_ = kit_.clock().now();
    }

    // Stops the run and restores the registers once; true when they read back as saved.
    bool finish_run() {
        // Repeated calls return the first result without touching the chip again. Before any run
        // that result is false.
        if (!run_ || ended_) return restored_;
        // Set before the work, so that an exception from the stop or the restore does not make the
        // destructor try a second time.
        ended_ = true;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard lock(kit_.mutex());
            // The stop is requested first and finish() then gives the result of the restore; both
            // happen under one hold of the mutex.
            run_->request_stop();
            restored_ = run_->finish();
        }
        kit_.monitoring_ = false;
        return restored_;
    }

    // Finishes the run and turns its outcome into an exception, in order of weight: a failed run,
    // then a failed restore, then a failed log. The registers are dealt with before any of these
    // is raised.
    void end() {
        const bool was_ended = ended_;
        const bool restored = finish_run();
        // The outcome is reported once. If next() raised the failure, the close() at the end of a
        // `with` block stays quiet; after an interrupt, which goes through finish_run() alone,
        // close() still reports.
        if (was_ended && reported_) return;
        reported_ = true;
        const std::string messages = dialogs_.joined_errors();
        switch (run_->end_reason()) {
            case MonitoringRun::EndReason::BridgeFailure:
            case MonitoringRun::EndReason::ControlLost:
            case MonitoringRun::EndReason::NoWindow:
            case MonitoringRun::EndReason::Failure:
                throw DeviceFailure(messages.empty() ? "Monitoring failed." : messages);
            default:
                break;
        }
        // Reached when the run itself ended normally, for example at its limit, but the saved
        // registers did not read back.
        if (!restored) throw DeviceFailure(messages.empty() ? "Monitoring failed." : messages);
        if (!run_->log_failure().empty()) {
            // Raised as Python's own OSError: the error is set in the interpreter first, and
            // error_already_set then picks it up and carries it out.
            PyErr_SetString(PyExc_OSError, run_->log_failure().c_str());
            throw py::error_already_set();
        }
    }

    // Must stay declared before kit_, which is a reference obtained from it, and is destroyed
    // last, after run_ and dialogs_.
    py::object owner_;  // keeps the kit alive while the run lasts
    Kit& kit_;
    std::optional<Nanos> duration_;
    std::optional<long long> samples_;
    std::optional<std::string> csv_;
    MonitoringEntries entries_;
    RecordingDialogs dialogs_;
    // Null until start(). Declared after dialogs_, which is handed to the run, so the run is
    // destroyed first.
    std::unique_ptr<MonitoringRun> run_;
    Nanos t_start_{0};
    // True once a pass has been made: the next turn of the loop must check the duration and wait
    // before polling again.
    bool resume_ = false;
    bool ended_ = false;
    bool restored_ = false;
    bool reported_ = false;
};

// `tune`: each source setting measured in turn within one monitoring run, the registers
// restored at its end however it ends.
py::dict tune(Kit& kit, py::handle config, std::optional<std::string> ratios,
              std::optional<std::string> levels, std::optional<double> settle, int windows) {
    // All arguments are checked, and the configuration parsed, before the kit's connection is
    // closed and the run started, so bad input leaves the chip as it was.
    if (ratios && levels) throw py::value_error("give either ratios or levels, not both");
    if (windows < 1 || windows > 10000)
        throw BadInputError("windows needs a whole number from 1 to 10000, not " +
                            std::to_string(windows));
    // Zero is allowed here, unlike a Monitor's duration; the negated form refuses NaN as well as
    // negative numbers.
    if (settle && !(*settle >= 0))
        throw BadInputError("settle needs a number of seconds, 0 or more");
    SourceTune::Plan plan;
    // Levels win over ratios, and with neither given every MPPT ratio is a candidate. Both at once
    // were refused above.
    plan.candidates = levels   ? level_candidates(*levels)
                      : ratios ? mppt_candidates(*ratios)
                               : all_mppt_candidates();
    plan.windows = windows;
    std::optional<std::string> file;
    plan.config = config_argument(config, file);
    // The default settling time is worked out from plan.config, so the configuration has to be
    // parsed first. The flag is true when ratios, given or default, are being tuned.
    plan.settle = settle ? nanos_from_seconds(*settle) : default_tune_settle(plan.config, !levels);
    if (kit.monitoring_) throw DeviceFailure("The kit is monitoring: leave the monitor loop first.");

    MonitoringRun::Environment env;
    env.open_bridge = [&kit](const std::string&) { return kit.open_bridge(); };
    RecordingDialogs dialogs;
    std::optional<SourceTune> run;
    // Built inside about_config() so that errors the plan raises are handled together with the
    // file they concern, like parsing errors.
    about_config(file, [&] { run.emplace(kit.clock(), dialogs, env, plan); });
    kit.close();  // the run opens its own connection to the bridge
    // Evaluated only when called, so it picks up the messages recorded up to that moment.
    const auto device_failure = [&] {
        return DeviceFailure(dialogs.joined_errors().empty() ? "Tuning failed."
                                                             : dialogs.joined_errors());
    };
    MonitoringRun::StartResult started;
    {
        py::gil_scoped_release unlocked;
        std::lock_guard lock(kit.mutex());
        started = run->start(kit.port(), MonitoringEntries{});
    }
    if (started != MonitoringRun::StartResult::Started) throw device_failure();
    // Releases the interpreter lock itself, so it must be called with that lock held. It is needed
    // on each way out of the loop below, because it is what restores the registers.
    const auto finish = [&] {
        py::gil_scoped_release unlocked;
        std::lock_guard lock(kit.mutex());
        run->request_stop();
        return run->finish();
    };
    // Separates the two ways of leaving the loop: Done is success, while a result that is neither
    // Done nor Pass also breaks out but leaves this false, which becomes a failure after the
    // restore.
    bool done = false;
    for (;;) {
        SourceTune::StepResult step;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard lock(kit.mutex());
            step = run->step();
        }
        if (step == SourceTune::StepResult::Done) done = true;
        if (step != SourceTune::StepResult::Pass) break;
        {
            py::gil_scoped_release unlocked;
            kit.clock().sleep(MonitoringRun::PASS_INTERVAL);
        }
        if (PyErr_CheckSignals() != 0) {
            // Same order as in Monitor::next(): take the pending error, restore the registers,
            // then raise it. The measurements so far are dropped.
            py::error_already_set interrupted;
            finish();
            throw interrupted;
        }
    }
    const bool restored = finish();
    if (!restored || !done) throw device_failure();
    // Dereferenced only after the check above, so a tune that did not complete never gets here.
    const auto best = *run->best();
    json::Json settings = json::Json::array();
    // Each measurement is converted together with the best average power, so best() has to be
    // known before the table is built.
    for (const auto& m : run->results()) settings.push_back(json::tune_measurement(m, best.average_w));
    return json_to_python({{"config", file ? json::Json(*file) : json::Json(nullptr)},
                           {"settings", settings},
                           {"best", json::tune_measurement(best, best.average_w)}})
        .cast<py::dict>();
}

// Turns the given thermistor values into entries keyed with the suffix "_MEAS": a beta of "3950"
// becomes BETA_MEAS = "3950". Values not given are left out of the map rather than stored empty.
MonitoringEntries monitor_entries(const Thermistor& thermistor) {
    MonitoringEntries entries;
    const std::pair<const char*, const std::optional<std::string>*> given[] = {
        {"RTH0", &thermistor.rth0},
        {"BETA", &thermistor.beta},
        {"RDIV", &thermistor.rdiv},
        {"T0", &thermistor.t0}};
    for (const auto& [id, text] : given)
        if (*text) entries[std::string(id) + "_MEAS"] = **text;
    return entries;
}

}  // namespace

// Sample and Monitor are registered before Kit because pybind11 writes signatures as each method
// is defined; a return type registered later would appear under its C++ name.
void register_kit(py::module_& m) {
    py::class_<Sample>(m, "Sample",
                       "One monitoring sample: the fields of ``monitor --json`` (TIME_s, "
                       "APM_SRCLP_W, STO_V, TEMPERATURE_degC, CHG5V_W, ...), as attributes "
                       "and as a mapping, so that ``dict(sample)`` works. A value the sample "
                       "does not have is None.")
        .def("__getattr__",
             [](const Sample& s, const std::string& name) -> py::object {
                 // Python calls `__getattr__` only after normal lookup fails, so the methods
                 // below, such as keys, take precedence over a field of the same name. The
                 // AttributeError for unknown names is what makes hasattr() and getattr() with a
                 // default work.
                 if (s.fields.contains(name)) return s.fields[py::str(name)];
                 throw py::attribute_error("Sample has no field '" + name + "'");
             })
        .def("__getitem__",
             [](const Sample& s, const std::string& name) -> py::object {
                 // Together with keys(), this is what lets dict(sample) work. A missing field
                 // raises KeyError, as a dict does.
                 if (s.fields.contains(name)) return s.fields[py::str(name)];
                 throw py::key_error(name);
             })
        .def("__contains__", [](const Sample& s, py::handle key) { return s.fields.contains(key); })
        .def("__len__", [](const Sample& s) { return s.fields.size(); })
        .def("__iter__", [](const Sample& s) { return py::iter(s.fields); })
        .def("keys", [](const Sample& s) { return s.fields.attr("keys")(); })
        .def("values", [](const Sample& s) { return s.fields.attr("values")(); })
        .def("items", [](const Sample& s) { return s.fields.attr("items")(); })
        .def("as_dict", [](const Sample& s) { return py::dict(s.fields); },
             "The fields as a new dict.")
        .def("__eq__",
             [](const Sample& s, py::handle other) -> py::object {
                 // NotImplemented, rather than False, lets Python ask the other operand; if
                 // neither side can compare, it falls back to identity.
                 if (!py::isinstance<Sample>(other)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                 return py::bool_(s.fields.equal(other.cast<const Sample&>().fields));
             })
        .def("__repr__", [](const Sample& s) {
            // Gives text like Sample(TIME_s=1.5, STO_V=3.2): keys as plain text, values by their
            // repr, in the dict's own order.
            std::string text = "Sample(";
            bool first = true;
            for (const auto& [key, value] : s.fields) {
                text += (first ? "" : ", ") + py::str(key).cast<std::string>() + "=" +
                        py::repr(value).cast<std::string>();
                first = false;
            }
            return text + ")";
        });

    py::class_<Monitor>(m, "Monitor",
                        "A monitoring run as an iterator of Sample. It starts with the first "
                        "sample asked for and ends at its limit; leaving the loop (break, an "
                        "exception, KeyboardInterrupt), close() or dropping it ends it too. "
                        "However it ends, the chip's registers are written back as they were "
                        "before the run and read back, as the command line's monitor does.")
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", &Monitor::next)
        .def("close", &Monitor::close,
             "Ends the run and restores the chip's registers. Raises DeviceError when the run "
             "failed or the registers could not be restored.")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__",
             [](Monitor& self, py::handle type, py::handle, py::handle) {
                 // With an exception on its way, the restore happens and the exception wins.
                 if (type.is_none()) {
                     // On a normal exit, a failed run or restore is raised to the script from
                     // here.
                     self.close();
                 } else {
                     try {
                         self.close();
                     } catch (...) {
                     }
                 }
                 // False tells Python not to suppress an exception that is leaving the block.
                 return false;
             })
        .def_property_readonly("samples", &Monitor::samples_taken,
                               "The samples taken so far.");

    py::class_<Kit>(m, "Kit",
                    "The evaluation kit: its USB-I2C adapter's serial port, or a simulated kit.\n\n"
                    "    with qvr62471.Kit(port=\"ttyUSB0\") as kit: ...\n"
                    "    with qvr62471.Kit(simulate=True) as kit: ...\n"
                    "    with qvr62471.Kit(simulate=\"profile:constant,seed:7\") as kit: ...\n\n"
                    "``simulate`` takes the behaviours of ``--simulate=BEHAVIOUR``. Each Kit(simulate=...) "
                    "is a kit of its own; with realtime=False it runs on a clock of its own that "
                    "moves only as the kit is used, so an hour of monitoring takes moments.\n\n"
                    "The connection is opened at the first use and closed by close() or at the "
                    "end of the with block. Waiting on the bridge releases the interpreter lock. "
                    "A kit that cannot be reached raises DeviceError.")
        .def(py::init<std::optional<std::string>, py::object, bool>(), py::kw_only(),
             py::arg("port") = py::none(), py::arg("simulate") = py::none(),
             py::arg("realtime") = true)
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__",
             [](Kit& self, py::handle, py::handle, py::handle) {
                 // Only the connection is closed; the Kit object stays usable and reconnects at
                 // the next command.
                 self.close();
                 return false;
             })
        .def("close", &Kit::close, "Closes the connection to the bridge.")
        .def_property_readonly("port", &Kit::port, "The port name (SIMULATED for a simulated kit).")
        .def_property_readonly("simulated", &Kit::simulated)
        .def("dump", &Kit::dump,
             "dump() -> list[int]\n\nThe chip's 48 registers in register-list order, read and "
             "confirmed as ``dump`` does.")
        .def(
            "read",
            [](Kit& kit, std::optional<py::object> rth0, std::optional<py::object> beta,
               std::optional<py::object> rdiv, std::optional<py::object> t0) {
                // The thermistor arguments are checked before dump(), so a bad value is refused
                // without reading the chip.
                const Thermistor thermistor = thermistor_of(rth0, beta, rdiv, t0);
                return decode_registers(kit.dump(), thermistor);
            },
            py::kw_only(), py::arg("rth0") = py::none(), py::arg("beta") = py::none(),
            py::arg("rdiv") = py::none(), py::arg("t0") = py::none(),
            "read(*, rth0=None, beta=None, rdiv=None, t0=None) -> dict\n\n"
            "The chip's registers decoded as the Read tab shows them; see decode().")
        .def("write", &Kit::write, py::arg("config"), py::kw_only(), py::arg("check") = true,
             "write(config, *, check=True) -> list[dict]\n\n"
             "Writes a configuration (a path or a dict) and reads it back. Returns the registers "
             "that read back differently (address, name, written, read_back): with check=True "
             "(the default) they raise ReadBackMismatch instead, so the list is empty.")
        .def("verify", &Kit::verify, py::arg("config"),
             "verify(config) -> list[dict]\n\n"
             "Reads the chip and compares it with a configuration key by key, as the Read tab "
             "decodes both: the keys that differ, each as a dict with key, file and chip (the "
             "two sides' texts, None for a side without the key). Empty when the chip holds the "
             "configuration.")
        .def("tune", &tune, py::arg("config"), py::kw_only(), py::arg("ratios") = py::none(),
             py::arg("levels") = py::none(), py::arg("settle") = py::none(),
             py::arg("windows") = 10,
             "tune(config, *, ratios=None, levels=None, settle=None, windows=10) -> dict\n\n"
             "Measures the harvested power at each source setting of the configuration (a path "
             "or a dict): the MPPT ratios (\"50,65,80\", every one of the chip's when not "
             "given) or constant-voltage levels (\"FROM:TO:STEP\" in volts), each after "
             "``settle`` seconds over ``windows`` monitor windows, within one monitoring run "
             "that restores the registers at its end. Returns the table of ``tune --json``: "
             "config, settings and best.")
        .def(
            "monitor",
            [](py::object self, std::optional<double> duration, std::optional<long long> samples,
               std::optional<py::object> csv, std::optional<py::object> rth0,
               std::optional<py::object> beta, std::optional<py::object> rdiv,
               std::optional<py::object> t0) {
                // `self` is taken as a Python object, not a Kit&, so that the Monitor can hold a
                // reference to it: `for s in Kit(simulate=True).monitor()` works although nothing
                // else keeps the kit.
                std::optional<std::string> csv_path;
                if (csv && !csv->is_none()) csv_path = path_argument(*csv, "csv");
                // The constructor checks the limits at once, so a bad duration or samples is
                // raised by monitor() itself and not by the first next().
                return std::make_unique<Monitor>(self, duration, samples, csv_path,
                                                 monitor_entries(thermistor_of(rth0, beta, rdiv, t0)));
            },
            py::arg("duration") = py::none(), py::arg("samples") = py::none(),
            py::arg("csv") = py::none(), py::kw_only(), py::arg("rth0") = py::none(),
            py::arg("beta") = py::none(), py::arg("rdiv") = py::none(), py::arg("t0") = py::none(),
            "monitor(duration=None, samples=None, csv=None, *, rth0=None, beta=None, rdiv=None, "
            "t0=None) -> Monitor\n\n"
            "Monitors the chip's power: an iterator of Sample, one per monitor window, until "
            "``duration`` seconds or ``samples`` samples (open-ended without either). ``csv`` "
            "logs every sample into that file, the settings beside it. However the loop is "
            "left, the chip's registers are restored, as ``monitor`` does; a run that fails "
            "raises DeviceError.");
}

}  // namespace qvr::python
