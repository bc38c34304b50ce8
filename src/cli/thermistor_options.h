// The thermistor options of decode, read and monitor: --rth0, --beta, --rdiv and --t0, with one
// rule for what they accept.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cli/cli_options.h"
#include "core/form/thermistor_entry.h"

namespace qvr::cli {

struct ThermistorOptions {
    std::optional<std::string> rth0, beta, rdiv, t0;

    // Calls `use` with the entry's id (RTH0, BETA, RDIV, T0) and the text of each option given.
    void for_each_given(const std::function<void(const std::string& id,
                                                 const std::string& text)>& use) const;
};

// Declares the four options on `command`; a value that breaks the rule is a usage error naming
// the option.
void add_thermistor_options(CLI::App& command, ThermistorOptions& options);

}  // namespace qvr::cli
