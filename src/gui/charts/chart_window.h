// The Monitoring tab's chart window: the run's charts with the controls a user at the bench
// wants while a run goes on: how much of the run to see, a logarithmic power axis, a way back
// to the live end after zooming or scrolling back, and saving the picture.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "core/form/user_dialogs.h"
#include "core/monitoring/run_history.h"
#include "gui/charts/run_chart_view.h"

namespace qvr {

inline constexpr const char* CHART_WINDOW_TITLE = "Monitoring charts";
inline constexpr const char* CURRENT_RUN_TEXT = "Current run";

// A run that ended earlier in this session: its summary always, its samples for the last one
// (the data log keeps every run for good).
struct PastRun {
    QString title;
    QString summary;
    std::shared_ptr<const RunHistory> history;
};

class ChartWindow : public QWidget {
    Q_OBJECT
public:
    // The spans offered, in seconds; 0 is the whole run.
    static constexpr double SPANS[] = {60, 600, 3600, 0};

    // `past`, newest last, is the owner's list of ended runs; runs_changed() tells of a new one.
    ChartWindow(const RunHistory& history, const std::vector<PastRun>& past, UserDialogs& dialogs,
                QWidget* parent = nullptr);

    // A new sample (or a new run): redrawn when the window is shown.
    void refresh();
    // A run ended: the picker offers it.
    void runs_changed();
    // Shows the current run (0) or an ended one (1 the newest).
    void pick_run(int index);
    // Asks for a file name and saves the charts as PNG or SVG.
    void save_chart();
    // Asks for a file name and writes the samples between the markers (the whole run without
    // two) as a data log.
    void save_range();
    // The chip's storage thresholds, drawn on the storage chart and used by the forecast.
    void set_thresholds(const std::optional<StorageThresholds>& thresholds);
    // The panel's text again, for the markers' span or the whole run.
    void update_panel();
    // The storage capacitance the user gave, when it is a number above 0.
    std::optional<double> storage_farads() const;

    RunChartView* view() const { return view_; }
    QComboBox* span_box() const { return span_; }
    QCheckBox* log_box() const { return log_; }
    QPushButton* resume_button() const { return resume_; }
    QPushButton* reset_zoom_button() const { return reset_zoom_; }
    QPushButton* save_button() const { return save_; }
    QComboBox* run_picker() const { return picker_; }
    QLabel* run_summary() const { return summary_; }
    QPushButton* save_range_button() const { return save_range_; }
    QPlainTextEdit* panel() const { return panel_; }
    QLineEdit* capacitance_entry() const { return capacitance_; }
    QLabel* readout() const { return readout_; }
    // The run on show: the current one, or an ended one picked.
    const RunHistory& shown_history() const;

private:
    // The span box's choice, following the run.
    void follow_span();

    const RunHistory& live_;
    const std::vector<PastRun>& past_;
    std::shared_ptr<const RunHistory> shown_;  // the picked ended run, while it is on show
    UserDialogs& dialogs_;
    QComboBox* picker_;
    QLabel* summary_;
    RunChartView* view_;
    QComboBox* span_;
    QCheckBox* log_;
    QPushButton* resume_;
    QPushButton* reset_zoom_;
    QPushButton* save_;
    QPushButton* save_range_;
    QPlainTextEdit* panel_;
    QLineEdit* capacitance_;
    QLabel* readout_;
};

}  // namespace qvr
