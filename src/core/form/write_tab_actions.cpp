// The Write tab's buttons that turn the settings into register values: writing them to the
// chip, the register exports and the silicon version read. The settings always reach the
// controller through "config.yaml", so each of these also refreshes the autosave.
#include "core/form/configurator_model.h"
#include "core/form/text_file.h"
#include "core/messages.h"
#include "core/number_text.h"
#include "core/transport/confirmed_read.h"
#include "core/transport/connection_failure.h"
#include "core/transport/serial_link.h"

namespace qvr {

namespace {
// Only the low byte is kept, so 300 (0x12C) gives "2C" and the text stays at two digits.
std::string hex2(int v) {
    return hex_text(static_cast<std::uint64_t>(v) & 0xFF, 2);
}
}  // namespace

// A factory set in `constants_` takes precedence over the standard controller. `i2c` is passed as
// a raw pointer, so the caller keeps the bridge alive for as long as the controller is used.
std::unique_ptr<QVRxxxxx_Controller> ConfiguratorModel::new_controller(I2cDriver* i2c) const {
    if (constants_.make_controller) return constants_.make_controller(i2c);
    return std::make_unique<QVRxxxxx_Controller>(i2c);
}

void ConfiguratorModel::show_connection_failure(const BridgeFailure& failure) {
    dialogs_.show_error_details("Error", ERROR_I2C_NOT_CONNECTED,
                                connection_failure_detail(failure));
}

// True means only that nothing was thrown: an action that shows its own error and returns early
// still counts as true. Exceptions other than the three kinds handled below pass on to the caller.
bool ConfiguratorModel::run_action(const std::function<void()>& action) {
    // Handlers are tried from the top, so the two specific failures stay above the general Error
    // to keep their own wording.
    try {
        action();
        return true;
    } catch (const BridgeFailure& e) {
        show_connection_failure(e);
    } catch (const UnwritableValueError& e) {
        dialogs_.show_error(
            "Error", std::string(e.what()) + "\n\nThe settings were not written to any file.");
    } catch (const Error& e) {
        // A file that cannot be written, or settings the chip's mapping refuses.
        dialogs_.show_error("Error", e.what());
    }
    return false;
}

// The order matters: pending entries are committed, the file is written from them, and that same
// file is then read into a fresh controller. Whatever throws on the way reaches the caller, so the
// callers here wrap it in run_action.
std::vector<int> ConfiguratorModel::settings_to_registers() {
    commit_entries();
    print_config_to_file(CONFIG_FILE);
    // No driver is given, since the image is taken from the controller's configuration and not
    // from a chip.
    auto ctrl = new_controller(nullptr);
    ctrl->apply_yaml_config(ctrl->read_yaml(config_file_path(CONFIG_FILE)));
    return ctrl->cfg().register_values_to_list();
}

std::optional<std::vector<int>> ConfiguratorModel::try_settings_to_registers() {
    std::optional<std::vector<int>> image;
    // The assignment happens only when the conversion returns, so a failure, already shown by
    // run_action, leaves the result empty.
    run_action([&] { image = settings_to_registers(); });
    return image;
}

void ConfiguratorModel::write_button_callback(const std::string& port) {
    // Committing before the port check keeps the latest edits even when no port is chosen.
    commit_entries();
    if (port.empty()) {
        dialogs_.show_error("Error", "Please select a COM port.");
        return;
    }
    run_action([&] {
        print_config_to_file(CONFIG_FILE);
        auto bridge = open_bridge(port);
        // The bridge is declared before the controller that gets its pointer, so it is destroyed
        // after it.
        auto ctrl = new_controller(bridge.get());
        ctrl->apply_yaml_config(ctrl->read_yaml(config_file_path(CONFIG_FILE)));
        // Success is said only for a chip that reads back what it was given: a register that
        // keeps another value (a stuck bit, a chip in reset) would otherwise pass unnoticed.
        const auto differences = ctrl->i2c_write_and_check();
        // The mismatches are joined into one message, such as "VOVDIS (wrote 0x42, reads 0x00)";
        // the early return then skips both the callback and the success message.
        if (!differences.empty()) {
            std::string list;
            for (const auto& d : differences)
                list += (list.empty() ? "" : ", ") + d.name + " (wrote 0x" + hex2(d.written) +
                        ", reads 0x" + hex2(d.read_back) + ")";
            dialogs_.show_error("Error", "The chip's registers read back differently from what "
                                         "was written. Not matching: " + list +
                                         ".\nWrite the configuration again.");
            return;
        }
        if (on_chip_written) on_chip_written();
        dialogs_.show_info("Success", "Registers written successfully.");
    });
}

namespace {
// Without a formatter in the constants, the image {0, 16, 66} becomes "0x00, 0x10, 0x42"; an empty
// image gives an empty text.
std::string export_text(const ConfiguratorModel::Constants& c, const std::vector<int>& image) {
    if (c.register_export_text) return c.register_export_text(image);
    std::string out;
    for (std::size_t i = 0; i < image.size(); ++i) out += (i ? ", 0x" : "0x") + hex2(image[i]);
    return out;
}
}  // namespace

void ConfiguratorModel::registers_to_clipboard() {
    run_action([&] {
        // The conversion runs before the clipboard is touched, so settings that are refused leave
        // its content alone.
        const std::string text = export_text(constants_, settings_to_registers());
        // The entries point into the controller's image, so the controller outlives them.
        const auto ctrl = new_controller(nullptr);
        const auto entries = ctrl->cfg().get_register_list();
        dialogs_.set_clipboard(text);
        // Stays empty for an empty register list, because front() and back() need at least one
        // entry.
        std::string range;
        if (!entries.empty())
            range = "The whole register map is represented from " + entries.front()->name + " (0x" +
                    hex2(entries.front()->address) + ") to " + entries.back()->name + " (0x" +
                    hex2(entries.back()->address) + "). ";
        dialogs_.show_info("",
                           "Register values generated from the interface settings have been "
                           "copied to the clipboard.\n\n" +
                               range + "Read-only register values are set to 0x00.\n");
    });
}

void ConfiguratorModel::registers_to_file() {
    run_action([&] {
        const std::string text = export_text(constants_, settings_to_registers());
        auto file = dialogs_.ask_save_file(".", ".txt", {{"Text files", "*.txt"}});
        // A cancelled dialog or an empty name ends the action without an error; the autosave has
        // been refreshed by then.
        if (!file || file->empty()) return;
        write_text_file(*file,
                        "All registers, including the read-only registers, are represented. "
                        "Read-only register values are set to 0x00.\n" +
                            text + "\n");
    });
}

void ConfiguratorModel::read_silicon_version(const std::string& port) {
    // Address 0 is read when there is no register map or the map has no VERSION entry.
    int version_addr = 0;
    if (constants_.reg_map)
        if (auto reg = constants_.reg_map->get_by_name("VERSION")) version_addr = reg->address;
    auto values = read_registers_and_check_i2c(port, version_addr, 1);
    // A bridge failure has already been shown by the read, so no second dialog follows.
    if (!values || values->empty()) return;
    dialogs_.show_info("IC silicon version",
                       "The QVR IC silicon version is:\n    v" + std::to_string(values->front()));
}

bool ConfiguratorModel::write_registers_and_check_i2c(const std::string& port, int reg,
                                                      const std::vector<int>& data) {
    try {
        auto bridge = open_bridge(port);
        bridge->write_n_registers(reg, data);
        // The value is dropped: the read is there so that a BridgeFailure raised by it also makes
        // the whole call return false.
        bridge->read_register(0);
        return true;
    } catch (const BridgeFailure& e) {
        show_connection_failure(e);
    }
    return false;
}

std::optional<std::vector<std::uint8_t>> ConfiguratorModel::read_registers_and_check_i2c(
    const std::string& port, int reg, int n) {
    try {
        auto bridge = open_bridge(port);
        return read_confirmed_image(*bridge, reg, n);
    } catch (const BridgeFailure& e) {
        show_connection_failure(e);
    }
    return std::nullopt;
}

}  // namespace qvr
