/*
 * Supplies the generic configurator model with what is specific to this chip: its constants,
 * choice texts, tables and controller factory. Construction only stores these; init() then builds
 * the Write tab from them, so whatever the tab depends on must be set in between.
 */
#include "core/form/qvr62471b_model.h"

#include "core/chip/qvr62471b.h"
#include "core/controller/qvr62471b_controller.h"
#include "core/form/qvr62471_tables.h"

namespace qvr {

const char* const QVR62471B_Model::SRC_NOTE =
    "Note: if SRC is configured with an MPPT period of 116 ms, the APM window will "
    "automatically switch to 116 ms for both boost converters, for the buck converter, and for "
    "the 5 V charger, regardless of whether the corresponding converter is enabled or not. This "
    "is the case for the SRCREGU1.CFG2 default value (MPPT default period is 116 ms).";

ConfiguratorModel::Constants QVR62471B_Model::chip_constants() {
    Constants c;
    // The chip's name without its revision letter: also the configuration folder's name.
    const std::string name = QVR62471B::NAME_STR;
    // Exactly one trailing character is dropped, so "QVR62471B" gives "QVR62471"; a longer
    // revision suffix would leave a wrong folder name.
    c.QVR_DISPLAY_NAME = name.substr(0, name.size() - 1);
    c.I2C_ADDR = QVR62471B::I2C_ADDR;
    c.reg_map = &QVR62471B::REG;
    c.make_controller = [](I2cDriver* i2c) -> std::unique_ptr<QVRxxxxx_Controller> {
        return std::make_unique<QVR62471B_Controller>(i2c);
    };
    c.register_export_text = register_image_export_text;
    return c;
}

// chip_constants() is static because it runs before the base class exists. The table values
// override the header's initialisers for the four thermistor members.
QVR62471B_Model::QVR62471B_Model(UserDialogs& dialogs, std::string config_folder)
    : ConfiguratorModel(chip_constants(), dialogs, std::move(config_folder)),
      RTH0(qvr62471_tables::RTH0),
      BETA(qvr62471_tables::BETA),
      RDIV(qvr62471_tables::RDIV),
      T0(qvr62471_tables::T0) {
    add_choice("Constant Voltage", "Constant Voltage");
    add_choice("MPPT", "MPPT");
    add_choice("ZMPP", "ZMPP");
    add_choice("Counter", "counter");
    add_choice("Power", "power");
    add_choice("OFF", "OFF");
    add_choice("Reserved", "Reserved");
    top_frames = qvr62471_tables::write_read_top_frames();
    src_note = SRC_NOTE;
}

void QVR62471B_Model::init() {
    // A copy, since the shared tables are const and must keep their own defaults.
    std::vector<FrameDesc> frames = qvr62471_tables::write_read_frame_configs();
    write_tab_init(cfg_dict_handle_default_values(frames));
}

}  // namespace qvr
