// The commands about monitoring data logs: plot and summary.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cli/cli_plot.h"
#include "cli/cli_summary.h"
#include "cli/command_line.h"
#include "core/number_text.h"

namespace qvr::cli {

namespace {

// Registers two commands that work on a monitoring data log, one that sums it up and one that
// draws it. Each registration makes one shared LogArgs, binds the command's options to its fields
// and hands a copy of the pointer to the run callback. Parsing the command line fills the fields,
// and the callback later turns the texts into numbers, checks them and passes them on. Values that
// break a rule end in a UsageError before the log is handed over.
struct LogArgs {
    std::string log;
    bool allow_truncated = false;
    // Kept as text, so that an option not given stays apart from a given 0 and a refusal can quote
    // what was typed.
    std::optional<std::string> output, width, height;
    std::optional<std::string> from, to, storage_capacitance;
};

// An absent option gives nullopt and is no error. The bound low is inclusive: with low 0, "0"
// passes and "-1" throws.
std::optional<double> number_of(const std::optional<std::string>& text, const std::string& name,
                                const char* what, double low) {
    if (!text) return std::nullopt;
    const auto v = parse_number_text(*text);
    // NaN compares false with every bound, so without the isfinite test it would pass as a number.
    if (!v || !std::isfinite(*v) || *v < low)
        throw UsageError("--" + name + " needs " + what + ", not '" + *text + "'");
    return v;
}

// Both limits are allowed values: "16" and "16384" pass, "15" throws. The range check comes before
// the cast, so narrowing to int loses nothing.
int pixels(const std::optional<std::string>& text, const std::string& name, int fallback) {
    if (!text) return fallback;
    const auto px = parse_integer_text(*text);
    if (!px || *px < 16 || *px > 16384)
        throw UsageError("--" + name + " needs a number of pixels from 16 to 16384, not '" + *text +
                         "'");
    return static_cast<int>(*px);
}

// The log's path and the flag are bound by reference into args, so the run callback must hold the
// same pointer to see them and keep them alive.
CLI::App& add_log_command(CommandLine& line, const std::string& name,
                          const std::string& description, std::shared_ptr<LogArgs> args,
                          CommandLine::Run run) {
    auto& command = line.add(name, description, std::move(run));
    command
        .add_option("RUN.csv", args->log, "a data log (the _data.csv file; - for standard input)")
        ->required();
    command.add_flag("--allow-truncated", args->allow_truncated,
                     "use the rows of a log whose last row was cut short, leaving that row out");
    return command;
}

}  // namespace

void add_summary_command(CommandLine& line) {
    auto args = std::make_shared<LogArgs>();
    auto& command = add_log_command(
        line, "summary",
        "duration, samples, missed windows, power and energy per converter, energy balance, "
        "storage voltage and temperature of a data log, with the energy budget and forecast",
        args, [args](Io& io) {
            SummaryOptions o;
            o.allow_truncated = args->allow_truncated;
            o.from_s = number_of(args->from, "from", "a number of seconds, 0 or more", 0);
            o.to_s = number_of(args->to, "to", "a number of seconds, 0 or more", 0);
            o.storage_farads = number_of(args->storage_capacitance, "storage-capacitance",
                                         "a capacitance in farads above 0", 0);
            // number_of lets its lower bound through, so a capacitance of 0 gets this far and is
            // refused here.
            if (o.storage_farads && !(*o.storage_farads > 0))
                throw UsageError("--storage-capacitance needs a capacitance in farads above 0, not '" +
                                 *args->storage_capacitance + "'");
            // Checked only when both ends are given; equal times pass.
            if (o.from_s && o.to_s && *o.to_s < *o.from_s)
                throw UsageError("--to must not come before --from");
            return cmd_summary(args->log, o, io);
        });
    add_json_flag(command);
    add_text_option(command, "--from", args->from,
                    "begin at this time of the log (its TIME column; a later run in the same "
                    "file continues the time)",
                    "SECONDS");
    add_text_option(command, "--to", args->to, "end at this time of the log", "SECONDS");
    add_text_option(command, "--storage-capacitance", args->storage_capacitance,
                    "the storage's capacitance, for the forecast instead of the estimate",
                    "FARADS");
}

void add_plot_command(CommandLine& line) {
    auto args = std::make_shared<LogArgs>();
    auto& command = add_log_command(
        line, "plot", "draw the monitoring charts of a data log into an image, no display needed",
        args, [args](Io& io) {
            if (!args->output) throw UsageError("plot needs --output FILE.png or FILE.svg");
            const int width = pixels(args->width, "width", PLOT_DEFAULT_WIDTH);
            // Each side may reach 16384, but both at once make 268435456 pixels, four times 8192 x
            // 8192, so the product has its own limit.
            const int height = pixels(args->height, "height", PLOT_DEFAULT_HEIGHT);
            // The picture is drawn in memory, four bytes a pixel, before it is written.
            if (std::int64_t{width} * height > PLOT_MAX_PIXELS)
                throw UsageError("--width " + std::to_string(width) + " --height " +
                                 std::to_string(height) + " is larger than an image of 256 MB (" +
                                 std::to_string(PLOT_MAX_PIXELS) +
                                 " pixels, such as 8192 x 8192) holds");
            // Sends out buffered output before the plot starts writing its messages to io.err.
            io.out.flush();
            return run_plot_program(args->log, *args->output, width, height,
                                    args->allow_truncated, io.err);
        });
    add_text_option(command, "--output", args->output, "the image to write (.png or .svg)", "FILE");
    add_text_option(command, "--width", args->width, "image width (1200 unless given)", "PX");
    add_text_option(command, "--height", args->height, "image height (800 unless given)", "PX");
}

}  // namespace qvr::cli
