// What every command of qvr62471-cli shares: exit statuses, the usage failure, the streams it
// talks to and the way an option that may be absent is declared.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// CLI11 is header-only and costs seconds of compile time in every file that includes it: only
// the files that declare options include <CLI/CLI.hpp>.
namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace qvr::cli {

// Exit statuses scripts can rely on.
enum Exit : int { kOk = 0, kUsage = 1, kBadInput = 2, kDevice = 3 };

// A command line the program cannot act on; the command's usage follows the message.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A configuration file's content refused (a value, a missing key): the message names the file,
// and the key where one is known.
class FileProblem : public std::runtime_error {
public:
    FileProblem(std::string file, std::optional<std::string> key, int line, const std::string& what)
        : std::runtime_error(what), file(std::move(file)), key(std::move(key)), line(line) {}
    std::string file;
    std::optional<std::string> key;
    int line = 0;  // 0 when unknown
};

// Reads a configuration file and maps it (or anything else `body` does with it): every failure
// about its content is reported naming `file`; the kit's failures pass as they are.
void about_file(const std::string& file, const std::function<void()>& body);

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
// {"error", "file", "line", "key", "exit"} on io.err. Returns `status`.
int fail(Io& io, int status, const std::string& message,
         const std::optional<std::string>& file = std::nullopt,
         const std::optional<std::string>& key = std::nullopt, int line = 0);

// Declares `--name VALUE` on `command`; `value` stays empty unless the option is given, so a
// command can tell "not given" from any text. The text is checked by the command itself, which
// names the option in its message.
CLI::Option* add_text_option(CLI::App& command, const std::string& name,
                             std::optional<std::string>& value, const std::string& description,
                             const std::string& value_name);

}  // namespace qvr::cli
