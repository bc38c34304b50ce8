/*
 * Shows a run's charts beside a text panel of statistics and an energy forecast, and saves either
 * the chart or the samples. pick_run switches between the live run and the past ones: it sets
 * shown_, hands the history to the view and rebuilds the panel. The panel and the CSV export read
 * their samples through shown_history(), and take the span from the view's markers. Marker moves,
 * a new capacitance and new thresholds all end in update_panel, which writes the panel's text
 * afresh.
 */
#include "gui/charts/chart_window.h"

#include <QHBoxLayout>
#include <cmath>
#include <QLabel>
#include <QVBoxLayout>

#include "core/errors.h"
#include "core/monitoring/energy_budget.h"
#include "core/monitoring/span_statistics.h"
#include "core/number_text.h"
#include "core/output_file.h"

namespace qvr {

// Widgets are made first, connections follow, and runs_changed comes after both, because it runs
// through pick_run and update_panel and so needs the view, picker, span box, summary, panel and
// capacitance field to exist. Qt::Window keeps this a window of its own even with a parent.
ChartWindow::ChartWindow(const RunHistory& history, const std::vector<PastRun>& past,
                         UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), live_(history), past_(past), dialogs_(dialogs) {
    setWindowTitle(CHART_WINDOW_TITLE);
    setObjectName("chart_window");
    auto* layout = new QVBoxLayout(this);
    auto* controls = new QHBoxLayout;
    layout->addLayout(controls);
    auto* body = new QHBoxLayout;
    layout->addLayout(body, 1);
    view_ = new RunChartView(history, this);
    auto* charts = new QVBoxLayout;
    body->addLayout(charts, 1);
    charts->addWidget(view_, 1);
    summary_ = new QLabel(this);
    summary_->setObjectName("chart_run_summary");
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summary_->hide();
    charts->addWidget(summary_);
    // Beside the charts: what happened between the markers, and what it means for the storage.
    auto* side = new QVBoxLayout;
    body->addLayout(side);
    panel_ = new QPlainTextEdit(this);
    panel_->setObjectName("marker_panel");
    panel_->setReadOnly(true);
    panel_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Measured in characters, so the panel's width follows the font size.
    panel_->setFixedWidth(fontMetrics().averageCharWidth() * 40);
    panel_->setMinimumHeight(1);
    side->addWidget(panel_, 1);
    auto* storage = new QHBoxLayout;
    storage->addWidget(new QLabel("Storage (F):", this));
    capacitance_ = new QLineEdit(this);
    capacitance_->setPlaceholderText("estimated");
    capacitance_->setToolTip("The storage's capacitance in farads, for the forecast; empty: "
                             "estimated from the run");
    storage->addWidget(capacitance_, 1);
    side->addLayout(storage);
    save_range_ = new QPushButton("Save range as CSV", this);
    side->addWidget(save_range_);

    controls->addWidget(new QLabel("Run:", this));
    picker_ = new QComboBox(this);
    picker_->setObjectName("chart_run_picker");
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    controls->addWidget(picker_);
    controls->addWidget(new QLabel("Show:", this));
    span_ = new QComboBox(this);
    // The order must match SPANS, which is indexed by this box's row. The rows are also used by
    // number: 1 as the start value here, 3 for the whole run in pick_run.
    span_->addItems({"Last minute", "Last 10 minutes", "Last hour", "Whole run"});
    span_->setCurrentIndex(1);
    // The box is not connected yet, so its new row reaches the view through this direct call.
    view_->set_span(SPANS[1]);
    controls->addWidget(span_);
    log_ = new QCheckBox("Logarithmic power axis", this);
    controls->addWidget(log_);
    resume_ = new QPushButton("Resume scrolling", this);
    resume_->setToolTip("Back to the end of the run, following it");
    resume_->setEnabled(false);
    controls->addWidget(resume_);
    reset_zoom_ = new QPushButton("Reset zoom", this);
    controls->addWidget(reset_zoom_);
    controls->addStretch(1);
    save_ = new QPushButton("Save chart", this);
    controls->addWidget(save_);
    readout_ = new QLabel(this);
    readout_->setObjectName("readout");
    // An explicit minimum replaces the label's own size hint, so a long readout cannot force the
    // window wider.
    readout_->setMinimumWidth(1);
    layout->addWidget(readout_);
    auto* hint = new QLabel(
        "Drag to zoom, wheel to scroll back, click a legend entry to hide or show it. Click and "
        "shift-click place two markers: drag them, move them with the arrow keys, Escape removes "
        "them.",
        this);
    hint->setWordWrap(true);
    hint->setMinimumWidth(1);
    hint->setEnabled(false);
    layout->addWidget(hint);

    connect(span_, &QComboBox::currentIndexChanged, this,
            [this](int i) { view_->set_span(SPANS[i]); });
    connect(log_, &QCheckBox::toggled, view_, &RunChartView::set_log_power);
    // Back to the span the box names, following the end of the run: the box tells what is drawn.
    connect(resume_, &QPushButton::clicked, this, &ChartWindow::follow_span);
    connect(reset_zoom_, &QPushButton::clicked, this, &ChartWindow::follow_span);
    // activated is sent for the user's choices and not for changes made by code, so refilling the
    // picker or setting its row does not call pick_run again.
    connect(picker_, &QComboBox::activated, this, &ChartWindow::pick_run);
    connect(view_, &RunChartView::following_changed, resume_,
            [this](bool following) { resume_->setEnabled(!following); });
    connect(save_, &QPushButton::clicked, this, &ChartWindow::save_chart);
    connect(save_range_, &QPushButton::clicked, this, &ChartWindow::save_range);
    connect(view_, &RunChartView::markers_changed, this, &ChartWindow::update_panel);
    connect(capacitance_, &QLineEdit::textChanged, this, &ChartWindow::update_panel);
    connect(view_, &RunChartView::readout_changed, readout_, &QLabel::setText);
    runs_changed();
    resize(1240, 720);
}

// An empty shown_ stands for the live run. The reference should be fetched again after pick_run,
// which may change shown_.
const RunHistory& ChartWindow::shown_history() const {
    return shown_ ? *shown_ : live_;
}

// Applies the box's span even when its row has not changed. After a zoom the box still names the
// same span, so choosing that row again would send no change signal.
void ChartWindow::follow_span() {
    view_->set_span(SPANS[span_->currentIndex()]);
}

void ChartWindow::runs_changed() {
    picker_->clear();
    picker_->addItem(CURRENT_RUN_TEXT);
    // The last entry of past_ comes first, at row 1, below the current run at row 0. pick_run
    // relies on this order to turn a row back into an entry.
    for (auto it = past_.rbegin(); it != past_.rend(); ++it) picker_->addItem(it->title);
    // The run that just ended stays on show as the current one until the next one starts.
    pick_run(0);
}

void ChartWindow::pick_run(int index) {
    picker_->setCurrentIndex(index);
    // Row 0 is the live run; a row outside the list is treated the same way, which keeps the index
    // below within past_. The span box is left alone here, so it still says "Whole run" after an
    // ended run was shown.
    if (index <= 0 || index > static_cast<int>(past_.size())) {
        shown_.reset();
        summary_->hide();
        view_->show();
        view_->set_history(live_);
        follow_span();
        update_panel();
        return;
    }
    // Undoes the reversed order of the picker: with 3 past runs, row 1 is past_[2] and row 3 is
    // past_[0].
    const PastRun& run = past_[past_.size() - static_cast<std::size_t>(index)];
    summary_->setText(run.history ? run.summary
                                  : run.summary + "\n\nOnly the last run's chart is kept; the data "
                                                  "log keeps every run.");
    summary_->show();
    shown_ = run.history;
    // A past run may come without its history; then the summary stands alone and the chart is
    // hidden.
    view_->setVisible(shown_ != nullptr);
    if (shown_) {
        view_->set_history(*shown_);
        span_->setCurrentIndex(3);  // the whole of an ended run
        // Called directly because the line above sends no signal when the box already stood at row
        // 3.
        follow_span();
    }
    update_panel();
}

void ChartWindow::refresh() {
    // A hidden window skips both the redraw and the statistics.
    if (!isVisible()) return;
    view_->refresh();
    // The whole run grows with each sample; a marked span stays as it is.
    if (!view_->marker(0) || !view_->marker(1)) update_panel();
}

void ChartWindow::set_thresholds(const std::optional<StorageThresholds>& thresholds) {
    // The view comes first, since update_panel reads the thresholds back from it.
    view_->set_thresholds(thresholds);
    update_panel();
}

// An empty field, unreadable text, zero, a negative or an infinite number all give nullopt, and
// the forecast then uses its own estimate. This runs on each edit of the field, so a half-typed
// number must not raise an error.
std::optional<double> ChartWindow::storage_farads() const {
    const auto v = parse_number_text(capacitance_->text().toStdString());
    return v && *v > 0 && std::isfinite(*v) ? v : std::nullopt;
}

namespace {

// Shared by the panel and the CSV export, so both apply the same rule: two markers give a span,
// fewer give the whole run.
SpanStatistics marked_span(const RunHistory& history, const RunChartView& view) {
    if (view.marker(0) && view.marker(1))
        return span_statistics(history, *view.marker(0), *view.marker(1));
    return whole_run_statistics(history);
}

}  // namespace

void ChartWindow::update_panel() {
    const bool span = view_->marker(0) && view_->marker(1);
    QStringList lines;
    // Either marker may be the earlier one, so the heading sorts them: markers at 12.5 and 3 read
    // as 3 to 12.5. They are dereferenced only in the branch where both are known to be set.
    lines << (span ? QString("Between the markers, %1 s to %2 s:")
                         .arg(QString::fromStdString(fixed_text(std::min(*view_->marker(0), *view_->marker(1)), 3)),
                              QString::fromStdString(fixed_text(std::max(*view_->marker(0), *view_->marker(1)), 3)))
                   : QString("Whole run (place two markers for a span):"));
    // Without samples the statistics and the budget are not computed.
    if (shown_history().empty()) {
        lines << "No samples yet.";
    } else {
        const SpanStatistics s = marked_span(shown_history(), *view_);
        for (const std::string& line : span_statistics_lines(s))
            lines << QString::fromStdString(line);
        lines << "" << "Energy budget and forecast:";
        // Takes the same statistics as the lines above, so the forecast speaks of the span named
        // in the heading.
        const EnergyBudget budget =
            energy_budget(shown_history(), s, view_->thresholds(), storage_farads());
        for (const std::string& line : energy_budget_lines(budget))
            lines << QString::fromStdString(line);
    }
    panel_->setPlainText(lines.join('\n'));
}

void ChartWindow::save_range() {
    // Checked before the dialog, so the user is not asked for a name when there is nothing to
    // write.
    if (shown_history().empty()) {
        dialogs_.show_error("Error", "There are no samples to save yet.");
        return;
    }
    const auto name = dialogs_.ask_save_file("", ".csv", {{"CSV files", "*.csv"}});
    if (!name) return;
    try {
        // The span is worked out after the dialog has returned, from the markers as they stand
        // then.
        write_file_atomically(*name, span_csv_text(shown_history(), marked_span(shown_history(), *view_)));
    } catch (const Error& e) {
        dialogs_.show_error("Error", e.what());
    }
}

void ChartWindow::save_chart() {
    std::vector<FileType> types = {{"PNG image", "*.png"}};
    // SVG is offered only where the view reports support for it; PNG is in the list regardless.
    if (RunChartView::svg_supported()) types.push_back({"SVG image", "*.svg"});
    const auto name = dialogs_.ask_save_file("", ".png", types);
    // No name means the user gave none, so nothing is written and no error is shown.
    if (!name) return;
    try {
        view_->save(*name);
    } catch (const Error& e) {
        dialogs_.show_error("Error", e.what());
    }
}

}  // namespace qvr
