// The "Read Registers" page: the chip's configuration decoded from its registers, on the same
// sub-tabs as the Write tab, with the buttons that read the chip or simulate a read.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/form/descriptions.h"
#include "core/form/read_tab_model.h"
#include "gui/config_frame_widget.h"

namespace qvr {

class ReadTabWidget : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        std::vector<TopFrameDesc> top_frames;
        QPixmap logo;
        FrameLayoutConstants frames;
        int top_frame_pad_x = 10, top_frame_pad_y = 10;
        int button_width_chars = 40;
        std::string chip_name;  // "Read Configuration from the {chip_name}"
    };
    struct Hooks {
        std::function<std::string()> selected_port;
        ConfigFrameWidget::HelpCallback help;
        // What differs between this tab's thermistor numbers and the Write tab's (empty: none),
        // and the one click that takes the Write tab's.
        std::function<std::string()> thermistor_difference;
        std::function<void()> use_write_thermistor;
    };

    // `read_tab` must be initialised: its frames become this page's frame widgets.
    ReadTabWidget(ReadTab& read_tab, Settings settings, Hooks hooks, QWidget* parent = nullptr);

    QTabWidget* sub_notebook() const { return sub_notebook_; }
    // "READTAB_READ" or "READTAB_SIMULATE", or nullptr.
    QPushButton* button(const std::string& widget_id) const;
    QWidget* control(const std::string& yaml_id) const;
    // The note beside the thermistor entries and its button; hidden while the numbers agree.
    QLabel* thermistor_note() const { return thermistor_note_; }
    QPushButton* use_write_thermistor_button() const { return use_write_thermistor_; }
    // Shows or hides the note for the numbers as they are now.
    void update_thermistor_note();

private:
    QWidget* make_button_column(const Settings& settings);

    ReadTab& read_tab_;
    Hooks hooks_;
    QTabWidget* sub_notebook_ = nullptr;
    std::map<std::string, QPushButton*> buttons_;
    std::vector<ConfigFrameWidget*> frame_widgets_;
    QLabel* thermistor_note_ = nullptr;
    QPushButton* use_write_thermistor_ = nullptr;
};

}  // namespace qvr
