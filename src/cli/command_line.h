// The command line of qvr62471-cli: one subcommand per command, each with its options declared
// once; usage texts are generated from those declarations.
//
// Adding a command: write a file with `void add_NAME_command(CommandLine&)` that calls add()
// and declares the command's options on the subcommand it returns, then add one line to the
// list in command_list.cpp.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "cli/cli_options.h"

namespace qvr::cli {

class CommandLine {
public:
    // What runs when the command is chosen, after its options are parsed; returns the exit status.
    using Run = std::function<int(Io&)>;

    CommandLine();
    ~CommandLine();

    // A new subcommand. Its options and positionals are declared by the caller on the returned
    // subcommand, bound to variables the run function reads.
    CLI::App& add(const std::string& name, const std::string& description, Run run);

    // A command whose positional values may begin with '-' (decode's "-1" is a wrong value, not
    // an option): such words reach its run function in Io::dash_values, for it to judge.
    void take_dash_values(CLI::App& command);

    // Parses, runs the chosen command and turns failures into messages on io.err and exit
    // statuses. Never throws.
    int run(int argc, const char* const* argv, Io io);

private:
    int dispatch(int argc, const char* const* argv, Io& io, CLI::App*& chosen);
    void refuse_leftovers(const CLI::App& command, Io& io) const;
    // The usage text of `command` (the program's when null), wrapped for the terminal on `fd`.
    std::string usage(const CLI::App* command, int fd) const;

    std::unique_ptr<CLI::App> app_;
    std::map<const CLI::App*, Run> runs_;
    std::map<const CLI::App*, bool> dash_values_;
};

// Every command, registered in the order the usage lists them.
void add_all_commands(CommandLine& line);

}  // namespace qvr::cli
