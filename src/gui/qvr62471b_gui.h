// The window of the QVR62471 evaluation kit: the generic window with this chip's model, its
// tables and its tabs, in the order "Write Registers", "Read Registers", "Raw Registers Write",
// "Raw Registers Read", "Monitoring".
#pragma once

#include "core/form/qvr62471b_model.h"
#include "gui/monitoring_tab.h"
#include "gui/qvr_i2c_gui.h"
#include "gui/raw_tabs.h"
#include "gui/read_tab.h"
#include "gui/write_tab.h"

namespace qvr {

class QVR62471B_GUI : public QvrI2cGui {
    Q_OBJECT
public:
    static Constants chip_constants();

    explicit QVR62471B_GUI(GuiOptions options = {}, QWidget* parent = nullptr);

    QVR62471B_Model& chip_model() { return static_cast<QVR62471B_Model&>(model()); }
    WriteTab* write_tab() const { return write_tab_; }
    // The Read, raw register and Monitoring tabs are made when first shown; asking for one
    // makes it.
    ReadTabWidget* read_tab() const;
    RawWriteTab* raw_write_tab() const;
    RawReadTab* raw_read_tab() const;
    QPushButton* tou_button() const { return tou_button_; }
    QPushButton* about_button() const { return about_button_; }
    MonitoringTab* monitoring_tab() const;
    // False when the user refused the terms of usage: the program then ends at once.
    bool started() const { return started_; }

    // The framework's lookup, then the help of buttons and selectors, then the Monitoring
    // tab's rows. The id goes to the console as well.
    void right_clic_callback(const std::string& widget_id) override;

    // During a monitoring run the window stays open until the run has ended and the chip has
    // its registers back; it then closes by itself.
    bool on_closing() override;
    // A monitoring run locks every main tab but its own, and the Terms and About buttons.
    void disable_other_tabs(bool disabled);

protected:
    void closeEvent(QCloseEvent* event) override;
    // The Write tab's sub-pages count among the pages made after the first paint.
    void build_all_pages() override;
    void build_pages_later() override;

private:
    // The chip's model with "config.yaml" loaded and the Read tab's rows made: runs off the
    // window's thread.
    static std::unique_ptr<ConfiguratorModel> load_model(const std::string& config_folder,
                                                         UserDialogs& dialogs);
    void write_tab_init();
    // The tabs and buttons below come with the next parts of the tool; each builds its own
    // page in this order so that the main tabs keep their order.
    void read_tab_init();
    void write_raw_registers_tab_init();
    void read_raw_registers_tab_init();
    RawRegistersTab::Settings raw_tab_settings() const;
    void tou_btn_init();
    void about_btn_init();
    void monitoring_tab_init();
    // At start-up: true when the terms were accepted, now or before.
    bool show_terms_of_usage();

    WriteTab* write_tab_ = nullptr;
    int read_tab_index_ = -1, raw_write_tab_index_ = -1, raw_read_tab_index_ = -1,
        monitoring_tab_index_ = -1;
    ReadTabWidget* read_tab_ = nullptr;
    RawWriteTab* raw_write_tab_ = nullptr;
    RawReadTab* raw_read_tab_ = nullptr;
    QPushButton* tou_button_ = nullptr;
    QPushButton* about_button_ = nullptr;
    MonitoringTab* monitoring_tab_ = nullptr;
    bool started_ = false;
};

}  // namespace qvr
