// The configuration files of the Write tab: writing the settings, loading a file into the rows,
// the reset to the chip's register defaults, and the save and load buttons.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/form/configurator_model.h"
#include "core/form/text_file.h"
#include "core/number_text.h"
#include "core/yaml_io.h"

namespace qvr {

namespace {

// Shorter setting lines are filled with blanks to this width, so that their inline comments line
// up; a longer line pushes its comment to the right and is not cut.
constexpr std::size_t kParamLineWidth = 24;
const char* const kLoadedLabel = "\nCurrently loaded yaml file: ";

void append_line(std::string& out, const std::string& line) {
    out += line;
    out += '\n';
}

// The 1-based line on which `key` is set in the file, or 0 when it cannot be told.
int line_of_key(const std::string& file, const std::string& key) {
    std::ifstream in(file);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        // The comparison above matches a prefix, so a longer key gets this far too: looking for
        // GAIN, the line "GAIN_2: 5" has "_" next instead of a colon, and the scan goes on.
        const auto colon = line.find_first_not_of(" \t", start + key.size());
        if (colon != std::string::npos && line[colon] == ':') return n;
    }
    return 0;
}

// The double-quoted YAML form of a text.
std::string double_quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The value as the file writes it on its 1-based line `n` ("KEY: value  # comment"); empty
// when it cannot be told. A number read as infinity is named by its digits, not by "inf".
std::string written_text(const std::string& file, int n) {
    std::ifstream in(file);
    std::string line;
    // The empty loop leaves line `n` in `line`. If the file ends sooner, the failed getline leaves
    // `line` empty, and with `n` at 0 nothing is read: both end in the empty result below.
    for (int i = 1; i <= n && std::getline(in, line); ++i) {
    }
    const auto colon = line.find(':');
    if (n <= 0 || colon == std::string::npos) return {};
    std::string value = line.substr(colon + 1);
    // The cut needs a blank before the "#": "KEY: a#b  # note" gives "a#b" once the blanks are
    // trimmed.
    if (const auto hash = value.find(" #"); hash != std::string::npos) value.resize(hash);
    const auto first = value.find_first_not_of(" \t"), last = value.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
}

// A value as a box quotes it: a 30,000-digit number would fill the screen.
std::string quoted_at_most(const std::string& text) {
    constexpr std::size_t kShown = 40;
    // Forty characters are still shown whole. From 41 on the text is cut, and the size given is
    // that of the full text.
    if (text.size() <= kShown) return text;
    return text.substr(0, kShown) + "... (" + std::to_string(text.size()) + " characters)";
}

}  // namespace

// Each side's share of the padding gives up two places, one for its "#" and one for the blank
// beside the title; an odd place goes to the right. With max_len 20 and "ABC", pad is 17, left is
// 8 - 2 = 6 and right is 17 - 8 - 2 = 7, so the line is 1 + 6 + 1 + 3 + 1 + 7 + 1 = 20 long. An
// empty title gives an unbroken rule without blanks.
std::string ConfiguratorModel::yaml_title_padder(const std::string& title, char pad_char,
                                                 int max_len) {
    const int len = static_cast<int>(title.size());
    if (len > max_len) throw ValueError("String too long");
    if (title.empty())
        return "#" + std::string(static_cast<std::size_t>(max_len - 2), pad_char) + "#";
    const int pad = max_len - len;
    const int left = pad / 2 - 2;
    const int right = pad - pad / 2 - 2;
    auto fill = [pad_char](int n) {
        // A long title makes the count negative; cast to size_t without this test, it would ask
        // for a huge string.
        return std::string(n > 0 ? static_cast<std::size_t>(n) : 0, pad_char);
    };
    return "#" + fill(left) + " " + title + " " + fill(right) + "#";
}

// The choice map is asked before any number is parsed, so a choice such as "Enable" is written as
// the value it stands for. Text that is neither a choice nor a number throws, which stops
// config_text before there is anything to save.
std::string ConfiguratorModel::written_value(const ConfigFrameParam& row) const {
    if (row.type() == ParamType::CK) return row.variable().get_bool() ? "True" : "False";
    const std::string& text = row.variable().get();
    if (auto yaml = combobox_to_yaml(text)) {
        if (yaml->is_text()) return double_quoted(yaml->as_text());
        return yaml->str();
    }
    // Numbers are written as the row shows them (2.50 stays 2.50), as long as a YAML reader
    // reads that text back as the same number; otherwise in the reader's own form.
    auto read_back = [&text]() -> Value {
        try {
            return resolve_plain_scalar(text);
        } catch (const Error&) {
            // An empty value matches neither type test below, so a text the YAML reader rejects is
            // written in the normalised form.
            return {};
        }
    };
    if (auto i = parse_integer_text(text)) {
        const Value back = read_back();
        return back.is_int() && back.as_int() == *i ? text : std::to_string(*i);
    }
    if (auto d = parse_number_text(text)) {
        const Value back = read_back();
        // The type has to match as well as the value: a text that the YAML reader takes for a
        // string or an integer is rewritten by yaml_float_text.
        return back.is_float() && back.as_double() == *d ? text : yaml_float_text(*d);
    }
    throw UnwritableValueError(row.yaml_id(), text);
}

// Reads the rows as they stand, so save_to_file and on_closing call commit_entries first to
// include an entry still being typed. The text is built in memory, and an exception from
// written_value discards all of it.
std::string ConfiguratorModel::config_text() const {
    const int width = constants_.YAML_MAX_LINE_LENGTH;
    const std::string rule = yaml_title_padder("", '-', width);
    std::string out;
    append_line(out, "");
    append_line(out, rule);
    append_line(out, yaml_title_padder(constants_.QVR_DISPLAY_NAME + " register configuration", '-',
                                       width));
    append_line(out, rule);
    append_line(out, "");
    for (const auto& frame : config_frames_write) {
        if (!frame->cfg().yaml_frame_title.empty()) {
            append_line(out, "");
            append_line(out, yaml_title_padder(frame->cfg().yaml_frame_title, '#', width));
        }
        for (const auto& row : frame->params()) {
            const auto& pre = row->desc().yaml_pre_comment;
            if (pre && !pre->empty()) {
                // Split into lines because append_line adds its own line end; a newline closing
                // the pre-comment therefore gives no extra empty line.
                std::istringstream lines(*pre);
                std::string line;
                while (std::getline(lines, line)) append_line(out, line);
            }
            std::string line = row->yaml_id() + ": " + written_value(*row);
            if (line.size() < kParamLineWidth) line.resize(kParamLineWidth, ' ');
            append_line(out, line + " " + row->desc().yaml_inline_comment.value_or(""));
        }
    }
    return out;
}

void ConfiguratorModel::print_config_to_file(const std::string& filename, bool autosave) {
    // The whole text first: a value that cannot be written leaves the target as it was.
    const std::string text = config_text();
    // config_file_path joins without checking: an empty folder would give a path that starts at
    // the root, such as "/config.yaml".
    if (autosave && config_folder_.empty())
        throw FileError(filename, 0, "there is no configuration folder to save it in");
    write_text_file(autosave ? config_file_path(filename) : filename, text);
}

// --- Loading

ConfiguratorModel::LoadPlan ConfiguratorModel::plan_load(const ConfigMap& map,
                                                         const std::string& file) const {
    // Collects the new values without touching a row, so an exception from here leaves the form as
    // it was. The walk follows the rows and not the map: a setting missing from the file is
    // refused, while a key that belongs to no row is passed over. A refused checkbox ends the walk
    // with an incomplete plan, so refused_checkbox must be tested before apply_plan, as both
    // callers do.
    LoadPlan plan;
    for (const auto& frame : config_frames_write) {
        for (const auto& row_ptr : frame->params()) {
            ConfigFrameParam* row = row_ptr.get();
            // These rows take nothing from the file, so their keys may be missing from it.
            if (row->type() == ParamType::TX) continue;
            const Value* v = map.find(row->yaml_id());
            if (!v) throw FileError(file, 0, "the setting " + row->yaml_id() + " is missing");
            switch (row->type()) {
                case ParamType::CK:
                    if (!checkbox_accepts(*row, *v)) {
                        plan.refused_checkbox = row;
                        plan.refused_value = *v;
                        return plan;
                    }
                    // checkbox_accepts lets 1 and 0 stand for booleans, so an integer is turned
                    // into one here: 1 gives true, 0 gives false.
                    plan.values.emplace_back(row, v->is_bool() ? v->as_bool() : v->as_int() == 1);
                    break;
                // A value with a display text takes that text, so true becomes "Enable"; any other
                // value keeps its own text.
                case ParamType::DD:
                    // Checked against the choices by the interlocks after the load.
                    plan.values.emplace_back(row, yaml_to_combobox(*v).value_or(v->str()));
                    break;
                case ParamType::EN: {
                    // A quoted number counts as a number: "2.5" in quotes passes just as a bare
                    // 2.5 does.
                    const bool number =
                        v->is_number() || (v->is_text() && parse_number_text(v->as_text()));
                    if (!number)
                        throw FileError(
                            file, line_of_key(file, row->yaml_id()),
                            row->yaml_id() + ": a number is needed, not " +
                                (v->is_text() ? double_quoted(v->as_text()) : v->str()));
                    // The fallback 0.0 is not reached: `number` has already shown that the text
                    // parses.
                    const double d = v->is_number() ? v->as_double()
                                                    : parse_number_text(v->as_text()).value_or(0.0);
                    if (const std::string why = entry_refusal(*row, d); !why.empty()) {
                        const int line = line_of_key(file, row->yaml_id());
                        std::string shown = written_text(file, line);
                        // Without a line for the key, or with nothing readable on it, the message
                        // quotes the parsed value.
                        if (shown.empty()) shown = v->is_text() ? v->as_text() : v->str();
                        throw FileError(file, line,
                                        row->yaml_id() + ": " + why + ", not " +
                                            quoted_at_most(shown));
                    }
                    plan.values.emplace_back(row, row->display_text(*v));
                    break;
                }
                // Not reached, since the loop skips these rows above; the case keeps the switch
                // complete.
                case ParamType::TX:
                    break;
            }
        }
    }
    return plan;
}

// An empty answer accepts the value. Any other text is the reason for refusing it, which plan_load
// puts between the setting's name and the value as the file writes it.
std::string ConfiguratorModel::entry_refusal(const ConfigFrameParam& row, double value) const {
    (void)row;
    // A number too long for a double reads as infinity: no setting means that.
    return std::isfinite(value) ? std::string() : "a number of usual size is needed";
}

// Relies on the pairs plan_load builds: a boolean for a CK row and text for the others, which is
// what as_bool and as_text expect here.
void ConfiguratorModel::apply_plan(const LoadPlan& plan, const std::string& file, bool pause) {
    for (const auto& [row, value] : plan.values) {
        if (row->type() == ParamType::CK)
            row->variable().set_bool(value.as_bool());
        else
            row->variable().set(value.as_text());
    }
    dialogs_.console("Succesfully loaded " + file);
    loaded_yaml_label.set(kLoadedLabel + file);
    if (pause) sleep(std::chrono::seconds(2));
}

// There are three outcomes. A good file fills the rows and gives true. A refused checkbox shows a
// box, resets the form to its defaults and gives false. Any other problem with the file throws
// before a row has changed.
bool ConfiguratorModel::load_configuration(const std::string& file) {
    const LoadPlan plan = plan_load(read_yaml_file(file), file);
    if (plan.refused_checkbox) {
        // Called for its error box; the value is already known to be refused, so the result is not
        // needed.
        check_checkbox_boolean_values(*plan.refused_checkbox, plan.refused_value);
        reset_configuration();
        return false;
    }
    apply_plan(plan, file);
    return true;
}

bool ConfiguratorModel::startup_load() {
    const std::string path = config_folder_.empty() ? "" : config_file_path(CONFIG_FILE);
    // With an error code, exists() gives false instead of throwing, so a path that cannot be
    // examined is treated as having no file.
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) {
        dialogs_.console("No \"config.yaml\" file found, loading default GUI configuration.");
        reset_configuration();
        return false;
    }
    std::string problem;
    try {
        const LoadPlan plan = plan_load(read_yaml_file(path), path);
        if (!plan.refused_checkbox) {
            apply_plan(plan, path, /*pause=*/false);
            return true;
        }
        // A refused checkbox does not throw. It leaves the try block with `problem` set and so
        // meets the same reset and error box as the caught errors.
        problem = plan.refused_checkbox->yaml_id() + ": value must be True or False, not " +
                  plan.refused_value.repr();
    } catch (const FileError& e) {
        problem = (e.line() > 0 ? "line " + std::to_string(e.line()) + ": " : "") + e.problem();
    } catch (const Error& e) {
        problem = e.what();
    }
    dialogs_.console("Invalid \"config.yaml\" file, loading default GUI configuration.");
    reset_configuration();
    // The arguments are evaluated before the call, so keep_unusable_file has already tried to move
    // the file when the box opens and can tell the user what happened.
    dialogs_.show_error("Error", "\"" + path + "\" could not be used: " + problem +
                                     "\n\nThe window starts with the chip's default settings.\n" +
                                     keep_unusable_file(path));
    return false;
}

// Moves a file the start-up could not use aside, so that the autosave at closing does not
// overwrite what may be the user's only copy of the settings. Says what became of it.
std::string ConfiguratorModel::keep_unusable_file(const std::string& path) {
    namespace fs = std::filesystem;
    const std::string kept = path + ".bad";
    std::error_code ec;
    // Building the paths from u8string makes the library read the bytes as UTF-8, whatever the
    // platform's narrow encoding is. With `ec` a failed rename is reported in the returned text
    // and does not throw during start-up.
    fs::rename(fs::path(std::u8string(path.begin(), path.end())),
               fs::path(std::u8string(kept.begin(), kept.end())), ec);
    if (!ec) return "The file was kept as \"" + kept + "\" (an earlier one of that name is replaced).";
    return "The file could not be moved aside (" + ec.message() +
           "): it is replaced by the window's settings when the window closes.";
}

// --- Reset

void ConfiguratorModel::reset_configuration() {
    reset_sto_elmt_cfg = true;
    // Clears the flag on every way out, including the KeyErrors thrown in the loop below.
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{reset_sto_elmt_cfg};

    for (const auto& frame : config_frames_write) {
        for (const auto& row_ptr : frame->params()) {
            ConfigFrameParam& row = *row_ptr;
            const ParamDesc& d = row.desc();
            if (row.type() == ParamType::EN) {
                // An entry is not decoded from a register: its default is the value given in its
                // description.
                row.variable().set(row.display_text(d.values));
                continue;
            }
            if (row.type() == ParamType::TX) continue;
            if (d.register_address.empty() || !d.register_decoder || !constants_.reg_map) {
                // Nothing to decode: back to the row's first state.
                if (row.type() == ParamType::CK)
                    row.variable().set_bool(false);
                else
                    row.variable().set(row.values().empty() ? "" : row.values().front());
                continue;
            }
            // The decoder takes its arguments by position: first the default values of the
            // registers in the order of register_address, then the numbers of the entries it
            // names.
            std::vector<Value> args;
            for (int addr : d.register_address) {
                auto reg = constants_.reg_map->get_by_address(addr);
                if (!reg) throw KeyError("register " + std::to_string(addr));
                args.emplace_back(static_cast<int>(reg->default_value));
            }
            for (const auto& id : d.register_decoder_entries) {
                // The entry is looked up in the frame's descriptions and not in the rows, so the
                // result rests on default values and not on what the user has typed. It has to
                // belong to the same frame, or KeyError is thrown.
                const auto& params = frame->cfg().params;
                auto it = std::find_if(params.begin(), params.end(),
                                       [&](const ParamDesc& p) { return p.yaml_id == id; });
                if (it == params.end()) throw KeyError(id);
                const Value& v = it->values;
                args.emplace_back(v.is_text() ? parse_number_text(v.as_text()).value_or(0.0)
                                              : v.as_double());
            }
            const Value decoded = d.register_decoder(args);

            if (row.type() == ParamType::CK) {
                row.variable().set_bool(decoded.is_bool() ? decoded.as_bool() : decoded.truthy());
                continue;
            }
            std::string text;
            std::vector<double> numbers;
            std::vector<std::size_t> positions;
            // Choices that are not numbers are left out, so `positions` leads back to the full
            // list. With the choices "Disable", "2.5" and "3.0", numbers is {2.5, 3.0} and
            // positions is {1, 2}; a decoded 2.9 gives k = 1, position 2 and the text "3.0".
            for (std::size_t i = 0; i < row.values().size(); ++i) {
                if (auto n = parse_number_text(row.values()[i])) {
                    numbers.push_back(*n);
                    positions.push_back(i);
                }
            }
            if (decoded.is_float() && !numbers.empty()) {
                // A decoded fraction rarely hits a choice exactly: take the nearest one.
                const int k = find_nearest_index_in_list(decoded.as_double(), numbers);
                text = row.values()[positions[static_cast<std::size_t>(k)]];
            } else if (auto display = yaml_to_combobox(decoded)) {
                // Values that are not fractions come here, as do fractions when no choice is a
                // number: a decoded true becomes "Enable".
                text = *display;
            } else {
                text = row.display_text(decoded);
            }
            row.variable().set(text);
        }
    }
    loaded_yaml_label.set(std::string(kLoadedLabel) + "None");
}

// --- Buttons

void ConfiguratorModel::save_to_file() {
    commit_entries();
    auto file = dialogs_.ask_save_file(".", ".yaml", {{"YAML files", "*.yaml"}});
    if (!file || file->empty()) return;
    std::string path = *file;
    // The test is exact and respects case: "a.yml" becomes "a.yml.yaml", and "a.YAML" becomes
    // "a.YAML.yaml".
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || path.substr(dot + 1) != "yaml") path += ".yaml";
    run_action([&] { print_config_to_file(path, false); });
}

void ConfiguratorModel::read_file() {
    auto file = dialogs_.ask_open_file({{"YAML files", "*.yaml"}});
    if (!file || file->empty()) return;
    // Switched off while the rows are filled one after another, so that interlocks do not act on a
    // mixture of old and new settings. They run once for all rows at the end.
    enable_callbacks_write = false;
    try {
        load_configuration(*file);
    } catch (const FileError& e) {
        // A FileError comes before any row is set, so there is nothing for the interlocks to catch
        // up on and the forced run is left out.
        enable_callbacks_write = true;
        std::string where = e.line() > 0 ? ", line " + std::to_string(e.line()) : "";
        dialogs_.show_error("Error", "Could not load \"" + e.file() + "\"" + where + ":\n" +
                                         e.problem() + "\n\nThe settings were not changed.");
        return;
    }
    enable_callbacks_write = true;
    // Tells the interlocks that the settings come from a file; it must be set before the forced
    // run and cleared after it. This also runs after a refused checkbox, when the rows hold the
    // defaults.
    from_read_yaml = true;
    write_variable_callback_force_all();
    from_read_yaml = false;
}

// Returns whether the window may close: false when saving failed and the user chose to go back.
bool ConfiguratorModel::on_closing() {
    commit_entries();
    std::string problem;
    try {
        print_config_to_file(CONFIG_FILE);
        return true;
    } catch (const Error& e) {
        // An entry that holds no number, or a folder that cannot be written.
        problem = e.what();
    }
    // Closing quietly here would lose every change since the settings were last saved.
    const bool go_back = dialogs_.ask_question(
        "Settings not saved",
        problem + "\n\nThe settings cannot be saved to \"" + CONFIG_FILE +
            "\". Closing now loses every change made since they were last saved.",
        "Go back", "Close without saving");
    if (go_back) return false;
    dialogs_.console(std::string("\"") + CONFIG_FILE + "\" was not saved: " + problem);
    return true;
}

}  // namespace qvr
