// Statistics between two markers: a small run checked by hand, and spans of a long bumpy run
// against a plain walk over its samples.
#include "core/monitoring/span_statistics.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "core/monitoring/run_summary.h"

namespace qvr {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double mW = 1e-3;

// Windows of 0.25 s from time 0; the chip's results are lost twice before 1.75 s.
RunHistory small_run() {
    RunHistory h(0.25);
    struct Row {
        double t, srclp, srchp, load, sto, temp;
    } rows[] = {
        {0.25, 1, 2, 1, 3.0, 20}, {0.50, 3, 2, 1, 3.1, 21}, {0.75, 2, 0, 4, 3.05, NaN},
        {1.00, 4, 2, 1, 3.2, 22}, {1.75, 1, 1, 1, NaN, 19}, {2.00, 2, 2, 2, 3.0, 23},
    };
    for (const Row& r : rows)
        h.append(r.t,
                 {.srclp_w = r.srclp * mW, .srchp_w = r.srchp * mW, .load_w = r.load * mW,
                  .sto_v = r.sto, .temp_c = r.temp},
                 r.t == 0.25 ? std::optional<double>(0.0) : std::nullopt);
    return h;
}

TEST(SpanStatistics, SmallRunByHand) {
    const RunHistory h = small_run();
    // Markers on the samples at 0.5 s and 1.75 s: the windows ending at 0.75, 1.0 and 1.75 s.
    const SpanStatistics s = span_statistics(h, 1.75, 0.5);
    EXPECT_DOUBLE_EQ(s.duration_s, 1.25);
    EXPECT_EQ(s.samples, 3);
    EXPECT_EQ(s.missed_windows, 2);
    constexpr double tol = 1e-9;
    EXPECT_NEAR(s.srclp.average_w, 7.0 / 3 * mW, tol);
    EXPECT_NEAR(s.srclp.min_w, 1 * mW, tol);
    EXPECT_NEAR(s.srclp.max_w, 4 * mW, tol);
    EXPECT_NEAR(s.srclp.energy_j, (2 * 0.25 + 4 * 0.25 + 1 * 0.75) * mW, tol);
    EXPECT_NEAR(s.srchp.average_w, 1 * mW, tol);
    EXPECT_NEAR(s.srchp.min_w, 0, tol);
    EXPECT_NEAR(s.srchp.energy_j, (0 + 2 * 0.25 + 1 * 0.75) * mW, tol);
    EXPECT_NEAR(s.load.average_w, 2 * mW, tol);
    EXPECT_NEAR(s.load.max_w, 4 * mW, tol);
    EXPECT_NEAR(s.load.energy_j, (4 * 0.25 + 1 * 0.25 + 1 * 0.75) * mW, tol);
    EXPECT_NEAR(s.harvested_j, (2.25 + 1.25) * mW, tol);
    EXPECT_FALSE(s.chg5v);  // the history never knew the charger's power
    // Readings at both markers count; an unknown storage voltage at the end is skipped.
    EXPECT_NEAR(*s.sto_first, 3.1, 1e-6);
    EXPECT_NEAR(*s.sto_last, 3.2, 1e-6);
    EXPECT_NEAR(*s.sto_min, 3.05, 1e-6);
    EXPECT_NEAR(*s.sto_max, 3.2, 1e-6);
    EXPECT_NEAR(*s.temp_min, 19, 1e-6);
    EXPECT_NEAR(*s.temp_max, 22, 1e-6);

    // The whole run counts from its time 0 and agrees with the run's summary.
    const SpanStatistics all = whole_run_statistics(h);
    EXPECT_DOUBLE_EQ(all.duration_s, 2.0);
    EXPECT_NEAR(all.srclp.energy_j, 3.75 * mW, tol);
    const RunSummary summary = summarize(h);
    EXPECT_DOUBLE_EQ(summary.srclp.energy_j, all.srclp.energy_j);
    EXPECT_EQ(summary.missed_windows, 2);
    EXPECT_NEAR(*summary.sto_first, 3.0, 1e-6);
    EXPECT_NEAR(*summary.sto_last, 3.0, 1e-6);

    // A span with no sample in it has nothing to say but its time.
    const SpanStatistics empty = span_statistics(h, 1.2, 1.5);
    EXPECT_EQ(empty.samples, 0);
    EXPECT_EQ(empty.srclp.samples, 0);
    EXPECT_FALSE(empty.sto_first);
}

// Prefix sums kept every few samples must give what a walk over the samples gives, for spans
// that start and end anywhere, across a second run appended into the same history.
TEST(SpanStatistics, LongRunSpansMatchAWalkOverTheSamples) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0, 1);
    RunHistory h;
    double t = 0;
    for (int i = 0; i < 5000; ++i) {
        t += u(rng) < 0.02 ? 1.2 : 0.233;
        const bool restart = i == 2600;
        h.append(t,
                 {.srclp_w = 5e-3 * u(rng), .srchp_w = 20e-3 * u(rng), .load_w = 2e-3 * u(rng),
                  .chg5v_w = u(rng) < 0.5 ? NaN : 0.1 * u(rng), .sto_v = 3 + u(rng)},
                 restart ? std::optional<double>(t - 0.233) : std::nullopt);
    }
    std::uniform_real_distribution<double> when(0, t);
    for (int trial = 0; trial < 200; ++trial) {
        const double a = when(rng), b = when(rng);
        const SpanStatistics s = span_statistics(h, a, b);
        double energy = 0, chg5v = 0, lo = 1, hi = -1;
        int missed = 0, n = 0;
        for (std::size_t i = 0; i < h.size(); ++i) {
            if (!(h.time_s(i) > std::min(a, b) && h.time_s(i) <= std::max(a, b))) continue;
            const double dt = h.window_time_s(i);
            if (dt > 1.5 * 0.233) missed += static_cast<int>(std::lround(dt / 0.233)) - 1;
            energy += h[i].value(Series::LOAD) * dt;
            if (!std::isnan(h[i].value(Series::CHG5V))) chg5v += h[i].value(Series::CHG5V) * dt;
            const double w = h[i].value(Series::SRCHP);
            lo = n == 0 ? w : std::min(lo, w);
            hi = n == 0 ? w : std::max(hi, w);
            ++n;
        }
        ASSERT_EQ(s.samples, n) << a << " " << b;
        EXPECT_EQ(s.missed_windows, missed);
        EXPECT_NEAR(s.load.energy_j, energy, 1e-12);
        if (n) {
            EXPECT_NEAR(s.chg5v ? s.chg5v->energy_j : 0, chg5v, 1e-12);
            EXPECT_EQ(s.srchp.min_w, lo);
            EXPECT_EQ(s.srchp.max_w, hi);
        }
    }
}

}  // namespace
}  // namespace qvr
