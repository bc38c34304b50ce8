// How close a full configuration write plus read-back comes to the wire time of its bytes at
// 9600 baud (goal: within 5 %), against the simulated kit pacing bytes as the real link does.
// And how long a user waits for `qvr62471-cli image`.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "core/clock.h"
#include "core/controller/qvr62471b_controller.h"
#include "core/transport/sc18im704pwj.h"
#include "core/yaml_io.h"
#include "sim/simulated_kit.h"
#include "build_paths.h"

namespace {

constexpr double kSecondsPerByte = 10.0 / 9600.0;  // start + 8 data + stop bits

void BM_WriteAndReadBackConfiguration(benchmark::State& state) {
    auto kit = std::make_shared<qvr::sim::SimulatedKit>(qvr::SystemClock::instance());
    kit->set_real_time(true);
    qvr::SC18IM704PWJ bridge(qvr::QVR62471B::I2C_ADDR, kit->connect());
    qvr::QVR62471B_Controller ctrl(&bridge);
    ctrl.apply_yaml_config(
        qvr::read_yaml_file(std::string(QVR_TEST_DATA_DIR) + "/cv_defaults.yaml"));
    const int n = static_cast<int>(ctrl.cfg().size());
    // Write frame: S, address, count, register, n values, P. Read: 8 command bytes, n replies.
    const double wire = ((n + 5) + 8 + n) * kSecondsPerByte;
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        ctrl.i2c_write_config();
        benchmark::DoNotOptimize(ctrl.i2c_read_config());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["wire_ms"] = wire * 1e3;
    state.counters["ratio_to_wire"] = total / static_cast<double>(state.iterations()) / wire;
}
BENCHMARK(BM_WriteAndReadBackConfiguration)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

void BM_CliImageProcess(benchmark::State& state) {
    const std::string cmd =
        std::string(QVR_CLI_PATH) + " image " + QVR_TEST_DATA_DIR + "/cv_defaults.yaml >/dev/null";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("qvr62471-cli image failed");
    }
}
BENCHMARK(BM_CliImageProcess)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace
