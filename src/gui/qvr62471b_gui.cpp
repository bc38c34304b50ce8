#include "gui/qvr62471b_gui.h"

#include "core/form/qvr62471_tables.h"

namespace qvr {

namespace tables = qvr62471_tables;

QvrI2cGui::Constants QVR62471B_GUI::chip_constants() {
    Constants c;
    c.MAIN_TITLE = "QVR62471 I\u00b2C Configuration Tool";
    return c;
}

QVR62471B_GUI::QVR62471B_GUI(GuiOptions options, QWidget* parent)
    : QvrI2cGui(std::move(options), chip_constants(), parent) {
    const std::string folder =
        this->options().config_folder.empty()
            ? get_config_folder(QVR62471B_Model::chip_constants().QVR_DISPLAY_NAME)
            : this->options().config_folder;
    set_model(std::make_unique<QVR62471B_Model>(dialogs(), folder));

    write_tab_init();
    read_tab_init();
    write_raw_registers_tab_init();
    read_raw_registers_tab_init();
    tou_btn_init();
    about_btn_init();
    monitoring_tab_init();
    started_ = show_terms_of_usage();
}

void QVR62471B_GUI::write_tab_init() {
    // Loads "config.yaml" (or the defaults) and runs every interlock once, before any widget
    // exists; the widgets then start from the rows as they are.
    chip_model().init();

    const auto& c = model().constants();
    WriteTab::Settings settings;
    settings.top_frames = model().top_frames;
    settings.logo = logo_image();
    settings.note = QString::fromStdString(model().src_note);
    settings.frames.default_label_width = c.CFG_FRM_DEFAULT_LABEL_WIDTH;
    settings.frames.default_widget_width = c.CFG_FRM_DEFAULT_WIDGET_WIDTH;
    settings.frames.padx = constants().CFG_FRAME_PADX;
    settings.frames.pady = constants().CFG_FRAME_PADY;
    settings.top_frame_pad_x = constants().TOP_FRAME_PAD_X;
    settings.top_frame_pad_y = constants().TOP_FRAME_PAD_Y;
    settings.button_width_chars = constants().BUTTON_WIDTH;
    settings.wrap_width_px = constants().BUTTON_WIDTH * 6;

    WriteTab::Hooks hooks;
    hooks.selected_port = [this] { return selected_port(); };
    hooks.help = [this](const std::string& id) { right_clic_callback(id); };
    hooks.after_file_read = [this] { update_notebook_dimensions(); };
    write_tab_ = new WriteTab(model(), std::move(settings), std::move(hooks));
    notebook()->addTab(write_tab_, "Write Registers");
}

void QVR62471B_GUI::right_clic_callback(const std::string& widget_id) {
    dialogs().console(widget_id);
    QvrI2cGui::right_clic_callback(widget_id);
    for (const auto& [id, text] : tables::various_info()) {
        if (id == widget_id) {
            dialogs().show_info("Info", text);
            return;
        }
    }
    for (const FrameDesc& frame : tables::monitoring_frame_configs()) {
        for (const ParamDesc& p : frame.params) {
            if (p.yaml_id == widget_id) {
                dialogs().show_info("Info", p.info);
                return;
            }
        }
    }
}

}  // namespace qvr
