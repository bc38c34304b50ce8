/*
 * Parses the command line with CLI11, runs the chosen command and turns what it throws into a
 * message and an exit status. Commands register through add(), which stores each action under its
 * subcommand. run() looks for --json, dispatch() parses, refuse_leftovers() judges the words CLI11
 * left over, and the action then gets the same Io. The chosen subcommand travels back to run() by
 * reference, so that its handlers know it even after a throw. The helpers before that suggest near
 * names and wrap the help text.
 */
#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "core/json/json_writer.h"
#include "core/controller/controller_base.h"
#include "core/controller/input_blame.h"
#include "core/errors.h"
#include "core/input_file.h"
#include "core/transport/connection_failure.h"
#include "core/transport/connection_error.h"
#include "core/transport/serial_link.h"

namespace qvr::cli {

namespace {

const char* const kProgram = "qvr62471-cli";

const char* const kExitStatus =
    "Exit status: 0 done, 1 usage error, 2 bad input, 3 device problem or read-back difference.";

const char* const kFooter =
    "DEVICE is --port NAME (a name as 'ports' prints it, or a full path) or --simulate (the "
    "simulated kit);\n"
    "labs without the kit's bridge may give --backend ad2 or --backend rpi4 instead.\n"
    "'qvr62471-cli COMMAND --help' shows the options of one command.\n";

// Edits (insert, delete, replace, swap of two neighbours) that turn `a` into `b`: a typist's
// slips ("--prot", "--verison") cost one each.
std::size_t edit_distance(const std::string& a, const std::string& b) {
    // d[i][j] is the cost of turning the first i letters of a into the first j letters of b; row 0
    // is pure insertion and column 0 pure deletion.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            // Neighbours swapped cost one edit: "prot" to "port" is 1 here, where two replacements
            // would make it 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// "did you mean --samples?" when one name is close, else the names there are. Close means a
// slip or two for the length of the word, so that --json never suggests --psu.
std::string nearest_hint(const std::string& given, const std::vector<std::string>& known) {
    if (known.empty()) return "";
    const auto best = std::min_element(known.begin(), known.end(), [&](auto& x, auto& y) {
        return edit_distance(given, x) < edit_distance(given, y);
    });
    // Leading dashes are not counted: "--prot" has 4 letters, so 4 / 3 = 1 edit is allowed, while
    // a nine-letter name allows 3. For a word of dashes alone the search finds nothing, and the
    // min turns that into 0 letters.
    const std::size_t letters = given.size() - std::min(given.find_first_not_of('-'), given.size());
    if (edit_distance(given, *best) <= std::max<std::size_t>(1, letters / 3))
        return " (did you mean " + *best + "?)";
    std::string all;
    for (const auto& name : known) all += (all.empty() ? "" : ", ") + name;
    return " (known: " + all + ")";
}

// Where the usage texts start an option's description.
constexpr std::size_t kDescriptionColumn = 30;

// Columns of the terminal on `fd`, 80 when it is not a terminal.
std::size_t terminal_width(int fd) {
#if defined(__unix__) || defined(__APPLE__)
    winsize size{};
    // A terminal that reports fewer than 40 columns, 0 included, is treated as 80 wide.
    if (::isatty(fd) && ::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col >= 40)
        return size.ws_col;
#else
    (void)fd;
#endif
    return 80;
}

// Help text wrapped at word boundaries to `width` columns. A continued line keeps its indent;
// in an option list ("  --port NAME     the kit's ...") it goes on under the description.
std::string wrap_text(const std::string& text, std::size_t width) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        std::size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos) indent = 0;
        // An option or command line: its description column starts after two or more blanks,
        // or at the usual column when a long name left room for one blank only.
        if (indent > 0 && indent < line.size() && line[indent] != ' ') {
            // In "  --port NAME     the kit's" the indent is 2, the gap starts at 13 and the
            // description at 18, so continued lines start at 18.
            const std::size_t gap = line.find("  ", indent);
            const std::size_t column =
                gap == std::string::npos ? std::string::npos : line.find_first_not_of(' ', gap);
            // A description that starts in the right half would leave too narrow a strip; an
            // option then uses the usual column, and other lines keep their own indent.
            if (column != std::string::npos && column < width / 2)
                indent = column;
            else if (line[indent] == '-')
                indent = kDescriptionColumn;
        }
        while (line.size() > width) {
            // The search starts at index width itself, so a piece of exactly width characters
            // still fits.
            std::size_t cut = line.rfind(' ', width);
            // A cut inside the indent would give a blank piece and the same line again, without
            // end. A word too long for the line is kept whole and the break comes at the first
            // blank after it.
            if (cut == std::string::npos || cut <= indent) cut = line.find(' ', width);
            if (cut == std::string::npos) break;
            std::size_t kept = cut;
            while (kept > 0 && line[kept - 1] == ' ') --kept;
            out += line.substr(0, kept) + "\n";
            const std::size_t next = line.find_first_not_of(' ', cut);
            line = std::string(indent, ' ') + (next == std::string::npos ? "" : line.substr(next));
        }
        out += line;
        // A newline is added only where the text had one, so a last line without one stays that
        // way.
        if (end < text.size()) out += "\n";
    }
    return out;
}

std::vector<std::string> option_names(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        for (const auto& name : option->get_lnames()) names.push_back("--" + name);
        for (const auto& name : option->get_snames()) names.push_back("-" + name);
    }
    return names;
}

// The configuration file a command was given, for messages about its content.
std::optional<std::string> file_of(const CLI::App* command) {
    if (!command) return std::nullopt;
    // Finds the file only for commands that declare it under exactly this name; for others, or
    // when it was not given, the message carries no file.
    const CLI::Option* file = command->get_option_no_throw("FILE.yaml");
    if (!file || file->count() == 0) return std::nullopt;
    return input_name(file->results().front());
}

}  // namespace

CLI::Option* add_text_option(CLI::App& command, const std::string& name,
                             std::optional<std::string>& value, const std::string& description,
                             const std::string& value_name) {
    // The lambda holds a reference, so value must outlive the parse. It runs only when the option
    // is given, which is what leaves value empty otherwise.
    return command
        .add_option_function<std::string>(
            name, [&value](const std::string& text) { value = text; }, description)
        ->type_name(value_name);
}

void add_json_flag(CLI::App& command) {
    // No variable is bound: run() finds the word itself by scanning argv. The declaration makes
    // the parser accept it and the help list it.
    command.add_flag("--json")->description(
        "print the result as one JSON document (keys in the README)");
}

int fail(Io& io, int status, const std::string& message, const std::optional<std::string>& file,
         const std::optional<std::string>& key, int line) {
    io.err << message << "\n";
    if (io.json) json::print(io.err, json::error(message, file, key, status, line));
    return status;
}

void about_file(const std::string& file, const std::function<void()>& body) {
    // Callers get one exception type for content problems, whichever step inside body found them.
    blame_input(file, body, [](const InputProblem& p) {
        throw FileProblem(*p.file, p.key, p.line, p.message);
    });
}

CommandLine::CommandLine() : app_(std::make_unique<CLI::App>(
                                 "Configures and monitors the QVR62471 chip on its evaluation kit.",
                                 kProgram)) {
    // A call without a command thus fails in parse(), and dispatch() words the message.
    app_->require_subcommand(1);
    app_->footer(std::string(kFooter) + "\n" + kExitStatus);
    app_->set_version_flag("--version", std::string(kProgram) + " " + QVR_VERSION,
                           "print the program's version and exit");
    // Comes after app_ is set up, because add() hangs the subcommands on it.
    add_all_commands(*this);
}

// Defined where CLI::App is a complete type, which the unique_ptr needs to delete it.
CommandLine::~CommandLine() = default;

CLI::App& CommandLine::add(const std::string& name, const std::string& description, Run run) {
    CLI::App* command = app_->add_subcommand(name, description);
    // Leftovers are judged by refuse_leftovers, which names the nearest known option.
    command->allow_extras();
    command->footer(kExitStatus);
    // The app owns the subcommand, so its address stays valid as a key for as long as app_ lives.
    runs_[command] = std::move(run);
    return *command;
}

void CommandLine::take_dash_values(CLI::App& command) {
    dash_values_[&command] = true;
}

std::string CommandLine::usage(const CLI::App* command, int fd) const {
    return wrap_text(command ? command->help(kProgram) : app_->help(), terminal_width(fd));
}

void CommandLine::refuse_leftovers(const CLI::App& command, Io& io) const {
    const bool dash_values = dash_values_.count(&command) != 0;
    const bool takes_none =
        command.get_options([](const CLI::Option* o) { return o->get_positional(); }).empty();
    for (const auto& token : command.remaining()) {
        // "--" ends the options: what follows is a value, even when it begins with '-'.
        if (token == "--") continue;
        // A lone "-" is too short to be an option and is judged as an argument.
        const bool option = token.size() > 1 && token[0] == '-';
        // With dash values allowed, "-1" is set aside for the command to judge, but "--x" is still
        // refused as an unknown option.
        if (option && dash_values && token.rfind("--", 0) != 0) {
            io.dash_values.push_back(token);
        } else if (option) {
            // "--prot=x" is compared as "--prot", so that the value does not add to the distance.
            const std::string name = token.substr(0, token.find('='));
            throw UsageError(command.get_name() + ": unknown option " + name +
                             nearest_hint(name, option_names(command)));
        } else if (takes_none) {
            throw UsageError(command.get_name() + " takes no arguments ('" + token + "')");
        } else {
            throw UsageError(command.get_name() + ": unexpected argument '" + token + "'");
        }
    }
}

int CommandLine::dispatch(int argc, const char* const* argv, Io& io, CLI::App*& chosen) {
    try {
        app_->parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // Lists the subcommands parsed so far: with a command before --help its own help is shown,
        // otherwise the general one.
        const auto parsed = app_->get_subcommands();
        io.out << usage(parsed.empty() ? nullptr : parsed.front(), 1);
        return kOk;
    } catch (const CLI::CallForVersion& e) {
        io.out << e.what() << "\n";
        return kOk;
    } catch (const CLI::ParseError& e) {
        const auto parsed = app_->get_subcommands();
        if (!parsed.empty()) {
            // Set before the throw, so that run() prints this command's usage and not the general
            // text.
            chosen = parsed.front();
            throw UsageError(chosen->get_name() + ": " + e.what());
        }
        // Also guards the use of argv[1] below.
        if (argc < 2) throw UsageError("no command given");
        std::vector<std::string> names;
        // The empty filter gives every declared subcommand, where the call without arguments gives
        // the parsed ones.
        for (const CLI::App* command : app_->get_subcommands({})) names.push_back(command->get_name());
        const std::string given = argv[1];
        if (given.rfind("-", 0) == 0) {
            const std::string name = given.substr(0, given.find('='));
            throw UsageError("unknown option " + name + nearest_hint(name, option_names(*app_)));
        }
        throw UsageError("unknown command '" + given + "'" + nearest_hint(given, names));
    }
    // There is a first element, because parse() fails unless one subcommand was given.
    chosen = app_->get_subcommands().front();
    refuse_leftovers(*chosen, io);
    return runs_.at(chosen)(io);
}

int CommandLine::run(int argc, const char* const* argv, Io io) {
    // "qvr62471-cli help" as a friendly spelling of --help.
    if (argc == 2 && std::string(argv[1]) == "help") {
        io.out << usage(nullptr, 1);
        return kOk;
    }
    // Known before parsing, so that a usage error is also reported as JSON.
    for (int i = 1; i < argc && std::string(argv[i]) != "--"; ++i)
        io.json = io.json || std::string(argv[i]) == "--json";
    // Stays null when parsing fails before a command is recognised; the usage printed is then the
    // general one.
    CLI::App* chosen = nullptr;
    // Handlers are tried in order, so std::exception must stay last: UsageError and FileProblem
    // derive from it and would lose their own status or file details.
    try {
        return dispatch(argc, argv, io, chosen);
    } catch (const UsageError& e) {
        const std::string message = std::string(kProgram) + ": " + e.what();
        io.err << message << "\n\n" << usage(chosen, 2);
        // Written after the usage text, so the JSON object is the last thing on the error stream.
        if (io.json) json::print(io.err, json::error(message, std::nullopt, std::nullopt, kUsage));
        return kUsage;
    } catch (const BridgeFailure& e) {
        return fail(io, kDevice, connection_failure_text(e));
    } catch (const ConnectionError& e) {
        // The instrument's and the single-board bus's own words say best what is wrong.
        return fail(io, kDevice, e.what());
    } catch (const FileProblem& e) {
        return fail(io, kBadInput, e.what(), e.file, e.key, e.line);
    } catch (const FileError& e) {
        return fail(io, kBadInput, e.what(), e.file(), std::nullopt, e.line());
    } catch (const Error& e) {
        // Missing keys and refused values of a configuration file.
        const auto file = file_of(chosen);
        // This kind of error brings no file name of its own, so the one from the command's
        // arguments is put in front when there is one.
        return fail(io, kBadInput, (file ? *file + ": " : std::string()) + e.what(), file,
                    refused_key(e));
    } catch (const std::exception& e) {
        return fail(io, kBadInput, std::string(kProgram) + ": " + e.what());
    }
}

}  // namespace qvr::cli
