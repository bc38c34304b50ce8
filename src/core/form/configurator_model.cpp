/*
 * Keeps the rows of the Write tab in step with the settings file and with the interlocks, and owns
 * the map between display texts and YAML values. Building the tab creates the frames, fills them
 * from the saved file or the defaults, and only then attaches the change hooks and runs the
 * interlocks once for every row. After that a changed variable reaches the interlocks by its name,
 * unless its row is still being typed in. Values that a choice or checkbox does not accept are
 * reported in a box, and a bad choice also resets the form. The folder for the saved file is found
 * and created separately.
 */
#include "core/form/configurator_model.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/number_text.h"
#include "core/output_file.h"
#include "core/transport/sc18im704pwj.h"

namespace qvr {

namespace fs = std::filesystem;

ConfiguratorModel::ConfiguratorModel(Constants constants, UserDialogs& dialogs,
                                     std::string config_folder)
    : constants_(std::move(constants)),
      dialogs_(dialogs),
      config_folder_(std::move(config_folder)) {
    // A write cut short by a crash left its temporary file; the real files are whole.
    if (!config_folder_.empty()) remove_stale_temporaries(config_folder_);
    add_choice("Enable", true);
    add_choice("Disable", false);
    // Copied into the closure, so that opening a bridge later does not have to reach back into the
    // model.
    const int addr = constants_.I2C_ADDR;
    open_bridge = [addr](const std::string& port) -> std::unique_ptr<I2cDriver> {
        return std::make_unique<SC18IM704PWJ>(addr, port);
    };
}

// Joins without checking the folder: callers test config_folder_ for being empty first.
std::string ConfiguratorModel::config_file_path(const std::string& name) const {
#ifdef _WIN32
    return config_folder_ + "\\" + name;
#else
    return config_folder_ + "/" + name;
#endif
}

// --- Choice map

void ConfiguratorModel::add_choice(const std::string& display, const Value& yaml_value) {
    // A known text gets its new value in place and keeps its position. The position matters,
    // because yaml_to_combobox takes the last match.
    for (auto& [text, value] : combobox_to_yaml_) {
        if (text == display) {
            value = yaml_value;
            return;
        }
    }
    combobox_to_yaml_.emplace_back(display, yaml_value);
}

std::optional<Value> ConfiguratorModel::combobox_to_yaml(const std::string& display) const {
    for (const auto& [text, value] : combobox_to_yaml_)
        if (text == display) return value;
    return std::nullopt;
}

std::optional<std::string> ConfiguratorModel::yaml_to_combobox(const Value& v) const {
    // The reverse map keeps the last display text of a YAML value, as a rebuilt map would.
    std::optional<std::string> found;
    // Values are compared by their printed text and not by type, so two values that print alike
    // share a display text.
    const std::string text = v.str();
    for (const auto& [display, value] : combobox_to_yaml_)
        if (value.str() == text) found = display;
    return found;
}

// --- The Write tab

std::vector<FrameDesc>& ConfiguratorModel::cfg_dict_handle_default_values(
    std::vector<FrameDesc>& cfg) const {
    // Changes the caller's descriptions in place and returns the same vector; a value that is
    // already set is kept.
    for (auto& frame : cfg) {
        if (!frame.label_width) frame.label_width = constants_.CFG_FRM_DEFAULT_LABEL_WIDTH;
        if (!frame.widget_width) frame.widget_width = constants_.CFG_FRM_DEFAULT_WIDGET_WIDTH;
        if (frame.relief == "default") frame.relief = constants_.CFG_FRM_DEFAULT_RELIEF;
        if (!frame.borderwidth) frame.borderwidth = constants_.CFG_FRM_DEFAULT_BORDERWIDTH;
    }
    return cfg;
}

void ConfiguratorModel::widget_disable_and_gray(const std::string& yaml_id, ControlsList& controls,
                                                RowState state) {
    ConfigFrameParam* row = controls.get_control_from_yaml_id(yaml_id);
    if (!row) throw KeyError(yaml_id);
    row->set_state(state);
}

void ConfiguratorModel::write_tab_init(std::vector<FrameDesc> frame_configs) {
    // Read-only parameters have no place in a form that is written to the chip.
    for (auto& frame : frame_configs)
        std::erase_if(frame.params, [](const ParamDesc& p) {
            return p.read_write.find('w') == std::string::npos;
        });
    config_frames_write.clear();
    for (const auto& frame : frame_configs)
        config_frames_write.push_back(std::make_unique<ConfigFrame>(frame));

    // No change hook yet: the start-up load runs no interlock.
    const bool loaded = startup_load();
    // The list holds pointers to the rows, so it has to be built again after the frames are
    // recreated, and before the hooks and interlocks that search it.
    controls_list_write = ControlsList::from_frames(config_frames_write);

    enable_callbacks_write = true;
    for (auto& frame : config_frames_write)
        frame->set_callbacks([this](const std::string& name) { write_variable_callback(name); });
    // Settings loaded from "config.yaml" stand, as after "Read yaml file": the interlocks must
    // not change the user's saved file at every start.
    from_read_yaml = loaded;
    // The rows were filled before the hooks existed, so no interlock has seen their values yet.
    write_variable_callback_force_all();
    from_read_yaml = false;
}

void ConfiguratorModel::write_variable_callback(const std::string& variable_name) {
    // A half-typed entry must not set off interlocks. Its change is passed on later by
    // commit_entries, once the row is no longer being typed in.
    for (const ConfigFrameParam* row : controls_list_write)
        if (row->variable().name() == variable_name && row->typing()) return;
    variable_callback(variable_name, controls_list_write);
}

void ConfiguratorModel::commit_entries() {
    for (ConfigFrameParam* row : controls_list_write)
        if (row->commit()) write_variable_callback(row->variable().name());
}

// Calls variable_callback directly, so the check for a row being typed in does not apply here.
void ConfiguratorModel::write_variable_callback_force_all() {
    for (auto& frame : config_frames_write)
        for (auto& row : frame->params())
            variable_callback(row->variable().name(), controls_list_write);
}

// An unknown variable gives an empty text and no exception.
std::string ConfiguratorModel::yaml_id_from_variable(const std::string& variable_name) const {
    for (const auto* row : controls_list_write)
        if (row->variable().name() == variable_name) return row->yaml_id();
    return {};
}

// --- Choice checks

std::string compact_list_text(const Value::List& items) {
    constexpr std::size_t width = 80;
    std::vector<std::string> reprs;
    for (const auto& item : items) reprs.push_back(item.repr());
    std::string one_line = "[";
    for (std::size_t i = 0; i < reprs.size(); ++i) one_line += (i ? ", " : "") + reprs[i];
    one_line += "]";
    if (one_line.size() <= width) return one_line;

    // Each item takes its length plus two (its separator); the line that ends with the last
    // item also carries the closing bracket, so it has one place less.
    std::string out = "[";
    std::size_t used = 0;
    bool line_empty = true;
    for (std::size_t i = 0; i < reprs.size(); ++i) {
        const std::size_t count = reprs[i].size() + 2;
        // With items of three characters each takes 5 places, so 16 fill a line of 80. In a list
        // of 32, the last item finds 75 places used: 75 + 5 is over its limit of 79, and it goes
        // to a third line.
        const std::size_t limit = i + 1 == reprs.size() ? width - 1 : width;
        // The test for an empty line lets an item longer than the limit stand on a line of its
        // own, and keeps out empty lines.
        if (!line_empty && used + count > limit) {
            out += ",\n ";
            used = 0;
            line_empty = true;
        }
        if (!line_empty) out += ", ";
        out += reprs[i];
        used += count;
        line_empty = false;
    }
    return out + "]";
}

namespace {
// "Integer between 1 and 256." for a long run of consecutive integers, else the list itself.
std::string allowed_values_text(const std::vector<std::string>& choices) {
    // These two choices are stored as booleans in the file, so the message names the booleans.
    // Just this order of the two texts matches.
    if (choices == std::vector<std::string>{"Disable", "Enable"})
        return compact_list_text({true, false});
    if (choices.size() > 50) {
        std::vector<std::int64_t> ints;
        for (const auto& c : choices) {
            auto i = parse_integer_text(c);
            if (!i) break;
            ints.push_back(*i);
        }
        // The loop above stops at the first choice that is not an integer, so equal sizes mean
        // that all were parsed. Sorting lets the choices come in any order; a duplicate or a gap
        // gives the plain list.
        if (ints.size() == choices.size()) {
            std::sort(ints.begin(), ints.end());
            bool consecutive = true;
            for (std::size_t k = 1; k < ints.size(); ++k)
                consecutive = consecutive && ints[k] == ints[k - 1] + 1;
            if (consecutive)
                return "Integer between " + std::to_string(ints.front()) + " and " +
                       std::to_string(ints.back()) + ".";
        }
    }
    Value::List list;
    for (const auto& c : choices) list.emplace_back(c);
    return compact_list_text(list);
}
}  // namespace

bool ConfiguratorModel::check_combobox_float_values(ConfigFrameParam& row) {
    // A copy, because the reset below overwrites the row and the refused value is still needed for
    // the console.
    std::string value = row.variable().get();
    if (!row.desc().nb_format.empty()) {
        // Brings the text to the form of the choices before the comparison: with a two-decimal
        // format, 2.5 becomes "2.50" and matches that choice.
        if (auto d = parse_number_text(value))
            value = format_number(Value(*d), row.desc().nb_format).value_or(value);
    }
    const auto& choices = row.values();
    if (std::find(choices.begin(), choices.end(), value) != choices.end()) {
        row.variable().set(value);
        return true;
    }
    dialogs_.show_error("Error", row.yaml_id() +
                                     ": value must be one of the following values:\n\n" +
                                     allowed_values_text(choices) + "\n\nReset parameters.");
    // Off during the reset, so that interlocks do not act on partly reset rows; the forced run
    // afterwards covers them all.
    enable_callbacks_write = false;
    reset_configuration();
    enable_callbacks_write = true;
    write_variable_callback_force_all();
    dialogs_.console("formatted value:  " + value);
    return false;
}

// A description without a list of values accepts true and false. Where true is accepted, the
// integer 1 passes as well, but 2 does not.
bool ConfiguratorModel::checkbox_accepts(const ConfigFrameParam& row, const Value& yaml_value) {
    const Value::List accepted =
        row.desc().values.is_list() ? row.desc().values.as_list() : Value::List{true, false};
    for (const auto& a : accepted) {
        if (a == yaml_value) return true;
        // 1 and 0 stand for True and False, as they do for a YAML reader of booleans.
        if (a.is_bool() && yaml_value.is_int() && yaml_value.as_int() == (a.as_bool() ? 1 : 0))
            return true;
    }
    return false;
}

// Shows the box but changes no row: the reset that the message announces is left to the caller, as
// load_configuration does it.
bool ConfiguratorModel::check_checkbox_boolean_values(ConfigFrameParam& row,
                                                      const Value& yaml_value) {
    if (checkbox_accepts(row, yaml_value)) return true;
    const Value::List accepted =
        row.desc().values.is_list() ? row.desc().values.as_list() : Value::List{true, false};
    dialogs_.show_error("Error", row.yaml_id() +
                                     ": value must be in the following list of values:\n\n" +
                                     compact_list_text(accepted) + "\n\nReset parameters.");
    return false;
}

// --- The configuration folder

std::string get_config_folder(const std::string& display_name, const std::string& name_version) {
    // An unset variable gives an empty text, so the tests below treat unset and empty alike.
    auto env = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        return v ? v : "";
    };
#ifdef _WIN32
    std::string home = env("USERPROFILE");
    fs::path base =
        env("APPDATA").empty() ? fs::path(home) / "AppData" / "Roaming" : fs::path(env("APPDATA"));
#elif defined(__APPLE__)
    fs::path base = fs::path(env("HOME")) / "Library" / "Application Support";
#else
    // An empty XDG_CONFIG_HOME counts as unset, as the XDG rules say.
    fs::path base = env("XDG_CONFIG_HOME").empty() ? fs::path(env("HOME")) / ".config"
                                                   : fs::path(env("XDG_CONFIG_HOME"));
#endif
    const fs::path folder = base / (display_name + name_version);
    std::error_code ec;
    // Creates missing parent folders too; a folder that already exists is not an error.
    fs::create_directories(folder, ec);
    if (ec) throw FileError(folder.string(), 0, "cannot create the folder: " + ec.message());
    return folder.string();
}

}  // namespace qvr
