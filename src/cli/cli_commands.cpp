// The commands about configuration files and registers: image, ports, dump, write, sweep and
// defaults.
#include <CLI/CLI.hpp>
#include <iostream>
#include <streambuf>
#include <memory>

#include "cli/cli_device.h"
#include "cli/command_line.h"
#include "core/json/json_writer.h"
#include "cli/stderr_dialogs.h"
#include "core/chip/qvr62471b.h"
#include "core/controller/qvr62471b_controller.h"
#include "core/controller/readback_check.h"
#include "core/form/config_compare.h"
#include "core/form/qvr62471b_model.h"
#include "core/form/user_dialogs.h"
#include "core/number_text.h"
#include "core/transport/serial_ports.h"

namespace qvr::cli {

namespace {

std::string hex2(int v) {
    return "0x" + hex_text(static_cast<std::uint64_t>(v), 2);
}

struct FileAndDevice {
    std::string file;
    DeviceOptions device;
};

// A configuration file read and mapped to its image; every refusal names the file.
ConfigMap read_config(const std::string& file) {
    ConfigMap config;
    about_file(file, [&] {
        config = QVR62471B_Controller::read_yaml(file);
        image_of(config);
    });
    return config;
}

// One side of a difference as text shows it.
std::string side(const std::optional<std::string>& text) {
    return text.value_or("(missing)");
}

// The 48 values of the register list, in its order, confirmed as read.
std::vector<int> read_all_registers(I2cDriver& dev) {
    const auto values = QVR62471B_Controller::read_register_dump(dev);
    return {values.begin(), values.end()};
}

// A command on one configuration file and a device: `write`, `sweep`.
void add_file_device_command(
    CommandLine& line, const std::string& name, const std::string& description,
    std::function<int(const FileAndDevice&, Io&)> run, bool json) {
    auto args = std::make_shared<FileAndDevice>();
    auto& command = line.add(name, description, [args, run](Io& io) { return run(*args, io); });
    command.add_option("FILE.yaml", args->file, "the configuration file (- for standard input)")
        ->required();
    add_device_options(command, args->device);
    if (json) add_json_flag(command);
}

// What `write` and `sweep` tell when the chip reads back otherwise than written: a device
// problem, register by register.
int report_readback_differences(const std::vector<ReadbackDifference>& differences, Io& io) {
    for (const auto& d : differences)
        io.err << hex2(d.address) << " " << d.name << ": wrote " << hex2(d.written)
               << ", read back " << hex2(d.read_back) << "\n";
    io.err << differences.size() << " register(s) read back differently from what was written.\n";
    return kDevice;
}

int write(const FileAndDevice& args, Io& io) {
    // The whole file is checked before the port is touched.
    const auto cfg = read_config(args.file);
    auto dev = open_device(args.device);
    QVR62471B_Controller ctrl(dev.get());
    ctrl.apply_yaml_config(cfg);
    const auto differences = ctrl.i2c_write_and_check();
    if (io.json) {
        json::Json list = json::Json::array();
        for (const auto& d : differences)
            list.push_back({{"address", d.address},
                            {"name", d.name},
                            {"written", d.written},
                            {"read_back", d.read_back}});
        json::print(io.out, {{"file", args.file},
                             {"written",
                              json::registers(json::shown_image(ctrl.cfg().register_values_to_list()))},
                             {"differences", list}});
        return differences.empty() ? int{kOk} : int{kDevice};
    }
    if (!differences.empty()) return report_readback_differences(differences, io);
    io.out << "Registers written successfully.\n";
    return kOk;
}

// Reads the chip and compares it with the file key by key, as the Read tab decodes both.
int verify(const FileAndDevice& args, Io& io) {
    // A file the chip's mapping refuses is bad input, before the port is touched.
    const auto cfg = read_config(args.file);
    // A measurement or status the chip reads back is no evidence about the file: such keys are
    // named as not compared rather than passed as confirmed.
    const auto not_kept = keys_not_kept_by_chip(cfg);
    auto dev = open_device(args.device);
    const auto chip = read_all_registers(*dev);
    StderrDialogs dialogs(io.err);
    const auto differences = verify_against_chip(cfg, chip, dialogs);
    if (io.json) {
        json::print(io.out, {{"file", args.file},
                             {"differences", json::key_differences(differences, "file", "chip")},
                             {"not_compared", not_kept}});
    } else {
        for (const auto& d : differences)
            io.out << d.key << ": file " << side(d.first) << ", chip " << side(d.second) << "\n";
        for (const auto& key : not_kept)
            io.out << key << ": not compared, the chip does not keep what it sets\n";
        if (differences.empty() && not_kept.empty())
            io.out << "The chip holds the configuration of " << args.file << ".\n";
        else if (differences.empty())
            io.out << "The chip holds every setting of " << args.file
                   << " that it keeps; the keys above were not compared.\n";
    }
    return differences.empty() ? int{kOk} : int{kDevice};
}

// A sweep's standard input: counts the Enters it hands on, and at its end stops the sweep by
// throwing InputEnded out of the wait for Enter, so that a script's input that runs out never
// races through the remaining combinations.
struct InputEnded {};

class EnterCounter : public std::streambuf {
public:
    explicit EnterCounter(std::istream& in) : in_(in) {}
    std::size_t enters = 0;

protected:
    int_type underflow() override {
        const int c = in_.get();
        if (c == std::char_traits<char>::eof()) throw InputEnded{};
        ch_ = static_cast<char>(c);
        if (ch_ == '\n') ++enters;
        setg(&ch_, &ch_, &ch_ + 1);
        return traits_type::to_int_type(ch_);
    }

private:
    std::istream& in_;
    char ch_ = 0;
};

int sweep(const FileAndDevice& args, Io& io) {
    ConfigMap cfg;
    about_file(args.file, [&] { cfg = QVR62471B_Controller::read_yaml(args.file); });
    std::size_t combinations = 1;
    bool lists = false;
    for (const auto& [key, value] : cfg) {
        if (!value.is_list()) continue;
        lists = true;
        combinations *= value.as_list().size();
    }
    if (!lists)
        throw FileProblem(args.file, std::nullopt, 0,
                          args.file + ": no key holds a list of values, so there is nothing to "
                                      "sweep (write one as BUCK_VLOAD: [\"OFF\", 1.8])");
    auto dev = open_device(args.device);
    QVR62471B_Controller ctrl(dev.get());
    EnterCounter counter(io.in);
    std::istream enters(&counter);
    enters.exceptions(std::ios::badbit);  // lets InputEnded through
    try {
        about_file(args.file, [&] { ctrl.loop_configs(cfg, io.out, enters); });
    } catch (const ReadbackMismatch& e) {
        io.out.flush();
        return report_readback_differences(e.differences(), io);
    } catch (const InputEnded&) {
        // The combination on the chip is the one after the last Enter.
        const std::size_t written = counter.enters + 1;
        if (written < combinations)
            return fail(io, kBadInput,
                        "sweep: standard input ended after " + std::to_string(written) + " of " +
                            std::to_string(combinations) + " combinations");
        io.out << "Done !\n";
    }
    return kOk;
}

}  // namespace

void add_image_command(CommandLine& line) {
    auto file = std::make_shared<std::string>();
    auto& command =
        line.add("image", "print the register image of a configuration file", [file](Io& io) {
            QVR62471B_Controller ctrl;
            about_file(*file,
                       [&] { ctrl.apply_yaml_config(QVR62471B_Controller::read_yaml(*file)); });
            const auto image = ctrl.cfg().register_values_to_list();
            if (io.json) {
                json::print(io.out,
                            {{"file", *file}, {"registers", json::registers(json::shown_image(image))}});
            }
            else
                io.out << register_image_export_text(image) << "\n";
            return int{kOk};
        });
    command.add_option("FILE.yaml", *file, "the configuration file (- for standard input)")
        ->required();
    add_json_flag(command);
}

void add_ports_command(CommandLine& line) {
    auto all = std::make_shared<bool>(false);
    auto& command = line.add("ports", "list the USB-I2C adapter's serial ports", [all](Io& io) {
        const auto ports = adapter_ports(list_serial_ports(), *all);
        if (io.json) {
            json::print(io.out, {{"ports", json::ports(ports)}});
        } else {
            for (const auto& port : ports) io.out << port.short_name << "\n";
        }
        return int{kOk};
    });
    command.add_flag("--all", *all, "list every serial port");
    add_json_flag(command);
}

void add_dump_command(CommandLine& line) {
    auto device = std::make_shared<DeviceOptions>();
    auto& command = line.add("dump", "read and print all 48 registers", [device](Io& io) {
        auto dev = open_device(*device);
        const auto values = read_all_registers(*dev);
        if (io.json) {
            json::print(io.out, {{"registers", json::registers(values)}});
            return int{kOk};
        }
        auto regs = QVR62471B::REG.get_register_list();
        for (std::size_t i = 0; i < regs.size() && i < values.size(); ++i)
            io.out << hex2(regs[i].address) << " " << regs[i].name << " " << hex2(values[i])
                   << "\n";
        return int{kOk};
    });
    add_device_options(command, *device);
    add_json_flag(command);
}

void add_write_command(CommandLine& line) {
    add_file_device_command(line, "write", "write a configuration, read it back and compare",
                            write, true);
}

void add_verify_command(CommandLine& line) {
    add_file_device_command(line, "verify",
                            "read the chip and compare it with a configuration file, key by key",
                            verify, true);
}

void add_diff_command(CommandLine& line) {
    struct Files {
        std::string a, b;
    };
    auto files = std::make_shared<Files>();
    auto& command = line.add(
        "diff", "compare two configuration files: the keys and the registers that differ",
        [files](Io& io) {
            const auto a = read_config(files->a);
            const auto b = read_config(files->b);
            StderrDialogs dialogs(io.err);
            const auto keys = differing_keys(a, b, dialogs);
            const auto registers = differing_registers(image_of(a), image_of(b));
            if (io.json) {
                json::print(io.out,
                            {{"a", files->a},
                             {"b", files->b},
                             {"keys", json::key_differences(keys, "a", "b")},
                             {"registers", json::register_differences(registers, "a", "b")}});
            } else {
                for (const auto& d : keys)
                    io.out << d.key << ": " << side(d.first) << " -> " << side(d.second) << "\n";
                for (const auto& d : registers)
                    io.out << hex2(d.address) << " " << d.name << ": " << hex2(d.first) << " -> "
                           << hex2(d.second) << "\n";
            }
            // Exit 0 only when no key and no register differs.
            return registers.empty() && keys.empty() ? int{kOk} : int{kDevice};
        });
    command.add_option("A.yaml", files->a, "the first configuration file (- for standard input)")
        ->required();
    command.add_option("B.yaml", files->b, "the second configuration file (- for standard input)")
        ->required();
    add_json_flag(command);
}

void add_sweep_command(CommandLine& line) {
    add_file_device_command(line, "sweep",
                            "write every combination of the listed values, one per Enter",
                            sweep, false);
}

void add_defaults_command(CommandLine& line) {
    // The configuration file a first start of the window autosaves, from the same form model;
    // the user's configuration folder is neither read nor written.
    line.add("defaults", "print the configuration file of the window's defaults", [](Io& io) {
        StderrDialogs dialogs(io.err);
        // No configuration folder: the start-up finds no "config.yaml" and takes the defaults,
        // then the interlocks run over them, as at a first start of the window.
        QVR62471B_Model model(dialogs, "");
        model.sleep = [](Nanos) {};
        model.init();
        io.out << model.config_text();
        return int{kOk};
    });
}

}  // namespace qvr::cli
