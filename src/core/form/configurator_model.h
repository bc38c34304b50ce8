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

#include "core/chip/register_set.h"
#include "core/clock.h"
#include "core/config_map.h"
#include "core/controller/controller_base.h"
#include "core/form/descriptions.h"
#include "core/form/frame_model.h"
#include "core/form/user_dialogs.h"
#include "core/transport/i2c_driver.h"
#include "core/transport/serial_link.h"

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
        // The chip's register map: reset values for the defaults, addresses for the tabs.
        const RegisterSet* reg_map = nullptr;
        // Makes the chip's controller, with a back-end or without (nullptr). Unset: the
        // generic controller, whose image is empty.
        std::function<std::unique_ptr<QVRxxxxx_Controller>(I2cDriver*)> make_controller;
        // The register export text of an image (the chip puts its part-number codes in).
        // Unset: every value as 0xAB, joined by ", ".
        std::function<std::string(const std::vector<int>&)> register_export_text;
    };
    // Opens a fresh connection to the chip on a port (a bridge in the product, a simulated
    // kit or a fake in tests). Throws BridgePortError when the port cannot be opened.
    using BridgeOpener = std::function<std::unique_ptr<I2cDriver>(const std::string& port)>;

    // An empty `config_folder` stands for none: the start-up load finds no "config.yaml" and
    // autosaves fail (the command line prints the defaults this way without touching the
    // user's folder). open_bridge starts as an SC18IM704PWJ on the port name.
    ConfiguratorModel(Constants constants, UserDialogs& dialogs, std::string config_folder);
    virtual ~ConfiguratorModel() = default;

    const Constants& constants() const { return constants_; }
    UserDialogs& dialogs() { return dialogs_; }
    const std::string& config_folder() const { return config_folder_; }
    // The folder, the system's path separator and the name.
    std::string config_file_path(const std::string& name) const;
    static constexpr const char* CONFIG_FILE = "config.yaml";

    // --- Choice map: display text <-> YAML value ("Enable" <-> true, "Counter" <-> "counter").
    void add_choice(const std::string& display, const Value& yaml_value);
    std::optional<Value> combobox_to_yaml(const std::string& display) const;
    // The display text whose YAML value has the same text as `v` ("True" -> "Enable").
    std::optional<std::string> yaml_to_combobox(const Value& v) const;

    // --- The Write tab. Builds its rows from the descriptions without the read-only ones,
    // loads "config.yaml" (defaults when missing or invalid), attaches the change hook and
    // runs every interlock once.
    void write_tab_init(std::vector<FrameDesc> frame_configs);
    // The sub-tabs the window makes for the frames' parent_frame names, and the note under the
    // buttons; the chip model fills them, the model itself does not use them.
    std::vector<TopFrameDesc> top_frames;
    std::string src_note;
    // Puts the constants in place of the "default" widths, relief and border; returns `cfg`.
    std::vector<FrameDesc>& cfg_dict_handle_default_values(std::vector<FrameDesc>& cfg) const;
    // Sets the state of the row with this YAML id; KeyError when the list has none.
    static void widget_disable_and_gray(const std::string& yaml_id, ControlsList& controls,
                                        RowState state);
    std::vector<std::unique_ptr<ConfigFrame>> config_frames_write;
    ControlsList controls_list_write;
    Variable loaded_yaml_label{"loaded_yaml_label"};

    // --- Configuration files.
    // One title line of `max_len` characters; ValueError "String too long" for a longer title.
    static std::string yaml_title_padder(const std::string& title, char pad_char, int max_len);
    // The file text of the Write tab's settings, lines ended by "\n"; throws
    // UnwritableValueError.
    std::string config_text() const;
    // Writes the settings to `filename` (inside the configuration folder when autosave), with
    // the system's line endings, through a temporary file renamed over the target: the target
    // is untouched when a value cannot be written (UnwritableValueError) or the folder cannot
    // be written (FileError).
    void print_config_to_file(const std::string& filename, bool autosave = true);
    // Reads a file into the rows. The whole file is checked before any row changes: a file
    // that cannot be parsed, lacks a key or holds a wrong kind throws FileError and leaves the
    // rows as they were. Returns false when a check box value was refused (its box was shown
    // and the tab is at its defaults).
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
    // Called after the Write tab's whole configuration reached the chip: the window then
    // knows that no monitoring set-up is left in it.
    std::function<void()> on_chip_written;
    // Why a number a file gives for an entry cannot stand, or empty when it can. A file's
    // value is refused with a box rather than replaced by an interlock without a word.
    virtual std::string entry_refusal(const ConfigFrameParam& row, double value) const;
    // An entry the user is still typing in waits for commit_entries(); every other change
    // runs the interlocks at once.
    void write_variable_callback(const std::string& variable_name);
    // Commits the Write tab's typed entries: each one's interlocks run now, on its final text.
    // The window calls it when an entry is committed (Enter, focus leaving it); every action
    // that reads the form (write, save, exports, closing, monitoring) calls it first.
    void commit_entries();
    void write_variable_callback_force_all();
    // The YAML id of the Write tab row whose variable has this name, or empty.
    std::string yaml_id_from_variable(const std::string& variable_name) const;

    // --- Register traffic and the Write tab's buttons. `port` is the selected port name.
    BridgeOpener open_bridge;
    // Register image of the settings (autosaves "config.yaml" first). Throws what the autosave
    // and the controller throw; the buttons below turn those into boxes.
    std::vector<int> settings_to_registers();
    // The same for the other tabs' buttons ("Simulate reading", "Set from "Write Registers"
    // tab"): nothing when it failed, after an error box.
    std::optional<std::vector<int>> try_settings_to_registers();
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
    // Autosave on closing. True when the window may close: the settings were saved, or they
    // cannot be and the user chose to close without saving (asked with the entry and the
    // problem); false when the user goes back to correct them.
    bool on_closing();

    // The pause after a file load; injectable so tests do not wait.
    std::function<void(Nanos)> sleep = [](Nanos d) { SystemClock::instance().sleep(d); };

protected:
    // A file's new row values, checked in full before any row changes.
    struct LoadPlan {
        std::vector<std::pair<ConfigFrameParam*, Value>> values;  // CK: bool; others: text
        ConfigFrameParam* refused_checkbox = nullptr;             // where the load stops
        Value refused_value;
    };
    LoadPlan plan_load(const ConfigMap& map, const std::string& file) const;
    // `pause`: the 2 s hold after a user's load; the start-up load, before the window shows, skips it.
    void apply_plan(const LoadPlan& plan, const std::string& file, bool pause = true);
    // The start-up load: "config.yaml" or, when it is missing or invalid, the defaults.
    // True when "config.yaml" was loaded.
    bool startup_load();
    // Moves a start-up file that could not be used to "<name>.bad"; the sentence for the box.
    static std::string keep_unusable_file(const std::string& path);
    // The text a row is written with in a file; throws UnwritableValueError.
    std::string written_value(const ConfigFrameParam& row) const;
    // Whether a check box takes this YAML value (its values, with 1 and 0 for True and False).
    static bool checkbox_accepts(const ConfigFrameParam& row, const Value& yaml_value);
    std::unique_ptr<QVRxxxxx_Controller> new_controller(I2cDriver* i2c) const;
    // Runs a button's work; the failures a user can cause or meet become error boxes.
    // Returns false when one did.
    bool run_action(const std::function<void()>& action);
    // The error box of a kit that cannot be reached, the cause as its details.
    void show_connection_failure(const BridgeFailure& failure);

    Constants constants_;
    UserDialogs& dialogs_;
    std::string config_folder_;
    std::vector<std::pair<std::string, Value>> combobox_to_yaml_;
};

// A list as the choice messages show it: one line of at most 80 characters when it fits, else
// packed lines of at most 80 (79 with the closing bracket); texts in single quotes.
std::string compact_list_text(const Value::List& items);

// The per-user configuration folder for `display_name`, created when missing: APPDATA on
// Windows, ~/Library/Application Support on macOS, else XDG_CONFIG_HOME or ~/.config.
std::string get_config_folder(const std::string& display_name,
                              const std::string& name_version = "");

}  // namespace qvr
