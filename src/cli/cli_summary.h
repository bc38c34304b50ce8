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

// Prints the summary lines (with io.json one JSON document); exit status 2 for a bad log.
int cmd_summary(const std::string& log, bool allow_truncated, Io& io);

}  // namespace qvr::cli
