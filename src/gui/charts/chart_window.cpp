#include "gui/charts/chart_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/errors.h"

namespace qvr {

ChartWindow::ChartWindow(const RunHistory& history, const std::vector<PastRun>& past,
                         UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), live_(history), past_(past), dialogs_(dialogs) {
    setWindowTitle(CHART_WINDOW_TITLE);
    setObjectName("chart_window");
    auto* layout = new QVBoxLayout(this);
    auto* controls = new QHBoxLayout;
    layout->addLayout(controls);
    view_ = new RunChartView(history, this);
    layout->addWidget(view_, 1);
    summary_ = new QLabel(this);
    summary_->setObjectName("chart_run_summary");
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summary_->hide();
    layout->addWidget(summary_);

    controls->addWidget(new QLabel("Run:", this));
    picker_ = new QComboBox(this);
    picker_->setObjectName("chart_run_picker");
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    controls->addWidget(picker_);
    controls->addWidget(new QLabel("Show:", this));
    span_ = new QComboBox(this);
    span_->addItems({"Last minute", "Last 10 minutes", "Last hour", "Whole run"});
    span_->setCurrentIndex(1);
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
    auto* hint = new QLabel(
        "Drag to zoom, wheel to scroll back, click a legend entry to hide or show it.", this);
    hint->setEnabled(false);
    layout->addWidget(hint);

    connect(span_, &QComboBox::currentIndexChanged, this,
            [this](int i) { view_->set_span(SPANS[i]); });
    connect(log_, &QCheckBox::toggled, view_, &RunChartView::set_log_power);
    // Back to the span the box names, following the end of the run: the box tells what is drawn.
    connect(resume_, &QPushButton::clicked, this, &ChartWindow::follow_span);
    connect(reset_zoom_, &QPushButton::clicked, this, &ChartWindow::follow_span);
    connect(picker_, &QComboBox::activated, this, &ChartWindow::pick_run);
    connect(view_, &RunChartView::following_changed, resume_,
            [this](bool following) { resume_->setEnabled(!following); });
    connect(save_, &QPushButton::clicked, this, &ChartWindow::save_chart);
    runs_changed();
    resize(1000, 720);
}

void ChartWindow::follow_span() {
    view_->set_span(SPANS[span_->currentIndex()]);
}

void ChartWindow::runs_changed() {
    picker_->clear();
    picker_->addItem(CURRENT_RUN_TEXT);
    for (auto it = past_.rbegin(); it != past_.rend(); ++it) picker_->addItem(it->title);
    // The run that just ended stays on show as the current one until the next one starts.
    pick_run(0);
}

void ChartWindow::pick_run(int index) {
    picker_->setCurrentIndex(index);
    if (index <= 0 || index > static_cast<int>(past_.size())) {
        shown_.reset();
        summary_->hide();
        view_->show();
        view_->set_history(live_);
        follow_span();
        return;
    }
    const PastRun& run = past_[past_.size() - static_cast<std::size_t>(index)];
    summary_->setText(run.history ? run.summary
                                  : run.summary + "\n\nOnly the last run's chart is kept; the data "
                                                  "log keeps every run.");
    summary_->show();
    shown_ = run.history;
    view_->setVisible(shown_ != nullptr);
    if (shown_) {
        view_->set_history(*shown_);
        span_->setCurrentIndex(3);  // the whole of an ended run
        follow_span();
    }
}

void ChartWindow::refresh() {
    if (isVisible()) view_->refresh();
}

void ChartWindow::save_chart() {
    std::vector<FileType> types = {{"PNG image", "*.png"}};
    if (RunChartView::svg_supported()) types.push_back({"SVG image", "*.svg"});
    const auto name = dialogs_.ask_save_file("", ".png", types);
    if (!name) return;
    try {
        view_->save(*name);
    } catch (const Error& e) {
        dialogs_.show_error("Error", e.what());
    }
}

}  // namespace qvr
