#include "core/form/read_tab_model.h"

#include "core/number_text.h"

namespace qvr {

namespace {

// The Write tab's interlocks stay quiet while the Read tab fills its rows, and listen again on
// every way out, a failed read or a wrongly configured row included.
class CallbacksOff {
public:
    explicit CallbacksOff(ConfiguratorModel& model) : model_(model) {
        model_.enable_callbacks_write = false;
    }
    ~CallbacksOff() { model_.enable_callbacks_write = true; }
    CallbacksOff(const CallbacksOff&) = delete;
    CallbacksOff& operator=(const CallbacksOff&) = delete;

private:
    ConfiguratorModel& model_;
};

// "Invalid (0x41)": a register value the chip should never report, shown rather than decoded.
std::string invalid_text(const ParamDesc& d, const std::vector<int>& regs) {
    std::string values;
    for (std::size_t i = 0; i < d.register_address.size(); ++i) {
        const int v = regs[static_cast<std::size_t>(d.register_address[i])];
        values += (i ? ", 0x" : "0x") + hex_text(static_cast<std::uint64_t>(v) & 0xFF, 2);
    }
    return "Invalid (" + values + ")";
}

}  // namespace

void ReadTab::init(std::vector<FrameDesc> frame_configs) {
    // Nothing is chosen here: every choice box becomes a label that shows what was read.
    for (auto& frame : frame_configs)
        for (auto& p : frame.params)
            if (p.type != ParamType::CK && p.type != ParamType::EN) p.type = ParamType::TX;
    config_frames_read.clear();
    for (const auto& frame : frame_configs)
        config_frames_read.push_back(std::make_unique<ConfigFrame>(frame));
    controls_list_read = ControlsList::from_frames(config_frames_read);

    for (ConfigFrameParam* row : controls_list_read) {
        if (row->type() == ParamType::CK) {
            row->set_state(RowState::Disabled);
        } else if (row->type() == ParamType::EN) {
            // A key typed into the entry waits for the commit: "0000" on the way to "4700"
            // is no thermistor, and no reading is worth recomputing from it.
            row->variable().add_observer([this, row](const std::string& name) {
                if (row->typing()) return;
                if (temperature_read_callback) temperature_read_callback(name);
            });
        }
    }
}

void ReadTab::commit_entries() {
    for (ConfigFrameParam* row : controls_list_read)
        if (row->type() == ParamType::EN && row->commit() && temperature_read_callback)
            temperature_read_callback(row->variable().name());
}

bool ReadTab::read_all_registers(const std::string& port) {
    const RegisterSet* map = model_.constants().reg_map;
    const int count = map ? map->get_register_count() : 0;
    auto values = model_.read_registers_and_check_i2c(port, 0, count);
    if (!values) {
        last_read_reg_values.reset();
        return false;
    }
    last_read_reg_values = std::vector<int>(values->begin(), values->end());
    return true;
}

void ReadTab::read_display_registers(const std::string& port) {
    CallbacksOff off(model_);
    if (read_all_registers(port))
        show_values();
    else
        show_no_values();
}

void ReadTab::read_display_registers(std::vector<int> regs) {
    CallbacksOff off(model_);
    last_read_reg_values = std::move(regs);
    show_values();
}

void ReadTab::simulate_read() {
    auto image = model_.try_settings_to_registers();
    if (!image) return;
    read_display_registers(std::move(*image));
}

void ReadTab::show_values() {
    for (ConfigFrameParam* row : controls_list_read)
        if (row->type() != ParamType::EN) decode_row(*row, *last_read_reg_values);
    show_source_regulation_states();
}

void ReadTab::show_no_values() {
    for (ConfigFrameParam* row : controls_list_read) {
        if (row->type() == ParamType::CK)
            row->variable().set_bool(false);
        else if (row->type() == ParamType::TX)
            row->variable().set(NO_VALUE);
    }
}

void ReadTab::decode_row(ConfigFrameParam& row, const std::vector<int>& regs) {
    const ParamDesc& d = row.desc();
    if (d.register_address.empty())
        throw Error(d.yaml_id +
                    " parameter wrongly configured: register address must be either an int or a "
                    "list of int");
    if (!d.register_decoder) throw Error(d.yaml_id + " parameter wrongly configured: no decoder");
    for (int address : d.register_address)
        if (address < 0 || static_cast<std::size_t>(address) >= regs.size())
            throw Error(d.yaml_id + ": register " + std::to_string(address) + " was not read");

    const bool single = d.register_address.size() == 1;
    std::vector<Value> args;
    for (int address : d.register_address)
        args.emplace_back(regs[static_cast<std::size_t>(address)]);
    // The thermistor entries are the user's typing: a value that is not a number yet, or one
    // no temperature can be computed from, leaves the row without a value.
    const bool with_entries = single && !d.register_decoder_entries.empty();
    if (with_entries) {
        for (const auto& id : d.register_decoder_entries) {
            const ConfigFrameParam* entry = controls_list_read.get_control_from_yaml_id(id);
            if (!entry) throw KeyError(id);
            const auto number = parse_number_text(entry->variable().get());
            if (!number) {
                row.variable().set(NOT_AVAILABLE);
                return;
            }
            args.emplace_back(*number);
        }
    }

    Value value;
    try {
        value = d.register_decoder(args);
    } catch (const Error&) {
        // A register value the decoder refuses (a chip or a dump holding a code the chip never
        // reports) must not cost the user every other row.
        if (row.type() == ParamType::CK)
            row.variable().set_bool(false);
        else
            row.variable().set(with_entries ? NOT_AVAILABLE : invalid_text(d, regs));
        return;
    }

    if (row.type() == ParamType::CK) {
        row.variable().set_bool(value.is_bool() ? value.as_bool() : value.truthy());
        return;
    }
    if (single)
        if (auto display = model_.yaml_to_combobox(value)) value = Value(*display);
    const std::string text =
        d.nb_format.empty() ? value.str() : format_number(value, d.nb_format).value_or(value.str());
    row.variable().set(text);
}

void ReadTab::show_source_regulation_states() {
    const ConfigFrameParam* mode = controls_list_read.get_control_from_yaml_id("SRC_MODE");
    if (!mode) return;  // a chip without source regulation
    // The settings of the mode not in use mean nothing: greyed and "n/a".
    auto apply = [this](const std::string& id, bool in_use) {
        ConfigFrameParam* row = controls_list_read.get_control_from_yaml_id(id);
        if (!row) throw KeyError(id);
        if (!in_use) row->variable().set(NOT_AVAILABLE);
        row->set_state(in_use ? RowState::ReadOnly : RowState::Disabled);
    };
    const bool mppt = mode->variable().get() == "MPPT";
    apply("SRC_LVL", !mppt);
    for (const char* id : {"SRC_MPPT_RATIO", "SRC_MPPT_WAIT", "SRC_MPPT_PERIOD"}) apply(id, mppt);
}

std::vector<std::pair<std::string, std::string>> ReadTab::shown_texts() const {
    std::vector<std::pair<std::string, std::string>> texts;
    // A check box's variable reads True or False.
    for (const ConfigFrameParam* row : controls_list_read)
        texts.emplace_back(row->yaml_id(), row->variable().get());
    return texts;
}

}  // namespace qvr
