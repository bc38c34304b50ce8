// The commands about configuration files and registers: image, ports, dump, write, sweep and
// defaults.
#include <iostream>
#include <memory>

#include "cli/cli_device.h"
#include "cli/command_line.h"
#include "cli/stderr_dialogs.h"
#include "core/chip/qvr62471b.h"
#include "core/controller/qvr62471b_controller.h"
#include "core/controller/readback_check.h"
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

// A command on one configuration file and a device: `write`, `sweep`.
void add_file_device_command(
    CommandLine& line, const std::string& name, const std::string& description,
    std::function<int(const FileAndDevice&, Io&)> run) {
    auto args = std::make_shared<FileAndDevice>();
    auto& command = line.add(name, description, [args, run](Io& io) { return run(*args, io); });
    command.add_option("FILE.yaml", args->file, "the configuration file")->required();
    add_device_options(command, args->device);
}

int write(const FileAndDevice& args, Io& io) {
    // The whole file is checked before the port is touched.
    auto cfg = QVR62471B_Controller::read_yaml(args.file);
    auto dev = open_device(args.device);
    QVR62471B_Controller ctrl(dev.get());
    ctrl.apply_yaml_config(cfg);
    ctrl.i2c_write_config();
    const auto back = ctrl.i2c_read_config();
    const auto differences =
        readback_differences(ctrl.cfg(), ctrl.cfg().register_values_to_list(), back);
    for (const auto& d : differences)
        io.err << hex2(d.address) << " " << d.name << ": wrote " << hex2(d.written)
               << ", read back " << hex2(d.read_back) << "\n";
    if (!differences.empty()) {
        io.err << differences.size()
               << " register(s) read back differently from what was written.\n";
        return kDevice;
    }
    io.out << "Registers written successfully.\n";
    return kOk;
}

int sweep(const FileAndDevice& args, Io& io) {
    auto cfg = QVR62471B_Controller::read_yaml(args.file);
    auto dev = open_device(args.device);
    QVR62471B_Controller ctrl(dev.get());
    ctrl.loop_configs(cfg, io.out, io.in);
    return kOk;
}

}  // namespace

void add_image_command(CommandLine& line) {
    auto file = std::make_shared<std::string>();
    auto& command =
        line.add("image", "print the register image of a configuration file", [file](Io& io) {
            QVR62471B_Controller ctrl;
            ctrl.apply_yaml_config(QVR62471B_Controller::read_yaml(*file));
            io.out << register_image_export_text(ctrl.cfg().register_values_to_list()) << "\n";
            return int{kOk};
        });
    command.add_option("FILE.yaml", *file, "the configuration file")->required();
}

void add_ports_command(CommandLine& line) {
    auto all = std::make_shared<bool>(false);
    auto& command = line.add("ports", "list the USB-I2C adapter's serial ports", [all](Io& io) {
        for (const auto& name : adapter_port_names(list_serial_ports(), *all)) io.out << name << "\n";
        return int{kOk};
    });
    command.add_flag("--all", *all, "list every serial port");
}

void add_dump_command(CommandLine& line) {
    auto device = std::make_shared<DeviceOptions>();
    auto& command = line.add("dump", "read and print all 48 registers", [device](Io& io) {
        auto dev = open_device(*device);
        // Registers 0 to 42 in one burst, then the five part-number registers.
        auto values = dev->read_n_registers(0, 43);
        auto pn = dev->read_n_registers(QVR62471B::REG.PN0.address, 5);
        values.insert(values.end(), pn.begin(), pn.end());
        auto regs = QVR62471B::REG.get_register_list();
        for (std::size_t i = 0; i < regs.size() && i < values.size(); ++i)
            io.out << hex2(regs[i].address) << " " << regs[i].name << " " << hex2(values[i])
                   << "\n";
        return int{kOk};
    });
    add_device_options(command, *device);
}

void add_write_command(CommandLine& line) {
    add_file_device_command(line, "write", "write a configuration, read it back and compare",
                            write);
}

void add_sweep_command(CommandLine& line) {
    add_file_device_command(line, "sweep",
                            "write every combination of the listed values, one per Enter",
                            sweep);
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
