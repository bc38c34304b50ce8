// Which failures of a step that reads a configuration are the configuration's fault. The
// command line and the Python module both report those against the file (and the key and line
// where known), and everything about the kit or the chip as a device problem.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/errors.h"

namespace qvr {

struct InputProblem {
    std::optional<std::string> file;
    std::optional<std::string> key;
    int line = 0;
    std::string message;  // names the file first, when there is one
};

// The setting a refused configuration names, if any.
std::optional<std::string> refused_key(const Error& e);

// Runs `body`. A failure of what was read (a file that cannot be read or parsed, a missing key,
// a refused value) is handed to `blame`, which throws the front end's own error. A bridge that
// failed, a connection that could not be made and a read-back that differs pass through as they
// are: a bad kit must never be reported as a bad file.
void blame_input(const std::optional<std::string>& file, const std::function<void()>& body,
                 const std::function<void(const InputProblem&)>& blame);

}  // namespace qvr
