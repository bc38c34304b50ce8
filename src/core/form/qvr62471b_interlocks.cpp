// The chip's parameter interlocks: every change of a Write tab choice box or entry passes here,
// so that dependent settings follow, settings that mean nothing in the present mode are greyed,
// forbidden storage thresholds are refused and the temperature choices follow the thermistor.
// Setting a control from an interlock notifies at once, so interlocks nest.
#include <algorithm>
#include <optional>

#include "core/chip/qvr62471b.h"
#include "core/form/qvr62471_tables.h"
#include "core/form/qvr62471b_model.h"
#include "core/number_text.h"

namespace qvr {

namespace {

using CST = QVR62471B::CST;

const char* const STORAGE_RESET_NOTE =
    "\n\nSTO tab values and LOAD tab Vload value will be reset to their default values when "
    "closing this error box.";

// The four threshold boxes whose choices are the temperatures of the thermistor's codes.
const char* const TEMPERATURE_THRESHOLDS[] = {"TEMP_COLD_CHARGE", "TEMP_HOT_CHARGE",
                                              "TEMP_COLD_DISCHARGE", "TEMP_HOT_DISCHARGE"};
const char* const THERMISTOR_ENTRIES[] = {"RTH0", "BETA", "RDIV", "T0"};

ConfigFrameParam& control(ControlsList& controls, const std::string& yaml_id) {
    ConfigFrameParam* row = controls.get_control_from_yaml_id(yaml_id);
    if (!row) throw KeyError(yaml_id);
    return *row;
}

const std::string& text_of(ControlsList& controls, const std::string& yaml_id) {
    return control(controls, yaml_id).variable().get();
}

void set_state(ControlsList& controls, const std::string& yaml_id, RowState state) {
    ConfiguratorModel::widget_disable_and_gray(yaml_id, controls, state);
}

// A voltage as the storage and load interlocks read it: "OFF" is 0 V, a value that is not a
// number (only a file can bring one) is left to the choice check.
std::optional<double> volts(ControlsList& controls, const std::string& yaml_id) {
    const std::string& text = text_of(controls, yaml_id);
    if (text == "OFF") return 0.0;
    return parse_number_text(text);
}

// The list entry at a register's reset code, as the control shows it.
std::string default_threshold_text(ConfigFrameParam& row, const Value::List& list,
                                   const Register& reg) {
    return row.display_text(list[reg.default_value]);
}

}  // namespace

void QVR62471B_Model::variable_callback(const std::string& variable_name, ControlsList& controls) {
    if (!enable_callbacks_write) return;
    const std::string yaml_id = yaml_id_from_variable(variable_name);

    if (yaml_id == "SRC_MODE") {
        srcx_reg_callback(yaml_id, controls);
    } else if (yaml_id == "SRC_LOW") {
        src_low_callback(controls);
    } else if (yaml_id == "BOOSTLP_ENABLE" || yaml_id == "BOOSTHP_ENABLE") {
        boostx_callback(yaml_id, controls);
    } else if (yaml_id == "VOVDIS" || yaml_id == "VCHRDY" || yaml_id == "VOVCH" ||
               yaml_id == "VCHRDYBUCK") {
        sto_thresholds_callback(yaml_id, controls);
    } else if (yaml_id == "BUCK_VLOAD") {
        load_callback(controls);
    } else if (yaml_id == "APM_BSTLP_ENABLE" || yaml_id == "APM_BSTHP_ENABLE" ||
               yaml_id == "APM_LOAD_ENABLE" || yaml_id == "APM_CHG5V_ENABLE") {
        apm_callback(controls);
    } else if (yaml_id == "CHG5V_EN" || yaml_id == "CHG5V_CVEN") {
        chg5v_callback(controls);
    } else if (yaml_id == "TEMP_ENABLE") {
        temperature_enable_callback(controls);
    } else if (yaml_id == "RTH0" || yaml_id == "BETA" || yaml_id == "RDIV" || yaml_id == "T0") {
        temperature_config_callback(yaml_id, controls);
    }

    // Every other choice must be one of its box's; the temperature boxes follow the thermistor
    // and the source settings are checked by their own interlock.
    ConfigFrameParam* row = controls.get_control_from_yaml_id(yaml_id);
    if (!row || row->type() != ParamType::DD) return;
    for (const char* exempt : {"TEMP_COLD_CHARGE", "TEMP_COLD_DISCHARGE", "TEMP_HOT_CHARGE",
                               "TEMP_HOT_DISCHARGE", "SRC_LOW", "SRC_MODE"})
        if (yaml_id == exempt) return;
    check_combobox_float_values(*row);
}

void QVR62471B_Model::srcx_reg_callback(const std::string& yaml_id, ControlsList& controls) {
    (void)yaml_id;
    if (!check_combobox_float_values(control(controls, "SRC_MODE"))) return;

    RowState level = RowState::Disabled, mppt = RowState::Disabled;
    ConfigFrameParam& src_low = control(controls, "SRC_LOW");
    if (text_of(controls, "BOOSTLP_ENABLE") == "Disable") {
        // Without the low-power boost there is no source regulation at all.
    } else if (text_of(controls, "SRC_MODE") == "Constant Voltage") {
        level = RowState::ReadOnly;
        if (src_low.variable().get() != "Reserved") src_low_value = src_low.variable().get();
        if (src_low.variable().get() != "Reserved" && from_read_yaml) {
            dialogs().show_error("Error",
                                 "SRC_LOW: in constant voltage mode, Source low voltage threshold "
                                 "must be its datasheet default value.\n\nReset parameters.");
            enable_callbacks_write = false;
            reset_configuration();
            enable_callbacks_write = true;
        } else {
            // The chip needs the threshold at its default in this mode; the box just shows it.
            src_low.variable().set("Reserved");
            set_state(controls, "SRC_LOW", RowState::Disabled);
        }
    } else {
        mppt = RowState::ReadOnly;
        set_state(controls, "SRC_LOW", RowState::ReadOnly);
        // The threshold the user chose before constant-voltage mode comes back, unless the
        // values come from a file, where the file's own threshold stands.
        enable_callbacks_write = false;
        if (!from_read_yaml) src_low.variable().set(src_low_value);
        if (check_combobox_float_values(src_low) && !from_read_yaml)
            src_low.variable().set(src_low_value);
        enable_callbacks_write = true;
    }

    set_state(controls, "SRC_LVL", level);
    for (const char* id : {"SRC_MPPT_RATIO", "SRC_MPPT_WAIT", "SRC_MPPT_PERIOD"})
        set_state(controls, id, mppt);
}

void QVR62471B_Model::src_low_callback(ControlsList& controls) {
    // A threshold the user picked (or a file brought) is the one MPPT mode comes back to: no
    // later interlock run may put an older one in its place. The interlocks' own settings of
    // this box run with notifications off and do not pass here; "Reserved" is no threshold.
    ConfigFrameParam& src_low = control(controls, "SRC_LOW");
    const std::string& text = src_low.variable().get();
    const auto& choices = src_low.values();
    if (std::find(choices.begin(), choices.end(), text) != choices.end()) src_low_value = text;
}

void QVR62471B_Model::boostx_callback(const std::string& yaml_id, ControlsList& controls) {
    const bool low_power = yaml_id == "BOOSTLP_ENABLE";
    const std::string choice = text_of(controls, yaml_id);
    // SRCDATA is a reading and has no place in the Write tab: skipped like any absent id.
    auto apply = [&controls](std::initializer_list<const char*> ids, RowState state) {
        for (const char* id : ids)
            if (controls.get_control_from_yaml_id(id)) set_state(controls, id, state);
    };

    if (choice == "Disable") {
        if (low_power) {
            // The high-power boost cannot run without the low-power one.
            control(controls, "BOOSTHP_ENABLE").variable().set("Disable");
            apply({"SRC_MODE", "SRC_LVL", "SRC_MPPT_RATIO", "SRC_MPPT_PERIOD", "SRC_MPPT_WAIT",
                   "BOOSTLP_TMULT", "BOOSTHP_ENABLE", "BOOSTHP_TMULT", "SRC_LOW", "SRCDATA"},
                  RowState::Disabled);
        } else {
            apply({"BOOSTHP_TMULT"}, RowState::Disabled);
        }
    } else if (choice == "Enable") {
        if (low_power) {
            // A user enabling the low-power boost wants both; a file's choice stands.
            if (!from_read_yaml) control(controls, "BOOSTHP_ENABLE").variable().set("Enable");
            apply({"BOOSTLP_TMULT", "BOOSTHP_ENABLE", "BOOSTHP_TMULT", "SRC_MODE", "SRC_LOW",
                   "SRCDATA"},
                  RowState::ReadOnly);
        } else {
            apply({"BOOSTHP_TMULT"}, RowState::ReadOnly);
        }
    }
    srcx_reg_callback("SRC_MODE", controls);
}

void QVR62471B_Model::sto_thresholds_callback(const std::string& yaml_id, ControlsList& controls) {
    (void)yaml_id;
    if (reset_sto_elmt_cfg) return;  // a reset sets the defaults one by one
    if (control(controls, "VOVDIS").type() != ParamType::DD) return;

    const auto vovdis = volts(controls, "VOVDIS"), vchrdy = volts(controls, "VCHRDY"),
               vchrdybuck = volts(controls, "VCHRDYBUCK"), vovch = volts(controls, "VOVCH"),
               vload = volts(controls, "BUCK_VLOAD");
    if (!vovdis || !vchrdy || !vchrdybuck || !vovch || !vload) return;

    // Strict comparisons only: the messages advise a margin the chip does not need.
    std::string message;
    if (*vovdis >= *vchrdy)
        message =
            "Vovdis should be at least 100mV below Vchrdy.\n\nIt is forbidden to have Vovdis "
            "superior or even equal to Vchrdy.";
    else if (std::max(*vovdis, *vload) >= *vchrdybuck)
        message =
            "Vovdis and Vload should be at least 100mV below Vchrdybuck.\n\nIt is forbidden to "
            "have Vovdis superior or even equal to Vchrdybuck.";
    else if (*vchrdy >= *vovch)
        message =
            "Vchrdy should be at least 100mV below Vovch\n\nIt is forbidden to have Vchrdy "
            "superior or even equal to Vovch.";
    if (message.empty()) return;
    dialogs().show_error("Error", message + STORAGE_RESET_NOTE);

    const auto& R = QVR62471B::REG;
    enable_callbacks_write = false;
    ConfigFrameParam& vovdis_row = control(controls, "VOVDIS");
    ConfigFrameParam& vchrdy_row = control(controls, "VCHRDY");
    ConfigFrameParam& vchrdybuck_row = control(controls, "VCHRDYBUCK");
    ConfigFrameParam& vovch_row = control(controls, "VOVCH");
    vovdis_row.variable().set(default_threshold_text(vovdis_row, CST::VOVDIS_LIST, R.VOVDIS));
    vchrdy_row.variable().set(default_threshold_text(vchrdy_row, CST::VCHRDY_LIST, R.VCHRDY));
    // A Vchrdybuck that was not above Vload goes above it rather than back to its default.
    vchrdybuck_row.variable().set(
        *vload >= *vchrdybuck
            ? vchrdybuck_row.display_text(CST::VCHRDY_LIST[ABOVE_BUCK_VLOAD_MARGIN_RAW])
            : default_threshold_text(vchrdybuck_row, CST::VCHRDY_LIST, R.VCHRDY));
    vovch_row.variable().set(default_threshold_text(vovch_row, CST::VOVCH_LIST, R.VOVCH));
    control(controls, "BUCK_VLOAD").variable().set("OFF");
    enable_callbacks_write = true;
}

void QVR62471B_Model::load_callback(ControlsList& controls) {
    ConfigFrameParam& vload_row = control(controls, "BUCK_VLOAD");
    // A load of 0 V is the buck converter switched off.
    if (vload_row.variable().get() == vload_row.display_text(Value(0.0)))
        vload_row.variable().set("OFF");
    set_state(controls, "BUCK_TMULT",
              vload_row.variable().get() == "OFF" ? RowState::Disabled : RowState::ReadOnly);

    const auto vchrdybuck = volts(controls, "VCHRDYBUCK"), vload = volts(controls, "BUCK_VLOAD");
    if (!vchrdybuck || !vload || *vload < *vchrdybuck) return;
    // Notifications stay on: the storage interlock checks the new Vchrdybuck first.
    ConfigFrameParam& vchrdybuck_row = control(controls, "VCHRDYBUCK");
    vchrdybuck_row.variable().set(
        vchrdybuck_row.display_text(CST::VCHRDY_LIST[ABOVE_BUCK_VLOAD_MARGIN_RAW]));
    dialogs().show_error("Error",
                         "Vload should be at least 100mV below Vchrdybuck.\n\nVchrdybuck is now "
                         "set to " +
                             Value(ABOVE_BUCK_VLOAD_MARGIN_V).str() +
                             ", in order to be above Vload.");
}

void QVR62471B_Model::apm_callback(ControlsList& controls) {
    const bool lp = text_of(controls, "APM_BSTLP_ENABLE") == "Enable";
    const bool hp = text_of(controls, "APM_BSTHP_ENABLE") == "Enable";
    const bool load = text_of(controls, "APM_LOAD_ENABLE") == "Enable";
    const bool chg5v = text_of(controls, "APM_CHG5V_ENABLE") == "Enable";
    // The mode applies to the low-power boost and load monitors only; the window to all four.
    set_state(controls, "APM_MODE", lp || load ? RowState::ReadOnly : RowState::Disabled);
    set_state(controls, "APM_WINDOW",
              lp || load || hp || chg5v ? RowState::ReadOnly : RowState::Disabled);
}

void QVR62471B_Model::chg5v_callback(ControlsList& controls) {
    bool constant_voltage;
    if (text_of(controls, "CHG5V_EN") != "Enable") {
        set_state(controls, "CHG5V_CVEN", RowState::Disabled);
        set_state(controls, "CHG5V_THRESH", RowState::Disabled);
        control(controls, "CHG5V_CVEN").variable().set("Disable");
        constant_voltage = false;
    } else {
        set_state(controls, "CHG5V_CVEN", RowState::ReadOnly);
        constant_voltage = text_of(controls, "CHG5V_CVEN") == "Enable";
    }
    // The stop threshold only means something in constant-voltage mode.
    set_state(controls, "CHG5V_THRESH", constant_voltage ? RowState::ReadOnly : RowState::Disabled);
}

void QVR62471B_Model::temperature_enable_callback(ControlsList& controls) {
    const bool disabled = text_of(controls, "TEMP_ENABLE") == "Disable";
    for (const char* id : TEMPERATURE_THRESHOLDS)
        set_state(controls, id, disabled ? RowState::Disabled : RowState::ReadOnly);
    for (const char* id : THERMISTOR_ENTRIES)
        set_state(controls, id, disabled ? RowState::Disabled : RowState::Normal);
}

std::string QVR62471B_Model::entry_refusal(const ConfigFrameParam& row, double value) const {
    if (std::string why = ConfiguratorModel::entry_refusal(row, value); !why.empty()) return why;
    for (const char* id : THERMISTOR_ENTRIES)
        if (row.yaml_id() == id && !(value > 0.0)) return "a positive number is needed";
    return {};
}

void QVR62471B_Model::temperature_config_callback(const std::string& yaml_id,
                                                  ControlsList& controls) {
    ConfigFrameParam& entry = control(controls, yaml_id);
    const std::string text = entry.variable().get();
    if (text.empty()) return;  // the user is typing

    // Puts the entry's default back without running this interlock for it again.
    auto restore_default = [&] {
        dialogs().console("Value error in Entry");
        const bool was_enabled = enable_callbacks_write;
        enable_callbacks_write = false;
        entry.variable().set(entry.display_text(entry.desc().values));
        enable_callbacks_write = was_enabled;
    };
    const auto number = parse_number_text(text);
    if (!number || *number == 0.0) restore_default();

    auto recompute = [&]() -> bool {
        std::optional<double> value[4];
        for (int i = 0; i < 4; ++i) {
            value[i] = parse_number_text(text_of(controls, THERMISTOR_ENTRIES[i]));
            // Another entry being typed: the lists follow once it holds a number.
            if (!value[i]) return true;
        }
        Value::List temperatures;
        try {
            temperatures = qvr62471_tables::temperatures_from_config(*value[2], *value[0],
                                                                     *value[1], *value[3]);
        } catch (const Error&) {
            return false;
        }
        std::vector<double> numbers;
        for (const Value& t : temperatures) numbers.push_back(t.as_double());
        for (const char* id : TEMPERATURE_THRESHOLDS) {
            ConfigFrameParam& box = control(controls, id);
            const auto current = parse_number_text(box.variable().get());
            if (!current) continue;  // left to the controller, which names the setting
            // The threshold keeps its temperature as closely as the new thermistor allows.
            const int k = find_nearest_index_in_list(*current, numbers);
            box.set_choices(temperatures);
            box.variable().set(box.values()[static_cast<std::size_t>(k)]);
        }
        return true;
    };
    // A thermistor no temperature can be computed with (a negative resistance, say) is
    // refused like a 0.
    if (!recompute()) {
        restore_default();
        recompute();
    }
}

}  // namespace qvr
