// A minute of monitoring against the simulated kit in real-time mode, driven as the command line
// drives it: the share of the chip's windows that became samples (goal: every one) and the CPU
// time the tool spends per second of monitoring (goal: under 2 % of one core).
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench_support.h"
#include "core/chip/qvr62471b.h"
#include "core/clock.h"
#include "core/monitoring/monitoring_run.h"
#include "sim/sim_power_monitor.h"

namespace {

using namespace std::chrono_literals;

void BM_MonitoringMinuteRealTime(benchmark::State& state) {
    qvr::Clock& clock = qvr::SystemClock::instance();
    const auto span = std::chrono::seconds(state.range(0));
    for (auto _ : state) {
        auto kit = qvr::sim::make_power_monitor_kit(clock, {}, true);
        auto& chip = qvr::sim::power_monitor(*kit);
        qvr::bench::QuietDialogs dialogs;
        qvr::MonitoringRun::Environment env;
        env.open_bridge = [&](const std::string&) {
            return std::make_unique<qvr::SC18IM704PWJ>(qvr::QVR62471B::I2C_ADDR, kit->connect());
        };
        qvr::MonitoringRun run(clock, dialogs, env);
        if (run.start("KIT", qvr::MonitoringEntries{}) != qvr::MonitoringRun::StartResult::Started)
            state.SkipWithError("the run did not start");

        const int windows_before = chip.windows();
        const double cpu0 = qvr::bench::process_cpu_seconds();
        const auto t0 = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - t0 < span) {
            if (run.poll_once() == qvr::MonitoringRun::PassResult::Ended) break;
            clock.sleep(qvr::MonitoringRun::PASS_INTERVAL);
        }
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpu = qvr::bench::process_cpu_seconds() - cpu0;
        const int windows = chip.windows() - windows_before;
        run.request_stop();
        run.finish();
        if (!dialogs.errors.empty()) state.SkipWithError(dialogs.errors.c_str());

        state.counters["windows"] = windows;
        state.counters["samples"] = run.samples();
        state.counters["missed"] = chip.missed_windows();
        state.counters["sampled_pct"] = windows ? 100.0 * run.samples() / windows : 0;
        state.counters["cpu_pct_of_core"] = 100.0 * cpu / wall;
    }
}
BENCHMARK(BM_MonitoringMinuteRealTime)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
