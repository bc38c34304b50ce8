/*
 * Builds the chip's window on top of the generic one: it supplies the model loader, adds the five
 * main tabs and the two top buttons, and routes help and closing. The base constructor starts
 * load_model() on a helper thread, and the constructor here collects the result before it makes
 * any tab. The Write tab is made at once; the others are registered as functions that make their
 * page on demand and fill the matching member pointer, which stays null until then. Tabs reach the
 * window through hooks that capture it. While a monitoring run is on, closing is put off and the
 * other tabs are locked.
 */
#include "gui/qvr62471b_gui.h"

#include "core/number_text.h"

#include "core/form/qvr62471_tables.h"
#include "core/yaml_io.h"
#include "gui/terms_dialog.h"

#include <QPointer>
#include <QTimer>

namespace qvr {

namespace tables = qvr62471_tables;

// Static because the constructor needs it for the base class, before this object's own members
// exist.
QvrI2cGui::Constants QVR62471B_GUI::chip_constants() {
    Constants c;
    c.MAIN_TITLE = "QVR62471 I\u00b2C Configuration Tool";
    return c;
}

QVR62471B_GUI::QVR62471B_GUI(GuiOptions options, QWidget* parent)
    : QvrI2cGui(std::move(options), chip_constants(), &QVR62471B_GUI::load_model, parent) {
    // Waits for load_model() to finish; an exception thrown there comes out here. It must stay
    // first, since write_tab_init() and the steps after it use the model. The order of the tab
    // calls below is the order of the tabs on screen.
    take_loaded_model();
    write_tab_init();
    read_tab_init();
    write_raw_registers_tab_init();
    read_raw_registers_tab_init();
    tou_btn_init();
    about_btn_init();
    monitoring_tab_init();
    chip_model().after_tabs_init();
    started_ = show_terms_of_usage();
}

// Runs while the base constructor is still building the frame, so it is static and must not touch
// the window or any widget. Messages go to the dialogs passed in, which hold them until
// take_loaded_model() releases them to the real ones. An empty config_folder selects the folder
// that goes with the chip's display name.
std::unique_ptr<ConfiguratorModel> QVR62471B_GUI::load_model(const std::string& config_folder,
                                                             UserDialogs& dialogs) {
    const std::string folder =
        config_folder.empty()
            ? get_config_folder(QVR62471B_Model::chip_constants().QVR_DISPLAY_NAME)
            : config_folder;
    auto model = std::make_unique<QVR62471B_Model>(dialogs, folder);
    // Loads "config.yaml" (or the defaults) and runs every interlock once, before any widget
    // exists; the widgets then start from the rows as they are. The Read tab's rows too.
    model->init();
    model->read_tab_init();
    return model;
}

void QVR62471B_GUI::write_tab_init() {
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
    // Derived from the button width in characters: a width of 20 would wrap at 120 pixels.
    settings.wrap_width_px = constants().BUTTON_WIDTH * 6;

    WriteTab::Hooks hooks;
    // Asked at each use rather than stored, so a port chosen later in the window is the one the
    // tab gets.
    hooks.selected_port = [this] { return selected_port(); };
    hooks.help = [this](const std::string& id) { right_clic_callback(id); };
    hooks.after_file_read = [this] { update_notebook_dimensions(); };
    write_tab_ = new WriteTab(model(), std::move(settings), std::move(hooks));
    notebook()->add_page(write_tab_, "Write Registers");
}

void QVR62471B_GUI::monitoring_tab_init() {
    MonitoringTab::Settings settings;
    settings.logo = logo_image();
    settings.config_folder = model().config_folder();
    settings.frame_padx = constants().CFG_FRAME_PADX;
    settings.frame_pady = constants().CFG_FRAME_PADY;
    settings.button_width_chars = constants().BUTTON_WIDTH;

    MonitoringTab::Hooks hooks;
    hooks.selected_port = [this] { return selected_port(); };
    hooks.help = [this](const std::string& id) { right_clic_callback(id); };
    hooks.lock_window = [this](bool locked) { disable_other_tabs(locked); };
    // The data log records the Write tab's settings as saved to "config.yaml", which it also
    // updates, so the log and the autosave tell the same.
    hooks.write_configuration = [this] {
        // Entries are committed before the file is written, and the file is then read back, so the
        // caller gets what was really saved.
        model().commit_entries();
        model().print_config_to_file(ConfiguratorModel::CONFIG_FILE);
        return read_yaml_file(model().config_file_path(ConfiguratorModel::CONFIG_FILE));
    };
    // close() comes back through closeEvent(), which goes on to the normal closing only once
    // running() is false.
    hooks.close_window = [this] { close(); };
    // The best source setting goes into the Write tab's rows, where the interlocks see it and
    // the user writes it when ready.
    hooks.use_source_setting = [this](const TuneCandidate& best) {
        // An id without a row is skipped silently.
        auto set = [this](const char* id, const std::string& text) {
            if (ConfigFrameParam* r = model().controls_list_write.get_control_from_yaml_id(id))
                r->variable().set(text);
        };
        set("SRC_MODE", best.mppt ? "MPPT" : "Constant Voltage");
        // Only the row that belongs to the chosen mode gets a value; this hook does not touch the
        // other one.
        if (best.mppt)
            set("SRC_MPPT_RATIO", std::to_string(best.ratio));
        else
            set("SRC_LVL", fixed_text(best.level_v, 3));
    };
    // The tab gets a reference to this clock, so one passed in the options must outlive the tab.
    Clock* clock = options().clock ? options().clock : &SystemClock::instance();
    // The function is mutable because it moves settings and hooks into the tab. They are used up
    // after the first call, so it can make the page only once.
    monitoring_tab_index_ = notebook()->add_lazy_page(
        "Monitoring",
        [this, clock, settings = std::move(settings), hooks = std::move(hooks)]() mutable {
            monitoring_tab_ =
                new MonitoringTab(*clock, dialogs(), std::move(settings), std::move(hooks));
            // A tab not made yet has run nothing, so it owes the chip nothing.
            model().on_chip_written = [tab = QPointer<MonitoringTab>(monitoring_tab_)] {
                // The base destructor deletes the widgets before the model, so this callback can
                // outlive the tab; the QPointer is null by then.
                if (tab) tab->chip_written();
            };
            return monitoring_tab_;
        });
}

// The call to page() matters for its effect, not its result: it makes the page if needed, and that
// sets monitoring_tab_, which must therefore be read afterwards. The index is valid only after
// monitoring_tab_init().
MonitoringTab* QVR62471B_GUI::monitoring_tab() const {
    notebook()->page(monitoring_tab_index_);
    return monitoring_tab_;
}

// On a first start post_init() calls this before it measures the window, so the Write tab's
// sub-pages have to exist by then too.
void QVR62471B_GUI::build_all_pages() {
    if (write_tab_) write_tab_->build_all_pages();
    QvrI2cGui::build_all_pages();
}

// Called after the first paint. With the window as the timer's context, the call is dropped if the
// window is destroyed first.
void QVR62471B_GUI::build_pages_later() {
    // The Write tab's own sub-pages first, in a turn of the event loop of their own.
    QTimer::singleShot(0, this, [this] {
        if (write_tab_) write_tab_->build_all_pages();
        QvrI2cGui::build_pages_later();
    });
}

// Called with true to lock and with false to unlock. Pages are compared by pointer, so the
// monitoring tab stays enabled wherever it stands in the notebook.
void QVR62471B_GUI::disable_other_tabs(bool disabled) {
    for (int i = 0; i < notebook()->count(); ++i)
        if (notebook()->page(i) != monitoring_tab_) notebook()->setTabEnabled(i, !disabled);
    for (QPushButton* b : {tou_button_, about_button_})
        if (b) b->setEnabled(!disabled);
}

bool QVR62471B_GUI::on_closing() {
    // Uses the member rather than monitoring_tab(), which would make the page just to close the
    // window. A tab not made yet has no run to wait for.
    if (monitoring_tab_ && monitoring_tab_->running()) {
        monitoring_tab_->request_close();
        return false;
    }
    return QvrI2cGui::on_closing();
}

void QVR62471B_GUI::closeEvent(QCloseEvent* event) {
    if (monitoring_tab_ && monitoring_tab_->running()) {
        // Called only to pass the request on to the run. The event is refused here, and the run
        // closes the window later through the close_window hook.
        on_closing();
        event->ignore();
        return;
    }
    // The base calls on_closing() itself and saves the window's position and size only when that
    // returns true.
    QvrI2cGui::closeEvent(event);
}

void QVR62471B_GUI::read_tab_init() {
    // load_model() has already made these rows, so the help lookup in the base can find them
    // before the page exists. The raw tabs' lists are filled only with their pages.
    controls_list_read = chip_model().read_tab.controls_list_read;

    const auto& c = model().constants();
    ReadTabWidget::Settings settings;
    settings.top_frames = model().top_frames;
    settings.logo = logo_image();
    settings.frames.default_label_width = c.CFG_FRM_DEFAULT_LABEL_WIDTH;
    settings.frames.default_widget_width = c.CFG_FRM_DEFAULT_WIDGET_WIDTH;
    settings.frames.padx = constants().CFG_FRAME_PADX;
    settings.frames.pady = constants().CFG_FRAME_PADY;
    settings.top_frame_pad_x = constants().TOP_FRAME_PAD_X;
    settings.top_frame_pad_y = constants().TOP_FRAME_PAD_Y;
    settings.button_width_chars = constants().BUTTON_WIDTH;
    settings.chip_name = c.QVR_DISPLAY_NAME;

    ReadTabWidget::Hooks hooks;
    hooks.selected_port = [this] { return selected_port(); };
    hooks.help = [this](const std::string& id) { right_clic_callback(id); };
    hooks.thermistor_difference = [this] { return chip_model().read_thermistor_difference(); };
    hooks.use_write_thermistor = [this] { chip_model().use_write_thermistor_values(); };
    read_tab_index_ = notebook()->add_lazy_page(
        "Read Registers", [this, settings = std::move(settings), hooks = std::move(hooks)] {
            read_tab_ = new ReadTabWidget(chip_model().read_tab, settings, hooks);
            // Either tab's thermistor numbers changing may make or end a difference.
            for (const char* id : {"RTH0", "BETA", "RDIV", "T0"}) {
                // Four ids in two lists give up to eight observed rows; an id missing from a list
                // is skipped.
                for (ConfigFrameParam* r :
                     {model().controls_list_write.get_control_from_yaml_id(id),
                      chip_model().read_tab.controls_list_read.get_control_from_yaml_id(id)})
                    if (r)
                        r->variable().add_observer(
                            [tab = QPointer<ReadTabWidget>(read_tab_)](const std::string&) {
                                // The rows belong to the model and outlive the widget, so the
                                // observer checks that the tab is still there.
                                if (tab) tab->update_thermistor_note();
                            });
            }
            return read_tab_;
        });
}

ReadTabWidget* QVR62471B_GUI::read_tab() const {
    notebook()->page(read_tab_index_);
    return read_tab_;
}

RawWriteTab* QVR62471B_GUI::raw_write_tab() const {
    notebook()->page(raw_write_tab_index_);
    return raw_write_tab_;
}

RawReadTab* QVR62471B_GUI::raw_read_tab() const {
    notebook()->page(raw_read_tab_index_);
    return raw_read_tab_;
}

// Shared by both raw tabs so that they look alike; called when a page is made, not when it is
// registered.
RawRegistersTab::Settings QVR62471B_GUI::raw_tab_settings() const {
    RawRegistersTab::Settings settings;
    settings.logo = logo_image();
    settings.frames.padx = constants().CFG_FRAME_PADX;
    settings.frames.pady = constants().CFG_FRAME_PADY;
    settings.button_width_chars = constants().BUTTON_WIDTH;
    return settings;
}

void QVR62471B_GUI::write_raw_registers_tab_init() {
    raw_write_tab_index_ = notebook()->add_lazy_page("Raw Registers Write", [this] {
        raw_write_tab_ = new RawWriteTab(model(), raw_tab_settings(),
                                         {[this] { return selected_port(); },
                                          [this](const std::string& id) { right_clic_callback(id); }});
        // The help lookup searches this list, so raw rows are found only from here on.
        controls_list_raw_write = raw_write_tab_->controls_list();
        return raw_write_tab_;
    });
}

void QVR62471B_GUI::read_raw_registers_tab_init() {
    raw_read_tab_index_ = notebook()->add_lazy_page("Raw Registers Read", [this] {
        raw_read_tab_ = new RawReadTab(model(), raw_tab_settings(),
                                       {[this] { return selected_port(); },
                                        [this](const std::string& id) { right_clic_callback(id); }});
        controls_list_raw_read = raw_read_tab_->controls_list();
        return raw_read_tab_;
    });
}

void QVR62471B_GUI::tou_btn_init() {
    // The qvr:: prefix is needed: without it the name would mean this member function, which hides
    // the free one.
    tou_button_ = qvr::tou_btn_init(top_frame_layout(), [this] {
        qvr::show_terms_of_usage(this, true, model().config_folder(), logo_image(), dialogs());
    });
}

void QVR62471B_GUI::about_btn_init() {
    about_button_ = qvr::about_btn_init(top_frame_layout(),
                                        [this] { show_about(this, constants().MAIN_TITLE); });
}

bool QVR62471B_GUI::show_terms_of_usage() {
    // The second argument is false at start-up and true from the button. Only this call's result
    // is kept, as started_.
    return qvr::show_terms_of_usage(this, false, model().config_folder(), logo_image(), dialogs());
}

// The base does not tell whether it found the id, so the search goes on in any case. An id must
// therefore stand in just one place, or the user gets two boxes in a row. An id found nowhere only
// reaches the console.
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
