// The Read tab on the command line: register values decoded row by row, as "YAML_ID: text".
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_device.h"
#include "cli/command_line.h"
#include "core/json/json_writer.h"
#include "cli/stderr_dialogs.h"
#include "cli/thermistor_options.h"
#include "core/chip/qvr62471b.h"
#include "core/errors.h"
#include "core/form/qvr62471b_model.h"
#include "core/form/user_dialogs.h"
#include "core/input_file.h"
#include "core/register_dump_text.h"

namespace qvr::cli {

namespace {

struct DecodeArgs {
    std::vector<std::string> values;
    ThermistorOptions thermistor;
};

struct ReadArgs {
    DeviceOptions device;
    ThermistorOptions thermistor;
};

// The model with its Read tab, the thermistor entries as the options give them.
void prepare(QVR62471B_Model& model, const ThermistorOptions& thermistor) {
    model.sleep = [](Nanos) {};
    model.read_tab_init();
    thermistor.for_each_given([&](const std::string& id, const std::string& text) {
        if (auto* row = model.read_tab.controls_list_read.get_control_from_yaml_id(id))
            row->variable().set(text);
    });
}

void print_rows(const QVR62471B_Model& model, Io& io) {
    if (io.json) {
        json::print(io.out, {{"rows", json::read_rows(model.read_tab)}});
        return;
    }
    for (const auto& [id, text] : model.read_tab.shown_texts())
        io.out << id << ": " << text << "\n";
}

constexpr std::size_t DECODE_INPUT_LIMIT = std::size_t{64} << 10;

// 48 register values from the arguments, or standard input when there are none.
int decode(const DecodeArgs& args, Io& io) {
    std::vector<int> regs;
    try {
        // "-1" or "-f" among the values is a wrong value, not an option.
        if (!io.dash_values.empty()) parse_register_values(io.dash_values.front());
        std::string text;
        for (const auto& value : args.values) text += value + " ";
        if (args.values.empty()) {
            // 48 values take a few hundred bytes; an endless pipe (yes 0x00 |) is not held.
            text = read_input_text(io.in, "standard input", DECODE_INPUT_LIMIT);
            if (text.size() > DECODE_INPUT_LIMIT)
                return fail(io, kBadInput,
                            "decode: standard input holds more than 64 KiB; 48 register values "
                            "are a few hundred bytes");
        }
        regs = parse_register_values(text);
    } catch (const ValueError& e) {
        return fail(io, kBadInput, std::string("decode: ") + e.what());
    }
    const int count = QVR62471B::REG.get_register_count();
    if (static_cast<int>(regs.size()) != count) {
        return fail(io, kBadInput,
                    "decode: " + std::to_string(count) + " register values are needed, " +
                        std::to_string(regs.size()) + " were given");
    }

    StderrDialogs dialogs(io.err);
    QVR62471B_Model model(dialogs, "");
    prepare(model, args.thermistor);
    model.read_tab.read_display_registers(regs);
    print_rows(model, io);
    return kOk;
}

int read(const ReadArgs& args, Io& io) {
    StderrDialogs dialogs(io.err);
    QVR62471B_Model model(dialogs, "");
    prepare(model, args.thermistor);
    const std::string backend = args.device.backend.value_or("bridge");
    const std::string port = backend == "bridge" ? bridge_port_name(args.device) : backend;
    // The same back-ends as every device command; the Read tab opens it as the window would.
    model.open_bridge = [&args](const std::string&) { return open_device(args.device); };
    model.read_tab.read_display_registers(port);
    // The connection message is on standard error already; rows of "No Value." say nothing.
    if (!model.read_tab.last_read_reg_values) {
        if (io.json) json::print(io.err, json::error(dialogs.last_error, {}, {}, kDevice));
        return kDevice;
    }
    print_rows(model, io);
    return kOk;
}

}  // namespace

void add_decode_command(CommandLine& line) {
    auto args = std::make_shared<DecodeArgs>();
    auto& command = line.add(
        "decode",
        "print the Read tab's rows for 48 register values given as hex bytes (standard input "
        "when none are given)",
        [args](Io& io) { return decode(*args, io); });
    line.take_dash_values(command);
    command.add_option("HEX", args->values, "register values such as 0x1A, in address order");
    add_thermistor_options(command, args->thermistor);
    add_json_flag(command);
}

void add_read_command(CommandLine& line) {
    auto args = std::make_shared<ReadArgs>();
    auto& command = line.add("read", "read the chip and print the Read tab's rows",
                             [args](Io& io) { return read(*args, io); });
    add_device_options(command, args->device);
    add_thermistor_options(command, args->thermistor);
    add_json_flag(command);
}

}  // namespace qvr::cli
