// The window of the QVR62471 evaluation kit: the generic window with this chip's model, its
// tables and its tabs, in the order "Write Registers", "Read Registers", "Raw Registers Write",
// "Raw Registers Read", "Monitoring".
#pragma once

#include "core/form/qvr62471b_model.h"
#include "gui/qvr_i2c_gui.h"
#include "gui/write_tab.h"

namespace qvr {

class QVR62471B_GUI : public QvrI2cGui {
    Q_OBJECT
public:
    static Constants chip_constants();

    explicit QVR62471B_GUI(GuiOptions options = {}, QWidget* parent = nullptr);

    QVR62471B_Model& chip_model() { return static_cast<QVR62471B_Model&>(model()); }
    WriteTab* write_tab() const { return write_tab_; }
    // False when the user refused the terms of usage: the program then ends at once.
    bool started() const { return started_; }

    // The framework's lookup, then the help of buttons and selectors, then the Monitoring
    // tab's rows. The id goes to the console as well.
    void right_clic_callback(const std::string& widget_id) override;

private:
    void write_tab_init();
    // The tabs and buttons below come with the next parts of the tool; each builds its own
    // page in this order so that the main tabs keep their order.
    void read_tab_init() {}
    void write_raw_registers_tab_init() {}
    void read_raw_registers_tab_init() {}
    void tou_btn_init() {}
    void about_btn_init() {}
    void monitoring_tab_init() {}
    bool show_terms_of_usage() { return true; }

    WriteTab* write_tab_ = nullptr;
    bool started_ = false;
};

}  // namespace qvr
