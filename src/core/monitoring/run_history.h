// The samples of a monitoring run kept for charts and summaries. A day-long run holds about
// 370,000 windows, so each sample is stored in 32 bytes, and a pyramid of min/max blocks lets a
// chart reduce any stretch of the run to one min/max pair per pixel column in time that grows
// with the chart's width, not with the run's length.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace qvr {

// The quantities a run records, in chart order. SUM is the two boosts together and is
// computed, not stored.
enum class Series : int { SRCLP, SRCHP, SUM, LOAD, CHG5V, STO, SRC, TEMP };
inline constexpr int SERIES_COUNT = 8;

// One sample: time since the history began and the values, NaN where a value is unknown (a
// temperature the thermistor numbers cannot give, a 5 V charger power a data log does not hold).
struct HistorySample {
    std::uint32_t t_ms = 0;
    std::array<float, 7> v{};  // every series but SUM, in Series order without it

    // Inline: a chart's reduction and the reading of a day's log ask it millions of times.
    float value(Series s) const {
        constexpr int STORED[SERIES_COUNT] = {0, 1, -1, 2, 3, 4, 5, 6};  // SUM has no place
        const int i = STORED[static_cast<int>(s)];
        return i >= 0 ? v[static_cast<std::size_t>(i)] : v[0] + v[1];
    }
};

struct MinMax {
    float min = std::numeric_limits<float>::infinity();
    float max = -std::numeric_limits<float>::infinity();
    bool empty() const { return !(min <= max); }
    void add(float x) {
        if (std::isnan(x)) return;
        if (x < min) min = x;
        if (x > max) max = x;
    }
    void add(const MinMax& o) {
        if (o.min < min) min = o.min;
        if (o.max > max) max = o.max;
    }
};

// Additive totals over windows of a run, from which the statistics of any span are made: a
// span's totals are the difference of two prefixes. A sample stands for the monitor window that
// ends at its time; its window lasts from the run's previous sample (or the run's time 0).
struct WindowTotals {
    // The power series that have energies, in this order.
    static constexpr std::array<Series, 4> POWERS = {Series::SRCLP, Series::SRCHP, Series::LOAD,
                                                     Series::CHG5V};
    double duration_s = 0;
    std::int64_t missed_windows = 0;
    std::array<double, 4> sum_w{};     // over the samples that know the power
    std::array<double, 4> energy_j{};  // each sample's power over its window's time
    std::array<std::int64_t, 4> count{};

    WindowTotals& operator+=(const WindowTotals& o);
    WindowTotals& operator-=(const WindowTotals& o);
};

// Memory for the history's big arrays. From a megabyte on, an array is placed on 2 MiB pages
// where the system has them: filling a day's history one 4 KiB page at a time costs thousands of
// page faults, longer than reading its log. Smaller arrays come from the usual heap.
void* allocate_large_array(std::size_t bytes);
void free_large_array(void* p, std::size_t bytes);

template <typename T>
struct LargePageAllocator {
    using value_type = T;
    LargePageAllocator() = default;
    template <typename U>
    LargePageAllocator(const LargePageAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(allocate_large_array(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { free_large_array(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const LargePageAllocator<U>&) const { return true; }
};

// The reduction of one pixel column: its place, its time (the column's start) and every series'
// extremes.
struct ReducedColumn {
    int index = 0;
    double t_s = 0;
    std::array<MinMax, SERIES_COUNT> series;
};

class RunHistory {
public:
    // `window_s` is the length of a monitor window: a gap between samples of over 1.5 windows
    // counts round(gap / window) - 1 missed windows. The default is the chip window's.
    RunHistory();
    explicit RunHistory(double window_s) : window_s_(window_s) {}

    // Values in watts, volts and degrees Celsius; NaN for unknown.
    struct Values {
        double srclp_w = 0, srchp_w = 0, load_w = 0;
        double chg5v_w = std::numeric_limits<double>::quiet_NaN();
        double sto_v = std::numeric_limits<double>::quiet_NaN();
        double src_v = std::numeric_limits<double>::quiet_NaN();
        double temp_c = std::numeric_limits<double>::quiet_NaN();
    };

    // Where a run begins: its first sample, and the time from which its energies count (the
    // run's time 0; a data log's first row comes one window after it).
    struct RunStart {
        std::size_t index = 0;
        double origin_s = 0;
    };

    // Appends a sample at `t_s` seconds; a time before the last sample's is taken as the last
    // one's, so that the history stays in time order. `run_origin_s` marks the first sample of a
    // run (or of a restarted energy count) and gives the run's time 0. The very first sample
    // always starts a run, at its own time when no origin is given.
    void append(double t_s, const Values& values, std::optional<double> run_origin_s = {});
    // The latest time a sample can have (its time is kept in whole milliseconds in 32 bits, about
    // 46 days); a later one is kept at this time.
    static constexpr double MAX_TIME_S = 4.0e6;
    void clear();
    // Room for `samples` samples, so that a history of known length (a data log read back) is
    // not copied as it grows.
    void reserve(std::size_t samples);
    // Counts the clears, so that a view of the history can tell a new run from a longer one.
    std::uint64_t clears() const { return clears_; }

    std::size_t size() const { return samples_.size(); }
    bool empty() const { return samples_.empty(); }
    const HistorySample& operator[](std::size_t i) const { return samples_[i]; }
    double time_s(std::size_t i) const { return samples_[i].t_ms / 1000.0; }
    double first_time_s() const { return empty() ? 0.0 : time_s(0); }
    double last_time_s() const { return empty() ? 0.0 : time_s(size() - 1); }
    // The runs, ascending.
    const std::vector<RunStart>& run_starts() const { return run_starts_; }

    // Extremes of every series over the samples [from, to).
    std::array<MinMax, SERIES_COUNT> extremes(std::size_t from, std::size_t to) const;
    // The samples with times in [t0_s, t1_s) reduced to `columns` equal columns of time; a
    // column without samples is left out. Every sample lands in exactly one column, so every
    // extreme of the stretch survives. From `first_column` on only: a chart that already holds
    // the earlier columns redoes just the ones new samples reach.
    std::vector<ReducedColumn> reduce(double t0_s, double t1_s, int columns,
                                      int first_column = 0) const;
    // Index of the first sample at or after t_s.
    std::size_t lower_bound(double t_s) const;

    // The totals of the windows of samples [from, to), in time that does not grow with the span.
    WindowTotals totals(std::size_t from, std::size_t to) const;
    // The time of sample i's window: since the run's previous sample, or since the run's time 0.
    double window_time_s(std::size_t i) const;
    double window_s() const { return window_s_; }

    // Bytes held, for the benchmarks' memory check.
    std::size_t memory_bytes() const;

private:
    using Block = std::array<MinMax, SERIES_COUNT>;
    static constexpr std::size_t FANOUT = 16;
    static Block block_of(const HistorySample& s);
    void add_blocks();
    std::size_t reserved_blocks(std::size_t level) const;
    void add_window(WindowTotals& totals, std::size_t i) const;
    WindowTotals prefix(std::size_t i) const;

    template <typename T>
    using Array = std::vector<T, LargePageAllocator<T>>;
    Array<HistorySample> samples_;
    // levels_[k] holds one block per FANOUT^(k+1) complete samples.
    std::vector<Array<Block>> levels_;
    std::vector<RunStart> run_starts_;
    // prefixes_[k] holds the totals of the first k * FANOUT samples.
    Array<WindowTotals> prefixes_{WindowTotals{}};
    double window_s_;
    std::size_t reserved_ = 0;  // samples room was made for
    std::uint64_t clears_ = 0;
};

}  // namespace qvr
