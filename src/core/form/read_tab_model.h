// The "Read Registers" tab without its widgets: every parameter of the tables as a value label
// (check boxes and thermistor entries stay what they are), filled by decoding the registers
// read from the chip or the image the Write tab's settings would give.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/form/configurator_model.h"
#include "core/form/frame_model.h"

namespace qvr {

class ReadTab {
public:
    // What a label shows before the first read and after a failed one.
    static constexpr const char* NO_VALUE = "No Value.";
    // What a row shows when its value cannot be computed from the thermistor entries, and what
    // the source regulation rows of the mode not in use show.
    static constexpr const char* NOT_AVAILABLE = "n/a";

    // Uses the model's dialogs, bridge, choice map, register map and its flag
    // enable_callbacks_write, which stays off while the rows are filled.
    explicit ReadTab(ConfiguratorModel& model) : model_(model) {}
    ReadTab(const ReadTab&) = delete;
    ReadTab& operator=(const ReadTab&) = delete;

    // Builds the rows from the frame descriptions: choice boxes and value labels become value
    // labels (keeping their number format), check boxes are disabled, entries notify
    // temperature_read_callback.
    void init(std::vector<FrameDesc> frame_configs);

    std::vector<std::unique_ptr<ConfigFrame>> config_frames_read;
    ControlsList controls_list_read;
    // Register values by address, from the last chip read or simulation; none before the first
    // one and after a failed read.
    std::optional<std::vector<int>> last_read_reg_values;

    // Called with the variable's name whenever an entry of this tab changes; the chip model
    // recomputes the temperatures through it. Unset: nothing happens.
    std::function<void(const std::string& variable_name)> temperature_read_callback;
    // Typed text (ConfigFrameParam::type_text) reaches the callback when committed here: the
    // window calls this on Enter, Tab or the entry losing the focus.
    void commit_entries();

    // Reads as many registers from address 0 as the chip's map holds. False after the
    // connection error box, leaving no values.
    bool read_all_registers(const std::string& port);
    // The button "Read Configuration from the ...": reads the chip on `port` and shows it.
    void read_display_registers(const std::string& port);
    // Shows these register values (by address).
    void read_display_registers(std::vector<int> regs);
    // The button "Simulate reading (settings from Write tab)": autosaves, builds the register
    // image of the Write tab's settings and shows it. Nothing changes when that fails (its box
    // has been shown).
    void simulate_read();

    // Every row as "YAML_ID: text" in table order, check boxes as True or False.
    std::vector<std::pair<std::string, std::string>> shown_texts() const;

private:
    void show_values();
    void show_no_values();
    void decode_row(ConfigFrameParam& row, const std::vector<int>& regs);
    void show_source_regulation_states();

    ConfiguratorModel& model_;
};

}  // namespace qvr
