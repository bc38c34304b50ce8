#include "gui/charts/chart_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/errors.h"

namespace qvr {

ChartWindow::ChartWindow(const RunHistory& history, UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), dialogs_(dialogs) {
    setWindowTitle(CHART_WINDOW_TITLE);
    setObjectName("chart_window");
    auto* layout = new QVBoxLayout(this);
    auto* controls = new QHBoxLayout;
    layout->addLayout(controls);
    view_ = new RunChartView(history, this);
    layout->addWidget(view_, 1);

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
    // Resuming keeps the zoomed width and jumps to the live end; a reset goes back to the span.
    connect(resume_, &QPushButton::clicked, this, [this] {
        const auto [t0, t1] = view_->range();
        if (span_->currentIndex() != 3) view_->set_span(t1 - t0);
        view_->follow();
    });
    connect(reset_zoom_, &QPushButton::clicked, this,
            [this] { view_->set_span(SPANS[span_->currentIndex()]); });
    connect(view_, &RunChartView::following_changed, resume_,
            [this](bool following) { resume_->setEnabled(!following); });
    connect(save_, &QPushButton::clicked, this, &ChartWindow::save_chart);
    resize(1000, 720);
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
