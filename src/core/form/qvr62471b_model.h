// The QVR62471 configurator without widgets: the generic model with this chip's constants,
// choice map, tables and controller. The chip's interlocks hook in through variable_callback.
#pragma once

#include <string>

#include "core/form/configurator_model.h"
#include "core/form/read_tab_model.h"

namespace qvr {

class QVR62471B_Model : public ConfiguratorModel {
public:
    // `config_folder` is usually get_config_folder("QVR62471"); tests give a temporary one,
    // the command line none (""). Set `sleep` and `open_bridge` before init().
    QVR62471B_Model(UserDialogs& dialogs, std::string config_folder);

    static Constants chip_constants();

    // Builds the Write tab from the chip's tables: loads "config.yaml" (or the defaults) and
    // runs every interlock once, as the window does at start-up.
    void init();

    // The note under the Write tab's buttons.
    static const char* const SRC_NOTE;

    // The remembered source-low threshold, put back whenever the source regulation interlock
    // handles MPPT mode: the last one the user picked, or the last one seen in constant-voltage
    // mode before the box was pinned.
    std::string src_low_value = "0.300";
    // Thermistor defaults, used to reset the Read tab's thermistor entries.
    double RTH0 = 10000, BETA = 3380, RDIV = 22000, T0 = 298.15;

    // Vchrdybuck is forced to this when Vload is not below it; its code in VCHRDY_LIST.
    static constexpr double ABOVE_BUCK_VLOAD_MARGIN_V = 3.413;
    static constexpr int ABOVE_BUCK_VLOAD_MARGIN_RAW = 51;

    // The "Read Registers" tab, built by read_tab_init() after init() from the same tables.
    ReadTab read_tab{*this};
    void read_tab_init();
    // The window runs the 5 V charger interlock once more when all its tabs are built.
    void after_tabs_init() { chg5v_callback(controls_list_write); }

    // --- The chip's interlocks (qvr62471b_interlocks.cpp).
    void variable_callback(const std::string& variable_name, ControlsList& controls) override;
    // The thermistor numbers are resistances and temperatures: only positive ones compute.
    std::string entry_refusal(const ConfigFrameParam& row, double value) const override;
    void srcx_reg_callback(const std::string& yaml_id, ControlsList& controls);
    void src_low_callback(ControlsList& controls);
    void boostx_callback(const std::string& yaml_id, ControlsList& controls);
    void sto_thresholds_callback(const std::string& yaml_id, ControlsList& controls);
    void load_callback(ControlsList& controls);
    void apm_callback(ControlsList& controls);
    void chg5v_callback(ControlsList& controls);
    void temperature_enable_callback(ControlsList& controls);
    void temperature_config_callback(const std::string& yaml_id, ControlsList& controls);
    // A thermistor entry of the Read tab changed: the four threshold readings follow it.
    void temperature_read_callback(const std::string& variable_name);
    // The Read tab keeps its own thermistor numbers (the chip read may sit on another board).
    // When they are not the Write tab's, what differs, for a note beside them; else empty.
    std::string read_thermistor_difference();
    // Gives the Read tab's thermistor entries the Write tab's numbers; the readings follow.
    void use_write_thermistor_values();

private:
    bool resetting_read_entries_ = false;
};

}  // namespace qvr
