// Where a monitoring data log goes when a script names its file itself.
#pragma once

#include <string>

#include "core/monitoring/data_log.h"

namespace qvr {

// For a data file a script names itself (the command line's --csv, the Python module's csv=):
// that very file, and its stem + "_config.txt" beside it.
DataLogFiles data_log_files_named(const std::string& csv);

}  // namespace qvr
