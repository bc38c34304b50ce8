// qvr62471-cli summary: what a logged run came to, from its data file.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "cli/cli_options.h"
#include "core/monitoring/data_log_reader.h"

namespace qvr::cli {

// Reads a data log for a command. A log that cannot be used throws FileProblem naming the file
// and line (a cut-short last row gets the hint of --allow-truncated). With `allow_truncated` a
// cut-short last row is reported on `err` and left out.
DataLogContents load_log_for_command(const std::string& path, bool allow_truncated,
                                     std::ostream& err);

// As load_log_for_command, but nothing after the one line on `err`.
std::optional<DataLogContents> read_log_for_command(const std::string& path,
                                                    bool allow_truncated, std::ostream& err);

struct SummaryOptions {
    bool allow_truncated = false;
    std::optional<double> from_s, to_s;  // the span, in the log's time; the whole log if neither
    std::optional<double> storage_farads;
};

// Prints the summary lines and the energy budget (with io.json one JSON document); exit
// status 2 for a bad log. The storage thresholds come from the configuration text beside the
// log.
int cmd_summary(const std::string& log, const SummaryOptions& options, Io& io);

}  // namespace qvr::cli
