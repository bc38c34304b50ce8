// The "Write Registers" page: the sub-tabs of parameter frames built from the model's rows, and
// the button column whose buttons hand each action to the model.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/form/configurator_model.h"
#include "core/form/descriptions.h"
#include "gui/config_frame_widget.h"

namespace qvr {

class WriteTab : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        std::vector<TopFrameDesc> top_frames;
        QPixmap logo;
        QString note;  // shown under the buttons
        FrameLayoutConstants frames;
        int top_frame_pad_x = 10, top_frame_pad_y = 10;
        int button_width_chars = 40;
        int wrap_width_px = 240;  // the loaded-file label and the note wrap here
    };
    struct Hooks {
        std::function<std::string()> selected_port;
        ConfigFrameWidget::HelpCallback help;
        std::function<void()> after_file_read;  // the window refits itself
    };

    WriteTab(ConfiguratorModel& model, Settings settings, Hooks hooks, QWidget* parent = nullptr);

    QTabWidget* sub_notebook() const { return sub_notebook_; }
    // A button by its help id ("WRITAB_WRITE", ...), or nullptr.
    QPushButton* button(const std::string& widget_id) const;
    QLabel* loaded_yaml_label() const { return loaded_yaml_label_; }
    QLabel* note_label() const { return note_label_; }
    // The control of a Write tab row, or nullptr. Every sub-page is made first.
    QWidget* control(const std::string& yaml_id) const;
    std::vector<ConfigFrameWidget*> frame_widgets() const;
    // The sub-pages not on show are made when first shown, or all at once here: the window
    // calls it once it is on the screen.
    void build_all_pages() const { pages_->build_all(); }
    bool all_pages_built() const { return pages_->all_built(); }

private:
    QWidget* make_button_column(const Settings& settings);

    ConfiguratorModel& model_;
    Hooks hooks_;
    QTabWidget* sub_notebook_ = nullptr;
    QLabel* loaded_yaml_label_ = nullptr;
    QLabel* note_label_ = nullptr;
    std::map<std::string, QPushButton*> buttons_;
    std::unique_ptr<FramePages> pages_;
};

}  // namespace qvr
