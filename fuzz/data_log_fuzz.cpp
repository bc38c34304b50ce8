// A data log's text to its summary, energy budget and chart columns, as `qvr62471-cli summary` and `plot` do
// it. A refused log is fine (a typed error naming the line); a crash, a hang, runaway memory, or
// a reduction that loses or invents samples is a fault.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "core/errors.h"
#include "core/monitoring/data_log_reader.h"
#include "core/monitoring/energy_budget.h"
#include "core/monitoring/run_summary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        const qvr::DataLogContents log = qvr::read_data_log(in, "fuzz.csv", {.allow_truncated = true});
        (void)qvr::run_summary_lines(qvr::summarize(log.history));
        (void)qvr::energy_budget_lines(qvr::energy_budget(
            log.history, qvr::whole_run_statistics(log.history), std::nullopt, 1.0));
        const qvr::RunHistory& h = log.history;
        if (h.size() != static_cast<std::size_t>(log.rows)) {
            std::fprintf(stderr, "%d rows read, %zu samples kept\n", log.rows, h.size());
            std::abort();
        }
        // Every sample lands in one column of a chart of the whole log.
        constexpr int COLUMNS = 97;
        const double t0 = h.first_time_s(), t1 = h.last_time_s() + 0.001;
        const double width = (t1 - t0) / COLUMNS;
        std::size_t in_columns = 0;
        for (const qvr::ReducedColumn& col : h.reduce(t0, t1, COLUMNS)) {
            const std::size_t to = col.index + 1 == COLUMNS ? h.lower_bound(t1)
                                                            : h.lower_bound(t0 + (col.index + 1) * width);
            in_columns += to - h.lower_bound(col.t_s);
        }
        if (in_columns != h.size()) {
            std::fprintf(stderr, "%zu samples, %zu in the chart's columns\n", h.size(), in_columns);
            std::abort();
        }
    } catch (const qvr::Error&) {
        // Refused with the file and the line: what a bad log should get.
    }
    return 0;
}
