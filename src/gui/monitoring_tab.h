// The "Monitoring" page: the frames of measured values, the eight calibration and thermistor
// entries, and the column of buttons that starts, stops and resets a run. The run itself lives in
// MonitoringRun; this page drives it one pass at a time from a single-shot timer, so the window
// stays responsive without nested event loops.
#pragma once

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/config_map.h"
#include "core/form/frame_model.h"
#include "core/form/user_dialogs.h"
#include "core/monitoring/monitoring_run.h"
#include "core/monitoring/run_history.h"
#include "core/monitoring/tune.h"
#include "gui/charts/chart_window.h"
#include "gui/config_frame_widget.h"

namespace qvr {

inline constexpr const char* MONITORING_START_TEXT = "Start Monitoring";
inline constexpr const char* MONITORING_STARTING_TEXT = "Starting...";
inline constexpr const char* MONITORING_RUNNING_TEXT = "Running, click to stop...";
inline constexpr const char* MONITORING_CONFIG_FILE = "config_monitoring.yaml";
// On the start/stop button while a failed restore is tried again; %1 is the attempt.
inline constexpr const char* MONITORING_RESTORING_TEXT =
    "Restoring the registers\u2026 attempt %1 of %2";
// On the button while a reply of the kit is late during a run; %1 is the seconds waited.
inline constexpr const char* MONITORING_WAITING_TEXT = "Waiting for the kit\u2026 %1 s";

// What the page tells the user about the chip's set-up during a run.
QString monitoring_info_text();
// The same text for a label that wraps: each line a block, a wrapped item indented under its
// own text.
QString info_html(const QString& plain, const QFontMetrics& metrics);

class MonitoringTab : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QPixmap logo;
        std::string config_folder;  // where "config_monitoring.yaml" lives; empty: none
        int label_width = 20;       // characters, where a frame says "default"
        int widget_width = 10;
        int border_width = 10;
        int frame_padx = 10, frame_pady = 10;
        int button_width_chars = 40;
        int info_wrap_px = 200;
    };
    struct Hooks {
        std::function<std::string()> selected_port;
        ConfigFrameWidget::HelpCallback help;
        // Locks (true) or unlocks the rest of the window: the other main tabs, Terms and About.
        std::function<void(bool locked)> lock_window;
        // The Write tab's settings for the data log's text file.
        std::function<ConfigMap()> write_configuration;
        // Closes the window for good, after a run that a close request ended.
        std::function<void()> close_window;
        // Puts a source setting found by "Find the best source setting" into the Write tab.
        std::function<void(const TuneCandidate&)> use_source_setting;
    };

    MonitoringTab(Clock& clock, UserDialogs& dialogs, Settings settings, Hooks hooks,
                  QWidget* parent = nullptr);
    ~MonitoringTab() override;

    // The start/stop button: starts a run, or asks the active one to stop.
    void run_monitoring_loop();
    // One pass of the active run; the pass timer calls it.
    void run_pass();
    void reset_apm_power_average();
    void reset_apm_energy_accumulator();
    // The window's close box during a run: the run ends, the chip gets its registers back, then
    // the window closes.
    void request_close();
    // Opens (or raises) the window of charts that follows the run.
    void show_charts();
    // Measures every MPPT ratio of the Write tab's configuration in a dialog (TuneDialog) and
    // offers the best to the Write tab. Not during a run.
    void find_best_source_setting();
    QPushButton* tune_button() const { return tune_; }
    // Runs while the tune dialog is open, once it is shown: tests drive the dialog from here.
    std::function<void(class TuneDialog&)> on_tune_dialog;

    bool running() const { return run_->active(); }
    // A close request waits for the end of the run.
    bool tried_to_close() const { return tried_to_close_; }
    MonitoringRun& run() { return *run_; }
    // The entries as typed.
    MonitoringEntries entries() const;
    std::string config_file() const;

    QPushButton* start_stop_apm_button() const { return start_stop_; }
    QPushButton* reset_power_button() const { return reset_power_; }
    QPushButton* reset_energy_button() const { return reset_energy_; }
    QCheckBox* data_logging_checkbutton() const { return data_logging_; }
    QLabel* info_label() const { return info_label_; }
    // Red, and on show as long as the chip may still hold a run's monitoring set-up: a restore
    // that failed, until a later restore or a write of the whole configuration succeeds.
    QLabel* restore_note() const { return restore_note_; }
    // The Write tab's configuration reached the chip: nothing of a run is left in it.
    void chip_written();
    // What the last run came to; empty before the first run ends.
    QLabel* summary_label() const { return summary_label_; }
    // The summary stands beside the buttons where the page is wide enough (a laptop screen at
    // scale 1 shows it without scrolling), else under the displays; the page asks for the
    // width that holds it beside them.
    bool summary_beside() const { return summary_beside_; }
    QSize sizeHint() const override;
    QTimer* pass_timer() const { return pass_timer_; }
    QPushButton* charts_button() const { return charts_; }

    ChartWindow* chart_window() const { return chart_window_; }
    // Every sample of the current or last run, for the charts and the summary.
    const RunHistory& history() const { return history_; }
    // The runs that ended since the program started, newest last.
    const std::vector<PastRun>& past_runs() const { return past_runs_; }
    // The control of a row (entry or value label), or nullptr.
    QWidget* control(const std::string& yaml_id) const;
    ConfigFrameParam* row(const std::string& yaml_id) const;
    const ControlsList& controls_list_apm() const { return controls_list_apm_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* make_controls_column(const Settings& settings);
    // The page's width with the summary under the displays.
    int narrow_width() const;
    // Puts the summary beside the buttons or under the displays for a view `width` wide.
    void place_summary(int width);
    void load_entries();
    void save_entries();
    void show_displays();
    void set_locked(bool locked);
    void end_run();
    void after_run();
    void record_sample();
    void show_summary();
    // The red note after a restore, by the outcome of `run`: the tab's own or the tune's.
    void show_restore_outcome(const MonitoringRun& run);
    void show_restore_attempt();

    Clock& clock_;
    // The run's clock: the same time, but a wait of the run (between restore attempts) tells
    // the user on the start/stop button and keeps the window painted.
    class WaitingClock : public Clock {
    public:
        WaitingClock(Clock& inner, std::function<void()> before_wait)
            : inner_(inner), before_wait_(std::move(before_wait)) {}
        Nanos now() const override { return inner_.now(); }
        void sleep(Nanos d) override;

    private:
        Clock& inner_;
        std::function<void()> before_wait_;
    };
    std::unique_ptr<WaitingClock> run_clock_;
    int restore_waits_ = 0;
    bool quiet_waits_ = false;  // the tab is being destroyed: no widget to show anything on
    UserDialogs& dialogs_;
    Settings settings_;
    Hooks hooks_;
    std::unique_ptr<MonitoringRun> run_;
    bool tried_to_close_ = false;

    std::vector<std::unique_ptr<ConfigFrame>> frames_;
    std::vector<ConfigFrameWidget*> frame_widgets_;
    ControlsList controls_list_apm_;
    QPushButton* start_stop_ = nullptr;
    QPushButton* reset_power_ = nullptr;
    QPushButton* reset_energy_ = nullptr;
    QCheckBox* data_logging_ = nullptr;
    QLabel* info_label_ = nullptr;
    QLabel* restore_note_ = nullptr;
    QLabel* summary_label_ = nullptr;
    QGridLayout* page_ = nullptr;
    QWidget* values_ = nullptr;
    QWidget* controls_column_ = nullptr;
    int summary_room_ = 0, summary_min_room_ = 0;
    bool summary_beside_ = false;
    bool summary_placed_ = false;
    QTimer* pass_timer_ = nullptr;

    RunHistory history_;
    std::vector<PastRun> past_runs_;
    Nanos run_started_{0};
    QPushButton* charts_ = nullptr;
    QPushButton* tune_ = nullptr;
    ChartWindow* chart_window_ = nullptr;
};

}  // namespace qvr
