// Charts of a day-long monitoring run (about 370,000 windows of 233 ms): adding one sample and
// redrawing must stay under 5 ms, the run's memory under 150 MB; plot and summary of such a data
// log under 2 s each. The samples come from the simulated kit's power monitor with its day
// profile, stepped on its own clock, and go through the history the Monitoring tab feeds.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_support.h"
#include "core/chip/qvr62471b.h"
#include "core/monitoring/run_history.h"
#include "gui/charts/run_chart_view.h"
#include "sim/sim_power_monitor.h"
#include "build_paths.h"

namespace {

using namespace qvr;
constexpr std::size_t DAY_WINDOWS = 370'000;

// The simulated kit's chip, one window at a time, decoded as the run decodes it.
class DaySource {
public:
    DaySource() : chip_(scenario()) {
        chip_.advance_to(Nanos{0});
        chip_.set_reg(QVR62471B::REG.APM.address, 0x1F);
        chip_.set_reg(QVR62471B::REG.CTRL.address, 1);
        chip_.on_register_write(QVR62471B::REG.CTRL.address, 1);
    }
    static sim::PowerMonitorScenario scenario() {
        sim::PowerMonitorScenario s;
        s.harvest = sim::HarvestProfile{};
        s.chg5v_duty = 0;
        return s;
    }
    std::pair<double, RunHistory::Values> next() {
        t_ += std::chrono::milliseconds(233);
        chip_.advance_to(t_);
        auto reg = [this](int a) { return chip_.reg(a); };
        const int lp = QVR62471B::REG.APM0BSTLP.address, hp = QVR62471B::REG.APM0BSTHP.address,
                  ld = QVR62471B::REG.APM0LOAD.address;
        RunHistory::Values v;
        v.srclp_w = QVR62471B::APMxSRC_to_power_data(reg(lp), reg(lp + 1), reg(lp + 2)) *
                    sim::PowerMonitorChip::ALPHA_SRCLP;
        v.srchp_w = QVR62471B::APMxSRCx_to_counter_data(reg(hp), reg(hp + 1), reg(hp + 2)) *
                    sim::PowerMonitorChip::ALPHA_SRCHP;
        v.load_w = QVR62471B::APMxSRC_to_power_data(reg(ld), reg(ld + 1), reg(ld + 2)) *
                   sim::PowerMonitorChip::ALPHA_LOAD;
        v.chg5v_w = 0;
        v.sto_v = QVR62471B::STO_to_voltage(Value(int{reg(QVR62471B::REG.STO.address)}));
        v.src_v = 0.645;
        v.temp_c = 25;
        return {std::chrono::duration<double>(t_).count(), v};
    }

private:
    sim::PowerMonitorChip chip_;
    Nanos t_{0};
};

RunHistory& day_history(DaySource& source) {
    static RunHistory h = [&source] {
        RunHistory history;
        for (std::size_t i = 0; i < DAY_WINDOWS; ++i) {
            const auto [t, v] = source.next();
            history.append(t, v, i == 0 ? std::optional<double>(0.0) : std::nullopt);
        }
        return history;
    }();
    return h;
}

// The view of a day-long history as the window shows it: on screen (the offscreen platform's),
// 1200 x 800, following the whole run (argument 1) or the last ten minutes (0).
struct ShownDay {
    explicit ShownDay(bool whole_run) : history(day_history(source())), view(history) {
        view.resize(1200, 800);
        view.show();
        settle();
        view.set_span(whole_run ? 0 : 600);
        settle();
    }
    static DaySource& source() {
        static DaySource s;
        return s;
    }
    // Lets the window carry out what it was asked: layout, the scene's updates, the paints.
    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    RunHistory& history;
    RunChartView view;
};

// One more sample into a day-long history and the window showing it: the data update and the
// repaint it asks for. Every 257th sample (the ten-minute span) the followed stretch moves on a
// minute and everything is drawn again; the mean includes those.
void BM_DayRunAddSampleAndRedraw(benchmark::State& state) {
    bench::app();
    ShownDay day(state.range(0) != 0);
    bench::PaintCounter counter(&day.view);
    for (auto _ : state) {
        const auto [t, v] = ShownDay::source().next();
        day.history.append(t, v);
        day.view.refresh();
        ShownDay::settle();
    }
    state.counters["paints_per_sample"] =
        benchmark::Counter(counter.paints, benchmark::Counter::kAvgIterations);
    state.counters["samples"] = static_cast<double>(day.history.size());
    state.counters["history_MB"] = day.history.memory_bytes() / 1048576.0;
    state.counters["rss_MB"] = bench::resident_mb();
}
BENCHMARK(BM_DayRunAddSampleAndRedraw)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(600);

// Everything drawn again, as when the followed stretch moves on, the user zooms or the window
// is resized: the reduction of the day and the paint of the whole window.
void BM_DayRunFullRedraw(benchmark::State& state) {
    bench::app();
    ShownDay day(state.range(0) != 0);
    bench::PaintCounter counter(&day.view);
    for (auto _ : state) {
        day.view.redraw();
        day.view.update();
        ShownDay::settle();
    }
    state.counters["paints_per_redraw"] =
        benchmark::Counter(counter.paints, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DayRunFullRedraw)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(50);

// A 370,000-row data log, written once.
std::string day_log() {
    static const std::string path = [] {
        const auto p = std::filesystem::temp_directory_path() / "qvr_bench_day_data.csv";
        std::ofstream out(p, std::ios::binary);
        out << "\xEF\xBB\xBFTIME,APM_SRCLP_RAW,APM_SRCLP_W,APM_SRCLP_J,APM_SRCHP_RAW,APM_SRCHP_W,"
               "APM_SRCHP_J,APM_TOTAL_SRCLP_SRCHP_W,TOTAL_ENERGY_ACC_J,APM_LOAD_RAW,APM_LOAD_W,"
               "APM_LOAD_J,SRC_TARGET,STO,TEMPERATURE\r\n";
        DaySource source;
        char row[512];
        double e_lp = 0, e_hp = 0, e_ld = 0;
        for (std::size_t i = 0; i < DAY_WINDOWS; ++i) {
            const auto [t, v] = source.next();
            e_lp += v.srclp_w * 0.233, e_hp += v.srchp_w * 0.233, e_ld += v.load_w * 0.233;
            std::snprintf(row, sizeof row,
                          "%.3f,%lld,%.4e,%.4e,%lld,%.4e,%.4e,%.4e,%.4e,%lld,%.4e,%.4e,0.645,%.3f,"
                          "25.00\r\n",
                          t, static_cast<long long>(v.srclp_w / 1.24e-08), v.srclp_w, e_lp,
                          static_cast<long long>(v.srchp_w / 1.07e-05), v.srchp_w, e_hp,
                          v.srclp_w + v.srchp_w, e_lp + e_hp,
                          static_cast<long long>(v.load_w / 2.19e-09), v.load_w, e_ld, v.sto_v);
            out << row;
        }
        return p.string();
    }();
    return path;
}

void BM_DayLogCli(benchmark::State& state, const std::string& command) {
    const std::string log = day_log();
    const std::string cmd = std::string(QVR_CLI_PATH) + " " + command + " " + log +
                            (command == "plot" ? " --output " + log + ".png" : std::string()) +
                            " >/dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError(("qvr62471-cli " + command + " failed").c_str());
}
BENCHMARK_CAPTURE(BM_DayLogCli, summary, std::string("summary"))
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_CAPTURE(BM_DayLogCli, plot, std::string("plot"))
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
