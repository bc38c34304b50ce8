// The run history's min/max reduction: whatever stretch and width a chart asks for, no extreme
// of the data is lost and no sample lands in two columns.
#include "core/monitoring/run_history.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "core/monitoring/run_summary.h"

namespace qvr {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// A bumpy history with spikes, dips, gaps in time and unknown temperatures.
RunHistory bumpy_history(std::size_t n, std::mt19937& rng) {
    RunHistory h;
    std::uniform_real_distribution<double> u(0, 1);
    double t = 0;
    for (std::size_t i = 0; i < n; ++i) {
        t += u(rng) < 0.01 ? 2.0 : 0.233;
        RunHistory::Values v;
        v.srclp_w = u(rng) < 0.001 ? 1.0 : 5e-3 * u(rng);
        v.srchp_w = u(rng) < 0.001 ? -1.0 : 20e-3 * u(rng);
        v.load_w = 2e-3 * u(rng);
        v.chg5v_w = 0.1 * u(rng);
        v.sto_v = 3 + u(rng);
        v.src_v = 0.6;
        v.temp_c = u(rng) < 0.05 ? NaN : 25 + u(rng);
        h.append(t, v);
    }
    return h;
}

std::array<MinMax, SERIES_COUNT> brute_force(const RunHistory& h, std::size_t from,
                                             std::size_t to) {
    std::array<MinMax, SERIES_COUNT> out;
    for (std::size_t i = from; i < to; ++i)
        for (int k = 0; k < SERIES_COUNT; ++k) out[k].add(h[i].value(static_cast<Series>(k)));
    return out;
}

void expect_same(const std::array<MinMax, SERIES_COUNT>& a,
                 const std::array<MinMax, SERIES_COUNT>& b, const std::string& where) {
    for (int k = 0; k < SERIES_COUNT; ++k) {
        ASSERT_EQ(a[k].empty(), b[k].empty()) << where << " series " << k;
        if (a[k].empty()) continue;
        EXPECT_EQ(a[k].min, b[k].min) << where << " series " << k;
        EXPECT_EQ(a[k].max, b[k].max) << where << " series " << k;
    }
}

TEST(RunHistory, ExtremesOfAnyStretchMatchEverySample) {
    std::mt19937 rng(7);
    const RunHistory h = bumpy_history(70'000, rng);  // deep enough for four block levels
    std::uniform_int_distribution<std::size_t> pick(0, h.size());
    for (int trial = 0; trial < 300; ++trial) {
        std::size_t a = pick(rng), b = pick(rng);
        if (a > b) std::swap(a, b);
        expect_same(h.extremes(a, b), brute_force(h, a, b),
                    "[" + std::to_string(a) + "," + std::to_string(b) + ")");
    }
    expect_same(h.extremes(0, h.size()), brute_force(h, 0, h.size()), "whole run");
}

TEST(RunHistory, ReductionKeepsEveryExtremeInItsColumn) {
    std::mt19937 rng(11);
    const RunHistory h = bumpy_history(20'000, rng);
    struct {
        double t0, t1;
        int columns;
    } cases[] = {
        {0, h.last_time_s() + 1, 800},  // whole run, many samples per column
        {100, 160, 1000},               // last-minute view: more columns than samples
        {h.last_time_s() - 600, h.last_time_s() + 0.001, 3},
        {-50, 40, 17},  // a view starting before the run
    };
    for (const auto& c : cases) {
        const auto columns = h.reduce(c.t0, c.t1, c.columns);
        const std::size_t first = h.lower_bound(c.t0), last = h.lower_bound(c.t1);
        // Columns in time order, each over exactly the samples of its time slice.
        const double width = (c.t1 - c.t0) / c.columns;
        std::size_t covered = 0;
        for (const auto& col : columns) {
            const std::size_t from = h.lower_bound(col.t_s);
            const std::size_t to = std::min(last, h.lower_bound(col.t_s + width));
            ASSERT_LT(from, to);
            covered += to - from;
            expect_same(col.series, brute_force(h, from, to),
                        "column at " + std::to_string(col.t_s));
        }
        EXPECT_EQ(covered, last - first) << c.t0 << ".." << c.t1;
        // And so the extremes of the whole stretch are among the columns'.
        std::array<MinMax, SERIES_COUNT> all;
        for (const auto& col : columns)
            for (int k = 0; k < SERIES_COUNT; ++k) all[k].add(col.series[k]);
        expect_same(all, brute_force(h, first, last), "stretch");
        // A chart that redoes only its last columns gets the same columns as a full reduction.
        const int from_column = c.columns * 2 / 3;
        const auto tail = h.reduce(c.t0, c.t1, c.columns, from_column);
        auto it = columns.begin();
        while (it != columns.end() && it->index < from_column) ++it;
        ASSERT_EQ(static_cast<std::size_t>(columns.end() - it), tail.size());
        for (const auto& col : tail) {
            EXPECT_EQ(col.index, it->index);
            EXPECT_EQ(col.t_s, it->t_s);
            expect_same(col.series, (it++)->series, "tail column " + std::to_string(col.index));
        }
    }
}

TEST(RunHistory, SumIsBothBoostsAndTimeNeverGoesBack) {
    RunHistory h;
    h.append(1.0, {.srclp_w = 1e-3, .srchp_w = 2e-3});
    h.append(0.5, {.srclp_w = 4e-3, .srchp_w = 0});  // late clock: kept in order
    EXPECT_FLOAT_EQ(h[0].value(Series::SUM), 3e-3f);
    EXPECT_EQ(h[1].t_ms, 1000u);
    EXPECT_TRUE(std::isnan(h[0].value(Series::TEMP)));
    ASSERT_EQ(h.run_starts().size(), 1u);
    EXPECT_EQ(h.run_starts()[0].origin_s, 1.0);
}

// A gap between two samples counts as missed windows only past 1.5 windows: exactly 1.5 is a
// late window, not a lost one; past it the gap is rounded to whole windows.
TEST(RunSummaryMissedWindows, CountedOnlyPastOneAndAHalfWindows) {
    constexpr double window = 0.25;  // every time below is whole milliseconds
    struct {
        double gap_s;
        int missed;
    } cases[] = {
        {0.250, 0}, {0.375, 0}, {0.376, 1}, {0.624, 1}, {0.625, 2}, {0.750, 2}, {2.500, 9},
    };
    for (const auto& c : cases) {
        RunHistory h(window);
        h.append(0.25, {}, 0.0);
        h.append(0.25 + c.gap_s, {});
        EXPECT_EQ(summarize(h).missed_windows, c.missed) << c.gap_s;
    }
}

}  // namespace
}  // namespace qvr
