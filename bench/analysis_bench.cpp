// Analysis of a day-long run (about 370,000 windows of 233 ms): moving a marker updates the
// span statistics and the energy budget well under a frame (goal: under 16 ms), the prefix sums
// keep the day run's memory goal (under 150 MB, with the window), and `qvr62471-cli summary` of
// a day's data log (about 50 MB), budget and forecast included, takes under 100 ms as a whole
// process.
//
// Before and after the reader took each row's numbers in one walk along the line and kept the
// history on large pages, room made from the file's size; best of runs on the two-core build
// machine while other builds ran (its load between 3 and 9), so the wall times of a quiet
// machine are lower:
//                                                          before        after
//   reading the day's log with summary and budget, CPU     250 ms        75 to 125 ms
//   one `qvr62471-cli summary` process, user + system      0.31 s        0.12 s
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "bench_support.h"
#include "build_paths.h"
#include "core/monitoring/data_log.h"
#include "core/monitoring/data_log_reader.h"
#include "core/monitoring/energy_budget.h"
#include "core/monitoring/run_summary.h"
#include "core/monitoring/sample_processing.h"
#include "core/monitoring/span_statistics.h"
#include "core/number_text.h"

extern char** environ;

namespace {

using namespace qvr;
constexpr std::size_t DAY_WINDOWS = 370'000;

// A day of a harvester: a sine arc of light, a load, and a 1 F storage following the balance.
struct DayRow {
    double t, srclp, srchp, load, sto;
};

template <typename Each>
void day(Each each) {
    double v = 3.0;
    for (std::size_t i = 1; i <= DAY_WINDOWS; ++i) {
        const double t = i * 0.233;
        const double light = std::max(0.0, std::sin(2 * 3.14159265 * t / 86400.0));
        const DayRow r{t, 5e-3 * light, 20e-3 * light, 2e-3 + 1e-3 * (i % 7 == 0), v};
        v = std::sqrt(std::max(0.0, v * v + 2 * (r.srclp + r.srchp - r.load) * 0.233));
        v = std::clamp(v, 2.4, 4.5);
        each(r);
    }
}

const RunHistory& day_history() {
    static const RunHistory h = [] {
        RunHistory history;
        bool first = true;
        day([&](const DayRow& r) {
            history.append(r.t,
                           {.srclp_w = r.srclp, .srchp_w = r.srchp, .load_w = r.load, .chg5v_w = 0,
                            .sto_v = std::round(r.sto / STORAGE_STEP_V) * STORAGE_STEP_V,
                            .src_v = 0.645, .temp_c = 25},
                           first ? std::optional<double>(0.0) : std::nullopt);
            first = false;
        });
        return history;
    }();
    return h;
}

// A marker moved to a new place: the panel's statistics and budget for the span it makes.
void BM_DayRunMarkerMove(benchmark::State& state) {
    const RunHistory& h = day_history();
    const StorageThresholds thresholds{2.513, 2.55, 3.788};
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> when(0, h.last_time_s());
    const double fixed = state.range(0) ? 0.0 : h.last_time_s() / 2;
    for (auto _ : state) {
        const SpanStatistics s = span_statistics(h, fixed, when(rng));
        benchmark::DoNotOptimize(energy_budget(h, s, thresholds));
    }
    state.counters["samples"] = static_cast<double>(h.size());
    state.counters["history_MB"] = h.memory_bytes() / 1048576.0;
    state.counters["rss_MB"] = bench::resident_mb();
}
BENCHMARK(BM_DayRunMarkerMove)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A day's data log as a run writes it, through the data log's own writer, with the configuration
// text beside it that gives the storage thresholds; written once.
std::string day_log() {
    static const std::string path = [] {
        const auto dir = std::filesystem::temp_directory_path() / "qvr_analysis_bench";
        std::filesystem::create_directories(dir);
        const DataLogFiles files = data_log_files_for((dir / "day.csv").string());
        std::filesystem::remove(files.csv);
        DataLogContext context;
        context.timestamp_at_start = "2026-06-21 00:00:00";
        context.alphas = {1.24e-08, 1.07e-05, 2.19e-09};
        context.rth0 = 10000, context.t0 = 298.15, context.beta = 3380, context.rdiv = 22000;
        for (const char* name : DATA_LOG_RAW_REGISTERS) {
            const std::string n = name;
            context.raw_registers.emplace_back(
                n, n == "VOVDIS" ? 0x06 : n == "VCHRDY" ? 0x05 : n == "VOVCH" ? 0x3A : 0x00);
        }
        DataLog log(files);
        DataLogRecord record;
        const auto number = [](double v) { return v == 0 ? Value(0) : Value(sci4_text(v)); };
        double e_lp = 0, e_hp = 0, e_ld = 0;
        day([&](const DayRow& r) {
            // The chip counts; the watts are the counts times the calibration, as a run logs them.
            const long long raw[] = {std::llround(r.srclp / context.alphas[0]),
                                     std::llround(r.srchp / context.alphas[1]),
                                     std::llround(r.load / context.alphas[2])};
            const double lp = raw[0] * context.alphas[0], hp = raw[1] * context.alphas[1],
                         load = raw[2] * context.alphas[2];
            e_lp += lp * 0.233, e_hp += hp * 0.233, e_ld += load * 0.233;
            record["TIME"] = fixed_text(r.t, 3);
            record["APM_SRCLP_RAW"] = raw[0];
            record["APM_SRCLP_W"] = number(lp);
            record["APM_SRCLP_J"] = number(e_lp);
            record["APM_SRCHP_RAW"] = raw[1];
            record["APM_SRCHP_W"] = number(hp);
            record["APM_SRCHP_J"] = number(e_hp);
            record["APM_TOTAL_SRCLP_SRCHP_W"] = number(lp + hp);
            record["TOTAL_ENERGY_ACC_J"] = number(e_lp + e_hp);
            record["APM_LOAD_RAW"] = raw[2];
            record["APM_LOAD_W"] = number(load);
            record["APM_LOAD_J"] = number(e_ld);
            record["SRC_TARGET"] = "0.645";
            record["STO"] = fixed_text(std::round(r.sto / STORAGE_STEP_V) * STORAGE_STEP_V, 3);
            record["TEMPERATURE"] = "25.00";
            log.append(record, context);
        });
        log.close();
        return files.csv;
    }();
    return path;
}

// What `summary` does in the process: read the log, summarize, budget with the thresholds
// beside it.
void BM_DayLogSummaryInProcess(benchmark::State& state) {
    const std::string log = day_log();
    for (auto _ : state) {
        const DataLogContents c = read_data_log(log);
        const SpanStatistics s = whole_run_statistics(c.history);
        benchmark::DoNotOptimize(summarize(c.history, s));
        std::string why;
        benchmark::DoNotOptimize(
            energy_budget(c.history, s, storage_thresholds_beside_log(log, why)));
    }
    state.counters["MB"] = std::filesystem::file_size(log) / 1048576.0;
}
BENCHMARK(BM_DayLogSummaryInProcess)->Unit(benchmark::kMillisecond)->Iterations(5);

// `qvr62471-cli summary` of the day's log as the user runs it: the whole process, start-up
// included, without a shell in between. Goal: under 100 ms.
void BM_DayLogSummaryProcess(benchmark::State& state) {
    const std::string log = day_log();
    std::string cli = QVR_CLI_PATH, command = "summary";
    char* argv[] = {cli.data(), command.data(), const_cast<char*>(log.c_str()), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, argv[0], &quiet, nullptr, argv, environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("qvr62471-cli summary failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&quiet);
}
BENCHMARK(BM_DayLogSummaryProcess)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace
