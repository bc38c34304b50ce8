// Analysis of a day-long run (about 370,000 windows of 233 ms): moving a marker updates the
// span statistics and the energy budget well under a frame (goal: under 16 ms), the prefix sums
// keep the day run's memory goal (under 150 MB, with the window), and reading a day's data log
// with its summary and budget takes under 100 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench_support.h"
#include "core/monitoring/data_log_reader.h"
#include "core/monitoring/energy_budget.h"
#include "core/monitoring/run_summary.h"
#include "core/monitoring/span_statistics.h"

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

std::string day_log() {
    static const std::string path = [] {
        const auto p = std::filesystem::temp_directory_path() / "qvr_analysis_bench_day_data.csv";
        std::ofstream out(p, std::ios::binary);
        out << "TIME,APM_SRCLP_RAW,APM_SRCLP_W,APM_SRCLP_J,APM_SRCHP_RAW,APM_SRCHP_W,"
               "APM_SRCHP_J,APM_TOTAL_SRCLP_SRCHP_W,TOTAL_ENERGY_ACC_J,APM_LOAD_RAW,APM_LOAD_W,"
               "APM_LOAD_J,SRC_TARGET,STO,TEMPERATURE\r\n";
        double e_lp = 0, e_hp = 0, e_ld = 0;
        char row[512];
        day([&](const DayRow& r) {
            e_lp += r.srclp * 0.233, e_hp += r.srchp * 0.233, e_ld += r.load * 0.233;
            std::snprintf(row, sizeof row,
                          "%.3f,%lld,%.4e,%.4e,%lld,%.4e,%.4e,%.4e,%.4e,%lld,%.4e,%.4e,0.645,%.3f,"
                          "25.00\r\n",
                          r.t, static_cast<long long>(r.srclp / 1.24e-08), r.srclp, e_lp,
                          static_cast<long long>(r.srchp / 1.07e-05), r.srchp, e_hp,
                          r.srclp + r.srchp, e_lp + e_hp, static_cast<long long>(r.load / 2.19e-09),
                          r.load, e_ld, r.sto);
            out << row;
        });
        return p.string();
    }();
    return path;
}

// What `summary` does in the process: read the log, summarize, budget.
void BM_DayLogSummaryInProcess(benchmark::State& state) {
    const std::string log = day_log();
    for (auto _ : state) {
        const DataLogContents c = read_data_log(log);
        const SpanStatistics s = whole_run_statistics(c.history);
        benchmark::DoNotOptimize(summarize(c.history, s));
        benchmark::DoNotOptimize(energy_budget(c.history, s, std::nullopt));
    }
    state.counters["MB"] = std::filesystem::file_size(log) / 1048576.0;
}
BENCHMARK(BM_DayLogSummaryInProcess)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
