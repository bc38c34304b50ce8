/*
 * Reads a logged run from its data file and prints its statistics and energy budget, as text lines
 * or as one JSON document. Failures of the log reader become FileProblem here, so that they carry
 * file and line up to the caller; read_log_for_command instead prints the message and returns an
 * empty optional. Notes about cut rows go to the error stream, which keeps them out of the
 * results.
 */
#include "cli/cli_summary.h"

#include "core/json/json_writer.h"
#include "core/errors.h"
#include "core/monitoring/energy_budget.h"
#include "core/monitoring/run_summary.h"
#include "core/number_text.h"
#include "core/monitoring/sample_processing.h"

namespace qvr::cli {

DataLogContents load_log_for_command(const std::string& path, bool allow_truncated,
                                     std::ostream& err) {
    try {
        DataLogContents log = read_data_log(path, {allow_truncated});
        for (const std::string& at : log.cut_rows)
            err << at << ": a row is cut short where a later run begins; its run ends there\n";
        if (log.truncated)
            err << log.truncated_at << ": the last row is cut short; the rows before it are used\n";
        return log;
    } catch (const FileError& e) {
        std::string message = e.what();
        // The hint hangs on the reader's wording: it is added only when the problem text contains
        // "cut short".
        if (e.problem().find("cut short") != std::string::npos)
            message += " (--allow-truncated uses the rows before it)";
        throw FileProblem(e.file(), std::nullopt, e.line(), message);
    }
}

std::optional<DataLogContents> read_log_for_command(const std::string& path,
                                                    bool allow_truncated, std::ostream& err) {
    try {
        return load_log_for_command(path, allow_truncated, err);
    } catch (const FileProblem& e) {
        err << e.what() << "\n";
        return std::nullopt;
    }
}

int cmd_summary(const std::string& log, const SummaryOptions& options, Io& io) {
    const auto contents = load_log_for_command(log, options.allow_truncated, io.err);
    const RunHistory& history = contents.history;
    // One bound is enough to select a span. A missing start falls back to the origin of the first
    // run, or 0 for an empty history, and a missing end to the last logged time.
    const bool span = options.from_s || options.to_s;
    const SpanStatistics statistics =
        span ? span_statistics(history, options.from_s.value_or(
                                   history.empty() ? 0.0 : history.run_starts().front().origin_s),
                               options.to_s.value_or(history.last_time_s()))
             : whole_run_statistics(history);
    const RunSummary summary = summarize(history, statistics);
    // Receives the reason printed at the end when no thresholds are found; the budget is worked
    // out in both cases.
    std::string why;
    const auto thresholds = storage_thresholds_beside_log(log, why);
    const EnergyBudget budget =
        energy_budget(history, statistics, thresholds, options.storage_farads);
    if (io.json) {
        json::print(io.out, json::run_summary(log, summary, budget,
                                              span ? std::optional<SpanStatistics>(statistics)
                                                   : std::nullopt));
        return kOk;
    }
    if (span)
        io.out << "Span: " << fixed_text(statistics.t0_s, 3) << " s to "
               << fixed_text(statistics.t1_s, 3) << " s\n";
    for (const std::string& line : run_summary_lines(summary)) io.out << line << "\n";
    for (const std::string& line : energy_budget_lines(budget)) io.out << line << "\n";
    if (!thresholds) io.out << "Thresholds: n/a (" << why << ")\n";
    return kOk;
}

}  // namespace qvr::cli
