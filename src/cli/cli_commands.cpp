#include "cli/cli_commands.h"

#include <iostream>

#include "cli/cli_device.h"
#include "cli/stderr_dialogs.h"
#include "core/chip/qvr62471b.h"
#include "core/controller/qvr62471b_controller.h"
#include "core/form/qvr62471b_model.h"
#include "core/form/user_dialogs.h"
#include "core/number_text.h"
#include "core/transport/serial_ports.h"

namespace qvr::cli {

namespace {

const std::string& single_file(const Options& o) {
    if (o.positional.size() != 1) throw UsageError(o.command + " needs exactly one FILE.yaml");
    return o.positional[0];
}

std::string hex2(int v) {
    return "0x" + hex_text(static_cast<std::uint64_t>(v), 2);
}

}  // namespace

int cmd_image(const Options& o, std::ostream& out) {
    const auto& file = single_file(o);
    QVR62471B_Controller ctrl;
    ctrl.apply_yaml_config(QVR62471B_Controller::read_yaml(file));
    out << register_image_export_text(ctrl.cfg().register_values_to_list()) << "\n";
    return kOk;
}

int cmd_ports(const Options& o, std::ostream& out) {
    if (!o.positional.empty()) throw UsageError("ports takes no arguments");
    for (const auto& name : adapter_port_names(list_serial_ports(), o.flag("all")))
        out << name << "\n";
    return kOk;
}

int cmd_dump(const Options& o, std::ostream& out) {
    if (!o.positional.empty()) throw UsageError("dump takes no arguments");
    auto dev = open_device(o);
    // Registers 0 to 42 in one burst, then the five part-number registers.
    auto values = dev->read_n_registers(0, 43);
    auto pn = dev->read_n_registers(QVR62471B::REG.PN0.address, 5);
    values.insert(values.end(), pn.begin(), pn.end());
    auto regs = QVR62471B::REG.get_register_list();
    for (std::size_t i = 0; i < regs.size() && i < values.size(); ++i)
        out << hex2(regs[i].address) << " " << regs[i].name << " " << hex2(values[i]) << "\n";
    return kOk;
}

int cmd_write(const Options& o, std::ostream& out, std::ostream& err) {
    const auto& file = single_file(o);
    // The whole file is checked before the port is touched.
    auto cfg = QVR62471B_Controller::read_yaml(file);
    auto dev = open_device(o);
    QVR62471B_Controller ctrl(dev.get());
    ctrl.apply_yaml_config(cfg);
    ctrl.i2c_write_config();
    auto back = ctrl.i2c_read_config();
    auto written = ctrl.cfg().register_values_to_list();
    auto entries = ctrl.cfg().get_register_list();
    int differences = 0;
    for (std::size_t i = 0; i < entries.size() && i < back.size(); ++i) {
        if (entries[i]->rw.find('w') == std::string::npos) continue;
        if (back[i] != written[i]) {
            err << hex2(entries[i]->address) << " " << entries[i]->name << ": wrote "
                << hex2(written[i]) << ", read back " << hex2(back[i]) << "\n";
            ++differences;
        }
    }
    if (differences) {
        err << differences << " register(s) read back differently from what was written.\n";
        return kDevice;
    }
    out << "Registers written successfully.\n";
    return kOk;
}

int cmd_sweep(const Options& o, std::ostream& out) {
    const auto& file = single_file(o);
    auto cfg = QVR62471B_Controller::read_yaml(file);
    auto dev = open_device(o);
    QVR62471B_Controller ctrl(dev.get());
    ctrl.loop_configs(cfg, out, std::cin);
    return kOk;
}

int cmd_defaults(const Options& o, std::ostream& out, std::ostream& err) {
    if (!o.positional.empty()) throw UsageError("defaults takes no arguments");
    StderrDialogs dialogs(err);
    // No configuration folder: the start-up finds no "config.yaml" and takes the defaults,
    // then the interlocks run over them, as at a first start of the window.
    QVR62471B_Model model(dialogs, "");
    model.sleep = [](Nanos) {};
    model.init();
    out << model.config_text();
    return kOk;
}

}  // namespace qvr::cli
