// The configurator window with its Monitoring tab's chart window open, on the simulated kit:
//  - the CPU the whole window takes while it monitors the kit in real time, its own pass timer
//    driving the run and the charts repainting live (goal: under 3 % of one core);
//  - the window's resident memory after a day-long run, about 370,000 windows of 233 ms fed
//    through the tab's own passes on a manual clock (goal: under 150 MB).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_support.h"
#include "core/clock.h"
#include "core/messages.h"
#include "core/transport/serial_link_factory.h"
#include "gui/charts/chart_window.h"
#include "gui/qvr62471b_gui.h"
#include "sim/simulated_port.h"
#include "build_paths.h"

namespace {

using namespace qvr;
using bench::PaintCounter;
using bench::process_cpu_seconds;
using bench::QuietDialogs;
using bench::resident_mb;

double load_average() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// The chip window as the program opens it with --simulate: the kit behind the port name
// "SIMULATED", a throw-away configuration folder where the terms were accepted before, the
// Monitoring tab in front and the main window shown.
class SimulatedWindow {
public:
    SimulatedWindow(Clock& clock, std::shared_ptr<sim::SimulatedKit> kit) : kit_(std::move(kit)) {
        bench::app();
        static int counter = 0;
        folder_ = std::filesystem::temp_directory_path() /
                  ("qvr_window_bench_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ / "tou.ini").put('\n');
        sim::register_simulated_kit(SIMULATED_PORT_NAME, kit_);

        GuiOptions options;
        options.config_folder = folder_.string();
        // The artwork of the source tree, beside the tests' data.
        options.images_dir = std::string(QVR_TEST_DATA_DIR) + "/../../images";
        options.dialogs = &dialogs;
        options.clock = &clock;
        options.list_ports = [] {
            return std::vector<SerialPortInfo>{
                SerialPortInfo(SIMULATED_PORT_NAME, USB_TO_I2C_VID, USB_TO_I2C_PID)};
        };
        options.failure.log_folder = folder_.string();
        window = std::make_unique<QVR62471B_GUI>(std::move(options));
        window->notebook()->set_current_page(window->monitoring_tab());
        window->show();
        QCoreApplication::processEvents();
    }
    ~SimulatedWindow() {
        window.reset();
        unregister_simulated_port(SIMULATED_PORT_NAME);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    SimulatedWindow(const SimulatedWindow&) = delete;
    SimulatedWindow& operator=(const SimulatedWindow&) = delete;

    MonitoringTab& tab() { return *window->monitoring_tab(); }
    sim::PowerMonitorChip& chip() { return sim::power_monitor(*kit_); }

    // Starts a run with the tab's button and opens the charts with theirs. An empty text when
    // both worked, else what went wrong.
    std::string start_with_charts() {
        tab().start_stop_apm_button()->click();
        if (!tab().running()) return "the run did not start: " + dialogs.errors;
        tab().charts_button()->click();
        if (!tab().chart_window() || !tab().chart_window()->isVisible())
            return "the chart window is not shown";
        QCoreApplication::processEvents();
        return {};
    }
    std::string stop() {
        tab().start_stop_apm_button()->click();
        if (tab().running()) return "the run did not stop";
        return dialogs.errors;
    }

    QuietDialogs dialogs;
    std::unique_ptr<QVR62471B_GUI> window;

private:
    std::shared_ptr<sim::SimulatedKit> kit_;
    std::filesystem::path folder_;
};

// Real-time monitoring for range(0) seconds with the charts open: the tab's pass timer runs
// the passes from the event loop, the kit paces its bytes at 9600 baud, and the chart window
// repaints on every sample.
void BM_WindowMonitoringRealTimeWithCharts(benchmark::State& state) {
    Clock& clock = SystemClock::instance();
    const auto span = std::chrono::seconds(state.range(0));
    for (auto _ : state) {
        auto kit = sim::make_power_monitor_kit(
            clock, sim::simulated_kit_scenario(sim::HarvestProfile{}), /*real_time=*/true);
        SimulatedWindow w(clock, kit);
        if (const std::string failure = w.start_with_charts(); !failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        PaintCounter chart_paints(w.tab().chart_window());

        const int windows_before = w.chip().windows();
        const int samples_before = w.tab().run().samples();
        const double cpu0 = process_cpu_seconds();
        const auto t0 = std::chrono::steady_clock::now();
        QEventLoop loop;
        QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(span), &loop,
                           &QEventLoop::quit);
        loop.exec();
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpu = process_cpu_seconds() - cpu0;
        const int windows = w.chip().windows() - windows_before;
        const int samples = w.tab().run().samples() - samples_before;

        if (const std::string failure = w.stop(); !failure.empty()) state.SkipWithError(failure.c_str());
        state.counters["cpu_pct_of_core"] = 100.0 * cpu / wall;
        state.counters["samples"] = samples;
        state.counters["windows"] = windows;
        state.counters["sampled_pct"] = windows ? 100.0 * samples / windows : 0;
        state.counters["chart_paints"] = static_cast<double>(chart_paints.paints);
        state.counters["load_avg"] = load_average();
    }
}
BENCHMARK(BM_WindowMonitoringRealTimeWithCharts)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// range(0) minutes of the day profile through the tab's own passes on a manual clock, the
// clock moving one APM window (233 ms) per pass, so that each pass finds the window that just
// completed and records it as the tab does: the same samples as at the tab's 50 ms passes, with
// a fifth of the passes. The event loop runs every ten simulated seconds, so the shown windows
// paint and deferred work is done as in a live run; painting the main window every second would
// add minutes to the drive and nothing to the memory.
//
// The chart window is open for the first range(1) minutes of every hour (60: all the time, about
// 40 s of driving) and closed in between, and opened again at the end, where each of its spans
// is drawn over the whole day before the memory is read.
void BM_WindowMemoryAfter24Hours(benchmark::State& state) {
    const auto duration = std::chrono::minutes(state.range(0));
    const auto shown_each_hour = std::chrono::minutes(state.range(1));
    const auto step = std::chrono::milliseconds(MONITORING_APM_WINDOW);
    constexpr long PASSES_PER_EVENT_LOOP = 43;  // about ten seconds of the run
    for (auto _ : state) {
        ManualClock clock;
        auto kit = sim::make_power_monitor_kit(clock,
                                               sim::simulated_kit_scenario(sim::HarvestProfile{}));
        SimulatedWindow w(clock, kit);
        const double rss_before = resident_mb();
        if (const std::string failure = w.start_with_charts(); !failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        MonitoringTab& tab = w.tab();
        ChartWindow& charts = *tab.chart_window();
        PaintCounter chart_paints(&charts);
        const int windows_before = w.chip().windows();
        long samples_with_charts = 0;
        double rss_after_first_hour = 0;
        const auto t0 = std::chrono::steady_clock::now();
        const Nanos start = clock.now(), end = start + duration;
        for (long pass = 1; clock.now() < end && tab.running(); ++pass) {
            const auto into_hour = (clock.now() - start) % std::chrono::hours(1);
            const bool show = into_hour < shown_each_hour;
            if (show && !charts.isVisible()) tab.charts_button()->click();
            if (!show && charts.isVisible()) charts.close();
            if (rss_after_first_hour == 0 && clock.now() - start >= std::chrono::hours(1))
                rss_after_first_hour = resident_mb();

            clock.advance(step);
            const std::size_t before = tab.history().size();
            tab.run_pass();
            if (charts.isVisible()) samples_with_charts += tab.history().size() - before;
            if (pass % PASSES_PER_EVENT_LOOP == 0) {
                // Only this loop runs passes: the real pass timer stays out of the way.
                tab.pass_timer()->stop();
                QCoreApplication::processEvents();
            }
        }
        const double drive_s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const int windows = w.chip().windows() - windows_before;
        if (!tab.running()) state.SkipWithError(("the run ended early: " + w.dialogs.errors).c_str());

        // The whole day in the charts, at each span the window offers.
        tab.charts_button()->click();
        for (int i = charts.span_box()->count() - 1; i >= 0; --i) {
            charts.span_box()->setCurrentIndex(i);
            charts.view()->refresh();
            QCoreApplication::processEvents();
        }
        state.counters["rss_MB"] = resident_mb();
        state.counters["rss_before_run_MB"] = rss_before;
        state.counters["rss_after_1h_MB"] = rss_after_first_hour;
        state.counters["history_MB"] = tab.history().memory_bytes() / 1048576.0;
        state.counters["samples"] = static_cast<double>(tab.history().size());
        state.counters["windows"] = windows;
        state.counters["samples_with_charts"] = static_cast<double>(samples_with_charts);
        state.counters["chart_paints"] = static_cast<double>(chart_paints.paints);
        state.counters["drive_s"] = drive_s;
        state.counters["load_avg"] = load_average();
        if (const std::string failure = w.stop(); !failure.empty()) state.SkipWithError(failure.c_str());
    }
}
BENCHMARK(BM_WindowMemoryAfter24Hours)
    ->Args({24 * 60, 60})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
