/*
 * Keeps the samples of monitoring runs and answers questions about spans of them without
 * rescanning the whole span. An append stores the sample, then brings two derived indexes up to
 * date: a pyramid of min/max blocks, 16 entries to a block, and running totals saved after every
 * 16 samples. Extremes and column reductions climb the pyramid, while span totals subtract two
 * running totals. The lookups rely on samples being in time order and on both indexes growing in
 * step with them, so append and clear change them together.
 */
#include "core/monitoring/run_history.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "core/monitoring/sample_processing.h"

namespace qvr {

namespace {

float as_float(double x) {
    return static_cast<float>(x);
}

}  // namespace

WindowTotals& WindowTotals::operator+=(const WindowTotals& o) {
    duration_s += o.duration_s;
    missed_windows += o.missed_windows;
    for (std::size_t k = 0; k < POWERS.size(); ++k) {
        sum_w[k] += o.sum_w[k];
        energy_j[k] += o.energy_j[k];
        count[k] += o.count[k];
    }
    return *this;
}

WindowTotals& WindowTotals::operator-=(const WindowTotals& o) {
    duration_s -= o.duration_s;
    missed_windows -= o.missed_windows;
    for (std::size_t k = 0; k < POWERS.size(); ++k) {
        sum_w[k] -= o.sum_w[k];
        energy_j[k] -= o.energy_j[k];
        count[k] -= o.count[k];
    }
    return *this;
}

#if defined(__linux__)
namespace {
// A large page, and the array size from which one is worth it.
constexpr std::size_t LARGE_PAGE = std::size_t(2) << 20;
constexpr std::size_t LARGE_ARRAY = std::size_t(1) << 20;
}  // namespace
#endif

void* allocate_large_array(std::size_t bytes) {
#if defined(__linux__)
    if (bytes >= LARGE_ARRAY) {
        // aligned_alloc is given a multiple of its alignment, so 3 MiB becomes 4 MiB. The madvise
        // after it is a hint whose result is ignored: if refused, the memory still works on
        // ordinary pages.
        const std::size_t rounded = (bytes + LARGE_PAGE - 1) / LARGE_PAGE * LARGE_PAGE;
        void* p = std::aligned_alloc(LARGE_PAGE, rounded);
        if (!p) throw std::bad_alloc();
        ::madvise(p, rounded, MADV_HUGEPAGE);
        return p;
    }
#endif
    return ::operator new(bytes);
}

void free_large_array(void* p, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__)
    // The size alone tells which allocator the memory came from, so `bytes` must be the number
    // given to allocate_large_array.
    if (bytes >= LARGE_ARRAY) return std::free(p);
#endif
    ::operator delete(p);
}

RunHistory::RunHistory() : window_s_(MONITORING_APM_WINDOW / 1000.0) {}

RunHistory::Block RunHistory::block_of(const HistorySample& s) {
    Block b;
    for (int i = 0; i < SERIES_COUNT; ++i) b[i].add(s.value(static_cast<Series>(i)));
    return b;
}

void RunHistory::append(double t_s, const Values& values, std::optional<double> run_origin_s) {
    // The argument order matters: std::max(0.0, NaN) gives 0.0, so a NaN time becomes 0 and is
    // then raised to the last sample's time.
    const double ms = std::max(0.0, std::round(t_s * 1000.0));
    // The cap of 4.0e9 ms fits in 32 bits (at most 4,294,967,295); casting a larger double would
    // be undefined.
    auto t_ms = static_cast<std::uint32_t>(std::min(ms, MAX_TIME_S * 1000.0));
    if (!samples_.empty()) t_ms = std::max(t_ms, samples_.back().t_ms);
    HistorySample s;
    s.t_ms = t_ms;
    s.v = {as_float(values.srclp_w), as_float(values.srchp_w), as_float(values.load_w),
           as_float(values.chg5v_w), as_float(values.sto_v),   as_float(values.src_v),
           as_float(values.temp_c)};
    // Done before the sample is pushed, while size() is still the new sample's index. The origin
    // is held to the sample's own time at the latest, so that a run's first window cannot have a
    // negative length.
    if (run_origin_s || samples_.empty())
        run_starts_.push_back({samples_.size(), std::min(run_origin_s.value_or(t_ms / 1000.0),
                                                         t_ms / 1000.0)});
    samples_.push_back(s);
    add_blocks();
    // At the 32nd sample, the totals of the first 16 are copied, windows 16 to 31 are added and
    // the result becomes prefixes_[2].
    if (samples_.size() % FANOUT == 0) {
        WindowTotals next = prefixes_.back();
        for (std::size_t i = samples_.size() - FANOUT; i < samples_.size(); ++i)
            add_window(next, i);
        prefixes_.push_back(next);
    }
}

double RunHistory::window_time_s(std::size_t i) const {
    // Finds the first run starting after i and steps back one. With runs starting at samples 0 and
    // 100, sample 100 is timed from the second run's origin and sample 101 from sample 100.
    const auto run = std::upper_bound(run_starts_.begin(), run_starts_.end(), i,
                                      [](std::size_t k, const RunStart& r) { return k < r.index; });
    // The first sample always starts a run, so `run` is past the first entry.
    const RunStart& start = *(run - 1);
    return time_s(i) - (start.index == i ? start.origin_s : time_s(i - 1));
}

// The run's rules for one window, in one place: a power counts its energy over the window's
// time, and a long gap before the sample counts the windows the chip's results were lost in.
void RunHistory::add_window(WindowTotals& totals, std::size_t i) const {
    const double dt = window_time_s(i);
    totals.duration_s += dt;
    // With 0.25 s windows, a gap of 0.75 s counts lround(3) - 1 = 2 missed windows.
    if (dt > 1.5 * window_s_) totals.missed_windows += std::lround(dt / window_s_) - 1;
    for (std::size_t k = 0; k < WindowTotals::POWERS.size(); ++k) {
        const float w = samples_[i].value(WindowTotals::POWERS[k]);
        // A NaN added here would stay in every later prefix and spoil the totals of spans that do
        // not even contain it.
        if (std::isnan(w)) continue;
        totals.sum_w[k] += w;
        totals.energy_j[k] += w * dt;
        ++totals.count[k];
    }
}

// For i = 37 this takes prefixes_[2] and adds windows 32 to 36; at most 15 windows are ever added.
WindowTotals RunHistory::prefix(std::size_t i) const {
    i = std::min(i, samples_.size());
    WindowTotals t = prefixes_[i / FANOUT];
    for (std::size_t k = i / FANOUT * FANOUT; k < i; ++k) add_window(t, k);
    return t;
}

WindowTotals RunHistory::totals(std::size_t from, std::size_t to) const {
    if (from >= to) return {};
    WindowTotals t = prefix(to);
    t -= prefix(from);
    return t;
}

// After an append: each level whose last group has just filled gets its block.
void RunHistory::add_blocks() {
    // Must be above zero, or the loop would not end. At 256 samples, level 0 gets a block of
    // samples 240 to 255, level 1 gets one of the last 16 level 0 blocks, and the count, now 1,
    // stops the loop.
    std::size_t count = samples_.size();
    for (std::size_t level = 0; count % FANOUT == 0; ++level) {
        if (levels_.size() <= level) {
            levels_.emplace_back();
            levels_.back().reserve(reserved_blocks(level));
        }
        Block b;
        if (level == 0) {
            for (std::size_t i = count - FANOUT; i < count; ++i)
                for (int k = 0; k < SERIES_COUNT; ++k)
                    b[k].add(samples_[i].value(static_cast<Series>(k)));
        } else {
            const auto& below = levels_[level - 1];
            for (std::size_t i = below.size() - FANOUT; i < below.size(); ++i)
                for (int k = 0; k < SERIES_COUNT; ++k) b[k].add(below[i][k]);
        }
        levels_[level].push_back(b);
        count /= FANOUT;
    }
}

void RunHistory::reserve(std::size_t samples) {
    samples_.reserve(samples);
    prefixes_.reserve(samples / FANOUT + 1);
    // Remembered for levels that do not exist yet: add_blocks creates them as they fill and sizes
    // them from this.
    reserved_ = samples;
    for (std::size_t level = 0; level < levels_.size(); ++level)
        levels_[level].reserve(reserved_blocks(level));
}

// The blocks a level holds once the reserved samples are in.
std::size_t RunHistory::reserved_blocks(std::size_t level) const {
    // 100,000 samples give 6250 blocks at level 0, then 390, 24 and 1.
    std::size_t blocks = reserved_;
    for (std::size_t k = 0; k <= level; ++k) blocks /= FANOUT;
    return blocks;
}

void RunHistory::clear() {
    samples_.clear();
    levels_.clear();
    run_starts_.clear();
    // append and prefix read prefixes_ without an empty check, so the zero entry for "no samples"
    // must remain.
    prefixes_.assign(1, WindowTotals{});
    reserved_ = 0;
    ++clears_;
}

std::array<MinMax, SERIES_COUNT> RunHistory::extremes(std::size_t from, std::size_t to) const {
    Block out;
    auto add = [&out](const Block& b) {
        for (int k = 0; k < SERIES_COUNT; ++k) out[k].add(b[k]);
    };
    to = std::min(to, samples_.size());
    if (from >= to) return out;
    // Single samples up to a group boundary at both ends, then whole blocks one level up.
    while (from < to && from % FANOUT != 0) add(block_of(samples_[from++]));
    while (from < to && to % FANOUT != 0) add(block_of(samples_[--to]));
    // With 300 samples, the span [5, 300) has read samples 5 to 15 and 288 to 299 singly, which
    // leaves level 0 blocks 1 to 17. Stepping from both ends meets at block 16, so level 1 is not
    // read.
    from /= FANOUT;
    to /= FANOUT;
    for (std::size_t level = 0; from < to; ++level) {
        const auto& blocks = levels_[level];
        const bool top = level + 1 >= levels_.size();
        if (top) {
            for (std::size_t i = from; i < to; ++i) add(blocks[i]);
            break;
        }
        while (from < to && from % FANOUT != 0) add(blocks[from++]);
        while (from < to && to % FANOUT != 0) add(blocks[--to]);
        from /= FANOUT;
        to /= FANOUT;
    }
    return out;
}

std::size_t RunHistory::lower_bound(double t_s) const {
    // A sample's time in seconds times 1000 can land a hair above its whole millisecond; without
    // the small slack, ceil would move on to the next one and skip that sample.
    const double ms = std::ceil(t_s * 1000.0 - 1e-6);
    if (ms <= 0) return 0;
    if (ms > MAX_TIME_S * 1000.0) return samples_.size();
    const auto t_ms = static_cast<std::uint32_t>(ms);
    return static_cast<std::size_t>(
        std::lower_bound(samples_.begin(), samples_.end(), t_ms,
                         [](const HistorySample& s, std::uint32_t t) { return s.t_ms < t; }) -
        samples_.begin());
}

std::vector<ReducedColumn> RunHistory::reduce(double t0_s, double t1_s, int columns,
                                              int first_column) const {
    std::vector<ReducedColumn> out;
    first_column = std::max(first_column, 0);
    if (columns <= first_column || !(t1_s > t0_s) || empty()) return out;
    out.reserve(static_cast<std::size_t>(columns - first_column));
    const double width = (t1_s - t0_s) / columns;
    auto start_of = [&](int c) { return t0_s + c * width; };
    std::size_t from = lower_bound(start_of(first_column));
    for (int c = first_column; c < columns && from < size(); ++c) {
        // A column ends at the same computed time at which the next begins, so no sample falls
        // between them. The last one ends at t1_s itself, because start_of(columns) may differ
        // from it by rounding.
        const std::size_t to = c + 1 == columns ? lower_bound(t1_s) : lower_bound(start_of(c + 1));
        if (to > from) out.push_back({c, start_of(c), extremes(from, to)});
        from = std::max(from, to);
    }
    return out;
}

std::size_t RunHistory::memory_bytes() const {
    std::size_t bytes = samples_.capacity() * sizeof(HistorySample) +
                        run_starts_.capacity() * sizeof(RunStart) +
                        prefixes_.capacity() * sizeof(WindowTotals);
    for (const auto& level : levels_) bytes += level.capacity() * sizeof(Block);
    return bytes;
}

}  // namespace qvr
