// The generic configurator window: the port row, the main notebook, the help line, right-click
// help, the autosave on closing and the handler of unhandled failures. It knows no chip; a chip
// window derives from it, gives it the chip's model and builds the tabs.
#pragma once

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/form/configurator_model.h"
#include "core/form/deferred_dialogs.h"
#include "core/form/user_dialogs.h"
#include "core/transport/serial_ports.h"
#include "gui/autoresized_notebook.h"
#include "gui/choice_box.h"
#include "gui/exception_handler.h"

namespace qvr {

// What the program (or a test) decides when it opens the window.
struct GuiOptions {
    bool debug = false;              // list every serial port, not only the adapter's
    std::string config_folder;       // empty: the per-user configuration folder
    std::string images_dir;          // empty: resource_path("images")
    UserDialogs* dialogs = nullptr;  // nullptr: real message boxes and file dialogs
    std::function<std::vector<SerialPortInfo>()> list_ports;  // empty: the system's ports
    std::function<void(Nanos)> sleep;           // the pause after a file load; empty: the model's
    Clock* clock = nullptr;                     // times monitoring runs; nullptr: the system's
    UnhandledFailureHandler::Settings failure;  // log folder, exit and clock of the handler
    QRect screen_area;  // the screen's room for windows; empty: that of the window's screen
};

// Where the window's place and size are kept between runs, in the configuration folder.
inline constexpr const char* WINDOW_GEOMETRY_FILE = "window_geometry.txt";

// The window's size at a first start: what the tabs ask for, within the screen's room for
// windows less the title bar and frame that the window manager adds.
QSize fitted_window_size(QSize wanted, QSize screen_room);

// A place and size read back from the geometry file, kept only when it still lies on the
// screen (a laptop undocked from a large monitor); its size is cut to the screen's room.
std::optional<QRect> restored_geometry(const std::string& text, const QRect& screen_area);
std::string geometry_text(const QRect& geometry);

// The debug switch: only the first argument counts, and only as -d, -D, --d, --D, -debug, -Debug.
bool is_debug_switch(const QStringList& args);

class QvrI2cGui : public QWidget {
    Q_OBJECT
public:
    struct Constants {
        std::string MAIN_TITLE = "Korvane QVRxxxxx I2C Registers Configurator";
        int TOP_FRAME_PAD_X = 10, TOP_FRAME_PAD_Y = 10;
        int CFG_FRAME_PADX = 10, CFG_FRAME_PADY = 10;
        int BUTTON_WIDTH = 40;    // characters; the button column's labels wrap at 6 times this
        int PORT_BOX_WIDTH = 14;  // characters
    };

    // Makes the window's model from its configuration folder (empty: the per-user one). It runs
    // on a helper thread while the window builds its frame, so it must not touch the window;
    // its boxes and console lines are shown once the window takes the model.
    using ModelLoader = std::function<std::unique_ptr<ConfiguratorModel>(
        const std::string& config_folder, UserDialogs& dialogs)>;

    QvrI2cGui(GuiOptions options, Constants constants, ModelLoader load_model,
              QWidget* parent = nullptr);
    ~QvrI2cGui() override;

    ConfiguratorModel& model() { return *model_; }
    UserDialogs& dialogs() { return *dialogs_; }
    const Constants& constants() const { return constants_; }
    bool debug() const { return options_.debug; }

    // --- The port row.
    // Refills the port box and applies the selection rule (port_selection).
    void get_com_ports();
    // The selected port; the ports are listed first if the window has not done so yet.
    std::string selected_port() const;
    // The first choice when nothing is selected; a selected name is kept even when it has
    // gone from the list; nothing when there is no choice.
    static std::string port_selection(const std::vector<std::string>& choices,
                                      const std::string& current);
    // The port box, with the ports listed.
    ChoiceBox* port_box() const {
        list_ports_once();
        return port_box_;
    }
    QPushButton* rescan_button() const { return rescan_button_; }

    AutoresizedNotebook* notebook() const { return notebook_; }
    QLabel* help_line() const { return help_line_; }
    const QPixmap& logo_image() const { return logo_image_; }

    // --- Right-click help: an "Info" box with the help text of the widget's id.
    void bind_right_clic_event(QWidget* widget, const std::string& widget_id);
    virtual void right_clic_callback(const std::string& widget_id);

    // --- Life cycle.
    // Gives the window the size and place it had when the user last closed it (at a first
    // start: the size of the largest tab, within the screen), installs the unhandled-failure
    // handler (the application object must be a QvrApplication) and shows the window.
    void post_init();
    // Keeps the window's place and size for the next start; a failure is one console line.
    void save_window_geometry();
    // The screen's room for windows.
    QRect screen_area() const;
    // Autosaves the settings. True when the window may close; false when the settings could
    // not be saved and the user went back to correct them.
    virtual bool on_closing();
    // Refits the main notebook to the page on show (after a file load changed a label).
    void update_notebook_dimensions();

protected:
    void closeEvent(QCloseEvent* event) override;
    // The system's ports are listed once the window is on the screen, and the tabs not on show
    // are made then: asking the system and building pages take longer than drawing the window,
    // and nobody picks a port or opens a tab before seeing the window.
    void paintEvent(QPaintEvent* event) override;
    // Every page of every tab made now (a first start sizes the window for the largest), or
    // once the window has painted, a tab at a time.
    virtual void build_all_pages();
    virtual void build_pages_later();
    // Waits for the model the loader made, shows what its loading had to say, and takes it.
    void take_loaded_model();
    const GuiOptions& options() const { return options_; }
    // The port row's grid; columns 4 to 6 take the Terms of Usage and About buttons.
    QGridLayout* top_frame_layout() const { return top_frame_layout_; }

    // Rows of the tabs besides the Write tab, searched for help texts in this order.
    ControlsList controls_list_read, controls_list_raw_write, controls_list_raw_read;

private:
    void set_model(std::unique_ptr<ConfiguratorModel> model);
    // The port row first, then the notebook: the order in which Tab walks the top row.
    void set_top_row_tab_order();
    std::string images_dir() const;
    void list_ports_once() const;

    GuiOptions options_;
    Constants constants_;
    std::unique_ptr<UserDialogs> own_dialogs_;
    UserDialogs* dialogs_ = nullptr;
    // The model keeps these dialogs for good: they pass on to dialogs_ once it is taken.
    std::unique_ptr<DeferredDialogs> loading_dialogs_;
    std::future<std::unique_ptr<ConfiguratorModel>> model_loading_;
    std::unique_ptr<ConfiguratorModel> model_;
    std::unique_ptr<UnhandledFailureHandler> failure_handler_;

    QWidget* main_frame_ = nullptr;
    QGridLayout* top_frame_layout_ = nullptr;
    ChoiceBox* port_box_ = nullptr;
    mutable bool ports_listed_ = false;
    bool first_paint_done_ = false;
    QPushButton* rescan_button_ = nullptr;
    AutoresizedNotebook* notebook_ = nullptr;
    QLabel* help_line_ = nullptr;
    QPixmap logo_image_;
};

}  // namespace qvr
