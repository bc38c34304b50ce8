// The "Raw Registers Write" and "Raw Registers Read" pages: one row per register of the chip's
// map, laid out in columns of 25, and a button column whose buttons hand the work to the core.
#pragma once

#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/form/configurator_model.h"
#include "core/form/frame_model.h"
#include "gui/config_frame_widget.h"

namespace qvr {

// What both raw pages share: the register rows, their frame widgets and the button column.
class RawRegistersTab : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QPixmap logo;
        FrameLayoutConstants frames;
        int button_width_chars = 40;
    };
    struct Hooks {
        std::function<std::string()> selected_port;
        ConfigFrameWidget::HelpCallback help;
    };

    // Rows in address order; position i is the register at position i of the chip's map.
    ControlsList& controls_list() { return controls_list_; }
    // A button by its help id ("WRITERAWTAB_WRITE", ...), or nullptr.
    QPushButton* button(const std::string& widget_id) const;
    // The control of a row, or nullptr.
    QWidget* control(const std::string& yaml_id) const;
    // The control of the row of the register at this address, or nullptr.
    QWidget* control_at(int address) const;

protected:
    RawRegistersTab(ConfiguratorModel& model, ParamType type, int widget_width,
                    const Settings& settings, Hooks hooks, QWidget* parent);
    // Adds a button in the next row of the button column.
    QPushButton* add_button(const std::string& widget_id, const std::string& text,
                            std::function<void()> action);
    bool writable(std::size_t index) const;

    ConfiguratorModel& model_;
    Hooks hooks_;
    Settings settings_;
    std::vector<Register> registers_;
    std::vector<std::unique_ptr<ConfigFrame>> frames_;
    ControlsList controls_list_;
    std::vector<ConfigFrameWidget*> frame_widgets_;
    QGridLayout* buttons_grid_ = nullptr;
    int next_button_row_ = 1;
    std::map<std::string, QPushButton*> buttons_;
};

// Entries for chosen registers, written one by one; read-only registers say "Read Only".
class RawWriteTab : public RawRegistersTab {
    Q_OBJECT
public:
    RawWriteTab(ConfiguratorModel& model, const Settings& settings, Hooks hooks,
                QWidget* parent = nullptr);

    void write_raw_registers();
    // Every writable entry takes the value the Write tab's settings give its register.
    void write_raw_set_widgets_from_tab();
    void write_raw_clear_widgets();
    QLabel* note_label() const { return note_label_; }

private:
    QLabel* note_label_ = nullptr;
};

// Every register read from the chip and shown as 0xAB.
class RawReadTab : public RawRegistersTab {
    Q_OBJECT
public:
    RawReadTab(ConfiguratorModel& model, const Settings& settings, Hooks hooks,
               QWidget* parent = nullptr);

    void read_raw_registers();
};

}  // namespace qvr
