// qvr62471-cli summary: what a logged run came to, from its data file.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "core/monitoring/data_log_reader.h"

namespace qvr::cli {

// Reads a data log for a command: nothing after one line on `err` naming the file and line
// (a cut-short last row gets the hint of --allow-truncated). With `allow_truncated` a cut-short
// last row is reported on `err` and left out.
std::optional<DataLogContents> read_log_for_command(const std::string& path,
                                                    bool allow_truncated, std::ostream& err);

// Prints the summary lines; exit status 2 for a bad log.
int cmd_summary(const std::string& log, bool allow_truncated, std::ostream& out,
                std::ostream& err);

}  // namespace qvr::cli
