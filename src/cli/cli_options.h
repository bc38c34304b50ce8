// Command-line arguments of qvr62471-cli: the command, its positional arguments and options.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvr::cli {

// Exit statuses scripts can rely on.
enum Exit : int { kOk = 0, kUsage = 1, kBadInput = 2, kDevice = 3 };

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Options {
    std::string command;
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;  // --name VALUE
    std::vector<std::string> flags;             // --name

    bool flag(const std::string& name) const;
    std::optional<std::string> value(const std::string& name) const;
};

// Splits argv. `valued` lists the options that take a value; any other --option is a flag.
// Throws UsageError for an option that lacks its value.
Options parse_options(int argc, char** argv, const std::vector<std::string>& valued);

}  // namespace qvr::cli
