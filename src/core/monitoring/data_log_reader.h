// Reading a monitoring data log back, for charts and summaries made after the run. The reader
// is strict: a file that is not a data log, a number that does not parse or a row cut short
// stops it with the file and the line, because a summary quietly built on part of a log would
// mislead the user.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "core/monitoring/run_history.h"

namespace qvr {

struct DataLogReadOptions {
    // A row cut short (a run killed while writing, at the end of the file or where a later run
    // appended) is left out instead of refused; the rows before it are used.
    bool allow_truncated = false;
};

struct DataLogContents {
    RunHistory history;
    int rows = 0;
    int runs = 0;              // runs appended into the same file, or energy restarts
    bool truncated = false;    // the last row was cut short and left out
    std::string truncated_at;  // "FILE:LINE" of that row
    // "FILE:LINE" of rows cut short where a later run begins (a run that ended on a full disk,
    // and the next one appended after it); each ended its run and is left out.
    std::vector<std::string> cut_rows;
};

// Reads the CSV data file of a monitoring run. A row whose TIME goes back starts a new run
// (a later run appended to the same file, or the user restarting the energy count); its times
// continue after the previous run's; so does the header again (two logs joined with cat). Blank
// lines at the end are fine. Throws FileError naming the file and line.
DataLogContents read_data_log(const std::string& path, const DataLogReadOptions& options = {});
// The same from a stream; `path` names it in errors.
DataLogContents read_data_log(std::istream& in, const std::string& path,
                              const DataLogReadOptions& options = {});

}  // namespace qvr
