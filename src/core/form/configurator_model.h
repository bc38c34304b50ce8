// The configurator without its widgets: the Write tab's rows and every action of its buttons,
// the configuration files, the choice map and the change hooks. The Qt window binds widgets to
// this model and calls its actions; the command line and the tests use it directly.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/config_map.h"
#include "core/form/descriptions.h"
#include "core/form/frame_model.h"
#include "core/form/user_dialogs.h"
#include "core/transport/i2c_driver.h"

namespace qvr {

// A row whose text cannot be written to a configuration file (an emptied entry, say).
class UnwritableValueError : public Error {
public:
    UnwritableValueError(std::string yaml_id, std::string text)
        : Error(yaml_id + ": a number is needed, not \"" + text + "\""),
          yaml_id(std::move(yaml_id)),
          text(std::move(text)) {}
    std::string yaml_id, text;
};

class ConfiguratorModel {
public:
    struct Constants {
        std::string QVR_DISPLAY_NAME = "QVRxxxxx";
        int YAML_MAX_LINE_LENGTH = 120;
        int CFG_FRM_DEFAULT_LABEL_WIDTH = 23;
        int CFG_FRM_DEFAULT_WIDGET_WIDTH = 13;
        std::string CFG_FRM_DEFAULT_RELIEF = "solid";
        int CFG_FRM_DEFAULT_BORDERWIDTH = 1;
        int I2C_ADDR = 0;
    };
    // Opens a fresh connection to the chip on a port (a bridge in the product, a simulated
    // kit or a fake in tests). Throws BridgePortError when the port cannot be opened.
    using BridgeOpener = std::function<std::unique_ptr<I2cDriver>(const std::string& port)>;

    ConfiguratorModel(Constants constants, UserDialogs& dialogs, std::string config_folder);
    virtual ~ConfiguratorModel() = default;

    const Constants& constants() const { return constants_; }
    UserDialogs& dialogs() { return dialogs_; }
    const std::string& config_folder() const { return config_folder_; }
    std::string config_file_path(const std::string& name) const;

    // --- Choice map: display text <-> YAML value ("Enable" <-> true, "Counter" <-> "counter").
    void add_choice(const std::string& display, const Value& yaml_value);
    std::optional<Value> combobox_to_yaml(const std::string& display) const;
    // The display text whose YAML value has the same text as `v` ("True" -> "Enable").
    std::optional<std::string> yaml_to_combobox(const Value& v) const;

    // --- The Write tab. Builds its rows from the descriptions without the read-only ones,
    // loads "config.yaml" (defaults when missing or invalid), attaches the change hook and
    // runs every interlock once.
    void write_tab_init(std::vector<FrameDesc> frame_configs);
    std::vector<std::unique_ptr<ConfigFrame>> config_frames_write;
    ControlsList controls_list_write;
    Variable loaded_yaml_label{"loaded_yaml_label"};

    // --- Configuration files.
    static std::string yaml_title_padder(const std::string& title, char pad_char, int max_len);
    // The file text of the Write tab's settings; throws UnwritableValueError.
    std::string config_text() const;
    // Writes the settings to `filename` (inside the configuration folder when autosave).
    // The target is untouched when a value cannot be written.
    void print_config_to_file(const std::string& filename, bool autosave = true);
    // Reads a file into the rows. Throws FileError/KeyError for a file that cannot be used;
    // returns false when a check box value was refused (the tab is then at its defaults).
    bool load_configuration(const std::string& file);
    void reset_configuration();
    bool check_checkbox_boolean_values(ConfigFrameParam& row, const Value& yaml_value);
    bool check_combobox_float_values(ConfigFrameParam& row);

    // --- Change hooks (the chip model overrides variable_callback with its interlocks).
    bool enable_callbacks_write = false;
    bool from_read_yaml = false;
    bool reset_sto_elmt_cfg = false;
    virtual void variable_callback(const std::string& variable_name, ControlsList& controls) {
        (void)variable_name, (void)controls;
    }
    void write_variable_callback(const std::string& variable_name) {
        variable_callback(variable_name, controls_list_write);
    }
    void write_variable_callback_force_all();
    // The YAML id of the Write tab row whose variable has this name, or empty.
    std::string yaml_id_from_variable(const std::string& variable_name) const;

    // --- Register traffic and the Write tab's buttons. `port` is the selected port name.
    BridgeOpener open_bridge;
    // Register image of the settings (autosaves "config.yaml" first).
    std::vector<int> settings_to_registers();
    void write_button_callback(const std::string& port);
    void save_to_file();
    void read_file();
    void registers_to_clipboard();
    void registers_to_file();
    void read_silicon_version(const std::string& port);
    bool write_registers_and_check_i2c(const std::string& port, int reg,
                                       const std::vector<int>& data);
    std::optional<std::vector<std::uint8_t>> read_registers_and_check_i2c(const std::string& port,
                                                                          int reg, int n);
    // Autosave on closing; a value that cannot be written skips it (console line).
    void on_closing();

    // The pause after a file load; injectable so tests do not wait.
    std::function<void(Nanos)> sleep = [](Nanos d) { SystemClock::instance().sleep(d); };

protected:
    Constants constants_;
    UserDialogs& dialogs_;
    std::string config_folder_;
    std::vector<std::pair<std::string, Value>> combobox_to_yaml_;
};

// The per-user configuration folder for `display_name`, created when missing: APPDATA on
// Windows, ~/Library/Application Support on macOS, else XDG_CONFIG_HOME or ~/.config.
std::string get_config_folder(const std::string& display_name,
                              const std::string& name_version = "");

}  // namespace qvr
