#include "cli/cli_summary.h"

#include "core/json/json_writer.h"
#include "core/errors.h"
#include "core/monitoring/run_summary.h"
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

int cmd_summary(const std::string& log, bool allow_truncated, Io& io) {
    const auto contents = load_log_for_command(log, allow_truncated, io.err);
    const RunSummary summary = summarize(contents.history, MONITORING_APM_WINDOW / 1000.0);
    if (io.json) {
        json::print(io.out, json::run_summary(log, summary));
        return kOk;
    }
    for (const std::string& line : run_summary_lines(summary)) io.out << line << "\n";
    return kOk;
}

}  // namespace qvr::cli
