// What every command of qvr62471-cli shares: exit statuses, the usage failure, the streams it
// talks to and the way an option that may be absent is declared.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvr::cli {

// Exit statuses scripts can rely on.
enum Exit : int { kOk = 0, kUsage = 1, kBadInput = 2, kDevice = 3 };

// A command line the program cannot act on; the command's usage follows the message.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Io {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    // Words beginning with '-' that a command taking such values was given (see
    // CommandLine::take_dash_values), in order.
    std::vector<std::string> dash_values{};
    // --json was given: results go to `out` as JSON, and a failure is also one JSON object on
    // `err` (see fail()).
    bool json = false;
};

// Declares --json on a command whose results have a machine-readable form.
void add_json_flag(CLI::App& command);

// Reports a failure: the message on io.err, and with --json also the object
// {"error", "file", "key", "exit"} on io.err. Returns `status`.
int fail(Io& io, int status, const std::string& message,
         const std::optional<std::string>& file = std::nullopt,
         const std::optional<std::string>& key = std::nullopt);

// Declares `--name VALUE` on `command`; `value` stays empty unless the option is given, so a
// command can tell "not given" from any text. The text is checked by the command itself, which
// names the option in its message.
CLI::Option* add_text_option(CLI::App& command, const std::string& name,
                             std::optional<std::string>& value, const std::string& description,
                             const std::string& value_name);

}  // namespace qvr::cli
