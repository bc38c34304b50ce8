// How close a full configuration write plus read-back comes to the wire time of its bytes at
// 9600 baud (goal: within 5 %), against the simulated kit pacing bytes as the real link does.
// And how long a user waits for whole command-line processes.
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
constexpr int kRegisters = 48;

// Write frame: S, address, count, register, n values, P. Read: 8 command bytes, n replies.
double write_and_read_back_wire_seconds(int registers) {
    return ((registers + 5) + 8 + registers) * kSecondsPerByte;
}

void BM_WriteAndReadBackConfiguration(benchmark::State& state) {
    auto kit = std::make_shared<qvr::sim::SimulatedKit>(qvr::SystemClock::instance());
    kit->set_real_time(true);
    qvr::SC18IM704PWJ bridge(qvr::QVR62471B::I2C_ADDR, kit->connect());
    qvr::QVR62471B_Controller ctrl(&bridge);
    ctrl.apply_yaml_config(
        qvr::read_yaml_file(std::string(QVR_TEST_DATA_DIR) + "/cv_defaults.yaml"));
    const double wire = write_and_read_back_wire_seconds(static_cast<int>(ctrl.cfg().size()));
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ctrl.i2c_write_and_check());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["wire_ms"] = wire * 1e3;
    state.counters["ratio_to_wire"] = total / static_cast<double>(state.iterations()) / wire;
}
BENCHMARK(BM_WriteAndReadBackConfiguration)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// Whole processes, side by side: the Qt Core baseline, `image` (goal: under 10 ms) and a write
// with read-back against the simulated kit, which paces its bytes as the wire does (goal:
// within 1.15 times the wire time, start-up included).
std::string beside_cli(const std::string& program) {
    const std::string cli = QVR_CLI_PATH;
    return cli.substr(0, cli.rfind('/') + 1) + program;
}

void run_process(benchmark::State& state, const std::string& cmd) {
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) state.SkipWithError(("failed: " + cmd).c_str());
    }
}

void BM_QtCoreHelloProcess(benchmark::State& state) {
    run_process(state, beside_cli("qvr_qt_core_hello") + " >/dev/null");
}
BENCHMARK(BM_QtCoreHelloProcess)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_CliImageProcess(benchmark::State& state) {
    run_process(state, std::string(QVR_CLI_PATH) + " image " + QVR_TEST_DATA_DIR +
                           "/cv_defaults.yaml >/dev/null");
}
BENCHMARK(BM_CliImageProcess)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_CliWriteProcess(benchmark::State& state) {
    const double wire = write_and_read_back_wire_seconds(kRegisters);
    const auto t0 = std::chrono::steady_clock::now();
    run_process(state, std::string(QVR_CLI_PATH) + " write " + QVR_TEST_DATA_DIR +
                           "/cv_defaults.yaml --simulate >/dev/null");
    const double total =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["wire_ms"] = wire * 1e3;
    state.counters["ratio_to_wire"] = total / static_cast<double>(state.iterations()) / wire;
}
BENCHMARK(BM_CliWriteProcess)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
