// A monitoring run against the simulated kit on a manual clock, with dialogs that record what
// the user would see and answer the save dialog from a script.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/chip/qvr62471b.h"
#include "core/monitoring/monitoring_run.h"
#include "sim/sim_power_monitor.h"

namespace qvr::testing {

class RecordingDialogs : public NoFileDialogs {
public:
    void show_error(const std::string& title, const std::string& text) override {
        errors.push_back(title + ": " + text);
    }
    void show_error_details(const std::string& title, const std::string& text,
                            const std::string& details) override {
        show_error(title, text);
        error_details.push_back(details);
    }
    void show_info(const std::string& title, const std::string& text) override {
        infos.push_back(title + ": " + text);
    }
    std::optional<std::string> ask_save_file(const std::string&, const std::string&,
                                             const std::vector<FileType>&) override {
        ++save_dialogs;
        if (on_save_dialog) on_save_dialog();
        if (save_answers.empty()) return std::nullopt;
        auto answer = save_answers.front();
        save_answers.pop_front();
        return answer;
    }
    void console(const std::string& line) override { console_lines.push_back(line); }

    std::vector<std::string> errors, infos, console_lines, error_details;
    std::deque<std::optional<std::string>> save_answers;  // nullopt: the user cancels
    int save_dialogs = 0;
    std::function<void()> on_save_dialog;  // while the dialog is open
};

// A fresh temporary folder per test.
inline std::filesystem::path temp_folder() {
    namespace fs = std::filesystem;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    fs::path dir = fs::temp_directory_path() / "qvr_monitoring_tests" /
                   (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Exact results (no ripple), so that the arithmetic can be checked by hand.
inline sim::PowerMonitorScenario steady_scenario() {
    sim::PowerMonitorScenario s;
    s.ripple = 0;
    return s;
}

class MonitoringFixture : public ::testing::Test {
protected:
    explicit MonitoringFixture(sim::PowerMonitorScenario scenario = steady_scenario())
        : kit(sim::make_power_monitor_kit(clock, scenario)) {}

    MonitoringRun::Environment environment() {
        MonitoringRun::Environment env;
        env.open_bridge = [this](const std::string&) {
            return std::make_unique<SC18IM704PWJ>(QVR62471B::I2C_ADDR, kit->connect());
        };
        env.local_timestamp = [this] { return timestamp; };
        env.write_configuration = [this] { return write_tab; };
        return env;
    }

    sim::PowerMonitorChip& chip() { return sim::power_monitor(*kit); }

    // Passes as the command line drives them, until `samples` more samples, the end of the run,
    // or `max_passes`.
    MonitoringRun::PassResult drive(MonitoringRun& r, int samples, int max_passes = 100000) {
        auto result = MonitoringRun::PassResult::NoData;
        for (int pass = 0; pass < max_passes && samples > 0; ++pass) {
            result = r.poll_once();
            if (result == MonitoringRun::PassResult::Ended) return result;
            if (result == MonitoringRun::PassResult::Sample) --samples;
            clock.sleep(MonitoringRun::PASS_INTERVAL);
        }
        return result;
    }

    ManualClock clock{std::chrono::seconds(1000)};
    std::string timestamp = "2024-05-17 09:30:00";  // the local date and time, as the run asks
    std::shared_ptr<sim::SimulatedKit> kit;
    RecordingDialogs dialogs;
    ConfigMap write_tab{{"SRC_MODE", Value("MPPT")},
                        {"BOOST_LP_EN", Value(true)},
                        {"VOVDIS", Value(2.513)},
                        {"APM_WINDOW", Value(233)}};
    MonitoringEntries entries;
    std::unique_ptr<MonitoringRun> run =
        std::make_unique<MonitoringRun>(clock, dialogs, environment());
};

}  // namespace qvr::testing
